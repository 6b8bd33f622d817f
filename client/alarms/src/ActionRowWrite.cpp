/*
 * Writes one alarm action row to its table and then carries it into the rule manager's cache. Each
 * Save overload hands SaveRow its recordset type, key column, message id and the two cache calls.
 * SaveRow runs Write first and touches the caller's row, the manager's work row and the cache just
 * when that succeeded, so a failed write leaves all three as they were. The WriteRow functions,
 * generated per table by the macros, fill the recordset fields for insert and update alike.
 */
#include "ActionRowWrite.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <clientdb/recordsets.h>
#include <mfc/msgbox.h>

#include "DbUse.h"

namespace {

// Every column but the key (the row's first member) from the row.
#undef ZYV_ROWFIELD_Long
#undef ZYV_ROWFIELD_Int
#undef ZYV_ROWFIELD_Bool
#undef ZYV_ROWFIELD_Text
// Compares addresses, not names: the field lying at the row's own address is the key and is
// skipped, which holds as long as the key stays the first member.
#define ZYV_NOT_KEY(name) if (static_cast<const void*>(&r.name) != static_cast<const void*>(&r))
#define ZYV_ROWFIELD_Long(name) ZYV_NOT_KEY(name) rs.m_##name = r.name;
#define ZYV_ROWFIELD_Int(name) ZYV_NOT_KEY(name) rs.m_##name = r.name;
#define ZYV_ROWFIELD_Bool(name) ZYV_NOT_KEY(name) rs.m_##name = r.name ? TRUE : FALSE;
#define ZYV_ROWFIELD_Text(name) ZYV_NOT_KEY(name) rs.m_##name = r.name;
#define ZYV_WRITE_ROW(table) \
    void WriteRow(CRS##table& rs, const tag##table##Row& r) { ZYV_ACTION_ROW_FIELDS_##table }
ZYV_WRITE_ROW(SubAlarmAction)
ZYV_WRITE_ROW(SubAlarmFtpAction)
ZYV_WRITE_ROW(SubAlarmEMailAction)

struct Table {
    const char* keyColumn;
    UINT missing;  // the update's message when the stored row has gone
};

// Insert or update; false after the step's message.
template <class RS, class Row>
bool Write(Row& row, int& key, const Table& t) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    CString filter;
    // An insert needs an open recordset but no stored row, so it filters on 0; an update with key
    // 12 gives [SubAlarmActionID] = 12.
    filter.Format("[%s] = %d", t.keyColumn, key < 1 ? 0 : key);
    bool written = false, found = false;
    CString error;
    RS rs(db);
    try {
        rs.m_strFilter = filter;
        if (rs.Open()) {
            if (key < 1) {
                rs.AddNew();
                WriteRow(rs, row);
                if (rs.Update() && rs.GetInsertedKey() > 0) {
                    key = rs.GetInsertedKey();
                    written = true;
                }
            } else {
                // Update gives FALSE for a row written unchanged; a refusal throws.
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    found = true;
                    rs.Edit();
                    WriteRow(rs, row);
                    rs.Update();
                }
                // No matching row means there was nothing to update, and that counts as a failure
                // with the table's own message.
                written = found;
            }
            rs.Close();
        }
    } catch (CDBException* e) {
        // The text must be copied before Delete frees the exception.
        error = e->m_strError;
        e->Delete();
        written = false;
    } catch (CException* e) {
        e->Delete();
        written = false;
    }
    if (written) return true;
    if (!error.IsEmpty()) AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    else if (key >= 1 && !found) shell::ShowStringBox(t.missing);
    else shell::ShowStringBox(285);
    return false;
}

template <class RS, class Row, class Add, class Update>
bool SaveRow(Row& row, Row& work, const Table& t, Add add, Update update) {
    int key = actionrow::Key(row);
    // Taken before Write, which replaces a key below 1 with the inserted one.
    bool isNew = key < 1;
    if (!Write<RS>(row, key, t)) return false;
    // Key returns a reference, so this puts the new key into the caller's row before the copy
    // below; the cache thus gets the row with its stored key.
    actionrow::Key(row) = key;
    work = row;
    if (isNew) add(&work);
    else update(&work);
    return true;
}

}  // namespace

namespace actionrow {

bool Save(tagSubAlarmActionRow& row, CDialogAlarmManager& m) {
    return SaveRow<CRSSubAlarmAction>(
        row, m.m_WorkSubAlarmAction, {"SubAlarmActionID", 321}, [&](auto* r) { m.AddSubAlarmAction(r); },
        [&](auto* r) { m.UpdateSubAlarmAction(r); });
}
bool Save(tagSubAlarmFtpActionRow& row, CDialogAlarmManager& m) {
    return SaveRow<CRSSubAlarmFtpAction>(
        row, m.m_WorkSubAlarmFtpAction, {"SubAlarmFtpActionID", 323}, [&](auto* r) { m.AddSubAlarmFtpAction(r); },
        [&](auto* r) { m.UpdateSubAlarmFtpAction(r); });
}
bool Save(tagSubAlarmEMailActionRow& row, CDialogAlarmManager& m) {
    return SaveRow<CRSSubAlarmEMailAction>(
        row, m.m_WorkSubAlarmEMailAction, {"SubAlarmEMailActionID", 324}, [&](auto* r) { m.AddSubAlarmEMailAction(r); },
        [&](auto* r) { m.UpdateSubAlarmEMailAction(r); });
}

}  // namespace actionrow
