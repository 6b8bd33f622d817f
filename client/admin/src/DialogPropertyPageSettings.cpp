// The options sheet's one-row-per-user pages and its category pages.
#include <admin/DialogPropertyPageSettings.h>
#include <admin/OptionChoices.h>
#include <admin/OptionsResource.h>

#include "AdminUi.h"
#include "StoreSupport.h"

#include <shell/FrameRecords.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/WallHost.h>

#include <mfc/msgbox.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/FolderDialog.h>

#include <cstdlib>
#include <cstring>

namespace {

// Edits options of which each user has one row, with a page class for each kind of row.
// ShowSettings loads the user's row or fills in defaults, then copies it to the controls. Control
// handlers copy a choice back into Row and call SetChanged; nothing reaches the database until
// SaveSettings stamps the current user id on Row and stores it. Lists filled in InitControls must
// be ready before ShowSettings selects from them. The category pages have just a template, and the
// two folder pages share their browse step through a base class.
CComboBox* Combo(CWnd& page, UINT id) { return static_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(id))); }
// GetDlgItem gives null when the template lacks the control, and the cast keeps it null, so
// callers test the result. The pointer may be a temporary MFC object and must not be kept beyond
// the current message.
CButton* Button(CWnd& page, UINT id) { return static_cast<CButton*>(page.GetDlgItem(static_cast<int>(id))); }

// A list's items as its form gives them.
void FillList(CWnd& page, UINT id, std::initializer_list<const char*> items) {
    CComboBox* list = Combo(page, id);
    if (!list) return;
    // Emptying first keeps a repeated call from doubling the items. Several pages store or select
    // by index, so the order given here matters, and a list with the CBS_SORT style would break
    // that link.
    list->ResetContent();
    for (const char* item : items) list->AddString(item);
}

void Show(CWnd& page, UINT id, bool shown) {
    if (CWnd* w = page.GetDlgItem(static_cast<int>(id))) w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// A save's row written, or the page's text when the row could not be.
template <class Row>
bool SaveRow(Row& row, UINT nFailureTextID) {
    CDatabase* db = shell::SetupDb();
    // No database ends the save without a message; the page's text is kept for a row that could
    // not be stored.
    if (!db) return false;
    if (admin::SaveOptionRow(*db, row) == admin::StoreResult::Stored) return true;
    shell::ShowStringBox(nFailureTextID);
    return false;
}

// The user's row, or false (then the page takes its defaults).
template <class Row>
bool LoadRow(Row& row) {
    CDatabase* db = shell::SetupDb();
    // A missing database and a result other than Stored look the same to the caller, which then
    // puts its own defaults in Row.
    return db && admin::LoadOptionRow(*db, _UserInfo.UserID, row) == admin::StoreResult::Stored;
}

}  // namespace

// ---- category pages ------------------------------------------------------------------

CDialogPropertyPageRootViewer::CDialogPropertyPageRootViewer() : CEZPropertyPage(IDD_OPT_ROOT_VIEWER) {}
CDialogPropertyPageRootPlayer::CDialogPropertyPageRootPlayer() : CEZPropertyPage(IDD_OPT_ROOT_PLAYER) {}
CDialogPropertyPageRootCommon::CDialogPropertyPageRootCommon() : CEZPropertyPage(IDD_OPT_ROOT_COMMON) {}
CDialogPropertyPageFilter::CDialogPropertyPageFilter() : CEZPropertyPage(IDD_OPT_FILTER) {}
CDialogPropertyPageRootFilter::CDialogPropertyPageRootFilter() : CEZPropertyPage(IDD_OPT_ROOT_FILTER) {}
// Shares the IDD_OPT_FILTER template with CDialogPropertyPageFilter.
CDialogPropertyPageAlarmFilter::CDialogPropertyPageAlarmFilter() : CEZPropertyPage(IDD_OPT_FILTER) {}

// ---- event view ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageEventView, COptionPage)
ON_BN_CLICKED(IDC_OPT_EV_POPUP, OnPopup)
ON_BN_CLICKED(IDC_OPT_EV_SOUND, OnSound)
END_MESSAGE_MAP()

