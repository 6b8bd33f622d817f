/*
 * Manages the remote users, who live both as ClientUser rows and as entries in the web server's
 * password file, and changes the administrator's password. The add, edit and remove paths change
 * the row first and then run the htpasswd tool; if the tool fails, the row is put back so that the
 * two stores agree. CClientUserManager holds the rows in m_arrUsers, which its list draws from on
 * demand, so each change to that array must be followed by UpdateItemCount. The dialogs write
 * their results straight into it.
 */
#include <quorlan/UserPages.h>

#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/Windows.h>

#include <db/dbstring.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>
#include <win/files.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/thread.h>
#include <win/utf8text.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

// Names of the settings that HtdocsFolder and HtpasswdProgram look up; each of those functions
// supplies a default.
const char kHtdocsFolderValue[] = "HtdocsFolder";
const char kHtpasswdProgramValue[] = "HtpasswdProgram";

namespace {

using namespace zyv::res;

constexpr char kDefaultHtdocs[] = "c:\\Program Files\\Apache Group\\Apache2\\htdocs\\";
// Given to the tool without a folder, so it is found only because RunPasswordTool makes the htdocs
// folder the working directory.
constexpr char kPasswordFile[] = ".htpasswd";
// The longest time in milliseconds that RunPasswordTool waits for the tool before ending it.
std::atomic<DWORD> g_webWait{10000};

// Null when there is no application object; the row functions below test for that themselves.
CADODataBase* SetupDb() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

// Returns the button pressed. CClientUserDlg has a member of the same name that hides this one,
// which is why calls from there are written with a leading "::".
int Warn(CWnd* owner, UINT stringId, UINT type = MB_OK | MB_ICONEXCLAMATION) {
    CString text;
    text.LoadString(stringId);
    return ::MessageBox(owner ? owner->GetSafeHwnd() : HWND(), text, theWindowTitle, type);
}

CString Text(CWnd* dlg, UINT id) {
    CString s;
    dlg->GetDlgItemText(id, s);
    return s;
}

// The size is that of the whole field. Callers pass sizeof, which is right only while the fields
// are arrays and not pointers.
void Copy(char* field, size_t size, const CString& value) { zyv::Utf8CopyToField(field, size, value.GetString()); }

// The statements of the remote-user rows; typed texts are bound.
bool InsertUser(CADODataBase* db, const tagClientUserInfo& u, bool withId) {
    // With an id the row returns under its former key, as OnRemove needs when it undoes a
    // deletion; without one the database assigns the key. False means no database or a failed
    // statement, and only the latter shows an error.
    std::vector<zyv::db::BoundValue> v;
    CString sql;
    if (withId) {
        sql = "INSERT INTO ClientUser (UserID, Security, Name, FullName, Description, Password, PhoneNumber, EMail, "
              "Connection) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        v.push_back(zyv::db::BoundValue::OfInt(u.UserID));
    } else {
        sql = "INSERT INTO ClientUser (Security, Name, FullName, Description, Password, PhoneNumber, EMail, "
              "Connection) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    }
    // The values are bound by position, so the order of these pushes must match the column list in
    // both statements.
    v.push_back(zyv::db::BoundValue::OfInt(u.Security ? 1 : 0));
    for (const char* s : {u.Name, u.FullName, u.Description, u.Password, u.PhoneNumber, u.EMail, u.Connection})
        v.push_back(zyv::db::BoundValue::OfText(s));
    // Without a database the first test ends the condition and the result is false; after a
    // successful statement the same expression gives true.
    if (!db || db->Execute(sql, std::move(v))) return db != nullptr;
    ShowDbError(db->GetLastErrorString());
    return false;
}

// Rewrites all columns of the row with this UserID. It is also used with the old record to undo an
// edit.
bool UpdateUser(CADODataBase* db, const tagClientUserInfo& u) {
    std::vector<zyv::db::BoundValue> v;
    v.push_back(zyv::db::BoundValue::OfInt(u.Security ? 1 : 0));
    for (const char* s : {u.Name, u.FullName, u.Description, u.Password, u.PhoneNumber, u.EMail, u.Connection})
        v.push_back(zyv::db::BoundValue::OfText(s));
    // The key comes last because its question mark stands in the WHERE clause, after all the
    // assigned columns.
    v.push_back(zyv::db::BoundValue::OfInt(u.UserID));
    if (!db) return false;
    if (db->Execute("UPDATE ClientUser SET Security = ?, Name = ?, FullName = ?, Description = ?, Password = ?, "
                    "PhoneNumber = ?, EMail = ?, Connection = ? WHERE UserID = ?",
                    std::move(v)))
        return true;
    ShowDbError(db->GetLastErrorString());
    return false;
}

// The row must match in both id and name, so a row that was renamed under the same id since it was
// read is not deleted.
bool DeleteUser(CADODataBase* db, LONG id, const CString& name) {
    if (!db) return false;
    std::vector<zyv::db::BoundValue> v;
    v.push_back(zyv::db::BoundValue::OfInt(id));
    v.push_back(zyv::db::BoundValue::OfText(name.GetString()));
    if (db->Execute("DELETE FROM ClientUser WHERE UserID = ? AND Name = ?", std::move(v))) return true;
    ShowDbError(db->GetLastErrorString());
    return false;
}

void ReadUserRow(const CADORecordSet& rs, tagClientUserInfo& u) {
    // Clearing the record first leaves no old bytes in the text fields. This works because the
    // record is plain data without constructors.
    std::memset(&u, 0, sizeof u);
    u.Security = LongColumn(rs, "Security") != 0 ? 1 : 0;
    u.UserID = LongColumn(rs, "UserID");
    CopyColumn(rs, "Name", u.Name, sizeof u.Name);
    CopyColumn(rs, "FullName", u.FullName, sizeof u.FullName);
    CopyColumn(rs, "Description", u.Description, sizeof u.Description);
    CopyColumn(rs, "Connection", u.Connection, sizeof u.Connection);
    CopyColumn(rs, "Password", u.Password, sizeof u.Password);
    CopyColumn(rs, "PhoneNumber", u.PhoneNumber, sizeof u.PhoneNumber);
    CopyColumn(rs, "EMail", u.EMail, sizeof u.EMail);
}

// The rows of a name (typed text bound).
bool RowsNamed(CADODataBase* db, const CString& name, CADORecordSet& rs) {
    // True means the query ran, not that a row was found; callers look at IsEOF for that. A
    // missing database gives false, so after true the caller knows that db is not null.
    if (!db) return false;
    try {
        return db->OpenRecordSet("SELECT * FROM ClientUser WHERE Name = ?", rs, {zyv::db::BoundValue::OfText(name.GetString())}) != FALSE;
    } catch (const _com_error& e) {
        ShowDbError(e.Description());
        return false;
    }
}

// Runs the password tool in the htdocs folder and waits for it.
bool RunPasswordTool(std::vector<std::string> args, const std::string* input) {
    // A copy of the tool that is still running is ended first, so that two of them do not write
    // the password file at once. Results 0 and 2 call for a pause before the new start.
    const int ended = TerminateProcessByName("htpasswd.exe");
    if (ended == 0 || ended == 2) Sleep(HelperRestartPause());
    const CString folder = HtdocsFolder();
    std::string native;
    // The converted path is not used further; the call only checks that the folder can be
    // converted before anything is started.
    if (!zyv::NativePath(folder, native)) return false;
    SetCurrentDirectoryA(folder);
    zyv::ProcessStart start;
    start.path = HtpasswdProgram().GetString();
    start.args = std::move(args);
    start.currentDir = folder.GetString();
    // Only a pointer is handed over. The text belongs to AddWebUser and lives until this function
    // returns; it is null when the tool needs no input.
    start.input = input;
    HANDLE process = zyv::StartProcess(start);
    if (!process) return false;
    bool ok = false;
    // Success takes both an end within the time limit and exit code 0; a tool that reports an
    // error counts as failed.
    if (WaitForSingleObject(process, g_webWait.load()) == WAIT_OBJECT_0) {
        DWORD code = 1;
        ok = GetExitCodeProcess(process, &code) && code == 0;
    } else {
        // After the limit the tool is ended, and up to two more seconds are allowed for it to be
        // gone. The result stays false, so the caller undoes its change to the row.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 2000);
    }
    CloseHandle(process);
    return ok;
}

// The user's icon, 17 by 17 on the given colour.
void MakeUserImages(CImageList& list, COLORREF ground) {
    // The ground colour is painted into the picture, so the list needs one set for normal rows and
    // another for selected ones.
    MakeDrawnImage(list, ground, [](CDC& dc) {
        CBrush head(RGB(70, 110, 170));
        CBrush* oldBrush = dc.SelectObject(&head);
        dc.Ellipse(5, 1, 12, 8);
        dc.RoundRect(2, 9, 15, 17, 6, 6);
        // The brush is destroyed when this block ends while the device context is still in use, so
        // the old brush has to go back first.
        dc.SelectObject(oldBrush);
    });
}

}  // namespace

// A single picture of 17 by 17 pixels; the picture number is dropped because there is only one.
void MakeDrawnImage(CImageList& list, COLORREF ground, const std::function<void(CDC&)>& draw) {
    MakeDrawnImages(list, 17, ground, 1, [&](CDC& dc, int) { draw(dc); });
}

// Calls draw once per picture, with its number from 0 to count - 1, on a ground already filled. If
// a drawing surface cannot be made, it stops and the list keeps the pictures added so far.
void MakeDrawnImages(CImageList& list, int size, COLORREF ground, int count,
                     const std::function<void(CDC&, int)>& draw) {
    list.Create(size, size, ILC_COLOR32 | ILC_MASK, count, 1);
    for (int i = 0; i < count; ++i) {
        CDC dc;
        if (!dc.CreateCompatibleDC(nullptr)) return;
        CBitmap bmp;
        if (!bmp.CreateCompatibleBitmap(&dc, size, size)) {
            dc.DeleteDC();
            return;
        }
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, size, size, ground);
        draw(dc, i);
        // A bitmap still selected into a device context cannot be added to an image list, so it is
        // taken out before Add.
        dc.SelectObject(old);
        dc.DeleteDC();
        list.Add(static_cast<HBITMAP>(bmp), CLR_NONE);
    }
}

