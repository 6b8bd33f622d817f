/*
 * Looks up MX records through the system resolver and returns them as a linked list in reply
 * order. DnsQuery_A sends the query, walks the answer section and copies what it needs out of the
 * reply buffer. The caller owns the list and gives it back to DnsRecordListFree, which releases
 * both strings of a record along with it.
 */
#include "win/windns.h"

#include "win/error.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>
#include <string>

namespace {

char* CopyText(const char* s) {
    const size_t n = std::strlen(s);
    char* out = new char[n + 1];
    std::memcpy(out, s, n + 1);
    return out;
}

}  // namespace

DNS_STATUS DnsQuery_A(const char* pszName, WORD wType, DWORD, void*, PDNS_RECORD* ppQueryResults, void*) {
    if (!ppQueryResults) return ERROR_INVALID_PARAMETER;
    *ppQueryResults = nullptr;
    if (!pszName || !*pszName) return ERROR_INVALID_PARAMETER;
    if (wType != DNS_TYPE_MX) return DNS_ERROR_RCODE_NOT_IMPLEMENTED;
    struct __res_state state {};
    if (::res_ninit(&state) != 0) return DNS_ERROR_RCODE_SERVER_FAILURE;
    unsigned char answer[4096];
    const int n = ::res_nquery(&state, pszName, ns_c_in, ns_t_mx, answer, sizeof answer);
    const int herr = state.res_h_errno;
    ::res_nclose(&state);
    if (n < 0) {
        if (herr == HOST_NOT_FOUND) return DNS_ERROR_RCODE_NAME_ERROR;
        if (herr == NO_DATA) return DNS_INFO_NO_RECORDS;
        return DNS_ERROR_RCODE_SERVER_FAILURE;
    }
    ns_msg msg;
    if (::ns_initparse(answer, n, &msg) != 0) return DNS_ERROR_BAD_PACKET;
    PDNS_RECORD* tail = ppQueryResults;
    for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
        ns_rr rr;
        // MX data is a two-byte preference and a name of at least one byte, hence the minimum of
        // 3. Other answers, such as a CNAME, are passed over.
        if (::ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_mx || ns_rr_rdlen(rr) < 3) continue;
        char exchange[NS_MAXDNAME];
        if (::dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr) + 2, exchange, sizeof exchange) < 0)
            continue;
        auto* r = new DNS_RECORDA{};
        r->pName = CopyText(ns_rr_name(rr));
        r->wType = DNS_TYPE_MX;
        r->wDataLength = sizeof(DNS_MX_DATAA);
        r->dwTtl = ns_rr_ttl(rr);
        r->Data.MX.pNameExchange = CopyText(exchange);
        r->Data.MX.wPreference = static_cast<WORD>(ns_get16(ns_rr_rdata(rr)));
        *tail = r;
        // The slot for the next record: first the caller's pointer, then the last record's pNext.
        tail = &r->pNext;
    }
    return *ppQueryResults ? ERROR_SUCCESS : DNS_INFO_NO_RECORDS;
}

void DnsRecordListFree(PDNS_RECORD pRecordList, DNS_FREE_TYPE) {
    while (pRecordList) {
        // Read before the record that holds it is deleted.
        PDNS_RECORD next = pRecordList->pNext;
        delete[] pRecordList->pName;
        if (pRecordList->wType == DNS_TYPE_MX) delete[] pRecordList->Data.MX.pNameExchange;
        delete pRecordList;
        pRecordList = next;
    }
}
