// The go-to-preset, relay and alert sound pages inside the setup dialog:
// preset ranges by the maker, a saved preset the range lacks, relay items by
// the group's relay rights, the dwell time's bounds, the sound's default and
// the folder its browser opens in.
#include "setup_fixture.h"

#include <alarms/ActionEditors.h>
#include <alarms/TargetDialogs.h>
#include <mfc/controls.h>
#include <mfc/filedlg.h>
#include <shell/Helpers.h>
#include <zyvtest/ScratchFolder.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace setuptest {
namespace {

// Works on the action pages from inside the running setup dialog: the callback given to RunSetup
// fetches a page from the host, changes its controls and saves through SaveAction or the dialog's
// OK. The result is then read from the manager's current row, from the database, or from both. The
// pages draw on shared globals such as the device cache, the access lists, the user's group and
// the install path, so a test sets these before it opens the dialog. Small helpers turn a combo
// box into a vector, so that a whole list is compared at once.
constexpr int Model(int vendor, int kind) { return vendor << 15 | kind << 11; }

TEST(PresetRange, FollowsTheVendorCode) {
    // Model puts the vendor from bit 15 up and the kind from bit 11: Model(0, 2) is 4096 and
    // Model(5, 0) is 163840. Vendor 0 gives 64 with either kind, and a result of 0 means that no
    // range is known for the model.
    struct Case {
        int model, count;
    } cases[] = {{Model(0, 2), 64}, {Model(0, 0), 64}, {Model(3, 0), 3}, {Model(5, 0), 0}, {Model(1, 3), 0}};
    for (const Case& c : cases) EXPECT_EQ(PresetCountForModel(c.model), c.count) << std::hex << c.model;
}

CComboBox* Combo(CWnd* w, UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

// Pairs each entry's text with its item data, so a right label that carries a wrong number fails
// the comparison too.
std::vector<std::pair<std::string, int>> Items(CComboBox* c) {
    std::vector<std::pair<std::string, int>> v;
    for (int i = 0; i < c->GetCount(); ++i) {
        CString s;
        c->GetLBText(i, s);
        v.emplace_back(s.GetString(), static_cast<int>(c->GetItemData(i)));
    }
    return v;
}

TEST_P(SetupTest, PresetListFollowsTheDeviceAndKeepsASavedNumberItLacks) {
    RunSetup([&](CDialog& dlg) {
        auto& host = static_cast<CDialogAlarmSetup&>(dlg);
        CDialogEditActionBase* page = host.Page(kActionGoToPreset);
        ASSERT_TRUE(page);
        CComboBox* presets = Combo(page, CDialogEditActionGoToPreset::IDC_PRESET);
        EXPECT_EQ(presets->GetCount(), 64) << "the recorder's maker offers 64 presets";
        // The index counts from 0 and the presets from 1, so index 41 is preset 42, the number
        // expected in the saved row.
        presets->SetCurSel(41);
        Click(dlg, 1204);
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    const int alarm = manager_->m_AlarmInfo.AlarmID;
    // The search comes first because CurrentSubAlarmAction is then read for the row it found.
    ASSERT_TRUE(manager_->FindSubAlarmAction(alarm, kActionGoToPreset));
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->PresetID, 42);

    // A number beyond the range (stored before the device changed) is kept.
    Run("UPDATE [SubAlarmAction] SET [PresetID] = 70");
    // The manager's own row gets the same 70 as the table, so the reopened dialog meets one value
    // in both places.
    tagSubAlarmActionRow r = *manager_->CurrentSubAlarmAction();
    r.PresetID = 70;
    manager_->UpdateSubAlarmAction(&r);
    RunSetup([&](CDialog& dlg) {
        CDialogEditActionBase* page = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionGoToPreset);
        CComboBox* presets = Combo(page, CDialogEditActionGoToPreset::IDC_PRESET);
        CString shown;
        // The model's range ends at 64, so 70 can be the selected text just because the page adds
        // the saved number to its list.
        presets->GetLBText(presets->GetCurSel(), shown);
        EXPECT_STREQ(shown.GetString(), "70");
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_TRUE(manager_->FindSubAlarmAction(alarm, kActionGoToPreset));
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->PresetID, 70) << "not turned into 1";
}

TEST_P(SetupTest, CheckingATargetActionWithoutTargetsWarnsAndEnablesThePage) {
    // Both tables are emptied before the dialog opens, so the pages find no targets when their
    // actions are ticked.
    Run("DELETE FROM [Ftp]");
    Run("DELETE FROM [EMail]");
    boxes_->Expect("База данных не содержит FTP.", IDOK).Expect("База данных не содержит e-mail.", IDOK);
    RunSetup([&](CDialog& dlg) {
        Click(dlg, 1207);
        Click(dlg, 1206);
        CDialogEditActionBase* ftp = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionFtp);
        // The warning does not undo the tick: the server list is usable although it has nothing to
        // offer.
        EXPECT_TRUE(ftp->GetDlgItem(CDialogEditActionFtp::IDC_SERVER)->IsWindowEnabled());
    });
    EXPECT_EQ(boxes_->Pending(), 0u);
}

TEST_P(SetupTest, AnotherMakersDeviceKeepsTheTemplatesEightPresets) {
    // 163840 is 5 << 15, a model for which PresetCountForModel returns 0. The page then leaves the
    // list as the dialog template made it instead of emptying it.
    Run("UPDATE [Device] SET [ModelID] = 163840");  // vendor code 5
    RunSetup([&](CDialog& dlg) {
        CDialogEditActionBase* page = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionGoToPreset);
        ASSERT_TRUE(page);
        EXPECT_EQ(Combo(page, CDialogEditActionGoToPreset::IDC_PRESET)->GetCount(), 8);
    });
}

TEST_P(SetupTest, RelayItemsFollowTheGroupsRelayRights) {
    // Set before the dialog opens, since the page builds its list from the cached device; 4
    // outputs give the four items below.
    _DeviceCache[0].NumberOfRelayOutputs = 4;
    RunSetup([&](CDialog& dlg) {
        auto* page = static_cast<CDialogEditActionRelay*>(static_cast<CDialogAlarmSetup&>(dlg).Page(kActionRelay));
        ASSERT_TRUE(page);
        CComboBox* relays = Combo(page, CDialogEditActionRelay::IDC_RELAY);
        using V = std::vector<std::pair<std::string, int>>;
        EXPECT_EQ(Items(relays),
                  (V{{"Выход реле 1", 1}, {"Выход реле 2", 2}, {"Выход реле 3", 3}, {"Выход реле 4", 4}}));
        tagDeviceAccessInfo a{};
        a.DeviceID = kDevice;
        a.FlagCount = 4;
        // Flags count from 0 and relay outputs from 1, so flags 1 and 3 permit outputs 2 and 4.
        a.Flags[1] = a.Flags[3] = 1;
        _RelayOutputAccess = {a};
        // A change of the rights does not reach an open page by itself, so the list is refilled by
        // hand for the named device.
        page->FillPermittedRelayOutputs("NVR 'Север'");
        EXPECT_EQ(Items(relays), (V{{"Выход реле 2", 2}, {"Выход реле 4", 4}}));
        // A name that matches no device leaves the list empty, and it stays so for the save
        // further down.
        page->FillPermittedRelayOutputs("другой");
        EXPECT_TRUE(Items(relays).empty());
        // The rights are cleared without another refill, so SaveAction below still meets the empty
        // list.
        _RelayOutputAccess.clear();
        // "On" is the page's starting state, so the RelayOn of 0 read at the end shows that the
        // OFF command took effect.
        EXPECT_EQ(page->IsDlgButtonChecked(CDialogEditActionRelay::IDC_ON), (UINT)BST_CHECKED);
        EXPECT_FALSE(dlg.GetDlgItem(1208)->IsWindowVisible());
        // Saved with an empty list: RelayChNo -1, the row still written.
        dlg.CheckDlgButton(1208, BST_CHECKED);
        page->SendMessage(WM_COMMAND, CDialogEditActionRelay::IDC_OFF);  // the page is hidden
        EXPECT_TRUE(page->SaveAction());
    });
    ASSERT_TRUE(manager_->FindSubAlarmAction(manager_->m_AlarmInfo.AlarmID, kActionRelay));
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->RelayChNo, -1);
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->RelayOn, 0);
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->ChannelNumber, 0) << "no camera on the relay page";
}

