/*
 * Implements the setup program's dialogs: a reusable waiting box, a day and half-hour picker, an
 * about box and a login checked against the local user database. The picker keeps its choice in a
 * PickerState, which also records whether that choice is the present time. Login runs from
 * CLoginDlg::OnOK through CheckLocalLogin, which fills the shared _LoginUserInfo; on success OnOK
 * saves the user's ids to the profile, and the next OnInitDialog uses them to preselect that user.
 */
#include <quorlan/Windows.h>

#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/Texts.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/utf8text.h>

#include <algorithm>
#include <cstring>
#include <ctime>

// ---- waiting box ---------------------------------------------------------------------

CString WaitingText(int kind) {
    // Kinds 3, 5 and 6 take their text from the string table and the others use literals; an
    // unknown kind gets the general processing text.
    CString s;
    switch (kind) {
    case 1: return "Please waiting for connecting...";
    case 2: return "Please waiting for disconnecting...";
    case 3: s.LoadString(IDS_WAIT_PROCESSING); return s;
    case 4: return "Please waiting for sending...";
    case 5: s.LoadString(IDS_WAIT_DISCOVERING); return s;
    case 6: s.LoadString(IDS_WAIT_CLOSING); return s;
    default: return "Please waiting for processing...";
    }
}

BEGIN_MESSAGE_MAP(CWaitingDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWaitingDlg::CWaitingDlg(CWnd* pParent) : CDialog(IDD_WAITING, pParent), m_ctrlBusy(10, 0) {
    RegisterQuorlanResources();
}

CWaitingDlg::~CWaitingDlg() { m_ctrlBusy.End(); }

// The window is created once and kept hidden; Open and Close then only show and hide it.
BOOL CWaitingDlg::CreateHidden(CWnd* pParent) {
    if (!Create(IDD_WAITING, pParent)) return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CWaitingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    m_ctrlBusy.SubclassBar(IDC_BUSY_BAR, this);
    m_ctrlBusy.SetNumBlocks(14);
    m_ctrlBusy.SetSpeed(250);
    m_ctrlBusy.SetRange(-100, 100);
    m_ctrlBusy.SetColours(RGB(0, 128, 255), RGB(0, 0, 160), RGB(0, 0, 160), RGB(0, 0, 64));
    m_ctrlBusy.SetBusyFill(BPC_FILL_SINGLE);
    m_ctrlBusy.SetBusyType(BPC_BUSY_WRAP_FORWARD);
    return TRUE;
}

// Needs the window to exist already, because the controls are used without a check. UpdateWindow
// at the end paints pending areas right away, so the box doesn't depend on the caller returning to
// the message loop first.
void CWaitingDlg::Open(int kind) {
    m_nKind = kind;
    SetDlgItemText(IDC_WAIT_TEXT, WaitingText(kind));
    m_ctrlBusy.Reset();
    m_ctrlBusy.Start();
    CenterWindow();
    ShowWindow(SW_SHOW);
    UpdateWindow();
}

// Hides rather than destroys, so Open can be called again. The handle check lets this run when
// there is no window.
void CWaitingDlg::Close() {
    m_ctrlBusy.End();
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
    m_nKind = 0;
}

// Leaves out the base handler, which calls EndDialog and is meant for modal dialogs; this box is
// created modeless, so cancelling just hides it.
void CWaitingDlg::OnCancel() {
    m_nKind = 0;
    Close();
}

void CWaitingDlg::OnDestroy() {
    m_ctrlBusy.End();
    m_nKind = 0;
    CDialog::OnDestroy();
}

// ---- day and slot picker ---------------------------------------------------------------

int PresentDayOf(const struct tm& t) { return t.tm_wday + 1; }
// Slots are 1-based half hours from 1 to 48: 14:45 gives 28 + 1 + 1 = 30. Days are 1-based too,
// with Sunday as 1.
int PresentSlotOf(const struct tm& t) { return t.tm_hour * 2 + t.tm_min / 30 + 1; }

// Returns true only when the pair changes. An unchanged pair leaves everything as it was,
// including the present flag, which is worked out only on a change and needs both day and slot to
// match.
bool PickerState::Select(int newDay, int newSlot, int presentDay, int presentSlot) {
    if (newDay == day && newSlot == slot) return false;
    day = newDay;
    slot = newSlot;
    present = day == presentDay && slot == presentSlot;
    return true;
}

BEGIN_MESSAGE_MAP(CStatusLeftDlg, CDialog)
ON_CBN_SELCHANGE(IDC_DAY_COMBO, OnSelect)
ON_CBN_SELCHANGE(IDC_SLOT_COMBO, OnSelect)
ON_BN_CLICKED(IDC_PRESENT_TIME, OnSelect)
ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusLeftDlg::CStatusLeftDlg() : CDialog(IDD_STATUS_LEFT) { RegisterQuorlanResources(); }

BOOL CStatusLeftDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* day = static_cast<CComboBox*>(GetDlgItem(IDC_DAY_COMBO));
    auto* slot = static_cast<CComboBox*>(GetDlgItem(IDC_SLOT_COMBO));
    // Sunday comes first to match tm_wday, so a list index is always the day number minus one.
    for (const char* d : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        if (day) day->AddString(d);
    for (int i = 0; i < 48 && slot; ++i) {
        CString s;
        // Index 29 gives "14:30 - 14:59", which is slot 30.
        s.Format("%02d:%02d - %02d:%02d", i / 2, (i % 2) * 30, i / 2, (i % 2) * 30 + 29);
        slot->AddString(s);
    }
    // Layout does nothing until this is set, because WM_SIZE can arrive while the dialog is still
    // being set up; the explicit call then makes the first placement.
    m_bReady = true;
    Layout();
    return TRUE;
}

void CStatusLeftDlg::SelectPresentTime() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    const int d = PresentDayOf(t), s = PresentSlotOf(t);
    // The same pair is passed as both choice and present time, so a change made here is marked as
    // present.
    m_state.Select(d, s, d, s);
    // SetCurSel sends no CBN_SELCHANGE, so OnSelect isn't triggered by these two updates.
    if (auto* day = static_cast<CComboBox*>(GetDlgItem(IDC_DAY_COMBO))) day->SetCurSel(d - 1);
    if (auto* slot = static_cast<CComboBox*>(GetDlgItem(IDC_SLOT_COMBO))) slot->SetCurSel(s - 1);
    CheckDlgButton(IDC_PRESENT_TIME, BST_CHECKED);
}