// A positive height measures the whole character cell; a negative one would measure the letters
// alone and give larger text. The weight tells the plain font from the semibold one.
void MakeFont(CFont& font, LONG weight) {
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
    font.CreateFontIndirect(&lf);
}

namespace {

// The IPv4 text "%d.%d.%d.%d" of the address control (0.0.0.0 when blank).
CString AddressText(CWnd* dlg) {
    auto* ip = static_cast<CIPAddressCtrl*>(dlg->GetDlgItem(IDC_CU_ADDRESS));
    // The parts start at zero, so a missing control also yields 0.0.0.0.
    BYTE a = 0, b = 0, c = 0, d = 0;
    if (ip) ip->GetAddress(a, b, c, d);
    CString s;
    s.Format("%d.%d.%d.%d", a, b, c, d);
    return s;
}

void SetAddressText(CWnd* dlg, const char* text) {
    auto* ip = static_cast<CIPAddressCtrl*>(dlg->GetDlgItem(IDC_CU_ADDRESS));
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (ip && std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) == 4 && a < 256 && b < 256 && c < 256 && d < 256)
        ip->SetAddress(static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c), static_cast<BYTE>(d));
}

}  // namespace

// ---- resources ---------------------------------------------------------------------------

void RegisterUserPageResources() {
    const DWORD page = WS_CHILD | WS_CAPTION;
    // The user dialogs open as windows of their own, whereas the two pages are children inside the
    // property sheet.
    const DWORD popup = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Static for the same reason as the flag below: Register keeps to one table, whose address it
    // is given once.
    static const Source source = {
        {{IDS_NO_USER_EXIST, "No user exist in the database."},
         {IDS_ENTER_REMOTE_USER_NAME, "Please enter a remote user name."},
         {IDS_REMOTE_USER_NAME_IN_USE, "The remote user name is already in use. Please use another name."},
         {IDS_REMOTE_PASSWORD_MISMATCH, "The user password does not match. Please re-enter the password."},
         {IDS_ENTER_USER_PASSWORD, "Please enter a user password."},
         {IDS_ENTER_CURRENT_PASSWORD, "Please enter a current password."},
         {IDS_WRONG_CURRENT_PASSWORD, "Invalid password. Please re-enter the current password."},
         {IDS_ENTER_NEW_PASSWORD, "Please enter a new password"},
         {IDS_NEW_PASSWORD_MISMATCH, "The password does not match. Please re-enter the password."},
         {IDS_DEFAULT_REMOTE_USER, "This user is default remote user. You cannot remove the user."},
         {IDS_REMOVE_REMOTE_USER, "Are you sure to remove the remote user named"},
         {IDS_EDIT_ENTER_NAME, "Please enter a remote user name."},
         {IDS_EDIT_NAME_IN_USE, "The remote user name is already in use. Please use another name."},
         {IDS_EDIT_ENTER_PASSWORD, "Please enter a remote user password."},
         {IDS_EDIT_PASSWORD_MISMATCH, "The remote user password does not match. Please re-enter the password."},
         {IDS_DESCRIPTION_COLUMN, "Description"},
         {IDS_GENERAL_TAB, "General"},
         {IDS_ADD_REMOTE_USER, "Add Remote User"},
         {IDS_EDIT_REMOTE_USER, "Edit Remote User"},
         {IDS_REMOTE_USER_COLUMN, "Remote User Name"},
         {IDS_WEB_USER_NAME_REFUSED, "A remote user name may not begin with \"-\" or contain \":\"."},
         {IDS_WEB_PASSWORD_FAILED,
          "The web server's password file could not be updated, so the remote user was left as it was."}},
        {{IDD_CHANGE_PASSWORD,
          "Change Password",
          page,
          0,
          0,
          360,
          220,
          "MS Shell Dlg",
          8,
          {LText("Current Password:", IDC_STATIC, 20, 24, 90, 10),
           EditText(IDC_CURRENT_PASSWORD, 112, 22, 120, 12, ES_PASSWORD | ES_AUTOHSCROLL),
           LText("New Password:", IDC_STATIC, 20, 44, 90, 10),
           EditText(IDC_NEW_PASSWORD, 112, 42, 120, 12, ES_PASSWORD | ES_AUTOHSCROLL),
           LText("Confirm Password:", IDC_STATIC, 20, 64, 90, 10),
           EditText(IDC_CONFIRM_NEW_PASSWORD, 112, 62, 120, 12, ES_PASSWORD | ES_AUTOHSCROLL),
           DefPushButton("Apply", IDOK, 182, 90, 50, 14)}},
         {IDD_CLIENT_USER,
          "Remote User",
          page,
          0,
          0,
          360,
          220,
          "MS Shell Dlg",
          8,
          {Control("", IDC_CLIENT_USER_LIST, WC_LISTVIEW,
                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 7, 7, 346,
                   180),
           PushButton("Add", IDC_CLIENT_USER_ADD, 127, 196, 50, 14),
           PushButton("Remove", IDC_CLIENT_USER_REMOVE, 183, 196, 50, 14),
           PushButton("Edit", IDC_CLIENT_USER_EDIT, 239, 196, 50, 14),
           PushButton("Properties", IDC_CLIENT_USER_PROPERTIES, 295, 196, 58, 14)}},
         {IDD_CLIENT_USER_EDIT,
          "Add Remote User",
          popup,
          0,
          0,
          230,
          196,
          "MS Shell Dlg",
          8,
          {LText("User Name:", IDC_CU_NAME_LABEL, 10, 12, 80, 10),
           EditText(IDC_CU_NAME, 96, 10, 124, 12, ES_AUTOHSCROLL),
           LText("Password:", IDC_CU_PASSWORD_LABEL, 10, 28, 80, 10),
           EditText(IDC_CU_PASSWORD, 96, 26, 124, 12, ES_PASSWORD | ES_AUTOHSCROLL),
           LText("Confirm Password:", IDC_CU_CONFIRM_LABEL, 10, 44, 80, 10),
           EditText(IDC_CU_CONFIRM, 96, 42, 124, 12, ES_PASSWORD | ES_AUTOHSCROLL),
           LText("Full Name:", IDC_STATIC, 10, 64, 80, 10), EditText(IDC_CU_FULLNAME, 96, 62, 124, 12, ES_AUTOHSCROLL),
           LText("Description:", IDC_STATIC, 10, 80, 80, 10),
           EditText(IDC_CU_DESCRIPTION, 96, 78, 124, 12, ES_AUTOHSCROLL),
           LText("Phone Number:", IDC_STATIC, 10, 96, 80, 10), EditText(IDC_CU_PHONE, 96, 94, 124, 12, ES_AUTOHSCROLL),
           LText("E-mail:", IDC_STATIC, 10, 112, 80, 10), EditText(IDC_CU_EMAIL, 96, 110, 124, 12, ES_AUTOHSCROLL),
           CheckBox("Allow IP Address", IDC_CU_ALLOW_IP, 10, 132, 84, 10),
           Control("", IDC_CU_ADDRESS, "SysIPAddress32", WS_TABSTOP, 96, 130, 124, 13),
           DefPushButton("OK", IDOK, 114, 174, 50, 14), PushButton("Cancel", IDCANCEL, 170, 174, 50, 14)}},
         {IDD_CLIENT_USER_PROPERTY,
          "Remote User Properties",
          popup,
          0,
          0,
          230,
          160,
          "MS Shell Dlg",
          8,
          {LText("User Name:", IDC_STATIC, 10, 12, 80, 10), LText("", IDC_CUP_NAME, 96, 12, 124, 10),
           LText("Password:", IDC_STATIC, 10, 28, 80, 10), LText("", IDC_CUP_PASSWORD, 96, 28, 124, 10),
           LText("Full Name:", IDC_STATIC, 10, 44, 80, 10), LText("", IDC_CUP_FULLNAME, 96, 44, 124, 10),
           LText("Description:", IDC_STATIC, 10, 60, 80, 10), LText("", IDC_CUP_DESCRIPTION, 96, 60, 124, 10),
           LText("Allowed IP:", IDC_STATIC, 10, 76, 80, 10), LText("", IDC_CUP_ALLOWED_IP, 96, 76, 124, 10),
           LText("Phone Number:", IDC_STATIC, 10, 92, 80, 10), LText("", IDC_CUP_PHONE, 96, 92, 124, 10),
           LText("E-mail:", IDC_STATIC, 10, 108, 80, 10), LText("", IDC_CUP_EMAIL, 96, 108, 124, 10),
           DefPushButton("OK", IDOK, 170, 138, 50, 14)}}}};
    // Both pages and all the dialogs call this from their constructors, because the template must
    // be known before the window is created; only the first call registers it.
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

// ---- the web server's password file ------------------------------------------------------

CString HtdocsFolder() { return ReadProductSetting(kHtdocsFolderValue, kDefaultHtdocs); }
// The default is a bare name without a folder.
CString HtpasswdProgram() { return ReadProductSetting(kHtpasswdProgramValue, "htpasswd.exe"); }
// Applies from the next wait on; a wait already begun keeps its old limit.
void SetWebPasswordWait(DWORD ms) { g_webWait = ms; }

// Refuses names the tool or its file format would misread: a leading "-" looks like an option, ":"
// separates name from password in the file, and control characters such as a line feed would break
// its lines. So "a-b" passes while "-D" and "a:b" do not.
bool IsSafeWebUserName(const CString& name) {
    if (name.IsEmpty() || name[0] == '-') return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        // As a signed char, the bytes of accented UTF-8 letters would be negative and fall below
        // 0x20, and such names would be refused.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Adds the name, or gives it a new password if it is in the file already; the edit dialog relies
// on the latter.
bool AddWebUser(const CString& name, const CString& password) {
    if (!IsSafeWebUserName(name)) return false;
    // The tool adds to a file that exists and makes it otherwise.
    CString file = HtdocsFolder();
    // A folder set as "c:\web" becomes "c:\web\.htpasswd"; without the separator the test would
    // look for "c:\web.htpasswd".
    if (!file.IsEmpty() && file.Right(1) != "\\" && file.Right(1) != "/") file += "\\";
    file += kPasswordFile;
    const bool exists = GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES;
    // With this option the tool reads the password from its standard input, which keeps it off the
    // command line, where other programs could see it.
    std::vector<std::string> args = {"-i"};
    // Only for a missing file: on an existing one this option starts it anew and the other users'
    // entries are lost.
    if (!exists) args.emplace_back("-c");
    // The tool expects its options first, then the file, then the user name.
    args.emplace_back(kPasswordFile);
    args.emplace_back(name.GetString());
    const std::string secret = password.GetString();
    return RunPasswordTool(std::move(args), &secret);
}

// Gives the tool no input, since deleting an entry takes no password.
bool RemoveWebUser(const CString& name) {
    if (!IsSafeWebUserName(name)) return false;
    return RunPasswordTool({"-D", kPasswordFile, name.GetString()}, nullptr);
}

// ---- rows ----------------------------------------------------------------------------------

bool LoadClientUsers(CADODataBase* db, std::vector<tagClientUserInfo>& out) {
    CADORecordSet rs;
    if (!OpenQuery(db, "SELECT * FROM ClientUser ORDER BY UserID", rs)) return false;
    // Rows are added behind what the vector already holds, so a caller that wants a fresh list
    // clears it first, as the page does.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        tagClientUserInfo u;
        ReadUserRow(rs, u);
        out.push_back(u);
    }
    return true;
}

// False stands both for no such row and for a failed query, so a caller cannot tell them apart by
// the result. The dialogs are opened only after this check, because another program may have
// changed the table since the list was loaded.
bool ClientUserExists(CADODataBase* db, LONG userId, const CString& name) {
    if (!db) return false;
    CADORecordSet rs;
    try {
        db->OpenRecordSet("SELECT * FROM ClientUser WHERE UserID = ? AND Name = ?", rs,
                          {zyv::db::BoundValue::OfInt(userId), zyv::db::BoundValue::OfText(name.GetString())});
    } catch (const _com_error& e) {
        ShowDbError(e.Description());
        return false;
    }
    return !rs.IsEOF();
}

// ---- the remote-user page ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CClientUserManager, CPropertyPage)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClick)
ON_MESSAGE(WM_CLIENTUSER_UPDATEBUTTONS, OnUpdateButtons)
ON_BN_CLICKED(IDC_CLIENT_USER_ADD, OnAdd)
ON_BN_CLICKED(IDC_CLIENT_USER_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_CLIENT_USER_EDIT, OnEdit)
ON_BN_CLICKED(IDC_CLIENT_USER_PROPERTIES, OnProperties)
END_MESSAGE_MAP()

CClientUserManager::CClientUserManager() : CPropertyPage(IDD_CLIENT_USER) { RegisterUserPageResources(); }
CClientUserManager::~CClientUserManager() = default;

BOOL CClientUserManager::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // One picture set on the window colour and one on the highlight colour, so that the icon's
    // square blends in with normal and selected rows.
    MakeUserImages(m_images, GetSysColor(COLOR_WINDOW));
    MakeUserImages(m_selImages, GetSysColor(COLOR_HIGHLIGHT));
    MakeFont(m_font, FW_NORMAL);
    // The calls on m_list below need its window, so the control has to be attached before them.
    m_list.SubclassDlgItem(IDC_CLIENT_USER_LIST, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    CString col;
    col.LoadString(IDS_REMOTE_USER_COLUMN);
    m_list.InsertColumn(0, col, LVCFMT_LEFT, 236);
    col.LoadString(IDS_DESCRIPTION_COLUMN);
    m_list.InsertColumn(1, col, LVCFMT_LEFT, 267);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(theListBackColour[0]);
    UpdateButtons();
    m_arrUsers.clear();
    LoadClientUsers(SetupDb(), m_arrUsers);
    // The list is created with LVS_OWNERDATA and stores no texts: it is told only the number of
    // rows and asks OnGetCellInfo for each cell as it draws.
    UpdateItemCount();
    return TRUE;
}

void CClientUserManager::UpdateItemCount() {
    // May be called before the list window exists; the count is then set at the end of
    // OnInitDialog.
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_arrUsers.size()));
}