TEST_P(SetupTest, DwellTimesOutsideOneToTenThousandAreRefused) {
    // One box for each refused save, in the order they happen: no sound, then dwell 0, then dwell
    // 10001.
    boxes_->Expect("Неправильное имя звукового файла.", IDOK)
        .Expect("Введите число(1 ~ 10000).", IDOK)
        .Expect("Введите число(1 ~ 10000).", IDOK);
    RunSetup([&](CDialog& dlg) {
        auto* page =
            static_cast<CDialogEditActionAlertSound*>(static_cast<CDialogAlarmSetup&>(dlg).Page(kActionAlertSound));
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->SaveAction()) << "no Default.wav: no sound chosen";
        // The members are set directly to do without the file browser. A sound has to be there
        // first, or the save would be refused for its absence before the dwell time matters.
        page->m_strSoundPath = "/snd/bell.wav";
        page->m_strSoundName = "bell.wav";
        struct Case {
            const char* text;
            bool accepted;
        } cases[] = {{"1", true}, {"10000", true}, {"0", false}, {"10001", false}};
        // The accepted values come first, so the refused ones also show that they leave the stored
        // 10000 as it is.
        for (const Case& c : cases) {
            page->SetDlgItemText(CDialogEditActionAlertSound::IDC_DWELL, c.text);
            EXPECT_EQ(page->SaveAction() != FALSE, c.accepted) << c.text;
            if (c.accepted) {
                ASSERT_TRUE(manager_->FindSubAlarmAction(manager_->m_AlarmInfo.AlarmID, kActionAlertSound));
                EXPECT_EQ(manager_->CurrentSubAlarmAction()->DwellTime, std::atoi(c.text));
            }
        }
    });
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(Count<CRSSubAlarmAction>("[ActionItemID] = 12"), 1) << "the second save updated the first row";
    CRSSubAlarmAction rs(&db_);
    rs.m_strFilter = "[ActionItemID] = 12";
    ASSERT_TRUE(rs.Open());
    EXPECT_STREQ(rs.m_FileName.GetString(), "bell.wav");
    // The directory field takes the whole path with the file name, while the file name field has
    // the bare name.
    EXPECT_STREQ(rs.m_DirectoryName.GetString(), "/snd/bell.wav");
    // The last accepted value; neither 0 nor 10001 reached the table.
    EXPECT_EQ(rs.m_DwellTime, 10000);
}