// Serves both combo boxes and the check box. The choice is always read from the combos, with 1
// added to each index, and the check mark then follows m_state.present.
void CStatusLeftDlg::OnSelect() {
    auto* day = static_cast<CComboBox*>(GetDlgItem(IDC_DAY_COMBO));
    auto* slot = static_cast<CComboBox*>(GetDlgItem(IDC_SLOT_COMBO));
    if (!day || !slot) return;
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    if (m_state.Select(day->GetCurSel() + 1, slot->GetCurSel() + 1, PresentDayOf(t), PresentSlotOf(t)))
        CheckDlgButton(IDC_PRESENT_TIME, m_state.present ? BST_CHECKED : BST_UNCHECKED);
    else CheckDlgButton(IDC_PRESENT_TIME, m_state.present ? BST_CHECKED : BST_UNCHECKED);
}

void CStatusLeftDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    Layout();
}

void CStatusLeftDlg::Layout() {
    if (!m_bReady) return;
    CRect rc;
    GetClientRect(&rc);
    const int L = rc.left, T = rc.top, R = rc.right;
    auto place = [&](UINT id, int x, int y, int w, int h) {
        if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, w, h);
    };
    // Combos run from L + 86 to 10 pixels short of the right edge, and the max keeps the width
    // from going negative. With L = 0, R = 300 gives 290 - 86 = 204, while R = 90 gives 86 - 86 =
    // 0.
    const int comboWidth = std::max(R - 10, L + 86) - (L + 86);
    place(IDC_PRESENT_TIME, L + 5, T + 5, R - L - 10, 20);
    place(IDC_PICKER_GROUP, L + 5, T + 25, R - L - 10, 75);
    place(IDC_DAY_LABEL, L + 12, T + 45, 73, 20);
    place(IDC_DAY_COMBO, L + 86, T + 43, comboWidth, 20);
    place(IDC_TIME_LABEL, L + 12, T + 70, 73, 20);
    place(IDC_SLOT_COMBO, L + 86, T + 68, comboWidth, 20);
}

