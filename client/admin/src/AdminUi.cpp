// The pieces the user and rights dialogs share.
#include "AdminUi.h"

#include <mfc/msgbox.h>
#include <shell/DialogLogin.h>
#include <shell/Talvora.h>

#include <cstring>
#include <shell/resource.h>

namespace admin {

// Shared helpers for the user and rights dialogs: message boxes, the look of the permission tree,
// fonts and icons, and the handling of typed secrets. The image lists and fonts belong to the
// caller and are filled only while they have no handle, so repeated set-up reuses them. TakeSecret
// relies on WipeSecretField to clear what it has copied.
void Warn(CWnd* pOwner, UINT nTextID) {
    ::MessageBox(pOwner ? pOwner->m_hWnd : nullptr, LoadText(nTextID), _strAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

// Stored shows nothing, so callers may pass any result through.
void ShowStoreFailure(StoreResult result, UINT nNotFoundID) {
    if (result == StoreResult::NotFound) shell::ShowStringBox(nNotFoundID);
    else if (result == StoreResult::Failed) shell::ShowStringBox(IDS_NO_ODBC_DRIVER);
}

void SetUpPermissionTree(CTreeCtrlUserGroupPermissions& tree, int nMode, CImageList& states, CFont& font) {
    tree.SetMode(nMode);
    // The unchecked icon goes in twice because state index 0 means no state image; index 3 is then
    // the granted tick.
    if (!states.GetSafeHandle() && states.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) {
        states.SetBkColor(GetSysColor(COLOR_WINDOW));
        // Positions 1, 2 and 3 are the three check states (0 is never used).
        for (UINT id : {IDI_UG_UNCHECKED, IDI_UG_UNCHECKED, IDI_UG_MIXED, IDI_UG_CHECKED})
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
                states.Add(icon);
                ::DestroyIcon(icon);
            }
    }
    // The tree does not own this list or the font below, so both must outlive it.
    tree.SetImageList(&states, TVSIL_STATE);
    tree.SetItemHeight(18);
    if (!font.GetSafeHandle()) MakeDialogFont(font, FW_NORMAL);
    tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
    tree.SetBkColor(GetSysColor(COLOR_WINDOW));
}

// The positive height of 13 asks for a cell height, not a character height.
void MakeDialogFont(CFont& font, int weight) {
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = weight;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    font.CreateFontIndirect(&lf);
}

void MakeIconList(CImageList& list, UINT nIconID) {
    // An existing list returns here, so the icon is not appended twice.
    if (list.GetSafeHandle() || !list.Create(17, 17, ILC_COLOR32 | ILC_MASK, 1, 1)) return;
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(nIconID))) {
        list.Add(icon);
        ::DestroyIcon(icon);
    }
}

void SetDialogIcon(CWnd& dlg) {
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG))) {
        // TRUE sets the large icon, FALSE the small one.
        dlg.SetIcon(icon, TRUE);
        dlg.SetIcon(icon, FALSE);
    }
}

void WipeSecretField(CWnd& dlg, UINT nID, CString& member) {
    CDialogLoginBase::WipeText(member);
    // The edit control keeps its own copy of the text; without a window only the member is wiped.
    if (dlg.m_hWnd) dlg.SetDlgItemText(nID, "");
}

std::string TakeSecret(CWnd& dlg, UINT nID, CString& member) {
    // Copied before the wipe, and from the member, so the field must already be transferred; the
    // caller must wipe the returned copy.
    std::string text = member.GetString();
    WipeSecretField(dlg, nID, member);
    return text;
}

}  // namespace admin
