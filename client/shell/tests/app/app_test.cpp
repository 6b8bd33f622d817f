// Talvora itself, started from the build folder in a fresh isolation root and
// driven by an operator script: login with wrong and right passwords, the
// journal rows of the attempts, menus, bars and commands with and without
// the group's rights, lock and unlock, a close while locked, a second start,
// and starts on a missing or damaged database folder.
#include "ScriptLog.h"

#include <zyvtest/FinishProcess.h>
#include <zyvtest/Picture.h>
#include <zyvtest/TempRoot.h>

#include <shell/FirstPassword.h>

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/ado.h>
#include <db/afxdb.h>
#include <db/password.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>

#include <gtest/gtest.h>

#include <mfc/gdiplus.h>

#include <algorithm>
#include <cstdio>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kAdminPassword[] = "Korrekt-Pferd-42";
const char kOperatorPassword[] = "operator-pass-7";

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using shelltest::Has;
using shelltest::Lines;

// A place in a grabbed picture: left and top inside, right and bottom just
// outside; empty when not found.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Valid() const { return right > left && bottom > top; }
};

using zyvtest::Picture;

bool Holds(const Picture& p, const Area& a) {
    return a.left >= 0 && a.top >= 0 && a.right <= p.Width() && a.bottom <= p.Height();
}

// The toolbar button's place in the grabbed bar, from its "button-rect" line.
Area ButtonRect(const std::vector<std::string>& lines, unsigned id) {
    const std::string head = "button-rect " + std::to_string(id) + " ";
    for (const auto& l : lines) {
        if (l.compare(0, head.size(), head) != 0) continue;
        int a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(l.c_str() + head.size(), "%d,%d,%d,%d", &a, &b, &c, &d) == 4) return Area{a, b, c, d};
    }
    return Area{};
}

// Pixels of the area in strong colour (the pictures' inks), and in any
// colour but the bar's face.
struct Inks {
    int coloured = 0;
    int drawn = 0;
};
Inks InksOf(const Picture& img, const Area& area) {
    Inks n;
    const DWORD face = img.Pixel(area.right - 1, area.top);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const DWORD p = img.Pixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            if (hi - lo > 60) ++n.coloured;
            if ((p & 0xFFFFFF) != (face & 0xFFFFFF)) ++n.drawn;
        }
    return n;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) files[e.path().string()] = ReadText(e.path());
    return files;
}

