// The recordset classes of the client: one per table, CRS<table> on the setup
// database and CELRS<table> on the event-log database. Each binds every column
// of its table, in the table's order, to the public member m_<column>; the
// constructor zeroes every member and opens as a dynaset; GetDefaultSQL gives
// "[<table>]". The tables are listed in setup_tables.def and
// eventlog_tables.def.
#pragma once

#include <db/afxdb.h>

#define ZYV_MEMBER_Long LONG
#define ZYV_MEMBER_Int int
#define ZYV_MEMBER_Bool BOOL
#define ZYV_MEMBER_Text CString
#define ZYV_MEMBER_Sealed CString
#define ZYV_MEMBER_LongBinary CLongBinary
#define ZYV_MEMBER_Date TIMESTAMP_STRUCT

#define ZYV_TABLE(table, cls, counter)                      \
    class cls : public CRecordset {                         \
        DECLARE_DYNAMIC_RECORDSET(cls)                      \
    public:                                                 \
        explicit cls(CDatabase* pDatabase);                 \
        ~cls() override;                                    \
        CString GetDefaultConnect() override;               \
        CString GetDefaultSQL() override;                   \
        void DoFieldExchange(CFieldExchange* pFX) override; \
        static constexpr const char* kTable = #table;
#define ZYV_COL(kind, name) ZYV_MEMBER_##kind m_##name;
#define ZYV_END \
    }           \
    ;
#include <clientdb/setup_tables.def>
#include <clientdb/eventlog_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END
