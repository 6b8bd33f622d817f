/*
 * Shows and edits the NVR's system options and runs the software upgrade from a USB drive. For the
 * options, LoadOptions reads one database row into m_option, FillControls puts it on the page, and
 * Apply writes it back, reads it again and only then tells the main frame. For the upgrade,
 * OnBrowse must first record the drive and file; StartUpgrade then sets a timer and a pending
 * flag, and either the timer or a WM_SYS_UPGRADE_NOW message runs CarryOutUpgrade and ends the
 * program.
 */
#include <quorlan/SystemPage.h>

#include <quorlan/MainFrame.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>

#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>
#include <win/files.h>
#include <win/process.h>
#include <win/thread.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

using namespace zyv::res;

// ChooseUpgradeFile compares this with the start of the bare file name, and the comparison is
// case-sensitive.
constexpr char kUpgradePrefix[] = "KelvaneUpgrade";
constexpr UINT_PTR kUpgradeTimer = 1;
// Milliseconds CarryOutUpgrade sleeps after each program it ends. It is atomic so that another
// thread may change it while an upgrade reads it.
std::atomic<DWORD> g_upgradePause{1000};

// Gives null while there is no application object, so users of the result must be ready for a null
// database.
CADODataBase* SetupDb() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

CComboBox* Combo(CWnd* page, UINT id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }

// An index outside the list becomes -1, which leaves the combo with nothing selected. A stored
// value that fits no entry thus shows as blank instead of as a wrong choice.
void Fill(CComboBox* c, const std::vector<CString>& items, int select) {
    if (!c) return;
    c->ResetContent();
    for (const CString& s : items) c->AddString(s);
    c->SetCurSel(select >= 0 && select < static_cast<int>(items.size()) ? select : -1);
}

CString Loaded(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Entry i holds the number i + 1, so index 0 reads 1 and index 4 reads 5. Callers whose stored
// value is the number itself must subtract one before selecting.
std::vector<CString> Minutes(const char* format) {
    std::vector<CString> v;
    for (int i = 1; i <= 5; ++i) {
        CString s;
        s.Format(format, i);
        v.push_back(s);
    }
    return v;
}

}  // namespace

// An upgrade already under way picks up the new value at its next pause, because the value is read
// afresh each time.
void SetUpgradePause(DWORD ms) { g_upgradePause = ms; }