class TalvoraRun : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        install_ = zyv::InstallRoot();
        logDir_ = fs::path(root()) / "logs";
        fs::create_directories(logDir_);
    }

    // The databases of a fresh installation, the administrator's first
    // password and an operator whose group has no set-up rights.
    void PrepareInstallation() {
        clientdb::ConnectStrings strings;
        std::string error;
        ASSERT_TRUE(clientdb::EnsureInstallationDatabases(strings, error)) << error;
        setupConnect_ = strings.setup;
        dataFolder_ = strings.dataFolder;
        ASSERT_EQ(shell::SetFirstAdministratorPassword(kAdminPassword), 0);
        EXPECT_EQ(shell::SetFirstAdministratorPassword("another-password"), 1) << "only while he has none";
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(setupConnect_.c_str(), 0));
        CRSUserGroup group(&db);
        group.Open();
        group.AddNew();
        group.m_Name = "Операторы";
        group.Update();
        group.Close();
        group.m_strFilter = "[Name] = 'Операторы'";
        group.Open();
        ASSERT_FALSE(group.IsEOF());
        operatorGroup_ = group.m_UserGroupID;
        group.Close();
        CRSUser user(&db);
        user.Open();
        user.AddNew();
        user.m_UserName = "Оператор";
        user.m_UserGroupID = operatorGroup_;
        user.m_Password = zyv::db::HashPassword(kOperatorPassword).c_str();
        user.Update();
        user.Close();
        user.m_strFilter = "[UserName] = 'Оператор'";
        user.Open();
        operatorId_ = user.m_UserID;
        user.Close();
        user.m_strFilter = "[UserName] = 'Администратор'";
        user.Open();
        adminId_ = user.m_UserID;
        std::string stored = user.m_Password.GetString();
        EXPECT_TRUE(zyv::db::IsPasswordHash(stored));
        EXPECT_EQ(stored.find(kAdminPassword), std::string::npos);
        user.Close();
        db.Close();
    }

    // Starts Talvora with a script; returns its process handle.
    HANDLE Start(const std::string& name, const std::string& script) {
        fs::path scriptPath = logDir_ / (name + ".script");
        std::ofstream(scriptPath) << script;
        fs::path log = logDir_ / (name + ".log");
        setenv("ZYV_UI_SCRIPT", scriptPath.c_str(), 1);
        setenv("ZYV_UI_LOG", log.c_str(), 1);
        zyv::ProcessStart start;
        start.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Talvora";
        HANDLE h = zyv::StartProcess(start);
        unsetenv("ZYV_UI_SCRIPT");
        unsetenv("ZYV_UI_LOG");
        EXPECT_NE(h, nullptr);
        return h;
    }

    // Waits for the program to end (bounded); its exit code, -1 when it did not end.
    int Finish(HANDLE h, DWORD ms = 120000) { return zyvtest::FinishProcess(h, ms); }

    std::vector<std::string> Log(const std::string& name) { return Lines(ReadText(logDir_ / (name + ".log"))); }

    // Waits until the log holds the line (bounded).
    bool WaitForLine(const std::string& name, const std::string& line, HANDLE running) {
        for (int i = 0; i < 1800; ++i) {
            if (Has(Log(name), line)) return true;
            if (WaitForSingleObject(running, 50) == WAIT_OBJECT_0) return Has(Log(name), line);
        }
        return false;
    }

    // The Logon rows of the journal's data files: user id and action, in order.
    std::vector<std::pair<int, int>> LogonRows() {
        std::vector<std::pair<int, int>> rows;
        for (auto& e : fs::directory_iterator(dataFolder_)) {
            std::string n = e.path().filename().string();
            if (n.rfind("QHistory[", 0) != 0) continue;
            CADODataBase db;
            if (!db.Open(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + e.path().string()).c_str())) continue;
            CADORecordSet rs(&db);
            rs.Open("SELECT UserID, LogonActionID FROM Logon ORDER BY LogonID");
            for (long i = 0; i < rs.GetRecordCount(); ++i, rs.MoveNext())
                rows.push_back({rs.GetLong(0), rs.GetLong(1)});
            db.Close();
        }
        return rows;
    }

    std::string install_;
    fs::path logDir_;
    std::string setupConnect_;
    std::string dataFolder_;
    int operatorGroup_ = -1, operatorId_ = -1, adminId_ = -1;
};