// ---- about box -------------------------------------------------------------------

BOOL CDilogAboutBox::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    caption.LoadString(IDS_ABOUT_CAPTION);
    SetWindowText(caption);
    const ProductInfo& p = theProductInfo();
    SetDlgItemText(IDC_ABOUT_PRODUCT, p.product);
    SetDlgItemText(IDC_ABOUT_VERSION, p.version);
    SetDlgItemText(IDC_ABOUT_COPYRIGHT, p.copyright);
    SetDlgItemText(IDC_ABOUT_MODEL, "");
    return TRUE;
}

// ---- local login -------------------------------------------------------------------

const char kLoginProfileSection[] = "NVR Login User";

namespace {

// Gives -1 when the entry is missing or isn't exactly 4 bytes. GetProfileBinary allocates the
// buffer with new[] and leaves it to the caller, hence the delete[] on every path.
LONG ReadBinaryLong(CWinApp* app, const char* entry) {
    LPBYTE data = nullptr;
    UINT bytes = 0;
    LONG value = -1;
    if (app->GetProfileBinary(kLoginProfileSection, entry, &data, &bytes) && bytes == 4) std::memcpy(&value, data, 4);
    delete[] data;
    return value;
}

CString Title() {
    CString t;
    t.LoadString(IDS_PROGRAM_TITLE);
    return t;
}

}  // namespace

LastLoginUser ReadLastLoginUser() {
    LastLoginUser u;
    CWinApp* app = AfxGetApp();
    if (!app) return u;
    u.userId = ReadBinaryLong(app, "User ID");
    u.groupId = ReadBinaryLong(app, "User Group ID");
    u.name = app->GetProfileString(kLoginProfileSection, "User Name", "");
    return u;
}

bool WriteLastLoginUser(const LastLoginUser& user) {
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    // WriteProfileBinary takes a non-const pointer, so the ids are copied out of the const
    // argument first.
    LONG id = user.userId, group = user.groupId;
    // The writes stop at the first failure, leaving earlier entries updated and later ones
    // unchanged. The size of 4 must agree with the check in ReadBinaryLong.
    return app->WriteProfileBinary(kLoginProfileSection, "User ID", reinterpret_cast<LPBYTE>(&id), 4) &&
           app->WriteProfileString(kLoginProfileSection, "User Name", user.name) &&
           app->WriteProfileBinary(kLoginProfileSection, "User Group ID", reinterpret_cast<LPBYTE>(&group), 4);
}

void ReadLoginUserRow(const CADORecordSet& rs, tagLoginUserInfo& u) {
    u.UserID = LongColumn(rs, "UserID");
    u.UserGroupID = LongColumn(rs, "UserGroupID");
    // Any nonzero column value is stored as 1.
    u.SuperUser = LongColumn(rs, "SuperUser") != 0 ? 1 : 0;
    // These sizeof limits hold only while the fields are arrays; with pointers they would give the
    // pointer's size.
    CopyColumn(rs, "Name", u.Name, sizeof u.Name);
    CopyColumn(rs, "FullName", u.FullName, sizeof u.FullName);
    CopyColumn(rs, "Description", u.Description, sizeof u.Description);
    CopyColumn(rs, "Password", u.Password, sizeof u.Password);
    CopyColumn(rs, "PhoneNumber", u.PhoneNumber, sizeof u.PhoneNumber);
    CopyColumn(rs, "EMail", u.EMail, sizeof u.EMail);
    CopyColumn(rs, "Note", u.Note, sizeof u.Note);
}