void RegisterSystemPageResources() {
    const DWORD page = WS_CHILD | WS_CAPTION;
    // Static because Register is handed its address, so the table has to outlive this call.
    static const Source source = {
        {{IDS_UPGRADE_NOT_FOUND, "Upgrade file not found."},
         {IDS_INSERT_USB, "Please insert USB memory."},
         {IDS_EVERY_DAY, "Every day"},
         {IDS_UPGRADE_NOW, "Are you sure upgrade now?"},
         {IDS_LIVE_VIDEO, "Live Video"},
         {IDS_STATUS_TEXT, "Status Information in Text"},
         {120, "Monday"},
         {121, "Tuesday"},
         {122, "Wednesday"},
         {123, "Thursday"},
         {124, "Friday"},
         {125, "Saturday"},
         {126, "Sunday"},
         {IDS_OPTIONS_NOT_SAVED, "The system options could not be saved, so the NVR was not told of a change."},
         {IDS_NO_OPTION_ROW, "The NVR has no system options to change; nothing was saved."},
         {IDS_UPGRADE_REFUSED, "The upgrade file is not a file on the USB memory; it was not started."}},
        {{IDD_NVR_OPTION_SYSTEM,
          "System",
          page,
          0,
          0,
          360,
          230,
          "MS Shell Dlg",
          8,
          {LText("Display :", 1239, 12, 12, 80, 10), ComboBox(IDC_SYS_DISPLAY, 96, 10, 150, 80),
           CheckBox("Enable Watchdog", IDC_SYS_WATCHDOG, 12, 32, 120, 10),
           LText("Interval :", IDC_SYS_WATCHDOG_LABEL, 24, 48, 70, 10),
           ComboBox(IDC_SYS_WATCHDOG_INTERVAL, 96, 46, 80, 80),
           CheckBox("Enable Periodic Restart", IDC_SYS_RESTART, 12, 68, 120, 10),
           LText("Restart interval :", IDC_SYS_RESTART_LABEL, 24, 84, 70, 10),
           ComboBox(IDC_SYS_RESTART_DAY, 96, 82, 80, 120), ComboBox(IDC_SYS_RESTART_TIME, 180, 82, 70, 160),
           CheckBox("Enable Recovery", IDC_SYS_RECOVERY, 12, 104, 120, 10),
           LText("Interval :", IDC_SYS_RECOVERY_LABEL, 24, 120, 70, 10),
           ComboBox(IDC_SYS_RECOVERY_INTERVAL, 96, 118, 80, 80),
           LText("Timeout :", IDC_SYS_TIMEOUT_LABEL, 184, 120, 40, 10),
           ComboBox(IDC_SYS_RECOVERY_TIMEOUT, 226, 118, 50, 80),
           LText("* Recover video connection to network camera automatically", IDC_SYS_RECOVERY_NOTE, 24, 136, 300,
                 10),
           LText("Current version :", 1235, 12, 160, 80, 10), LText("", IDC_SYS_VERSION, 96, 160, 200, 10),
           LText("File Select :", 1232, 12, 178, 80, 10),
           EditText(IDC_SYS_FILE, 96, 176, 190, 12, ES_READONLY | ES_AUTOHSCROLL),
           PushButton("...", IDC_SYS_BROWSE, 290, 176, 20, 12), PushButton("Upgrade", IDC_SYS_UPGRADE, 314, 176, 40, 12),
           DefPushButton("Apply", IDOK, 304, 206, 50, 14)}}}};
    // Each page constructor calls this function; the flag keeps the table from being registered
    // twice.
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

// ---- the upgrade drive and file ------------------------------------------------------------

CString FindUpgradeDrive() {
    // The search does not stop at the first match, so the last fitting letter wins: with USB
    // drives at D and F the result is "F:". No match leaves the text empty, which OnBrowse takes
    // as no USB memory.
    CString found;
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) != DRIVE_REMOVABLE) continue;
        char volume[MAX_PATH] = {};
        DWORD serial = 0, length = 0, flags = 0;
        // A removable drive with no readable volume, such as a card reader without a card, fails
        // here and is passed over.
        if (!GetVolumeInformationA(root, volume, sizeof volume, &serial, &length, &flags, nullptr, 0)) continue;
        found = CString(root).Left(2);
        found.MakeUpper();
    }
    return found;
}

// Tells whether the path names an existing regular file below the drive's root. Any doubt gives
// false: an empty drive, a path that cannot be converted, or a file system error.
bool IsUpgradeFileOnDrive(const CString& path, const CString& driveRoot) {
    std::string nativeFile, nativeRoot;
    if (driveRoot.IsEmpty() || !zyv::NativePath(path, nativeFile) ||
        !zyv::NativePath(driveRoot + "\\", nativeRoot))
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Canonical form resolves links and ".." parts, and fails if the file does not exist.
    // Comparing the paths as typed would accept a link on the drive that leads somewhere else.
    const fs::path file = fs::canonical(nativeFile, ec);
    if (ec || !fs::is_regular_file(file, ec)) return false;
    const fs::path root = fs::canonical(nativeRoot, ec);
    if (ec) return false;
    // The file's real place begins with the drive's folder, part by part.
    auto f = file.begin();
    // Whole parts are compared, not characters, so a root of /media/usb does not match a file in
    // /media/usb2. Testing for the end of the file path first keeps f from being read past it.
    for (auto r = root.begin(); r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r) return false;
    // At least one part must remain after the root, so the root itself does not count as a file on
    // the drive.
    return f != file.end();
}

// ---- the page --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNVROptionSystemDlg, CPropertyPage)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_SYS_WATCHDOG, OnCheck)
ON_BN_CLICKED(IDC_SYS_RESTART, OnCheck)
ON_BN_CLICKED(IDC_SYS_RECOVERY, OnCheck)
ON_BN_CLICKED(IDC_SYS_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_SYS_UPGRADE, OnUpgrade)
ON_BN_CLICKED(IDOK, OnApplyButton)
ON_MESSAGE(WM_SYS_UPGRADE_NOW, OnUpgradeNow)
END_MESSAGE_MAP()

CNVROptionSystemDlg::CNVROptionSystemDlg() : CPropertyPage(IDD_NVR_OPTION_SYSTEM) { RegisterSystemPageResources(); }

// When the row cannot be read, the controls stay unfilled and m_bLoaded stays false, which makes
// Apply refuse to save later.
BOOL CNVROptionSystemDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_bLoaded = LoadOptions();
    if (m_bLoaded) {
        FillControls();
        UpdateEnabling();
    }
    return TRUE;
}