CDialogPropertyPageEventView::CDialogPropertyPageEventView() : COptionPage(IDD_OPT_EVENT_VIEW, 0, false) {
    // -1 is the id these pages give a row that did not come from the database; the defaults in
    // ShowSettings use it too.
    Row.EventViewID = -1;
}

void CDialogPropertyPageEventView::DoDataExchange(CDataExchange* pDX) {
    COptionPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_OPT_EV_POPUP, m_nPopup);
    DDX_Check(pDX, IDC_OPT_EV_SOUND, m_nSound);
}

void CDialogPropertyPageEventView::ShowSettings() {
    if (!LoadRow(Row)) {
        // The defaults are popup and sound both off, under the current user's id.
        Row = {-1, _UserInfo.UserID, 0, 0};
    }
    m_nPopup = Row.Popup ? 1 : 0;
    m_nSound = Row.Sound ? 1 : 0;
    // The members must be set before this call, which pushes them to the check boxes through
    // DoDataExchange.
    UpdateData(FALSE);
}

void CDialogPropertyPageEventView::OnPopup() {
    // The click has changed just the check box; this brings its new state into m_nPopup before Row
    // takes it.
    UpdateData(TRUE);
    Row.Popup = m_nPopup ? 1 : 0;
    SetChanged();
}

void CDialogPropertyPageEventView::OnSound() {
    UpdateData(TRUE);
    Row.Sound = m_nSound ? 1 : 0;
    SetChanged();
}

bool CDialogPropertyPageEventView::SaveSettings() {
    // The running client's copy changes first, so it takes the new values even when the store
    // below fails. Unlike the pages that use SaveRow, this one shows no message on failure.
    _EventViewInfo.Popup = Row.Popup;
    _EventViewInfo.Sound = Row.Sound;
    Row.UserID = _UserInfo.UserID;
    CDatabase* db = shell::SetupDb();
    return db && admin::SaveOptionRow(*db, Row) == admin::StoreResult::Stored;
}

// ---- folder pages --------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialogPropertyPageFolder, COptionPage)
BEGIN_MESSAGE_MAP(CDialogPropertyPageFolder, COptionPage)
ON_BN_CLICKED(IDC_OPT_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CDialogPropertyPageFolder::CDialogPropertyPageFolder(UINT nIDTemplate, UINT nMessage, bool bSiblings,
                                                     const char* defaultFolderFormat)
    : COptionPage(nIDTemplate, nMessage, bSiblings) {
    m_strDefaultFolder.Format(defaultFolderFormat, GetInstallPath().GetString());
}

void CDialogPropertyPageFolder::DoDataExchange(CDataExchange* pDX) {
    COptionPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_OPT_FOLDER, m_strFolderText);
}