// The journal from the menu: the day's logon rows of this start (the refused
// and the accepted logon) are found and shown.
TEST_F(TalvoraRun, TheJournalShowsTheLogonsOfTheDay) {
    PrepareInstallation();
    const std::string png = (logDir_ / "journal.png").string();
    HANDLE h = Start("journal", std::string("dialog 152 user=Оператор password=Wrong-one button=1\n"
                                            "box 1\n"
                                            "dialog 152 user=Администратор password=") +
                                    kAdminPassword +
                                    " button=1\n"
                                    "box 1\n"
                                    "command 33030\n"
                                    "journal 0 " +
                                    png +
                                    "\n"
                                    "close\n"
                                    "close\n");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("journal");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    EXPECT_TRUE(Has(log, "command 33030"));
    EXPECT_TRUE(Has(log, "journal 0 rows=2 total=2 grabbed"));
    if (const char* keep = std::getenv("ZYV_JOURNAL_APP_PNG"))
        fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

TEST_F(TalvoraRun, LogsInLocksUnlocksAndClosesWithItsBarsMenusAndJournal) {
    PrepareInstallation();
    std::string png = (logDir_ / "frame.png").string();
    std::string toolbarPng = (logDir_ / "toolbar.png").string();
    HANDLE h = Start("main", std::string("dialog 152 user=Оператор password=Wrong-one button=1\n"
                                         "box 1\n"
                                         "dialog 152 user=Администратор password=") +
                                 kAdminPassword +
                                 " button=1\n"
                                 "box 1\n"
                                 "bars\n"
                                 "menu\n"
                                 "menuchar 1087 1\nmenuchar 1089 1\nmenuchar 120 1\nmeasure 32788\nmeasure 0\n"
                                 "state 32771\nstate 32778\nstate 32785\nstate 32788\n"
                                 "command 32788\nstate 32788\ncommand 32788\n"
                                 "dialog 138 button=1\ncommand 32778\n"
                                 "grab " +
                                 png +
                                 "\n"
                                 "size 1600 600\ngrabtoolbar " +
                                 toolbarPng +
                                 "\n"
                                 "fullscreen 1\nbars\nfullscreen 0\nbars\n"
                                 "lock\n"
                                 "dialog 1100 password=" +
                                 kAdminPassword +
                                 " button=1\n"
                                 "restore\n"
                                 "lock\n"
                                 "dialog 1100 password=" +
                                 kAdminPassword +
                                 " button=1\n"
                                 "close\n"
                                 "close\n");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("main");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    // The wrong password is refused with its message, the right one logs in.
    EXPECT_TRUE(Has(log, "box Неверный пароль. Введите пароль ещё раз."));
    ASSERT_TRUE(Has(log, "frame-shown"));
    // Bars with their titles: alarm list and pop-up images hidden.
    EXPECT_TRUE(Has(log, "bar 32788 visible=1 Сайты"));
    EXPECT_TRUE(Has(log, "bar 32832 visible=0 Список тревог"));
    EXPECT_TRUE(Has(log, "bar 32834 visible=1 События"));
    EXPECT_TRUE(Has(log, "bar 32839 visible=0 Всплывающее изображение"));
    EXPECT_TRUE(Has(log, "bar 33160 visible=1 Управление PTZ"));
    EXPECT_TRUE(Has(log, "button 33015 Блокировка"));
    // The live view's menu with the manager commands.
    EXPECT_TRUE(Has(log, "  menu 32771 Диспетчер устройств"));
    EXPECT_TRUE(Has(log, "  menu 32781 &Custom Salvo Manager"));
    EXPECT_TRUE(Has(log, "  menu 32780 Диспетчер сайта"));
    // The frame hands its menu's letters and item sizes to the pictured
    // menus: "Панель &пользователя" is the only п of the view menu (chosen),
    // с is the first of two (selected), x none; an item is as high as its
    // 16-pixel picture and its gaps, a separator 7.
    EXPECT_TRUE(Has(log, "menuchar 1087 0 2"));
    EXPECT_TRUE(Has(log, "menuchar 1089 1 3"));
    EXPECT_TRUE(Has(log, "menuchar 120 0 0"));
    EXPECT_TRUE(Has(log, "measure 0 0x7"));
    {
        unsigned w = 0, h = 0;
        for (const auto& l : log) std::sscanf(l.c_str(), "measure 32788 %ux%u", &w, &h);
        EXPECT_GT(w, 16u + 8u + 16u);
        EXPECT_GE(h, 22u);
    }
    // The administrator holds every right; the pane toggle follows the bar.
    EXPECT_TRUE(Has(log, "state 32771 enabled=1 checked=0"));
    EXPECT_TRUE(Has(log, "state 32778 enabled=1 checked=0"));
    size_t shown = IndexOf(log, "state 32788 enabled=1 checked=1");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_NE(IndexOf(log, "state 32788 enabled=1 checked=0", shown), std::string::npos);
    // The user-group manager ran as a modal dialog.
    EXPECT_NE(IndexOf(log, "dialog 138"), std::string::npos);
    EXPECT_TRUE(Has(log, "grab ok"));
    // The toolbar's buttons show their pictures, in colour for the enabled ones.
    ASSERT_TRUE(Has(log, "grabtoolbar ok"));
    {
        Picture bar(toolbarPng);
        ASSERT_FALSE(bar.IsNull());
        for (unsigned id : {32843u, 32844u, 32788u, 33015u, 33030u}) {
            Area rc = ButtonRect(log, id);
            ASSERT_TRUE(rc.Valid() && Holds(bar, rc)) << id << " in " << bar.Width() << "x" << bar.Height();
            EXPECT_GT(InksOf(bar, rc).coloured, 10) << "button " << id;
        }
        // The logo at the bar's right end, with its picture.
        int l = 0, t = 0, r = 0, b = 0, end = 0;
        std::string shown;
        for (const auto& line : log) {
            char word[16] = {};
            if (std::sscanf(line.c_str(), "logo-rect %d,%d,%d,%d in %d %15s", &l, &t, &r, &b, &end, word) == 6)
                shown = word;
        }
        ASSERT_EQ(shown, "shown");
        EXPECT_GT(r - l, 20);
        EXPECT_LE(end - r, 4) << "at the right end";
        EXPECT_GE(end - r, 0);
        EXPECT_GT(InksOf(bar, Area{l, t, r, b}).coloured, 100);
    }
    // Full screen hides the toolbar and the docked panes and keeps the menu
    // aside; leaving it shows exactly those again.
    size_t full = IndexOf(log, "fullscreen 1 menu=0");
    ASSERT_NE(full, std::string::npos);
    EXPECT_EQ(IndexOf(log, "bar 32788 visible=0 Сайты", full), full + 2);
    size_t back = IndexOf(log, "fullscreen 0 menu=1", full);
    ASSERT_NE(back, std::string::npos);
    EXPECT_NE(IndexOf(log, "bar 32788 visible=1 Сайты", back), std::string::npos);
    EXPECT_NE(IndexOf(log, "bar 32832 visible=0 Список тревог", back), std::string::npos)
        << "a hidden pane stays hidden";
    // Lock, restore: the unlock login (user box on the logged-in user, disabled), unlocked.
    size_t locked = IndexOf(log, "locked 1");
    ASSERT_NE(locked, std::string::npos);
    size_t unlock = IndexOf(log, "dialog 1100", locked);
    ASSERT_NE(unlock, std::string::npos);
    EXPECT_EQ(log[unlock + 1], "user-shown Администратор (disabled)");
    EXPECT_NE(IndexOf(log, "locked 0", unlock), std::string::npos);
    // A close while locked is an unlock, not a close: the journal thread goes
    // on running; the next close ends the program.
    EXPECT_TRUE(Has(log, "still-open locked=0 journal-thread=1"));
    EXPECT_FALSE(Has(log, "dialog-unexpected 1100"));
    // The journal: the refused attempt filed under the user it named, the
    // login and the logoff under the administrator.
    auto rows = LogonRows();
    std::vector<std::pair<int, int>> want = {{operatorId_, 2}, {adminId_, 1}, {adminId_, 3}};
    EXPECT_EQ(rows, want);
    // No password in the clear in any file of the data folder.
    for (auto& [path, bytes] : Snapshot(dataFolder_)) EXPECT_EQ(bytes.find(kAdminPassword), std::string::npos) << path;
}

// A recorder of the slow-to-connect kind (vendor code 3) with one camera in
// the administrator's site: a click on the camera arms the 4000 ms wait that
// blocks input, and the wait ends by itself.
TEST_F(TalvoraRun, ACameraClickOnASlowRecorderWaitsAndTheWaitEnds) {
    PrepareInstallation();
    {
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(setupConnect_.c_str(), 0));
        const LONG model = (3 << 15) | 1;
        CRSModel m(&db);
        m.m_strFilter.Format("[ModelID] = %d", model);
        ASSERT_TRUE(m.Open());
        if (m.IsEOF()) {
            m.AddNew();
            m.m_ModelID = model;
            m.m_ModelName = "Медленный";
            m.m_NumberOfChannels = 4;
            ASSERT_TRUE(m.Update());
        }
        m.Close();
        CRSDevice d(&db);
        d.m_strFilter = "[DeviceID] = 0";
        ASSERT_TRUE(d.Open());
        d.AddNew();
        d.m_Name = "Медленный регистратор";
        d.m_ModelID = model;
        d.m_Connection = "127.0.0.1";
        d.m_Port = 9;
        ASSERT_TRUE(d.Update());
        d.Close();
        d.m_strFilter = "[ModelID] = " + CString(std::to_string(model).c_str());
        ASSERT_TRUE(d.Open());
        ASSERT_FALSE(d.IsEOF());
        const LONG device = d.m_DeviceID;
        d.Close();
        CRSCamera c(&db);
        c.m_strFilter = "[CameraID] = 0";
        ASSERT_TRUE(c.Open());
        c.AddNew();
        c.m_DeviceID = device;
        c.m_CameraNumber = 1;
        c.m_Name = "Медленная камера";
        ASSERT_TRUE(c.Update());
        c.Close();
        CRSSite site(&db);
        site.m_strFilter = "[SiteID] = 0";
        ASSERT_TRUE(site.Open());
        site.AddNew();
        site.m_UserID = adminId_;
        site.m_Name = "Объект";
        site.m_TreeStatusSiteTitle = site.m_TreeStatusDeviceTitle = site.m_TreeStatusScreenLayoutTitle = 1;
        ASSERT_TRUE(site.Update());
        site.Close();
        site.m_strFilter = "[Name] = 'Объект'";
        ASSERT_TRUE(site.Open());
        const LONG siteID = site.m_SiteID;
        site.Close();
        CRSSubSiteDevice sub(&db);
        sub.m_strFilter = "[SubSiteDeviceID] = 0";
        ASSERT_TRUE(sub.Open());
        sub.AddNew();
        sub.m_SiteID = siteID;
        sub.m_DeviceID = device;
        sub.m_CameraNumber = 1;
        sub.m_TreeStatusDevice = 1;
        ASSERT_TRUE(sub.Update());
        sub.Close();
        db.Close();
    }
    HANDLE h =
        Start("wait", std::string("dialog 152 user=Администратор password=") + kAdminPassword +
                          " button=1\nbox 1\nwaitidle\nwaiting\nselecttree Медленная камера\nsend 47F 1\nwaiting\n"
                          "waitidle\nwaiting\nclose\n");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("wait");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    size_t before = IndexOf(log, "waiting 0");
    ASSERT_NE(before, std::string::npos);
    size_t selected = IndexOf(log, "tree-selected Медленная камера", before);
    ASSERT_NE(selected, std::string::npos) << "the camera is in the sites pane's tree";
    size_t armed = IndexOf(log, "waiting 1", selected);
    ASSERT_NE(armed, std::string::npos) << "the click armed the wait";
    size_t idle = IndexOf(log, "idle", armed);
    ASSERT_NE(idle, std::string::npos);
    EXPECT_NE(IndexOf(log, "waiting 0", idle), std::string::npos) << "the wait ended";
}