// Edit and Properties need a valid row; Remove also needs one whose UserID is not 1, because that
// is the default user. OnRemove tests the same again for itself.
void CClientUserManager::UpdateButtons() {
    const bool selected = m_nSelected >= 0 && m_nSelected < static_cast<int>(m_arrUsers.size());
    if (CWnd* w = GetDlgItem(IDC_CLIENT_USER_EDIT)) w->EnableWindow(selected);
    if (CWnd* w = GetDlgItem(IDC_CLIENT_USER_PROPERTIES)) w->EnableWindow(selected);
    if (CWnd* w = GetDlgItem(IDC_CLIENT_USER_REMOVE))
        w->EnableWindow(selected && m_arrUsers[static_cast<size_t>(m_nSelected)].UserID != 1);
}

LRESULT CClientUserManager::OnUpdateButtons(WPARAM, LPARAM) {
    UpdateButtons();
    return 0;
}

// Answers the list's request by filling the cell record that lParam points to. For a row outside
// the array the record is returned untouched, which covers requests that arrive while the count
// and the array differ.
LRESULT CClientUserManager::OnGetCellInfo(WPARAM, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    const int row = c->GetItem();
    if (row < 0 || row >= static_cast<int>(m_arrUsers.size())) return 0;
    const tagClientUserInfo& u = m_arrUsers[static_cast<size_t>(row)];
    if (c->GetSubItem() == 0) {
        c->m_strText = u.Name;
        c->m_nImage = 0;
        c->m_pImageList = &m_images;
        c->m_pSelImageList = &m_selImages;
    } else if (c->GetSubItem() == 1) {
        c->m_strText = u.Description;
    }
    // Taken after the branches above, so the tip shows the text of whichever column was asked for.
    c->m_strToolTip = c->m_strText;
    c->m_clrText = GetSysColor(COLOR_WINDOWTEXT);
    c->m_clrBack = GetSysColor(COLOR_WINDOW);
    c->m_clrSelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    c->m_clrSelBack = GetSysColor(COLOR_HIGHLIGHT);
    return 0;
}