// Lets the user pick a folder and takes it only once it passes CheckChosenFolder. A cancelled
// dialog or a refused folder returns before TakeFolder, so the row, the shown text and the changed
// state stay as they were.
void CDialogPropertyPageFolder::OnBrowse() {
    UpdateData(TRUE);
    CFolderDialog picker("Select the folder for the browse dialog:", m_strDefaultFolder, this,
                         BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    if (picker.DoModal() != IDOK) return;
    const CString path = picker.GetFolderPath();
    switch (admin::CheckChosenFolder(path.GetString(), GetInstallPath().GetString())) {
    case admin::FolderRefusal::SystemFolder: {
        CString text;
        // The loaded text serves as the format string, so its placeholders must fit the single
        // path argument.
        text.Format(admin::LoadText(IDS_OPT_SYSTEM_FOLDER).GetString(), path.GetString());
        ::MessageBox(m_hWnd, text, _strAppTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    case admin::FolderRefusal::TooLong: admin::Warn(this, IDS_OPT_FOLDER_TOO_LONG); return;
    case admin::FolderRefusal::None: break;
    }
    // TakeFolder is supplied by the derived page and writes the path into that page's own Row; the
    // base knows only the text on screen.
    TakeFolder(path);
    m_strFolderText = path;
    UpdateData(FALSE);
    SetChanged();
}

CDialogPropertyPageBackup::CDialogPropertyPageBackup()
    : CDialogPropertyPageFolder(IDD_OPT_BACKUP, WM_BACKUPFOLDERCHANGED, false, "%sbackup") {
    Row.BackupID = -1;
    Row.UserID = -1;
}

void CDialogPropertyPageBackup::ShowSettings() {
    // The default folder goes into the row and not just onto the screen, so a save without
    // browsing stores it.
    if (!LoadRow(Row)) {
        Row.BackupID = -1;
        Row.UserID = _UserInfo.UserID;
        zyv::Utf8CopyToField(Row.FolderName, m_strDefaultFolder);
    }
    m_strFolderText = ZYV_FIELD(Row.FolderName);
    SetDlgItemText(IDC_OPT_FOLDER, m_strFolderText);
}

void CDialogPropertyPageBackup::TakeFolder(const CString& path) { zyv::Utf8CopyToField(Row.FolderName, path); }

bool CDialogPropertyPageBackup::SaveSettings() {
    // Set again at save time, so the row is stored under the user who is current now, whatever
    // ShowSettings left in it.
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_FRAMES);
}

BEGIN_MESSAGE_MAP(CDialogPropertyPageSnapshot, CDialogPropertyPageFolder)
ON_CBN_SELCHANGE(IDC_OPT_FORMAT, OnFormatChanged)
END_MESSAGE_MAP()

CDialogPropertyPageSnapshot::CDialogPropertyPageSnapshot()
    : CDialogPropertyPageFolder(IDD_OPT_SNAPSHOT, WM_SNAPSHOTOPTIONSCHANGED, true, "%sSnapshots") {}

// The position in this list is the stored FileFormat: 0 for BMP and 1 for JPEG. Reordering the
// items would change the meaning of rows already stored.
void CDialogPropertyPageSnapshot::InitControls() { FillList(*this, IDC_OPT_FORMAT, {"BMP(.bmp)", "JPEG(.jpg)"}); }

void CDialogPropertyPageSnapshot::ShowSettings() {
    if (!LoadRow(Row)) {
        // Cleared as a whole first, so that no field keeps a value from an earlier row or a failed
        // load.
        Row = tagSnapshotOptInfo{};
        Row.SnapshotID = -1;
        Row.UserID = _UserInfo.UserID;
        zyv::Utf8CopyToField(Row.FolderName, m_strDefaultFolder);
        // Selects JPEG, the second item of the format list.
        Row.FileFormat = 1;
    }
    if (CComboBox* format = Combo(*this, IDC_OPT_FORMAT)) format->SetCurSel(Row.FileFormat);
    m_strFolderText = ZYV_FIELD(Row.FolderName);
    SetDlgItemText(IDC_OPT_FOLDER, m_strFolderText);
}

void CDialogPropertyPageSnapshot::TakeFolder(const CString& path) { zyv::Utf8CopyToField(Row.FolderName, path); }

void CDialogPropertyPageSnapshot::OnFormatChanged() {
    SetChanged();
    // The index is stored as it is, with no offset, to match SetCurSel in ShowSettings.
    if (CComboBox* format = Combo(*this, IDC_OPT_FORMAT)) Row.FileFormat = format->GetCurSel();
}

bool CDialogPropertyPageSnapshot::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_FRAMES);
}

// ---- text display --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageFont, COptionPage)
ON_BN_CLICKED(IDC_OPT_FONT_SHADOW, OnShadow)
ON_MESSAGE(WM_FO_SELECTCOLOROK, OnColorPicked)
ON_MESSAGE(WM_FO_SELECTCOLORCLOSE, OnColorPicked)
END_MESSAGE_MAP()

CDialogPropertyPageFont::CDialogPropertyPageFont() : COptionPage(IDD_OPT_FONT, WM_FONTOPTIONSCHANGED, true) {}

