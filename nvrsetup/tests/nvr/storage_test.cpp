// The "Storage" tab against the catalogs and a drive map: the drives in use
// with their totals and the share recordings use, the overwrite setting
// read, made when missing, and written with the NVR told only after a save.
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/NetworkPage.h>
#include <quorlan/StorageDialog.h>
#include <quorlan/StoragePage.h>

#include <mfc/msgbox.h>
#include <win/roots.h>

#include <zyvtest/ModalScript.h>
#include <zyvtest/Registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NvrFixture.h"

namespace {

namespace fs = std::filesystem;

class QuorlanStorage : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(root() + "/c");
        fs::create_directories(root() + "/d");
        std::ofstream map(zyv::InstallRoot() + "/drives.map");
        map << "C:\tfixed\t" << root() << "/c\tSystem\t11112222\text4\n";
        map << "D:\tfixed\t" << root() << "/d\tData\tABCD1234\text4\n";
    }
    static CStorageManagerDlg2* Page(CPropertySheet* sheet) {
        sheet->SetActivePage(6);
        return dynamic_cast<CStorageManagerDlg2*>(sheet->GetPage(6));
    }
    size_t Notices() const {
        size_t n = 0;
        for (const auto& x : sim_->Stats().notices) n += x.changeType == NVR_CHANGE_STORAGE;
        return n;
    }
    static std::string Text(CWnd* page, UINT id) {
        CString s;
        page->GetDlgItemText(id, s);
        return s.GetString();
    }
};

TEST(StorageTotalsTest, OnlyDrivesInUseCount) {
    std::vector<tagDiskInfo> drives(3);
    for (auto& d : drives) std::memset(&d, 0, sizeof d);
    drives[0].DiskUse = 1;
    drives[0].AllocatedSpace = 2048;
    drives[1].DiskUse = 0;
    drives[1].AllocatedSpace = 999999;
    drives[2].DiskUse = 1;
    drives[2].AllocatedSpace = 2048;
    StorageTotals t = ComputeStorageTotals(drives, nullptr);
    EXPECT_EQ(t.total, 4096);
    EXPECT_EQ(t.free, 4096);
    EXPECT_EQ(t.freePercentage, 100);
    EXPECT_FALSE(t.noneAllocated);
    drives[0].DiskUse = drives[2].DiskUse = 0;
    t = ComputeStorageTotals(drives, nullptr);
    EXPECT_TRUE(t.noneAllocated);
    EXPECT_EQ(t.freePercentage, 0);
}

// The space a drive can give, in megabytes: never given (A = 0, F = 0) its
// free and used sizes; given and with free space F + A + U; free space but
// nothing allocated shows nothing and offers 0; all limited to the total.
TEST(StorageSpaceTest, AvailableAndLargestFollowTheDrivesFigures) {
    struct Case {
        LONG free, allocated, used, freeSize, total;
        long long available, largest;
    };
    const Case cases[] = {
        {0, 0, 100, 5000, 10000, 5100, 5100},     // never given
        {0, 0, 3000, 9000, 10000, 10000, 10000},  // limited to the total
        {200, 4000, 100, 7000, 10000, 4300, 4300},
        {200, 0, 100, 7000, 10000, -1, 0},
        {0, 4000, 100, 2000, 10000, 2100, 2100},  // given, no free space noted: as never given
    };
    for (const Case& k : cases) {
        tagDiskInfo d{};
        d.FreeSpace = k.free;
        d.AllocatedSpace = k.allocated;
        d.UsedSize = k.used;
        d.FreeSize = k.freeSize;
        d.TotalSize = k.total;
        EXPECT_EQ(StorageSpaceAvailable(d), k.available) << k.free << " " << k.allocated;
        EXPECT_EQ(StorageLargestSize(d), k.largest) << k.free << " " << k.allocated;
    }
}