void CNVROptionSystemDlg::OnDestroy() {
    // The timer belongs to this window, so it is stopped before the base class handles the
    // destruction.
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    CPropertyPage::OnDestroy();
}

// Reads the single row with OptionID 1. False means either a failed query or no such row, and
// m_option is then left as it was.
bool CNVROptionSystemDlg::LoadOptions() {
    CADORecordSet rs;
    if (!OpenQuery(SetupDb(), "SELECT * FROM NVROption WHERE OptionID = 1", rs) || rs.IsEOF()) return false;
    tagNVROptionInfo& o = m_option;
    o.StreamType = LongColumn(rs, "StreamType");
    o.WatchdogUse = LongColumn(rs, "WatchdogUse") != 0;
    o.WatchdogInterval = LongColumn(rs, "WatchdogInterval");
    o.PeriodicRestartUse = LongColumn(rs, "PeriodicRestartUse") != 0;
    o.PeriodicRestartInterval = LongColumn(rs, "PeriodicRestartInterval");
    o.RestartTime = LongColumn(rs, "RestartTime");
    o.Language = LongColumn(rs, "Language");
    o.AudioVolume = LongColumn(rs, "AudioVolume");
    o.ReconnectUse = LongColumn(rs, "ReconnectUse") != 0;
    o.ReconnectInterval = LongColumn(rs, "ReconnectInterval");
    o.ReconnectLimit = LongColumn(rs, "ReconnectLimit");
    o.Display = LongColumn(rs, "Display");
    return true;
}

// Turns stored values into combo positions. Display, the watchdog interval, the restart day and
// the restart hour are stored as positions already; the two reconnect values are stored as the
// number shown and need one taken off.
void CNVROptionSystemDlg::FillControls() {
    const tagNVROptionInfo& o = m_option;
    Fill(Combo(this, IDC_SYS_DISPLAY), {Loaded(IDS_LIVE_VIDEO), Loaded(IDS_STATUS_TEXT)}, o.Display);
    Fill(Combo(this, IDC_SYS_WATCHDOG_INTERVAL), Minutes(" %d min"), o.WatchdogInterval);
    std::vector<CString> days;
    // The order fixes the stored day number: Sunday is 0, Monday is 1, Saturday is 6 and every day
    // is 7. The string ids start at Monday, so Sunday's 126 has to be put in front.
    for (UINT id : {126u, 120u, 121u, 122u, 123u, 124u, 125u, static_cast<UINT>(IDS_EVERY_DAY)})
        days.push_back(Loaded(id));
    Fill(Combo(this, IDC_SYS_RESTART_DAY), days, o.PeriodicRestartInterval);
    std::vector<CString> hours;
    for (int h = 0; h < 24; ++h) {
        CString s;
        // Twelve-hour text for hours 0 to 23: 0 gives "AM 12:00", 12 gives "PM 12:00" and 13 gives
        // "PM 01:00". The position in the list equals the hour.
        s.Format("%s %02d:00", h < 12 ? "AM" : "PM", h % 12 == 0 ? 12 : h % 12);
        hours.push_back(s);
    }
    Fill(Combo(this, IDC_SYS_RESTART_TIME), hours, o.RestartTime);
    // A stored 3 selects index 2, which reads " 3 min". A stored 0 becomes -1 and leaves the combo
    // blank.
    Fill(Combo(this, IDC_SYS_RECOVERY_INTERVAL), Minutes(" %d min"), o.ReconnectInterval - 1);
    Fill(Combo(this, IDC_SYS_RECOVERY_TIMEOUT), Minutes(" %d"), o.ReconnectLimit - 1);
    CheckDlgButton(IDC_SYS_WATCHDOG, o.WatchdogUse ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SYS_RESTART, o.PeriodicRestartUse ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SYS_RECOVERY, o.ReconnectUse ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_SYS_VERSION, theProductInfo().version);
}