void CDialogPropertyPageFont::DoDataExchange(CDataExchange* pDX) {
    COptionPage::DoDataExchange(pDX);
    DDX_FOColor(pDX, IDC_OPT_FONT_TEXT_COLOR, TextColour);
    DDX_FOColor(pDX, IDC_OPT_FONT_BACK_COLOR, BackColour);
    DDX_Check(pDX, IDC_OPT_FONT_SHADOW, m_nShadow);
}

void CDialogPropertyPageFont::InitControls() {
    m_textButton.SubclassDlgItem(IDC_OPT_FONT_TEXT_COLOR, this);
    m_backButton.SubclassDlgItem(IDC_OPT_FONT_BACK_COLOR, this);
    // Makes this page the receiver of the colour buttons' messages, which the message map routes
    // to OnColorPicked.
    m_textButton.SetNotifyWindow(this);
    m_backButton.SetNotifyWindow(this);
}

void CDialogPropertyPageFont::ShowSettings() {
    if (!LoadRow(Row)) SetDefaultFontOptions(Row, _UserInfo.UserID);
    TextColour = Row.TextColor;
    BackColour = Row.BackColor;
    // The buttons are given the colours directly, because ShowSettings does not run UpdateData
    // here.
    m_textButton.SetColor(TextColour);
    m_backButton.SetColor(BackColour);
    m_nShadow = Row.Shadow ? 1 : 0;
    if (CButton* shadow = Button(*this, IDC_OPT_FONT_SHADOW)) shadow->SetCheck(m_nShadow ? BST_CHECKED : BST_UNCHECKED);
}

void CDialogPropertyPageFont::OnShadow() {
    UpdateData(TRUE);
    SetChanged();
    Row.Shadow = m_nShadow ? 1 : 0;
}

// Serves both the OK and the close message of the colour picker. lParam tells which button sent
// it; another id marks the page changed but leaves both colours alone.
LRESULT CDialogPropertyPageFont::OnColorPicked(WPARAM, LPARAM lParam) {
    UpdateData(TRUE);
    SetChanged();
    // Splits a COLORREF, which holds red in its lowest byte: 0x00336699 gives red 153, green 102
    // and blue 51. The row stores the three parts and the packed value, so both must be written
    // together; the mask drops the top byte.
    auto take = [](COLORREF c, int& r, int& g, int& b, COLORREF& packed) {
        r = static_cast<int>(c & 0xFF);
        g = static_cast<int>((c >> 8) & 0xFF);
        b = static_cast<int>((c >> 16) & 0xFF);
        packed = c & 0xFFFFFF;
    };
    if (lParam == IDC_OPT_FONT_TEXT_COLOR) {
        TextColour = m_textButton.GetColor();
        take(TextColour, Row.TextColorR, Row.TextColorG, Row.TextColorB, Row.TextColor);
    } else if (lParam == IDC_OPT_FONT_BACK_COLOR) {
        BackColour = m_backButton.GetColor();
        take(BackColour, Row.BackColorR, Row.BackColorG, Row.BackColorB, Row.BackColor);
    }
    return 0;
}

bool CDialogPropertyPageFont::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_FONT);
}

void CDialogPropertyPageFont::TraceSave(const char* caller) {
    CConsole::Trace("CDialogPropertyPageFont::%s !!!\n", caller);
}

// ---- video display -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageWindow, COptionPage)
ON_CBN_SELCHANGE(IDC_OPT_WIN_MODE, OnModeChanged)
ON_CBN_SELCHANGE(IDC_OPT_WIN_FORMAT, OnFormatChanged)
ON_CBN_SELCHANGE(IDC_OPT_WIN_RENDER, OnRenderChanged)
ON_BN_CLICKED(IDC_OPT_WIN_DEINTERLACE, OnDeinterlace)
ON_BN_CLICKED(IDC_OPT_WIN_OSD, OnOsd)
END_MESSAGE_MAP()

CDialogPropertyPageWindow::CDialogPropertyPageWindow()
    : COptionPage(IDD_OPT_WINDOW, WM_WINDOWOPTIONSCHANGED, true) {}

void CDialogPropertyPageWindow::DoDataExchange(CDataExchange* pDX) {
    COptionPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_OPT_WIN_DEINTERLACE, m_nDeinterlace);
    DDX_Check(pDX, IDC_OPT_WIN_OSD, m_nOsd);
}