TEST_F(TalvoraRun, TheLogoOpensTheEditionsHomePage) {
    PrepareInstallation();
    const std::string page = "https://example.invalid/weskomar?a=1&b='2'";
    std::ofstream(fs::path(install_) / "TalvoraInfo.ini") << "[TalvoraInfo]\nHomePage=" << page << "\n";
    // The desktop's opener stands in for by a script that notes what it was given.
    const fs::path opened = fs::path(root()) / "opened.txt", opener = fs::path(root()) / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << opened.string() << ".part && mv "
                          << opened.string() << ".part " << opened.string() << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("ZYV_SHELL_OPENER", opener.c_str(), 1);
    HANDLE h = Start("logo", std::string("dialog 152 user=Администратор password=") + kAdminPassword +
                                 " button=1\nbox 1\nclicklogo\nwaitfile " + opened.string() + "\nclose\n");
    unsetenv("ZYV_SHELL_OPENER");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("logo");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    ASSERT_TRUE(Has(log, "logo-clicked"));
    // One argument: the address exactly as the edition gives it.
    EXPECT_EQ(ReadText(opened), "1\n" + page + "\n");
}

TEST_F(TalvoraRun, ManagerCommandsFollowTheGroupsRights) {
    PrepareInstallation();
    HANDLE h = Start("operator", std::string("dialog 152 user=Оператор password=") + kOperatorPassword +
                                     " button=1\nbox 1\n"
                                     "state 32771\nstate 32778\nstate 32780\nstate 32785\nstate 33030\n"
                                     "command 32778\nmark after-refused-command\n"
                                     "size 1600 600\ngrabtoolbar " +
                                     (logDir_ / "operator-toolbar.png").string() +
                                     "\n"
                                     "selected\nsend 48A 3\nselected\nsend 48A 99\nselected\n"
                                     "close\n");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("operator");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    ASSERT_TRUE(Has(log, "frame-shown"));
    EXPECT_TRUE(Has(log, "state 32771 enabled=0 checked=0"));
    EXPECT_TRUE(Has(log, "state 32778 enabled=0 checked=0"));
    EXPECT_TRUE(Has(log, "state 32780 enabled=0 checked=0"));
    EXPECT_TRUE(Has(log, "state 32785 enabled=1 checked=0")) << "the password change has no rule";
    EXPECT_TRUE(Has(log, "state 33030 enabled=0 checked=0"));
    // The refused command opens no dialog even when it arrives.
    EXPECT_EQ(IndexOf(log, "dialog 138"), std::string::npos);
    EXPECT_TRUE(Has(log, "mark after-refused-command"));
    // The journal's button, without the right, shows the greyed picture; the
    // player's, always enabled, its colours.
    ASSERT_TRUE(Has(log, "grabtoolbar ok"));
    {
        Picture bar(logDir_ / "operator-toolbar.png");
        ASSERT_FALSE(bar.IsNull());
        Area journal = ButtonRect(log, 33030), player = ButtonRect(log, 32843);
        ASSERT_TRUE(journal.Valid() && Holds(bar, journal));
        ASSERT_TRUE(player.Valid() && Holds(bar, player));
        Inks greyed = InksOf(bar, journal);
        EXPECT_EQ(greyed.coloured, 0);
        EXPECT_GT(greyed.drawn, 20) << "the greyed picture is drawn";
        EXPECT_GT(InksOf(bar, player).coloured, 10);
    }
    // A tile's selection message selects it in the main grid; a tile number
    // beyond the grid changes nothing.
    size_t first = IndexOf(log, "selected 0");
    ASSERT_NE(first, std::string::npos);
    size_t third = IndexOf(log, "selected 3", first);
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(log[third + 2], "selected 3");
    // The next start preselects the user who logged in last; a cancelled
    // login ends the program without its frame.
    HANDLE again = Start("again", "dialog 152 button=2\n");
    EXPECT_EQ(Finish(again), 0);
    auto log2 = Log("again");
    EXPECT_TRUE(Has(log2, "user-shown Оператор"));
    EXPECT_FALSE(Has(log2, "frame-shown"));
}