// Each check box switches the controls that depend on it. It must run after the boxes are set from
// code, since CheckDlgButton sends no click notification.
void CNVROptionSystemDlg::UpdateEnabling() {
    auto enable = [&](UINT box, std::initializer_list<UINT> ids) {
        const BOOL on = IsDlgButtonChecked(box) == BST_CHECKED;
        for (UINT id : ids)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    enable(IDC_SYS_WATCHDOG, {IDC_SYS_WATCHDOG_LABEL, IDC_SYS_WATCHDOG_INTERVAL});
    enable(IDC_SYS_RESTART, {IDC_SYS_RESTART_DAY, IDC_SYS_RESTART_TIME, IDC_SYS_RESTART_LABEL});
    enable(IDC_SYS_RECOVERY, {IDC_SYS_RECOVERY_LABEL, IDC_SYS_RECOVERY_INTERVAL, IDC_SYS_RECOVERY_NOTE,
                              IDC_SYS_TIMEOUT_LABEL, IDC_SYS_RECOVERY_TIMEOUT});
}

void CNVROptionSystemDlg::OnCheck() { UpdateEnabling(); }

// Reverses the conversions of FillControls and writes the row. Values of disabled combos are saved
// too, so an interval survives its option being switched off. The combos are used without a null
// test, so they must exist in the template.
bool CNVROptionSystemDlg::SaveOptions() {
    tagNVROptionInfo& o = m_option;
    o.WatchdogUse = IsDlgButtonChecked(IDC_SYS_WATCHDOG) == BST_CHECKED;
    o.WatchdogInterval = Combo(this, IDC_SYS_WATCHDOG_INTERVAL)->GetCurSel();
    o.PeriodicRestartUse = IsDlgButtonChecked(IDC_SYS_RESTART) == BST_CHECKED;
    o.PeriodicRestartInterval = Combo(this, IDC_SYS_RESTART_DAY)->GetCurSel();
    o.RestartTime = Combo(this, IDC_SYS_RESTART_TIME)->GetCurSel();
    o.ReconnectUse = IsDlgButtonChecked(IDC_SYS_RECOVERY) == BST_CHECKED;
    // With nothing selected GetCurSel gives -1, which is stored here as 0; FillControls turns that
    // back into a blank combo.
    o.ReconnectInterval = Combo(this, IDC_SYS_RECOVERY_INTERVAL)->GetCurSel() + 1;
    o.ReconnectLimit = Combo(this, IDC_SYS_RECOVERY_TIMEOUT)->GetCurSel() + 1;
    o.Display = Combo(this, IDC_SYS_DISPLAY)->GetCurSel();
    // StreamType, Language and AudioVolume go back as they were read: the
    // page does not edit them.
    CString sql;
    // All values are integers, so they can be formatted into the statement without quoting. The
    // arguments must keep the order of the column list.
    sql.Format("UPDATE NVROption SET StreamType = %d, WatchdogUse = %d, WatchdogInterval = %d, ReconnectUse = %d, "
               "ReconnectInterval = %d, ReconnectLimit = %d, PeriodicRestartUse = %d, PeriodicRestartInterval = %d, "
               "RestartTime = %d, Language = %d, AudioVolume = %d, Display = %d WHERE OptionID = %d",
               o.StreamType, o.WatchdogUse ? 1 : 0, o.WatchdogInterval, o.ReconnectUse ? 1 : 0, o.ReconnectInterval,
               o.ReconnectLimit, o.PeriodicRestartUse ? 1 : 0, o.PeriodicRestartInterval, o.RestartTime, o.Language,
               o.AudioVolume, o.Display, 1);
    return RunStatement(SetupDb(), sql);
}

// Returns true only if the row was stored. Without a loaded row it refuses, because m_option would
// then carry values that never came from the database into the columns the page does not edit.
bool CNVROptionSystemDlg::Apply() {
    auto warn = [&](UINT id) {
        ::MessageBox(GetSafeHwnd(), Loaded(id), theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
    };
    if (!m_bLoaded) {
        warn(IDS_NO_OPTION_ROW);
        return false;
    }
    const bool saved = SaveOptions();
    // The row is read again even when saving failed, so that the page shows what the database
    // holds and not what was typed.
    m_bLoaded = LoadOptions();
    if (m_bLoaded) {
        FillControls();
        UpdateEnabling();
    }
    if (!saved) {
        warn(IDS_OPTIONS_NOT_SAVED);
        return false;
    }
    // The watchdog and the other listeners hear of the change only once the row is stored, so that
    // they do not act on options that were not saved.
    if (theMainFrame) {
        theMainFrame->RestartWatchdog();
        theMainFrame->NotifySetupChanged(NVR_CHANGE_SYSTEM_OPTIONS, 0, 0);
    }
    return true;
}

void CNVROptionSystemDlg::OnApplyButton() { Apply(); }

// Accepts a file by its name alone; where it lies is tested later in CarryOutUpgrade. A refused
// name leaves the earlier choice in place.
bool CNVROptionSystemDlg::ChooseUpgradeFile(const CString& fullPath) {
    CString name = fullPath;
    // Either kind of slash may come last. With neither, both searches give -1 and the whole text
    // counts as the name.
    const int cut = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
    if (cut >= 0) name = name.Mid(cut + 1);
    // The array size includes the closing zero, hence the minus one: 15 bytes, 14 characters
    // compared.
    if (name.Left(static_cast<int>(sizeof kUpgradePrefix - 1)) != kUpgradePrefix) {
        ::MessageBox(GetSafeHwnd(), Loaded(IDS_UPGRADE_NOT_FOUND), theWindowTitle, MB_OK);
        return false;
    }
    m_strFileName = name;
    m_strFilePath = fullPath;
    SetDlgItemText(IDC_SYS_FILE, fullPath);
    return true;
}

void CNVROptionSystemDlg::OnBrowse() {
    // The drive is kept in a member because CarryOutUpgrade checks the chosen file against it.
    m_strDrive = FindUpgradeDrive();
    if (m_strDrive.IsEmpty()) {
        ::MessageBox(GetSafeHwnd(), Loaded(IDS_INSERT_USB), theWindowTitle, MB_OK);
        return;
    }
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Upgrade File (*.exe) | *.exe;|", this);
    // The dialog structure holds only a pointer to this text, so the variable must live until
    // DoModal returns.
    const CString start = m_strDrive + "\\";
    dlg.m_ofn.lpstrInitialDir = start;
    if (dlg.DoModal() == IDOK) ChooseUpgradeFile(dlg.GetPathName());
}

// Does nothing until a file has been chosen, since m_strFilePath is filled only by
// ChooseUpgradeFile.
void CNVROptionSystemDlg::OnUpgrade() {
    if (m_strFilePath.IsEmpty()) return;
    if (::MessageBox(GetSafeHwnd(), Loaded(IDS_UPGRADE_NOW), theWindowTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    StartUpgrade();
}

// Announces the upgrade and returns at once; the work follows after 30000 ms, or earlier if
// WM_SYS_UPGRADE_NOW arrives. That leaves the message loop running in the meantime.
void CNVROptionSystemDlg::StartUpgrade() {
    if (theMainFrame) {
        theMainFrame->StartUpgradeProgress();
        theMainFrame->NotifySetupChanged(NVR_CHANGE_UPGRADE, 0, 0);
    }
    m_nTimer = SetTimer(kUpgradeTimer, 30000);
    // Both triggers test this flag, so a message that arrives with no upgrade started has no
    // effect.
    m_bUpgradePending = true;
}

// Ends the running programs, then starts the upgrade file. True means only that its process was
// started, not that the upgrade succeeded.
bool CNVROptionSystemDlg::CarryOutUpgrade() {
    for (const char* name : {"Zyvora Kelvane.exe", "Hollacet.exe", "Dumbrevin.exe"}) {
        TerminateProcessByName(name);
        // Gives each program time to go before the next step; at the default of 1000 ms the three
        // pauses take about three seconds.
        Sleep(g_upgradePause.load());
    }
    // Only a regular file that lies on the chosen USB memory is started, as
    // a program of its own (no shell opens it). Nothing checks who made it.
    if (!IsUpgradeFileOnDrive(m_strFilePath, m_strDrive)) {
        ::MessageBox(GetSafeHwnd(), Loaded(IDS_UPGRADE_REFUSED), theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string native;
    // The same conversion has already succeeded inside IsUpgradeFileOnDrive, so its result is not
    // tested again.
    zyv::NativePath(m_strFilePath, native);
    zyv::ProcessStart start;
    start.path = native;
    start.showWindow = SW_SHOWNORMAL;
    HANDLE process = zyv::StartProcess(start);
    if (!process) return false;
    // Closing the handle does not stop the upgrade program; it only gives up this program's hold
    // on it, as nothing waits for it to end.
    CloseHandle(process);
    return true;
}

// The program quits whether or not the upgrade file could be started. Other timers fall through to
// the base class.
void CNVROptionSystemDlg::OnTimer(UINT_PTR id) {
    if (id == m_nTimer && m_bUpgradePending) {
        CarryOutUpgrade();
        ::PostQuitMessage(0);
    }
    CPropertyPage::OnTimer(id);
}

// Does the same work as the timer without waiting for it, provided StartUpgrade has run.
LRESULT CNVROptionSystemDlg::OnUpgradeNow(WPARAM, LPARAM) {
    if (m_bUpgradePending) {
        CarryOutUpgrade();
        ::PostQuitMessage(0);
    }
    return 0;
}