// "Add/Edit" on the page: the local disks and network drives each on their
// tab though their letters alternate, D: not given on the Hard Disk tab, a
// size written into the drive's row with the NVR told, an empty size giving
// 0, a refused update said and not told, and a drive mapped by the desktop
// tool shown on the NAS tab after it closed.
TEST_F(QuorlanStorage, TheAddEditDialogGivesDrivesToTheStorage) {
    for (const char* d : {"e", "f", "g", "h"}) fs::create_directories(root() + "/" + d);
    const std::string map = zyv::InstallRoot() + "/drives.map";
    {
        std::ofstream out(map, std::ios::app);
        out << "E:\tremote\t" << root() << "/e\tShare\t0000E001\tnfs\n";
        out << "F:\tfixed\t" << root() << "/f\tSpare\t0000F001\text4\n";
        out << "G:\tremote\t" << root() << "/g\tArchive\t0000A001\tnfs\n";
    }
    // The network-drive dialog's tool maps H:.
    zyvtest::SetMachineText(kDesktopToolsKey, "WNetConnectionDialog",
                            "/bin/sh -c \"printf 'H:\\tremote\\t" + root() + "/h\\tMapped\\t0000B001\\tnfs\\n' >> " +
                                map + "\"");
    StartSim();
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CStorageManagerDlg2* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->GetDlgItem(IDC_STO_ADD_EDIT)->IsWindowEnabled());
        zyvtest::ModalScript script;
        script.On(IDD_STORAGE_ADD_EDIT, [&](CDialog& d) {
            auto& dlg = static_cast<CStorageAddEditDlg&>(d);
            auto names = [](CCellListCtrl& l) {
                std::vector<std::string> out;
                for (int r = 0; r < l.GetItemCount(); ++r) out.push_back(l.GetCellInfo(r, 0)->m_strText.GetString());
                return out;
            };
            auto enabled = [&](UINT id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; };
            auto click = [&](CCellListCtrl& l, int row) {
                CELLLIST_CLICKINFO c{row, 0, FALSE, FALSE};
                dlg.SendMessage(WM_CELLLIST_CLICK, static_cast<WPARAM>(HwndToValue(l.m_hWnd)),
                                reinterpret_cast<LPARAM>(&c));
            };
            auto text = [&](UINT id) { return Text(&dlg, id); };
            EXPECT_EQ(names(dlg.m_listLocal), (std::vector<std::string>{"D:", "F:"}));
            EXPECT_EQ(names(dlg.m_listNetwork), (std::vector<std::string>{"E:", "G:"}));
            EXPECT_TRUE(dlg.m_listLocal.IsWindowVisible());
            EXPECT_FALSE(dlg.m_listNetwork.IsWindowVisible());
            EXPECT_FALSE(dlg.GetDlgItem(IDC_SAE_MAP_DRIVE)->IsWindowVisible());
            EXPECT_FALSE(enabled(IDC_SAE_APPLY));
            EXPECT_STREQ(dlg.m_listNetwork.GetCellInfo(0, 1)->m_strText, "Share");
            EXPECT_EQ(dlg.m_listNetwork.GetCellInfo(0, 1)->m_nImage, 1) << "the network drive's picture";
            EXPECT_STREQ(dlg.m_listLocal.GetCellInfo(1, 3)->m_strText, "") << "nothing allocated yet";

            // D: on the Hard Disk tab cannot be given.
            click(dlg.m_listLocal, 0);
            EXPECT_FALSE(enabled(IDC_SAE_APPLY));
            EXPECT_FALSE(enabled(IDC_SAE_SIZE));
            // F:, never given: its free and used sizes, as whole gigabytes.
            click(dlg.m_listLocal, 1);
            const tagDiskInfo* f = dlg.SelectedDrive();
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(enabled(IDC_SAE_APPLY));
            EXPECT_EQ(text(IDC_SAE_DRIVE), "F:[Spare]");
            EXPECT_EQ(text(IDC_SAE_AVAILABLE), std::to_string(StorageSpaceAvailable(*f) / 1024) + " GB");
            EXPECT_EQ(text(IDC_SAE_SIZE), std::to_string(StorageLargestSize(*f) / 1024));
            EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SAE_LARGEST), BST_CHECKED);
            dlg.SetDlgItemText(IDC_SAE_SIZE, "3");
            dlg.SendMessage(WM_COMMAND, IDC_SAE_APPLY);
            EXPECT_EQ(Column(Setup(), "SELECT CONCAT_WS('|', DiskUse, AllocatedSpace, FreeSpace) FROM Disk WHERE "
                                      "DiskName = 'F:'"),
                      "1|3072|0");
            EXPECT_STREQ(dlg.m_listLocal.GetCellInfo(1, 3)->m_strText, "3.00 GB");

            // The NAS tab, as its tab is chosen: E: with an empty size gets 0.
            dlg.m_tab.SetCurSel(1);
            NMHDR nm{dlg.m_tab.m_hWnd, IDC_SAE_TAB, TCN_SELCHANGE};
            dlg.SendMessage(WM_NOTIFY, IDC_SAE_TAB, reinterpret_cast<LPARAM>(&nm));
            EXPECT_EQ(dlg.m_nTab, 2);
            EXPECT_TRUE(dlg.m_listNetwork.IsWindowVisible());
            EXPECT_FALSE(dlg.m_listLocal.IsWindowVisible());
            EXPECT_FALSE(enabled(IDC_SAE_SIZE)) << "nothing selected on this tab";
            click(dlg.m_listNetwork, 0);
            EXPECT_EQ(text(IDC_SAE_DRIVE), "E:[Share]");
            dlg.SetDlgItemText(IDC_SAE_SIZE, "");
            dlg.SendMessage(WM_COMMAND, IDC_SAE_APPLY);
            EXPECT_EQ(Column(Setup(), "SELECT CONCAT_WS('|', DiskUse, AllocatedSpace) FROM Disk WHERE "
                                      "DiskName = 'E:'"),
                      "1|0");

            // A refused update is said, and the NVR not told.
            Exec(Setup(), "ALTER TABLE disk ADD CONSTRAINT refuse_g CHECK (diskuse = 0 OR diskname <> 'G:')");
            boxes.Expect("refuse_g", IDOK);
            boxes.Expect("could not be saved", IDOK);
            click(dlg.m_listNetwork, 1);
            dlg.SendMessage(WM_COMMAND, IDC_SAE_APPLY);
            Exec(Setup(), "ALTER TABLE disk DROP CONSTRAINT refuse_g");
            EXPECT_EQ(Column(Setup(), "SELECT DiskUse FROM Disk WHERE DiskName = 'G:'"), "0");

            // The network-drive dialog maps H:; after it the NAS tab shows it.
            dlg.SendMessage(WM_COMMAND, IDC_SAE_MAP_DRIVE);
            EXPECT_EQ(names(dlg.m_listNetwork), (std::vector<std::string>{"E:", "G:", "H:"}));
            EXPECT_EQ(dlg.m_nTab, 2);
            EXPECT_EQ(dlg.m_nSelectedNetwork, -1);
            // Disk management without a tool: nothing opens, the Hard Disk tab is read again.
            dlg.SendMessage(WM_COMMAND, IDC_SAE_DISK_MANAGEMENT);
            EXPECT_EQ(dlg.m_nTab, 1);
            EXPECT_TRUE(dlg.m_listLocal.IsWindowVisible());
            if (const char* keep = std::getenv("ZYV_STORAGE_PNG"))
                EXPECT_TRUE(zyv::GrabWindowToPng(dlg.GetSafeHwnd(), (std::string(keep) + ".dialog.png").c_str()));
            dlg.SendMessage(WM_COMMAND, IDOK);
        });
        page->SendMessage(WM_COMMAND, IDC_STO_ADD_EDIT);
        // The page is read again: the drives now in use.
        EXPECT_EQ(page->m_list.GetItemCount(), 2);
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
    EXPECT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) {
        size_t n = 0;
        for (const auto& x : s.notices) n += x.changeType == NVR_CHANGE_STORAGE;
        return n == 2;
    })) << "one notice for each of the two saves";
}