TEST_F(TalvoraRun, ASecondStartEndsSilently) {
    PrepareInstallation();
    fs::path go = logDir_ / "go";
    HANDLE first = Start("first", std::string("dialog 152 user=Администратор password=") + kAdminPassword +
                                      " button=1\nbox 1\nwaitfile " + go.string() + "\nclose\n");
    ASSERT_TRUE(WaitForLine("first", "frame-shown", first));
    EXPECT_TRUE(Has(Log("first"), "user-shown Администратор")) << "no last user yet: the administrator is preselected";
    HANDLE second = Start("second", "");
    EXPECT_EQ(Finish(second, 60000), 0);
    auto log2 = Log("second");
    EXPECT_TRUE(Has(log2, "started"));
    for (auto& l : log2) {
        EXPECT_EQ(l.find("dialog"), std::string::npos) << l;
        EXPECT_EQ(l.find("box"), std::string::npos) << l;
    }
    std::ofstream(go) << "go";
    EXPECT_EQ(Finish(first), 0);
    EXPECT_TRUE(Has(Log("first"), "file " + go.string()));
}

// Starts on a data folder that cannot serve: the client says so, the login
// cannot succeed, and nothing in the install or data folder changes.
class BrokenDataFolder : public TalvoraRun, public ::testing::WithParamInterface<bool> {};