// The later code ties these lists to the row in two ways: the mode by its text, the format and
// render lists by their index plus one.
void CDialogPropertyPageWindow::InitControls() {
    FillList(*this, IDC_OPT_WIN_MODE, {"Ratio", "Full"});
    FillList(*this, IDC_OPT_WIN_FORMAT, {"YUV", "RGB"});
    FillList(*this, IDC_OPT_WIN_RENDER, {"DirectDraw", "Direct3D"});
}

void CDialogPropertyPageWindow::ShowSettings() {
    if (!LoadRow(Row)) SetDefaultWindowOptions(Row, _UserInfo.UserID);
    if (CComboBox* mode = Combo(*this, IDC_OPT_WIN_MODE)) {
        // A WindowMode of 2 means the full picture, and other values fall back to ratio. The item
        // is looked up by its text; if no item matches, the list's selection is left as it was.
        const int at = mode->FindStringExact(-1, admin::LoadText(Row.WindowMode == 2 ? IDS_OPT_FULL : IDS_OPT_RATIO));
        if (at >= 0) mode->SetCurSel(at);
    }
    // The row counts from 1 and the list from 0: 2 selects RGB at index 1, and other values select
    // YUV at index 0.
    if (CComboBox* format = Combo(*this, IDC_OPT_WIN_FORMAT)) format->SetCurSel(Row.YUVRGB == 2 ? 1 : 0);
    m_nDeinterlace = Row.Deinterlace ? 1 : 0;
    m_nOsd = Row.OSD ? 1 : 0;
    UpdateData(FALSE);
    // The render list and its label are hidden each time the settings are shown, and Row.Render
    // keeps the value it was loaded or defaulted with.
    Show(*this, IDC_OPT_WIN_RENDER_LABEL, false);
    Show(*this, IDC_OPT_WIN_RENDER, false);
}

void CDialogPropertyPageWindow::OnModeChanged() {
    UpdateData(TRUE);
    SetChanged();
    CString text;
    // GetCurSel is -1 when nothing is selected. The text then stays empty, and PictureModeOfText
    // decides the mode from that.
    if (CComboBox* mode = Combo(*this, IDC_OPT_WIN_MODE); mode && mode->GetCurSel() >= 0)
        mode->GetLBText(mode->GetCurSel(), text);
    Row.WindowMode = admin::PictureModeOfText(text.GetString(), admin::LoadText(IDS_OPT_FULL).GetString());
}

void CDialogPropertyPageWindow::OnFormatChanged() {
    UpdateData(TRUE);
    SetChanged();
    // Back to the row's count from 1: YUV at index 0 is stored as 1, RGB at index 1 as 2.
    if (CComboBox* format = Combo(*this, IDC_OPT_WIN_FORMAT)) Row.YUVRGB = format->GetCurSel() + 1;
}

void CDialogPropertyPageWindow::OnRenderChanged() {
    UpdateData(TRUE);
    SetChanged();
    if (CComboBox* render = Combo(*this, IDC_OPT_WIN_RENDER)) Row.Render = render->GetCurSel() + 1;
}

void CDialogPropertyPageWindow::OnDeinterlace() {
    UpdateData(TRUE);
    SetChanged();
    Row.Deinterlace = m_nDeinterlace ? 1 : 0;
}

void CDialogPropertyPageWindow::OnOsd() {
    UpdateData(TRUE);
    SetChanged();
    Row.OSD = m_nOsd ? 1 : 0;
}

bool CDialogPropertyPageWindow::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_WINDOWOPT);
}

void CDialogPropertyPageWindow::TraceSave(const char* caller) {
    CConsole::Trace("CDialogPropertyPageWindow::%s !!!\n", caller);
}

// ---- screen lock ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageScreenSaver, COptionPage)
ON_BN_CLICKED(IDC_OPT_SS_ENABLE, OnEnable)
ON_CBN_SELCHANGE(IDC_OPT_SS_WAIT, OnWaitChanged)
END_MESSAGE_MAP()