TEST_P(SetupTest, ASizeChangeLaysTheEditorsOutAgain) {
    RunSetup([&](CDialog& dlg) {
        auto& host = static_cast<CDialogAlarmSetup&>(dlg);
        // Gives a window's corner in the dialog's client coordinates, so pages and plain controls
        // are measured from the same origin.
        auto at = [&](CWnd* w) {
            CRect r;
            w->GetWindowRect(&r);
            dlg.ScreenToClient(&r);
            return r.TopLeft();
        };
        std::vector<std::pair<CWnd*, CPoint>> placed;
        for (int item : {kActionGoToPreset, kActionAlertSound, kActionEMail, kActionFtp})
            placed.emplace_back(host.Page(item), at(host.Page(item)));
        placed.emplace_back(dlg.GetDlgItem(1207), at(dlg.GetDlgItem(1207)));
        // Everything is pushed to one corner first; without this the check after WM_SIZE would
        // pass even if the handler moved nothing.
        for (auto& [w, p] : placed) w->SetWindowPos(nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        CRect client;
        dlg.GetClientRect(&client);
        // The size sent is the one the dialog already has, so the new layout must give exactly the
        // positions recorded before.
        dlg.SendMessage(WM_SIZE, 0, MAKELPARAM(client.Width(), client.Height()));
        for (auto& [w, p] : placed) {
            EXPECT_EQ(at(w), p) << w->GetDlgCtrlID();
            EXPECT_GT(p.y, 200) << "below the schedule rows";
        }
        EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.GetIcon(TRUE)));
    });
}

// The texts of a combo box in order.
std::vector<std::string> Texts(CWnd* page, UINT id) {
    // A missing control gives a null pointer, which the loop condition catches; the result is then
    // an empty list and the comparison fails without a crash.
    auto* c = static_cast<CComboBox*>(page->GetDlgItem(id));
    std::vector<std::string> v;
    for (int i = 0; c && i < c->GetCount(); ++i) {
        CString t;
        c->GetLBText(i, t);
        v.emplace_back(t.GetString());
    }
    return v;
}