TEST_P(BrokenDataFolder, ReportsAndChangesNothing) {
    bool corrupt = GetParam();
    fs::path data = fs::path(root()) / "data";
    if (corrupt) {
        fs::create_directories(data);
        std::ofstream(data / "QBSetup_rsa.mdb") << std::string(4096, 'x');
        std::ofstream(data / "QBEventLog_rsa.mdb") << "not a database";
    }
    std::ofstream(fs::path(install_) / "BDBFilePath_rsa.dat") << "DBFILEPATH = " << data.string() << "/";
    auto beforeInstall = Snapshot(install_);
    auto beforeData = Snapshot(data);
    HANDLE h = Start("broken", "box 1\nbox 1\nbox 1\nbox 1\nbox 1\ndialog 152 button=1,2\n");
    EXPECT_EQ(Finish(h), 0);
    auto log = Log("broken");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    EXPECT_FALSE(Has(log, "frame-shown"));
    if (corrupt)
        EXPECT_TRUE(Has(log, "box В базе данных нет пользователей.") ||
                    Has(log, "box Не установлен ODBC-драйвер для доступа."));
    else EXPECT_TRUE(Has(log, "box Не установлен ODBC-драйвер для доступа."));
    EXPECT_EQ(Snapshot(install_), beforeInstall);
    EXPECT_EQ(Snapshot(data), beforeData);
    EXPECT_EQ(fs::exists(data), corrupt);
}