CDialogPropertyPageScreenSaver::CDialogPropertyPageScreenSaver()
    : COptionPage(IDD_OPT_SCREENSAVER, WM_SCREENSAVEROPTIONSCHANGED, true) {}

// The items are plain numbers because ShowSettings finds the stored WaitTime by its text and
// OnWaitChanged turns the text back into a number.
void CDialogPropertyPageScreenSaver::InitControls() { FillList(*this, IDC_OPT_SS_WAIT, {"5", "10", "15", "20", "30"}); }

void CDialogPropertyPageScreenSaver::ShowSettings() {
    // Without a stored row the lock is off and the wait is 5, the first item of the list.
    if (!LoadRow(Row)) Row = {-1, _UserInfo.UserID, 0, 5};
    if (CButton* enable = Button(*this, IDC_OPT_SS_ENABLE)) enable->SetCheck(Row.Enable ? BST_CHECKED : BST_UNCHECKED);
    if (CComboBox* wait = Combo(*this, IDC_OPT_SS_WAIT)) {
        CString text;
        text.Format("%d", Row.WaitTime);
        // A stored wait outside the list, such as 7, matches no item: the selection is left as it
        // was and Row keeps the 7 until the user picks another item.
        const int at = wait->FindStringExact(-1, text);
        if (at >= 0) wait->SetCurSel(at);
        // The wait can be changed only while the lock is enabled; OnEnable applies the same rule
        // after a click.
        wait->EnableWindow(Row.Enable ? TRUE : FALSE);
    }
}

void CDialogPropertyPageScreenSaver::OnEnable() {
    SetChanged();
    CButton* enable = Button(*this, IDC_OPT_SS_ENABLE);
    // The condition covers the whole && expression, so a missing check box counts as not enabled.
    Row.Enable = enable && enable->GetCheck() == BST_CHECKED ? 1 : 0;
    if (CWnd* wait = GetDlgItem(IDC_OPT_SS_WAIT)) wait->EnableWindow(Row.Enable ? TRUE : FALSE);
}

void CDialogPropertyPageScreenSaver::OnWaitChanged() {
    SetChanged();
    CComboBox* wait = Combo(*this, IDC_OPT_SS_WAIT);
    // Without a selection there is no text to read, so the old wait stays.
    if (!wait || wait->GetCurSel() < 0) return;
    CString text;
    wait->GetLBText(wait->GetCurSel(), text);
    // The number comes from the item's text, not its position: the third item, "20" being the
    // fourth, gives 15.
    Row.WaitTime = std::atoi(text.GetString());
}

bool CDialogPropertyPageScreenSaver::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_SCREENSAVER);
}

// ---- recording -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageRecord, COptionPage)
ON_CBN_SELCHANGE(IDC_OPT_REC_LENGTH, OnLengthChanged)
END_MESSAGE_MAP()

CDialogPropertyPageRecord::CDialogPropertyPageRecord() : COptionPage(IDD_OPT_RECORD, 0, false) {
    Row = {-1, -1, -1};
}

void CDialogPropertyPageRecord::ShowSettings() {
    CComboBox* length = Combo(*this, IDC_OPT_REC_LENGTH);
    if (length) {
        // The list is filled here and not in InitControls, so it is emptied on each call to avoid
        // repeated lengths.
        length->ResetContent();
        for (int minutes : admin::RecordLengths()) {
            CString text;
            text.Format("%d", minutes);
            length->AddString(text);
        }
        length->SetCurSel(0);
    }
    if (!LoadRow(Row)) Row = {-1, _UserInfo.UserID, 5};
    // Runs after the row is settled, replacing the provisional first item with the one for its
    // length; RecordLengths and RecordIndexOfLength must agree on the order.
    if (length) length->SetCurSel(admin::RecordIndexOfLength(Row.RecordTime));
}

void CDialogPropertyPageRecord::OnLengthChanged() {
    SetChanged();
    CComboBox* length = Combo(*this, IDC_OPT_REC_LENGTH);
    const int minutes = length ? admin::RecordLengthOfIndex(length->GetCurSel()) : -1;
    // A missing list gives -1, and just a positive length is taken, so RecordTime keeps its old
    // value otherwise.
    if (minutes > 0) Row.RecordTime = minutes;
}