LRESULT CClientUserManager::OnCellClick(WPARAM, LPARAM lParam) {
    // The index is stored unchecked, since a click beside the rows may give one outside the array.
    // Each user of m_nSelected therefore tests its range.
    m_nSelected = reinterpret_cast<CELLLIST_CLICKINFO*>(lParam)->nItem;
    SendMessage(WM_CLIENTUSER_UPDATEBUTTONS);
    return 0;
}

void CClientUserManager::OnAdd() {
    auto* dlg = new CAddClientUserDlg(nullptr);
    // Through this pointer the dialog appends the new user to m_arrUsers and updates the list
    // itself, so nothing is left to do here after DoModal.
    dlg->m_pManager = this;
    dlg->DoModal();
    delete dlg;
}

// Opens the dialog only if the row is still in the database under the same id and name; otherwise
// the user is told and the list stays as it is.
void CClientUserManager::OnEdit() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_arrUsers.size())) return;
    const tagClientUserInfo& u = m_arrUsers[static_cast<size_t>(m_nSelected)];
    if (!ClientUserExists(SetupDb(), u.UserID, u.Name)) {
        Warn(this, IDS_NO_USER_EXIST);
        return;
    }
    CEditClientUserDlg dlg(this);
    // SetUser copies the record, so the dialog can overwrite the array element while it is open.
    // It must come before DoModal, as the fields are filled from that copy.
    dlg.SetUser(this, u);
    dlg.DoModal();
}

