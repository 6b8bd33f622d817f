// DNS queries as Windows gives them (DnsQuery_A and its record list), over
// the system's resolver. Only the mail-exchanger (MX) query is answered; any
// other type gives DNS_ERROR_RCODE_NOT_IMPLEMENTED.
#pragma once

#include "win/types.h"

#define DNS_TYPE_MX 0x000f
#define DNS_QUERY_STANDARD 0x00000000

#define DNS_ERROR_RCODE_FORMAT_ERROR 9001L
#define DNS_ERROR_RCODE_SERVER_FAILURE 9002L
#define DNS_ERROR_RCODE_NAME_ERROR 9003L
#define DNS_ERROR_RCODE_NOT_IMPLEMENTED 9004L
#define DNS_INFO_NO_RECORDS 9501L
#define DNS_ERROR_BAD_PACKET 9502L

typedef LONG DNS_STATUS;

struct DNS_MX_DATAA {
    char* pNameExchange;
    WORD wPreference;
    WORD Pad;
};

struct DNS_RECORDA {
    DNS_RECORDA* pNext;
    char* pName;
    WORD wType;
    WORD wDataLength;
    DWORD Flags;
    DWORD dwTtl;
    DWORD dwReserved;
    union {
        DNS_MX_DATAA MX;
        DNS_MX_DATAA Mx;
    } Data;
};
typedef DNS_RECORDA* PDNS_RECORD;

enum DNS_FREE_TYPE { DnsFreeFlat = 0, DnsFreeRecordList = 1 };

// The answer's records of `type` for `name`, as a list the caller frees with
// DnsRecordListFree; ERROR_SUCCESS, DNS_ERROR_RCODE_NAME_ERROR for a name
// that does not exist, DNS_INFO_NO_RECORDS when it has none of that type,
// another DNS_ERROR_* when no server answered or the answer was malformed.
DNS_STATUS DnsQuery_A(const char* pszName, WORD wType, DWORD Options, void* pExtra, PDNS_RECORD* ppQueryResults,
                      void* pReserved);
void DnsRecordListFree(PDNS_RECORD pRecordList, DNS_FREE_TYPE FreeType);