bool CDialogPropertyPageRecord::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    const bool stored = SaveRow(Row, IDS_OPT_NO_RECORD_TIME);
    // The running client stops its instant recordings at the new length.
    _nRecordTime = Row.RecordTime;
    // The result is held back until _nRecordTime is set, which happens whether or not the row was
    // stored.
    return stored;
}

// ---- instant playback ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogPropertyPageInstantPlayer, COptionPage)
ON_CBN_SELCHANGE(IDC_OPT_IP_PRE, OnPreChanged)
ON_CBN_SELCHANGE(IDC_OPT_IP_POST, OnPostChanged)
ON_CBN_SELCHANGE(IDC_OPT_IP_LIVE, OnLiveChanged)
ON_CBN_SELCHANGE(IDC_OPT_IP_GOTO, OnGotoChanged)
END_MESSAGE_MAP()

CDialogPropertyPageInstantPlayer::CDialogPropertyPageInstantPlayer()
    : COptionPage(IDD_OPT_INSTANT_PLAYER, WM_INSTANTPLAYEROPTIONSCHANGED, true) {}

void CDialogPropertyPageInstantPlayer::ShowSettings() {
    SetDlgItemText(IDC_OPT_IP_GOTO_LABEL, "");
    SetDlgItemText(IDC_OPT_IP_GOTO_NOTE, "");
    Show(*this, IDC_OPT_IP_GOTO, false);
    Show(*this, IDC_OPT_IP_GOTO_BOX, false);
    // The defaults are 180 seconds for the first and third lists and 60 for the second and fourth.
    if (!LoadRow(Row)) Row = {-1, _UserInfo.UserID, 180, 60, 180, 60};
    // Pairs each list with its field. The live list uses PostSeconds2 and the hidden go-to list
    // PostSeconds3; the four handlers below must keep the same pairing.
    const std::pair<UINT, int> lists[] = {{IDC_OPT_IP_PRE, Row.PreSeconds},
                                          {IDC_OPT_IP_POST, Row.PostSeconds},
                                          {IDC_OPT_IP_LIVE, Row.PostSeconds2},
                                          {IDC_OPT_IP_GOTO, Row.PostSeconds3}};
    for (const auto& [id, seconds] : lists) {
        CComboBox* list = Combo(*this, id);
        if (!list) continue;
        list->ResetContent();
        for (const admin::tagSecondsItem& item : admin::InstantPlayerItems()) list->AddString(item.Text);
        // The row holds seconds and the list an index, so SecondsToIndex has to follow the order
        // of InstantPlayerItems used to fill the list.
        list->SetCurSel(admin::SecondsToIndex(seconds));
    }
}

void CDialogPropertyPageInstantPlayer::TakeSeconds(UINT nListID, int& field) {
    SetChanged();
    CComboBox* list = Combo(*this, nListID);
    const int seconds = list ? admin::IndexToSeconds(list->GetCurSel()) : -1;
    // Zero is a valid number of seconds here, so the test is >= 0; a negative result leaves the
    // field unchanged.
    if (seconds >= 0) field = seconds;
}

void CDialogPropertyPageInstantPlayer::OnPreChanged() { TakeSeconds(IDC_OPT_IP_PRE, Row.PreSeconds); }
void CDialogPropertyPageInstantPlayer::OnPostChanged() { TakeSeconds(IDC_OPT_IP_POST, Row.PostSeconds); }
void CDialogPropertyPageInstantPlayer::OnLiveChanged() { TakeSeconds(IDC_OPT_IP_LIVE, Row.PostSeconds2); }
void CDialogPropertyPageInstantPlayer::OnGotoChanged() { TakeSeconds(IDC_OPT_IP_GOTO, Row.PostSeconds3); }

bool CDialogPropertyPageInstantPlayer::SaveSettings() {
    Row.UserID = _UserInfo.UserID;
    return SaveRow(Row, IDS_OPT_NO_INSTANT_PLAYER);
}