// Deletes the row, then the web entry, then the list entry. The list changes last, so a failure on
// the way leaves it showing a user who still exists.
void CClientUserManager::OnRemove() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_arrUsers.size())) return;
    // A copy and not a reference, so that the full record is at hand to insert again if the web
    // entry cannot be removed.
    const tagClientUserInfo u = m_arrUsers[static_cast<size_t>(m_nSelected)];
    if (u.UserID == 1) {
        Warn(this, IDS_DEFAULT_REMOTE_USER);
        return;
    }
    CADODataBase* db = SetupDb();
    if (!ClientUserExists(db, u.UserID, u.Name)) return;
    CString question, head;
    head.LoadString(IDS_REMOVE_REMOTE_USER);
    question.Format("%s %s?", head.GetString(), u.Name);
    if (::MessageBox(GetSafeHwnd(), question, theWindowTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (!DeleteUser(db, u.UserID, u.Name)) return;
    if (!RemoveWebUser(u.Name)) {
        // The web entry stays: so does the row, under its own key.
        InsertUser(db, u, true);
        Warn(this, IDS_WEB_PASSWORD_FAILED);
        return;
    }
    // The index now points at the row that followed. Of three rows, removing index 1 leaves the
    // former third one selected; removing index 2 leaves no row there, so the selection is cleared
    // and the buttons are switched off.
    m_arrUsers.erase(m_arrUsers.begin() + m_nSelected);
    UpdateItemCount();
    if (m_nSelected >= static_cast<int>(m_arrUsers.size())) {
        m_nSelected = -1;
        UpdateButtons();
    }
}

// The dialog shows the copy held in m_arrUsers and not the row just looked up; the query only
// confirms that the user still exists.
void CClientUserManager::OnProperties() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_arrUsers.size())) return;
    const tagClientUserInfo& u = m_arrUsers[static_cast<size_t>(m_nSelected)];
    if (!ClientUserExists(SetupDb(), u.UserID, u.Name)) return;
    CPropertyClientUserDlg dlg(u, this);
    dlg.DoModal();
}