TEST_F(QuorlanStorage, TotalsAndTheOverwriteSettingAreShownAndSaved) {
    // D: in use with 100 GB, 25 GB of it recorded.
    Exec(Setup(), "INSERT INTO Disk (NVRID, DiskUse, DiskName, VolumeName, DiskType, AllocatedSpace, FreeSpace, "
                  "VolumeSerialNumber) VALUES (1, 1, 'D:', 'Data', 1, 102400, 0, 'ABCD-1234')");
    Exec(Files(), "INSERT INTO DeviceRecord (DiskID, DeviceID, CameraNumber, FileName, FileSize) SELECT 2882343476, 1, "
                  "1, 'f', 1073741824 FROM generate_series(1, 25)");
    StartSim();
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CStorageManagerDlg2* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->m_list.GetItemCount(), 1);
        EXPECT_STREQ(page->m_list.GetCellInfo(0, 0)->m_strText, "D:");
        EXPECT_STREQ(page->m_list.GetCellInfo(0, 1)->m_strText, "Data");
        EXPECT_STREQ(page->m_list.GetCellInfo(0, 2)->m_strText, "100.00 GB");
        EXPECT_EQ(Text(page, IDC_STO_TOTAL), "100.00 GB");
        EXPECT_EQ(Text(page, IDC_STO_USED), "Used (25%)");
        EXPECT_EQ(Text(page, IDC_STO_FREE), "Free (75%)");
        EXPECT_EQ(page->m_bar.GetPos(), 25);
        if (const char* keep = std::getenv("ZYV_STORAGE_PNG"))  // for a look at the page
            EXPECT_TRUE(zyv::GrabWindowToPng(sheet->GetSafeHwnd(), keep));
        auto* percent = static_cast<CComboBox*>(page->GetDlgItem(IDC_STO_PERCENT));
        EXPECT_EQ(percent->GetCurSel(), 1) << "the stored 10 percent";
        // D: can never be removed.
        CELLLIST_CLICKINFO click{0, 0, FALSE, FALSE};
        page->SendMessage(WM_CELLLIST_CLICK, 0, reinterpret_cast<LPARAM>(&click));
        EXPECT_EQ(page->m_nSelected, 0);
        EXPECT_FALSE(page->GetDlgItem(IDC_STO_REMOVE)->IsWindowEnabled());

        page->CheckDlgButton(IDC_STO_OVERWRITE, BST_UNCHECKED);
        percent->SetCurSel(2);
        EXPECT_TRUE(page->Apply());
        EXPECT_EQ(Column(Setup(), "SELECT OverWriteUse FROM DeleteStorage"), "0");
        EXPECT_EQ(Column(Setup(), "SELECT FreeSpacePercentage FROM DeleteStorage"), "20");
        EXPECT_EQ(Column(Setup(), "SELECT LowSpacePercentage FROM DeleteStorage"), "10");
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM DeleteStorage"), 1);

        // A save that fails is said so, and the NVR is not told.
        Exec(Setup(), "ALTER TABLE DeleteStorage RENAME TO DeleteStorageGone");
        boxes.Expect("does not exist", IDOK);
        boxes.Expect("does not exist", IDOK);
        boxes.Expect("could not be saved", IDOK);
        EXPECT_FALSE(page->Apply());
        Exec(Setup(), "ALTER TABLE DeleteStorageGone RENAME TO DeleteStorage");
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
    EXPECT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) {
        size_t n = 0;
        for (const auto& x : s.notices) n += x.changeType == NVR_CHANGE_STORAGE;
        return n == 1;
    })) << "one notice, for the one save";
}

TEST_F(QuorlanStorage, AMissingSettingIsMadeFromTheDefaultsAndNothingAllocatedAsksFirst) {
    Exec(Setup(), "DELETE FROM DeleteStorage");
    StartSim();
    zyv::MessageBoxScript boxes;
    boxes.Expect("Not select disk more than one. Are you sure exit?", IDCANCEL);
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CStorageManagerDlg2* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_list.GetItemCount(), 0);
        EXPECT_EQ(Column(Setup(), "SELECT OverWriteUse FROM DeleteStorage"), "1");
        EXPECT_EQ(Column(Setup(), "SELECT LowUse FROM DeleteStorage"), "1");
        EXPECT_EQ(Column(Setup(), "SELECT FreeSpacePercentage FROM DeleteStorage"), "5");
        EXPECT_EQ(Column(Setup(), "SELECT LowSpacePercentage FROM DeleteStorage"), "10");
        EXPECT_EQ(Text(page, IDC_STO_USED), "Used (0%)");
        EXPECT_FALSE(page->Apply()) << "Cancel saves nothing";
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
    EXPECT_EQ(Notices(), 0u);
}

}  // namespace