// The setup database held locked by another program (a copy or a backup
// tool holding it open exclusively) at the start: the client says so within
// the database's wait and changes nothing; once the lock is gone it starts.
TEST_F(TalvoraRun, ALockedSetupDatabaseIsReportedAndThenServes) {
    PrepareInstallation();
    const std::string file = setupConnect_.substr(setupConnect_.find("DBQ=") + 4, std::string::npos);
    const std::string setup = file.substr(0, file.find(';'));
    const fs::path out = logDir_ / "locker.out";
    FILE* locker = popen(("exec sqlite3 '" + setup + "' > '" + out.string() + "' 2>&1").c_str(), "w");
    ASSERT_NE(locker, nullptr);
    std::fputs("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nCREATE TABLE IF NOT EXISTS Held (x);\n.print held\n",
               locker);
    std::fflush(locker);
    bool held = false;
    for (int i = 0; i < 600 && !held; ++i) {
        held = ReadText(out).find("held") != std::string::npos;
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << ReadText(out);
    HANDLE h = Start("locked", "box 1\nbox 1\nbox 1\nbox 1\nbox 1\ndialog 152 button=2\n");
    const int code = Finish(h, 180000);
    pclose(locker);
    auto log = Log("locked");
    std::string all;
    for (auto& l : log) all += l + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(code, 0) << "the start ends by itself, within the waits of the database";
    EXPECT_FALSE(Has(log, "frame-shown"));
    EXPECT_TRUE(Has(log, "box Не установлен ODBC-драйвер для доступа."));
    // The lock is gone: the same installation serves the next start.
    h = Start("unlocked",
              std::string("dialog 152 user=Администратор password=") + kAdminPassword + " button=1\nclose\n");
    EXPECT_EQ(Finish(h), 0);
    EXPECT_TRUE(Has(Log("unlocked"), "frame-shown"));
}

INSTANTIATE_TEST_SUITE_P(MissingOrCorrupt, BrokenDataFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Corrupt" : "Missing"; });

}  // namespace