// ---- the add and edit dialogs ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CClientUserDlg, CDialog)
ON_BN_CLICKED(IDC_CU_ALLOW_IP, OnAllowIp)
END_MESSAGE_MAP()

CClientUserDlg::CClientUserDlg(CWnd* parent) : CDialog(IDD_CLIENT_USER_EDIT, parent) { RegisterUserPageResources(); }

BOOL CClientUserDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    MakeFont(m_font, FW_NORMAL);
    // The three fields that must be filled in, name, password and confirmation, get semibold
    // labels.
    MakeFont(m_boldFont, FW_SEMIBOLD);
    for (UINT id : {IDC_CU_NAME_LABEL, IDC_CU_PASSWORD_LABEL, IDC_CU_CONFIRM_LABEL})
        if (CWnd* w = GetDlgItem(id)) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);
    // LimitText stops typing at these lengths. They count characters, while the record's fields
    // are sized in bytes.
    const struct {
        UINT id;
        int limit;
    } limits[] = {{IDC_CU_NAME, 15},     {IDC_CU_PASSWORD, 15},    {IDC_CU_CONFIRM, 15}, {IDC_CU_FULLNAME, 30},
                  {IDC_CU_DESCRIPTION, 30}, {IDC_CU_PHONE, 30}, {IDC_CU_EMAIL, 30}};
    for (const auto& l : limits)
        if (auto* e = static_cast<CEdit*>(GetDlgItem(l.id))) e->LimitText(l.limit);
    return TRUE;
}

// The address can be edited only while the box is ticked. Its text stays, so ticking the box again
// brings it back.
void CClientUserDlg::OnAllowIp() {
    const bool on = IsDlgButtonChecked(IDC_CU_ALLOW_IP) == BST_CHECKED;
    m_user.Security = on ? 1 : 0;
    if (CWnd* w = GetDlgItem(IDC_CU_ADDRESS)) w->EnableWindow(on);
}

// Rebuilds m_user from the controls. The confirmation is returned separately, as it is not part of
// the record.
void CClientUserDlg::ReadFields(CString* confirm) {
    // Saved across the clearing below because no control shows the id; losing it would make the
    // edit dialog update the wrong row or none.
    const LONG id = m_user.UserID;
    const bool security = IsDlgButtonChecked(IDC_CU_ALLOW_IP) == BST_CHECKED;
    std::memset(&m_user, 0, sizeof m_user);
    m_user.UserID = id;
    m_user.Security = security ? 1 : 0;
    Copy(m_user.Name, sizeof m_user.Name, Text(this, IDC_CU_NAME));
    Copy(m_user.Password, sizeof m_user.Password, Text(this, IDC_CU_PASSWORD));
    Copy(m_user.FullName, sizeof m_user.FullName, Text(this, IDC_CU_FULLNAME));
    Copy(m_user.Description, sizeof m_user.Description, Text(this, IDC_CU_DESCRIPTION));
    Copy(m_user.PhoneNumber, sizeof m_user.PhoneNumber, Text(this, IDC_CU_PHONE));
    Copy(m_user.EMail, sizeof m_user.EMail, Text(this, IDC_CU_EMAIL));
    // The address is stored even when the box is not ticked; Security alone says whether it
    // applies.
    Copy(m_user.Connection, sizeof m_user.Connection, AddressText(this));
    *confirm = Text(this, IDC_CU_CONFIRM);
}

// Shows the message, empties the field if asked and puts the cursor there. Callers write "return
// Warn(...)" in OnOK, which skips the base class call and so keeps the dialog open.
void CClientUserDlg::Warn(UINT stringId, UINT focusId, bool emptyField) {
    ::Warn(this, stringId);
    if (emptyField) SetDlgItemText(focusId, "");
    if (CWnd* w = GetDlgItem(focusId)) GotoDlgCtrl(w);
}

