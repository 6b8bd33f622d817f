/*
 * Edits four caption texts held in _CustomCaptions. On opening, the entries are cleared and
 * reloaded, copied into m_strCaption and from there into the edit boxes. OK runs the other way:
 * boxes to strings, a check for blanks, the database, and last _CustomCaptions. The dialog closes
 * only after all of that, so a refused or failed save leaves it open with the typed text and the
 * old entries.
 */
#include <devices/DialogEditCustomCaption.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <devices/DeviceStore.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include <cstring>
#include <string>

namespace {

using namespace zyv::res;

// The position here is also the index into m_strCaption and _CustomCaptions, so the order matters:
// IDC_CAPTION_3 is index 2 and is saved under caption ID 3.
const UINT kEdits[4] = {IDC_CAPTION_1, IDC_CAPTION_2, IDC_CAPTION_3, IDC_CAPTION_4};
// The most characters a caption takes.
constexpr int kCaptionLength = 20;

const Source& Resources() {
    // Static because Register receives its address, which must stay valid after the call.
    static const Source s{
        {{IDS_ENTER_CAPTION, "Введите подпись пользователя."}},
        {
            {IDD_EDIT_CUSTOM_CAPTION,
             "Изменить подпись",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             229,
             103,
             "MS Sans Serif",
             8,
             {LText("Настройка 1:", 1043, 10, 12, 60, 10), EditText(IDC_CAPTION_1, 75, 10, 145, 13, ES_AUTOHSCROLL),
              LText("Настройка 2:", 1045, 10, 30, 60, 10), EditText(IDC_CAPTION_2, 75, 28, 145, 13, ES_AUTOHSCROLL),
              LText("Настройка 3:", 1047, 10, 48, 60, 10), EditText(IDC_CAPTION_3, 75, 46, 145, 13, ES_AUTOHSCROLL),
              LText("Настройка 4:", 1049, 10, 66, 60, 10), EditText(IDC_CAPTION_4, 75, 64, 145, 13, ES_AUTOHSCROLL),
              DefPushButton("OK", IDOK, 117, 84, 50, 14), PushButton("Отмена", IDCANCEL, 172, 84, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

}  // namespace

CDialogEditCustomCaption::CDialogEditCustomCaption() : CDialog(IDD_EDIT_CUSTOM_CAPTION) {}

// Gives FALSE when there is no application object; ShowCustomCaptions ignores the result and then
// shows blanks.
BOOL CDialogEditCustomCaption::LoadCustomCaptions() {
    CTalvoraApp* app = TalvoraApp();
    return app ? app->LoadCustomCaptions() : FALSE;
}

BOOL CDialogEditCustomCaption::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    // Stops typing at the limit; DoDataExchange checks the same limit again on OK.
    for (UINT id : kEdits)
        if (CEdit* e = static_cast<CEdit*>(GetDlgItem(id))) e->LimitText(kCaptionLength);
    ShowCustomCaptions();
    return TRUE;
}

void CDialogEditCustomCaption::ShowCustomCaptions() {
    // Cleared first, so an entry the load does not fill shows as empty text.
    std::memset(_CustomCaptions, 0, sizeof _CustomCaptions);
    LoadCustomCaptions();
    for (int i = 0; i < 4; ++i) m_strCaption[i].Format("%s", _CustomCaptions[i].CustomCaption);
    UpdateData(FALSE);
}

void CDialogEditCustomCaption::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 4; ++i) {
        DDX_Text(pDX, static_cast<int>(kEdits[i]), m_strCaption[i]);
        // Must directly follow the DDX_Text of the same box, because MFC puts the focus on the
        // last exchanged control when validation fails.
        DDV_MaxChars(pDX, m_strCaption[i], kCaptionLength);
    }
}

void CDialogEditCustomCaption::OnOK() {
    // FALSE means validation failed and MFC has already told the user.
    if (!UpdateData(TRUE)) return;
    CString title;
    title.LoadString(IDS_APP_TITLE);
    for (int i = 0; i < 4; ++i) {
        // Stops at the first blank: with boxes 1 and 3 empty, the focus goes to box 1.
        if (!m_strCaption[i].IsEmpty()) continue;
        CString text;
        text.LoadString(IDS_ENTER_CAPTION);
        ::MessageBox(m_hWnd, text, title, MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(kEdits[i]));
        return;
    }
    std::string captions[4];
    for (int i = 0; i < 4; ++i) captions[i] = m_strCaption[i].GetString();
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // Saved before the entries below change, so any result but Stored leaves them as they were.
    switch (devices::SaveCustomCaptions(*db, captions)) {
    case devices::StoreResult::Stored: break;
    case devices::StoreResult::NotFound: shell::ShowStringBox(IDS_NO_CAPTIONS); return;
    case devices::StoreResult::Failed: shell::ShowStringBox(IDS_NO_ODBC_DRIVER); return;
    }
    for (int i = 0; i < 4; ++i) {
        // Wipes the whole record, so nothing of a longer old caption remains behind a shorter one.
        std::memset(&_CustomCaptions[i], 0, sizeof _CustomCaptions[i]);
        _CustomCaptions[i].CustomCaptionID = i + 1;
        zyv::Utf8CopyToField(_CustomCaptions[i].CustomCaption, m_strCaption[i]);
    }
    EndDialog(IDOK);
}