TEST_P(SetupTest, APagesListsFollowTheRightsAndItsRowTheHostListsAndTheModel) {
    using V = std::vector<std::string>;
    // Outside group 1 a page lists the devices with a permitted camera and
    // only the permitted cameras.
    Run("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (11, 'Склад', 4096)");
    Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (110, 11, 1, 'Рампа')");
    tagDeviceCameraInfo other{};
    other.DeviceID = 11;
    zyv::Utf8CopyToField(other.Name, "Склад");
    other.NumberOfChannels = 1;
    zyv::Utf8CopyToField(other.CameraName[0], "Рампа");
    _DeviceCache.push_back(other);
    tagDeviceAccessInfo a{};
    a.DeviceID = kDevice;
    a.FlagCount = 2;
    // Flag 1 stands for camera 2, the only one of the recorder the page may list.
    a.Flags[1] = 1;
    tagDeviceAccessInfo none{};
    // The second device has an access row but its flag stays 0, so the device itself must be
    // absent from the page's list.
    none.DeviceID = 11;
    none.FlagCount = 1;
    _CameraAccess = {a, none};
    _UserInfo.UserGroupID = 2;
    RunSetup([&](CDialog& dlg) {
        CWnd* page = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionPopupVideo);
        ASSERT_TRUE(page);
        EXPECT_EQ(Texts(page, IDC_ACTION_DEVICE), (V{"NVR 'Север'"}));
        EXPECT_EQ(Texts(page, IDC_ACTION_CAMERA), (V{"Двор"}));
    });
    // The access rows stay in place: for group 1 they are not applied and both devices appear.
    _UserInfo.UserGroupID = 1;
    RunSetup([&](CDialog& dlg) {
        CWnd* page = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionPopupVideo);
        EXPECT_EQ(Texts(page, IDC_ACTION_DEVICE), (V{"Склад", "NVR 'Север'"})) << "the cache walked from its end";
    });
    _CameraAccess.clear();
    // Back to the recorder alone, so the saves below take their device from a cache with one
    // entry.
    _DeviceCache.pop_back();

    // The row's action is the model's; empty host lists leave its source empty.
    int stock = -1;
    {
        // The expected action id is read from the table, so the test does not rely on a fixed
        // number. The block ends the recordset before the dialog opens.
        CRSAction rs(&db_);
        rs.m_strFilter.Format("[ModelID] = %d AND [ActionItemID] = 1", kModel);
        if (rs.Open() && !rs.IsEOF()) stock = rs.m_ActionID;
    }
    ASSERT_GT(stock, 0) << "the stock recorder has a pop-up action";
    RunSetup([&](CDialog& dlg) {
        auto* page = static_cast<CDialogAlarmSetup&>(dlg).Page(kActionPopupVideo);
        EXPECT_TRUE(page->SaveAction());
        ASSERT_TRUE(manager_->FindSubAlarmAction(manager_->m_AlarmInfo.AlarmID, kActionPopupVideo));
        EXPECT_EQ(manager_->CurrentSubAlarmAction()->ActionID, stock);
        EXPECT_EQ(manager_->CurrentSubAlarmAction()->DeviceID, kDevice);
        // With both source lists emptied there is no selection to save, which gives the zero
        // device, zero channels and empty name checked below.
        for (UINT id : {IDC_SOURCE_DEVICE, IDC_SOURCE_CAMERA})
            static_cast<CComboBox*>(dlg.GetDlgItem(id))->ResetContent();
        // No Action row matches this model, so the second save stores -1 as the action, in place
        // of the id found for the first.
        manager_->m_AlarmInfo.ModelID = 12345 << 11;  // a model without Action rows
        EXPECT_TRUE(page->SaveAction());
    });
    ASSERT_TRUE(manager_->FindSubAlarmAction(manager_->m_AlarmInfo.AlarmID, kActionPopupVideo));
    // A copy, so the checks below all read the same row.
    const tagSubAlarmActionRow row = *manager_->CurrentSubAlarmAction();
    EXPECT_EQ(row.ActionID, -1);
    EXPECT_EQ(row.DeviceID, 0);
    EXPECT_STREQ(row.DeviceName, "");
    EXPECT_EQ(row.ChannelNumber, 0);
    EXPECT_EQ(row.ActionChannelNumber, 0);
    EXPECT_EQ(Count<CRSSubAlarmAction>("[ActionItemID] = 1 AND [DeviceID] = 0 AND [ActionID] = -1"), 1)
        << "the same row, written again";
}