BOOL CAddClientUserDlg::OnInitDialog() {
    CClientUserDlg::OnInitDialog();
    CString caption;
    caption.LoadString(IDS_ADD_REMOTE_USER);
    SetWindowText(caption);
    // The box starts unticked in a new dialog, so the address has to start disabled to agree with
    // it.
    if (CWnd* w = GetDlgItem(IDC_CU_ADDRESS)) w->EnableWindow(FALSE);
    return TRUE;
}

// Checks the entries in the order of the fields and then stores the user: the row, the web entry,
// the list. The dialog closes only when both stores were written.
void CAddClientUserDlg::OnOK() {
    CString confirm;
    ReadFields(&confirm);
    CADODataBase* db = SetupDb();
    const CString name = m_user.Name;
    if (name.IsEmpty()) return Warn(IDS_ENTER_REMOTE_USER_NAME, IDC_CU_NAME);
    if (!IsSafeWebUserName(name)) return Warn(IDS_WEB_USER_NAME_REFUSED, IDC_CU_NAME);
    CADORecordSet same;
    // A failed query ends the attempt, because without an answer the name cannot be taken as free.
    if (!RowsNamed(db, name, same)) return;
    if (!same.IsEOF()) return Warn(IDS_REMOTE_USER_NAME_IN_USE, IDC_CU_NAME);
    if (m_user.Password[0] == 0) return Warn(IDS_ENTER_USER_PASSWORD, IDC_CU_PASSWORD);
    if (confirm != m_user.Password) return Warn(IDS_REMOTE_PASSWORD_MISMATCH, IDC_CU_CONFIRM, true);
    // A failed insert keeps the dialog open (the server's text was shown).
    if (!InsertUser(db, m_user, false)) return;
    // The insert has succeeded, so db cannot be null here. The new key is needed to undo the
    // insert and for later edits of this list entry.
    m_user.UserID = db->ReadInsertedKey();
    // If the connection gives no usable key, the row is looked up by its name, which was found to
    // be unused just before.
    if (m_user.UserID <= 0) {
        CADORecordSet rs;
        if (RowsNamed(db, name, rs) && !rs.IsEOF()) m_user.UserID = LongColumn(rs, "UserID");
    }
    if (!AddWebUser(name, m_user.Password)) {
        // Without a web entry the user could not log in through the web server, so the new row is
        // taken out again and the dialog stays open for another try.
        DeleteUser(db, m_user.UserID, name);
        return Warn(IDS_WEB_PASSWORD_FAILED, IDC_CU_NAME);
    }
    if (m_pManager) {
        m_pManager->m_arrUsers.push_back(m_user);
        m_pManager->UpdateItemCount();
    }
    CDialog::OnOK();
}

// Keeps its own copy of the record; closing with Cancel therefore leaves the manager's entry
// unchanged.
void CEditClientUserDlg::SetUser(CClientUserManager* owner, const tagClientUserInfo& user) {
    m_pManager = owner;
    m_user = user;
}

BOOL CEditClientUserDlg::OnInitDialog() {
    CClientUserDlg::OnInitDialog();
    CString caption;
    caption.LoadString(IDS_EDIT_REMOTE_USER);
    SetWindowText(caption);
    SetDlgItemText(IDC_CU_NAME, m_user.Name);
    SetDlgItemText(IDC_CU_PASSWORD, m_user.Password);
    // The confirmation is filled in as well, so that a user who changes only the telephone number
    // passes the password comparison.
    SetDlgItemText(IDC_CU_CONFIRM, m_user.Password);
    SetDlgItemText(IDC_CU_FULLNAME, m_user.FullName);
    SetDlgItemText(IDC_CU_DESCRIPTION, m_user.Description);
    SetDlgItemText(IDC_CU_PHONE, m_user.PhoneNumber);
    SetDlgItemText(IDC_CU_EMAIL, m_user.EMail);
    CheckDlgButton(IDC_CU_ALLOW_IP, m_user.Security ? BST_CHECKED : BST_UNCHECKED);
    SetAddressText(this, m_user.Connection);
    if (CWnd* w = GetDlgItem(IDC_CU_ADDRESS)) w->EnableWindow(m_user.Security != 0);
    // The name cannot be changed here, so AddWebUser in OnOK finds the same entry again and only
    // replaces its password.
    for (UINT id : {IDC_CU_NAME, IDC_CU_NAME_LABEL})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    return TRUE;
}

void CEditClientUserDlg::OnOK() {
    // Taken before ReadFields overwrites m_user, as it is needed to restore the row if the web
    // server's file cannot be updated.
    const tagClientUserInfo before = m_user;
    CString confirm;
    ReadFields(&confirm);
    CADODataBase* db = SetupDb();
    const CString name = m_user.Name;
    if (name.IsEmpty()) return Warn(IDS_EDIT_ENTER_NAME, IDC_CU_NAME);
    CADORecordSet same;
    if (!RowsNamed(db, name, same)) return;
    // The user's own row carries this name too, so only a row with another id means that the name
    // is taken.
    for (; !same.IsEOF(); same.MoveNext())
        if (LongColumn(same, "UserID") != m_user.UserID) return Warn(IDS_EDIT_NAME_IN_USE, IDC_CU_NAME);
    if (m_user.Password[0] == 0) return Warn(IDS_EDIT_ENTER_PASSWORD, IDC_CU_PASSWORD);
    if (confirm != m_user.Password) return Warn(IDS_EDIT_PASSWORD_MISMATCH, IDC_CU_CONFIRM, true);
    CADORecordSet still;
    bool exists = false;
    try {
        // RowsNamed returned true above, so db is not null. This query uses the id alone, which
        // tells a vanished user from one whose other columns have changed.
        db->OpenRecordSet("SELECT * FROM ClientUser WHERE UserID = ?", still,
                          {zyv::db::BoundValue::OfInt(m_user.UserID)});
        exists = !still.IsEOF();
    } catch (const _com_error& e) {
        ShowDbError(e.Description());
        return;
    }
    if (!exists) {
        CDialog::OnOK();  // another program removed the user meanwhile
        return;
    }
    if (!UpdateUser(db, m_user)) return;
    if (!AddWebUser(name, m_user.Password)) {
        // Puts the old values back in the row and in m_user, so that the next press of OK again
        // starts from what the database holds.
        UpdateUser(db, before);
        m_user = before;
        return Warn(IDS_WEB_PASSWORD_FAILED, IDC_CU_PASSWORD);
    }
    if (m_pManager) {
        // The dialog is modal, so the selected row is still the one it was opened for. The range
        // is tested all the same before the entry is replaced.
        const int sel = m_pManager->GetSelected();
        if (sel >= 0 && sel < static_cast<int>(m_pManager->m_arrUsers.size()))
            m_pManager->m_arrUsers[static_cast<size_t>(sel)] = m_user;
        m_pManager->UpdateItemCount();
    }
    CDialog::OnOK();
}

