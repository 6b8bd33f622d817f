/*
 * Lets a user choose between two ways of receiving event signals and keeps the choice in the
 * database. The combo box carries each mode in its item data, from which both the description and
 * the value to store are read. OK writes the row first, then updates the mode in memory, and
 * closes the dialog only when the write succeeded or nothing changed.
 */
#include <alarmconsole/DialogChangeEventMode.h>

#include <clientdb/recordsets.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include "DbUse.h"

BEGIN_MESSAGE_MAP(CDialogChangeEventMode, CDialog)
ON_CBN_SELCHANGE(IDC_MODE, OnModeChanged)
END_MESSAGE_MAP()

namespace {
CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}
}  // namespace

BOOL CDialogChangeEventMode::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_TALVORA) : nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MODE));
    c->ResetContent();
    c->SetItemData(c->AddString(Str(560)), 1);
    c->SetItemData(c->AddString(Str(559)), 2);
    // Any current value but 1 shows the second entry: a 0 selects mode 2, which OnOK then sees as
    // a change and stores.
    c->SetCurSel(_nEventConnectionMode == 1 ? 0 : 1);
    ShowDescription();
    return TRUE;
}

int CDialogChangeEventMode::SelectedMode() const {
    auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_MODE));
    const int sel = c->GetCurSel();
    return sel == CB_ERR ? _nEventConnectionMode : static_cast<int>(c->GetItemData(sel));
}

void CDialogChangeEventMode::ShowDescription() {
    SetDlgItemText(IDC_DESCRIPTION, Str(SelectedMode() == 1 ? 629 : 628));
}

void CDialogChangeEventMode::OnModeChanged() { ShowDescription(); }

bool CDialogChangeEventMode::StoreUserMode(int nUserID, int nMode) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    CString f;
    f.Format("[UserID] = %d", nUserID);
    bool stored = false;
    auto write = [&](CRSEventConnectionMode& rs) {
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_UserID = nUserID;
        } else if (static_cast<short>(rs.m_EventConnectionMode) == nMode) {
            stored = true;  // the row already holds it
            return;
        } else {
            rs.Edit();
        }
        rs.m_EventConnectionMode = nMode;
        stored = rs.Update() != FALSE;
    };
    // Sorted by the key, so when a user has several rows it is the oldest one that gets updated.
    const bool ran = shell::UseRecordset<CRSEventConnectionMode>(db, f, "[EventConnectionModeID]", write);
    // Both are needed: the recordset can run while Update still refuses the row.
    return ran && stored;
}

void CDialogChangeEventMode::OnOK() {
    const int mode = SelectedMode();
    if (mode != _nEventConnectionMode) {
        if (!StoreUserMode(_UserInfo.UserID, mode)) {
            shell::ShowStringBox(285);
            return;  // nothing changed; the user may cancel or try again
        }
        _nEventConnectionMode = mode;
    }
    CDialog::OnOK();
}