// The file dialog's answers (empty: Cancel) and the files it was opened at.
struct SoundChoice {
    std::vector<std::string> answers, initials;
    // The hook is a plain function, so the object comes back through ctx. Answers are used up from
    // the front; once none is left the dialog counts as cancelled.
    static bool Hook(void* ctx, const zyv::FileDialogRequest& r, std::vector<std::string>& out) {
        auto* c = static_cast<SoundChoice*>(ctx);
        // Noted before the answer is chosen, so cancelled openings are in the list as well.
        c->initials.emplace_back(r.initial ? r.initial : "");
        EXPECT_STREQ(r.filter, "wav|*.wav|");
        if (c->answers.empty()) return false;
        out.push_back(c->answers.front());
        c->answers.erase(c->answers.begin());
        return true;
    }
};

TEST_P(SetupTest, TheSoundStartsAsTheDefaultAndItsBrowserOpensInItsFolder) {
    namespace fs = std::filesystem;
    const std::string install = zyvtest::NewScratchFolder("alarm-sound");
    ASSERT_FALSE(install.empty());
    const std::string other = install + "/other";
    fs::create_directories(install + "/Sound");
    fs::create_directories(other);
    // Default.wav has to exist before the dialog opens: the page starts with it when it finds it,
    // and with no sound otherwise.
    for (const std::string& f : {install + "/Sound/Default.wav", other + "/bell.wav"}) std::ofstream(f) << "RIFF";
    const CString oldInstall = _strInstallPath;
    // The path ends in a slash because the folder name is joined straight to it, as the single
    // slash before Sound in the expected paths shows.
    _strInstallPath = (install + "/").c_str();
    SoundChoice choice;
    // One answer for three openings: the first chooses bell.wav, the second and third are
    // cancelled.
    choice.answers = {other + "/bell.wav"};
    void* previous = nullptr;
    const zyv::FileDialogHook oldHook = zyv::SetFileDialogHook(&SoundChoice::Hook, &choice, &previous);
    RunSetup([&](CDialog& dlg) {
        auto* page =
            static_cast<CDialogEditActionAlertSound*>(static_cast<CDialogAlarmSetup&>(dlg).Page(kActionAlertSound));
        ASSERT_TRUE(page);
        CString shown;
        page->GetDlgItemText(CDialogEditActionAlertSound::IDC_SOUND, shown);
        EXPECT_STREQ(shown.GetString(), "Default.wav") << "found in the Sound folder, no browsing needed";
        EXPECT_EQ(std::string(page->m_strSoundPath.GetString()), install + "/Sound/Default.wav");
        dlg.CheckDlgButton(1205, BST_CHECKED);
        dlg.SendMessage(WM_COMMAND, 1205);
        Click(*page, CDialogEditActionAlertSound::IDC_BROWSE);
        page->GetDlgItemText(CDialogEditActionAlertSound::IDC_SOUND, shown);
        EXPECT_STREQ(shown.GetString(), "bell.wav");
        Click(*page, CDialogEditActionAlertSound::IDC_BROWSE);  // Cancel
        page->GetDlgItemText(CDialogEditActionAlertSound::IDC_SOUND, shown);
        EXPECT_STREQ(shown.GetString(), "bell.wav") << "Cancel changes nothing";
        EXPECT_TRUE(page->SaveAction());
        // With no sound chosen the browser opens in the Sound folder.
        page->m_strSoundName.Empty();
        page->m_strSoundPath.Empty();
        Click(*page, CDialogEditActionAlertSound::IDC_BROWSE);
    });
    // The hook points at the local choice, so it has to be taken out before the test returns. A
    // failed ASSERT in the callback leaves just the callback, so the lines here still run.
    zyv::SetFileDialogHook(oldHook, previous);
    _strInstallPath = oldInstall;
    // Three openings: at the default sound, at the sound just chosen, and, with none chosen, at a
    // pattern in the Sound folder.
    EXPECT_EQ(choice.initials, (std::vector<std::string>{install + "/Sound/Default.wav", other + "/bell.wav",
                                                         install + "/Sound/*.wav"}));
    CRSSubAlarmAction rs(&db_);
    rs.m_strFilter = "[ActionItemID] = 12";
    ASSERT_TRUE(rs.Open());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_STREQ(rs.m_FileName.GetString(), "bell.wav");
    EXPECT_EQ(std::string(rs.m_DirectoryName.GetString()), other + "/bell.wav");
    EXPECT_EQ(std::string(rs.m_DriveName.GetString()), other + "/bell.wav");
    // The test sets no dwell time, so 10 is the page's own starting value.
    EXPECT_EQ(rs.m_DwellTime, 10);
    rs.Close();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(install, ec);
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

TEST_P(SetupTest, ThePagesButtonsOpenTheManagersAndTheListsAreRefilled) {
    RunSetup([&](CDialog& dlg) {
        auto& host = static_cast<CDialogAlarmSetup&>(dlg);
        CDialogEditActionBase* ftp = host.Page(kActionFtp);
        CDialogEditActionBase* mail = host.Page(kActionEMail);
        ASSERT_TRUE(ftp && mail);
        // A second script, set up while the setup dialog is open, answers the dialogs its pages
        // open. Each handler must be registered before the message that opens its dialog, as
        // SendMessage returns after that dialog has closed.
        zyvtest::ModalScript script;
        // A second server added through the manager shows in the page's list,
        // the server chosen before staying selected.
        script.On(CDialogFtpManager::IDD, [](CDialog& m) {
            EXPECT_EQ(static_cast<CDialogFtpManager&>(m).m_vRows.size(), 1u);
            m.SendMessage(WM_COMMAND, CDialogFtpManager::IDC_ADD);
        });
        // This dialog opens from within the manager's handler, on IDC_ADD, so its handler has to
        // be known before the server button is pressed.
        script.On(CDialogAddFtp::IDD, [](CDialog& d) {
            d.SetDlgItemText(CDialogAddFtp::IDC_NAME, "Резерв");
            d.SetDlgItemText(CDialogAddFtp::IDC_ADDRESS, "127.0.0.1");
            d.SetDlgItemText(CDialogAddFtp::IDC_PORT, "21");
            d.CheckDlgButton(CDialogAddFtp::IDC_ANONYMOUS, BST_CHECKED);
            d.SendMessage(WM_COMMAND, IDOK);
        });
        ftp->SendMessage(WM_COMMAND, CDialogEditActionFtp::IDC_SERVER_BUTTON);
        CComboBox* servers = Combo(ftp, CDialogEditActionFtp::IDC_SERVER);
        EXPECT_EQ(servers->GetCount(), 2);
        // The selection is checked by the id in the item data, because the refill may move the
        // server to another index.
        EXPECT_EQ(static_cast<int>(servers->GetItemData(servers->GetCurSel())), ftp_);
        script.On(CDialogEMailManager::IDD,
                  [](CDialog& m) { EXPECT_EQ(static_cast<CDialogEMailManager&>(m).m_vRows.size(), 1u); });
        mail->SendMessage(WM_COMMAND, CDialogEditActionEMail::ID_EMAIL_ACCOUNT);
        script.On(709, [](CDialog& t) { t.SendMessage(WM_COMMAND, IDOK); });
        mail->SendMessage(WM_COMMAND, CDialogEditActionEMail::ID_EMAIL_MESSAGE);
        script.On(226, [](CDialog&) {});
        dlg.SendMessage(WM_COMMAND, CDialogAlarmSetup::IDC_SCHEDULE_MANAGER);
        script.On(228, [](CDialog& v) {
            CString name;
            v.GetDlgItemText(1078, name);
            EXPECT_STREQ(name.GetString(), "Всегда");
        });
        dlg.SendMessage(WM_COMMAND, CDialogAlarmSetup::IDC_SCHEDULE_PROPERTY);
    });
    // No user name was typed: ticking the anonymous box supplies 'Anonymous'. The added server
    // does not become the default.
    EXPECT_EQ(Count<CRSFtp>("[Name] = 'Резерв' AND [UserName] = 'Anonymous' AND [Default] = FALSE"), 1);
}

}  // namespace
}  // namespace setuptest
