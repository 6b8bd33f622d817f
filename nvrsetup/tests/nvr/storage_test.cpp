// The "Storage" tab against the catalogs and a drive map: the drives in use
// with their totals and the share recordings use, the overwrite setting
// read, made when missing, and written with the NVR told only after a save.
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/StoragePage.h>

#include <mfc/msgbox.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