// Returns 0 on success, otherwise the string id of the message that OnOK shows.
UINT CheckLocalLogin(CADODataBase* db, const CString& name, const CString& typedPassword) {
    if (name.IsEmpty()) return IDS_NO_USER;
    CADORecordSet rs;
    CString stored;
    // The name is bound as a parameter, so quotes in it can't alter the SQL. If several rows share
    // the name, the lowest UserID is used.
    if (OpenQuery(db, "SELECT * FROM [User] WHERE Name = ? ORDER BY UserID",
                  {zyv::db::BoundValue::OfText(name.GetString())}, rs) &&
        !rs.IsEOF()) {
        ReadLoginUserRow(rs, _LoginUserInfo);
        rs.GetFieldValue("Password", stored);
    }
    // Still empty when the query fails or finds no row.
    if (stored.IsEmpty()) return IDS_USER_NOT_FOUND;
    CString group;
    group.Format("SELECT * FROM UserGroup WHERE UserGroupID = %d", _LoginUserInfo.UserGroupID);
    CADORecordSet grs;
    // Cleared first so that a group name from an earlier check can't remain when the group isn't
    // found.
    _LoginUserInfo.GroupName[0] = 0;
    if (OpenQuery(db, group, grs) && !grs.IsEOF())
        CopyColumn(grs, "Name", _LoginUserInfo.GroupName, sizeof _LoginUserInfo.GroupName);
    // Tested after the lookup, so an unknown user is reported before a missing password.
    if (typedPassword.IsEmpty()) return IDS_ENTER_PASSWORD;
    // The NVR's own programs read [User] with its passwords as they stand.
    if (std::strcmp(typedPassword.GetString(), stored.GetString()) != 0) return IDS_INVALID_PASSWORD;
    return 0;
}

CLoginDlg::CLoginDlg(CWnd* pParent) : CDialog(IDD_LOGIN, pParent) { RegisterQuorlanResources(); }

void CLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_LOGIN_USER, m_strUser);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
    // MFC expects a DDV call straight after the DDX call for the same control, so that a failed
    // check returns focus to the right field.
    DDV_MaxChars(pDX, m_strPassword, 30);
}

BOOL CLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    CString caption;
    caption.LoadString(IDS_LOGIN_CAPTION);
    SetWindowText(caption);
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_USER));
    if (combo) {
        combo->ResetContent();
        CADORecordSet rs;
        if (OpenQuery(m_pDb, "SELECT * FROM [User] ORDER BY UserID", rs))
            for (int i = 0; !rs.IsEOF(); rs.MoveNext(), ++i) {
                CString n;
                rs.GetFieldValue("Name", n);
                // InsertString keeps the query's order even in a combo with the sort style, which
                // AddString would not.
                combo->InsertString(i, n);
            }
        if (combo->GetCount() > 0) combo->SetCurSel(0);
    }
    const LastLoginUser last = ReadLastLoginUser();
    CString name;
    // ReadBinaryLong's -1 for a missing entry fails this test. The name is then looked up by ids
    // rather than taken from the saved one, so a renamed user is still found.
    if (last.userId >= 0 && last.groupId >= 0) {
        CString sql;
        sql.Format("SELECT * FROM [User] WHERE UserID = %d AND UserGroupID = %d ORDER BY UserID", last.userId,
                   last.groupId);
        CADORecordSet rs;
        if (OpenQuery(m_pDb, sql, rs) && !rs.IsEOF()) rs.GetFieldValue("Name", name);
    }
    if (name.IsEmpty()) name = "Administrator";
    if (combo) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            // The match is exact and case-sensitive; if nothing matches, the first entry stays
            // selected.
            if (std::strcmp(text.GetString(), name.GetString()) == 0) {
                combo->SetCurSel(i);
                break;
            }
        }
        combo->EnableWindow(m_bUserListEnabled);
    }
    return TRUE;
}

// The base OnOK isn't called, so the dialog closes only through EndDialog after a successful
// check.
void CLoginDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    const UINT failure = CheckLocalLogin(m_pDb, m_strUser, m_strPassword);
    if (failure == 0) {
        LastLoginUser u;
        // Saved from the database row that CheckLocalLogin loaded, not from the typed text.
        u.userId = _LoginUserInfo.UserID;
        u.name = _LoginUserInfo.Name;
        u.groupId = _LoginUserInfo.UserGroupID;
        WriteLastLoginUser(u);
        EndDialog(IDOK);
        return;
    }
    CString text;
    text.LoadString(failure);
    MessageBox(text, Title(), MB_OK | MB_ICONEXCLAMATION);
    // Password failures empty the field and put the focus there, keeping the user name for another
    // try; other failures leave both entries as typed.
    if (failure == IDS_ENTER_PASSWORD || failure == IDS_INVALID_PASSWORD) {
        m_strPassword.Empty();
        UpdateData(FALSE);
        if (CWnd* edit = GetDlgItem(IDC_LOGIN_PASSWORD)) edit->SetFocus();
        return;
    }
    UpdateData(FALSE);
}