// ---- the properties dialog -------------------------------------------------------------------

CPropertyClientUserDlg::CPropertyClientUserDlg(const tagClientUserInfo& user, CWnd* parent)
    : CDialog(IDD_CLIENT_USER_PROPERTY, parent), m_user(user) {
    // The base class has only noted the template's id by now; the template itself is looked for in
    // DoModal, so registering it here is early enough.
    RegisterUserPageResources();
}

BOOL CPropertyClientUserDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CUP_NAME, m_user.Name);
    // One "*" per character of the password.
    size_t chars = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are not
    // counted. The two bytes C3 A9 of one accented letter thus give one star.
    for (const char* p = m_user.Password; *p; ++p) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    SetDlgItemText(IDC_CUP_PASSWORD, CString(std::string(chars, '*').c_str()));
    SetDlgItemText(IDC_CUP_FULLNAME, m_user.FullName);
    SetDlgItemText(IDC_CUP_DESCRIPTION, m_user.Description);
    // A stored address that is not in force is left blank, so it is not mistaken for a
    // restriction.
    SetDlgItemText(IDC_CUP_ALLOWED_IP, m_user.Security ? m_user.Connection : "");
    SetDlgItemText(IDC_CUP_PHONE, m_user.PhoneNumber);
    SetDlgItemText(IDC_CUP_EMAIL, m_user.EMail);
    return TRUE;
}

// ---- the change-password page --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CChangePasswordDlg, CPropertyPage)
ON_BN_CLICKED(IDOK, OnApplyButton)
END_MESSAGE_MAP()

CChangePasswordDlg::CChangePasswordDlg() : CPropertyPage(IDD_CHANGE_PASSWORD) { RegisterUserPageResources(); }

// Loads the first Administrator row into the global _LoginUserInfo, against which Apply compares
// the current password. If no row is found, the global keeps what it held.
BOOL CChangePasswordDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (UINT id : {IDC_CURRENT_PASSWORD, IDC_NEW_PASSWORD, IDC_CONFIRM_NEW_PASSWORD})
        if (auto* e = static_cast<CEdit*>(GetDlgItem(id))) e->LimitText(30);
    CADORecordSet rs;
    if (OpenQuery(SetupDb(), "SELECT * FROM [User] WHERE Name = 'Administrator' ORDER BY UserID", rs) && !rs.IsEOF())
        ReadLoginUserRow(rs, _LoginUserInfo);
    return TRUE;
}

void CChangePasswordDlg::OnApplyButton() { Apply(); }

// Checks the three entries in turn; each failed check empties its field, moves the cursor there
// and leaves before the database is touched.
void CChangePasswordDlg::Apply() {
    const CString current = Text(this, IDC_CURRENT_PASSWORD), fresh = Text(this, IDC_NEW_PASSWORD),
                  confirm = Text(this, IDC_CONFIRM_NEW_PASSWORD);
    auto warn = [&](UINT stringId, UINT field) {
        ::Warn(this, stringId);
        SetDlgItemText(field, "");
        if (CWnd* w = GetDlgItem(field)) GotoDlgCtrl(w);
    };
    if (current.IsEmpty()) return warn(IDS_ENTER_CURRENT_PASSWORD, IDC_CURRENT_PASSWORD);
    // An exact comparison in which upper and lower case differ. It uses the copy in memory, not a
    // new query.
    if (std::strcmp(current.GetString(), _LoginUserInfo.Password) != 0)
        return warn(IDS_WRONG_CURRENT_PASSWORD, IDC_CURRENT_PASSWORD);
    if (fresh.IsEmpty()) return warn(IDS_ENTER_NEW_PASSWORD, IDC_NEW_PASSWORD);
    if (fresh != confirm) return warn(IDS_NEW_PASSWORD_MISMATCH, IDC_CONFIRM_NEW_PASSWORD);
    CADODataBase* db = SetupDb();
    std::vector<zyv::db::BoundValue> v;
    // Bound in the order of the question marks: the new password, then the id of the user loaded
    // in OnInitDialog.
    v.push_back(zyv::db::BoundValue::OfText(fresh.GetString()));
    v.push_back(zyv::db::BoundValue::OfInt(_LoginUserInfo.UserID));
    // The NVR's programs read [User] with its passwords as they stand.
    if (db && db->Execute("UPDATE [User] SET Password = ? WHERE UserID = ?", std::move(v))) {
        // Keeps the copy in memory in step with the row; otherwise a second change on the same
        // page would still ask for the old password.
        Copy(_LoginUserInfo.Password, sizeof _LoginUserInfo.Password, fresh);
    } else if (db) {
        ShowDbError(db->GetLastErrorString());
    }
    CPropertyPage::OnOK();
}
