// Small pieces the user and rights dialogs share: the setup database with
// its message, warnings with the client's title, list-layout rows, the
// permission tree's look and the wiping of typed passwords.
#pragma once

#include <admin/AdminResource.h>
#include <admin/RightsStore.h>
#include <admin/TreeCtrlUserGroupPermissions.h>

#include "DbUse.h"
#include "DevicesUi.h"

#include <mfc/afxwin.h>

#include <string>

namespace admin {

using devices::LoadText;
using devices::SetCellColours;

// A check of typed input: an exclamation box with the client's title.
void Warn(CWnd* pOwner, UINT nTextID);
// The box of a failed store: 303 or 207 for a row that is gone (the given
// text), 285 for a refusal.
void ShowStoreFailure(StoreResult result, UINT nNotFoundID);

// Rows of a list-layout table into columns (in table order, at most count);
// the message when the table is empty. false when nothing was read.
template <class RS>
bool LoadListColumns(tagListColumnInfo* columns, int count, UINT nEmptyID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    int n = 0;
    shell::UseRecordset<RS>(db, "", "[ListID]", [&](RS& rs) {
        for (; !rs.IsEOF() && n < count; rs.MoveNext(), ++n) {
            zyv::Utf8CopyToField(columns[n].Title, rs.m_Title.GetString());
            columns[n].Width = rs.m_Width;
            zyv::Utf8CopyToField(columns[n].Note, rs.m_Note.GetString());
        }
    });
    if (n == 0) shell::ShowStringBox(nEmptyID);
    return n > 0;
}

// Writes the columns into the rows ListID 1 to count; stops with the message
// at the first row that is missing.
template <class RS>
bool SaveListColumns(const tagListColumnInfo* columns, int count, UINT nMissingID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    for (int i = 0; i < count; ++i) {
        bool found = false;
        CString filter;
        filter.Format("[ListID] = %d", i + 1);
        shell::UseRecordset<RS>(db, filter, nullptr, [&](RS& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                found = true;
                rs.Edit();
                rs.m_Title = columns[i].Title;
                rs.m_Width = columns[i].Width;
                rs.m_Note = columns[i].Note;
                rs.Update();
            }
        });
        if (!found) {
            shell::ShowStringBox(nMissingID);
            return false;
        }
    }
    return true;
}

// The permission tree's look: mode, state images, item height, font and
// background; the dialog keeps the image list and the font.
void SetUpPermissionTree(CTreeCtrlUserGroupPermissions& tree, int nMode, CImageList& states, CFont& font);
// The dialogs' 13-pixel "MS Sans Serif" of the weight (400 normal, 600 semibold).
void MakeDialogFont(CFont& font, int weight);
// A list's 17 x 17 image list of one icon.
void MakeIconList(CImageList& list, UINT nIconID);
// The dialog icon (858) as big and small icon.
void SetDialogIcon(CWnd& dlg);

// A typed text read out of its edit and the edit emptied; the text is wiped
// by the caller after use.
std::string TakeSecret(CWnd& dlg, UINT nID, CString& member);
// Wipes the member and the edit.
void WipeSecretField(CWnd& dlg, UINT nID, CString& member);

}  // namespace admin
