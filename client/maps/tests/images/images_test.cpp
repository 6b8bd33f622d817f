// Pictures put on a layer's screens through the map manager's picture
// settings: the checks before the file dialog, JPEG and BMP imports stored at
// once (one above 32 KiB), a file that is no picture, Replace, swapping two
// screens by dragging, Delete with the components placed on the picture.
#include "MapsFixture.h"

#include <maps/DialogMapImageSettings.h>
#include <maps/WndMap.h>
#include <maps/WndMapManager.h>
#include <mfc/filedlg.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace mapstest;
using zyvtest::ModalScript;

void ClickScreen(CWndMapManager& grid, int screen) {
    grid.Map(screen)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    grid.Map(screen)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

class Pictures : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        if (HasFatalFailure()) return;
        layers_ = AddGroup("Здание", {2}, &group_);
        ASSERT_TRUE(manager_.Create(CDialogMapGroupManager::IDD, nullptr));
        manager_.ShowWindow(SW_SHOW);
        CQuickList::CListHitInfo hit{0, 0};
        manager_.SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
        ASSERT_TRUE(Enabled(manager_, IDC_MGM_IMAGES));
    }
    void TearDown() override {
        if (manager_.m_hWnd) manager_.DestroyWindow();
        MapsTest::TearDown();
    }
    LONG Layer() const { return layers_[0].MapGroupLayerID; }
    // Types a name and imports the file (the import finishes on the posted message).
    void Import(CDialogMapImageSettings& dlg, const char* name, const std::string& file, FileAnswers& files) {
        dlg.SetDlgItemText(IDC_MIS_NAME, name);
        dlg.SetDlgItemText(IDC_MIS_DESCRIPTION, "план");
        files.Answer(file);
        Press(dlg, IDC_MIS_IMPORT);
        zyv::PumpUiEvents();
    }
    CDialogMapGroupManager manager_;
    LONG group_ = 0;
    std::vector<tagMapGroupLayerInfo> layers_;
};

TEST_F(Pictures, ImportsAreCheckedStoredReplacedSwappedAndDeleted) {
    const std::string jpg = MakePicture("plan.JPG", 160, 120);
    const std::string bmp = MakePicture("store.bmp", 200, 100);
    ASSERT_GT(ReadAll(bmp).size(), 32767u) << "one picture above what a 16-bit FileSize holds";
    const std::string other = MakePicture("other.jpg", 64, 48);
    const std::string broken = WriteFile("broken.jpg", std::string(3000, 'x'));
    const std::string jpeg = MakePicture("photo.jpeg", 64, 48);
    FileAnswers files;
    ModalScript script;
    script.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        CWndMapManager& grid = dlg.Grid();
        ASSERT_EQ(4, grid.GetShownCount());
        ASSERT_EQ(0, grid.GetCurrentScreen());
        // Refused before the file dialog opens.
        boxes_->Expect("Введите имя карты.", IDOK);
        Press(dlg, IDC_MIS_IMPORT);
        // Cancelled: nothing.
        dlg.SetDlgItemText(IDC_MIS_NAME, "План");
        files.Answer("");
        Press(dlg, IDC_MIS_IMPORT);
        EXPECT_TRUE(Images(Layer()).empty());
        // A JPEG whose extension is in capitals.
        Import(dlg, "План", jpg, files);
        std::vector<tagMapImageInfo> rows = Images(Layer());
        ASSERT_EQ(1u, rows.size());
        EXPECT_STREQ("План", rows[0].Name);
        EXPECT_EQ(0, rows[0].ScreenNumber);
        EXPECT_EQ(160, rows[0].Width);
        EXPECT_EQ(120, rows[0].Height);
        ASSERT_TRUE(rows[0].Picture);
        EXPECT_EQ(ReadAll(jpg), std::string(reinterpret_cast<const char*>(rows[0].Picture->Data()),
                                            rows[0].Picture->Size()));
        EXPECT_EQ(CString("Пиксели : 160 x 120"), Text(dlg, IDC_MIS_PIXELS));
        EXPECT_EQ(CString("plan.JPG"), Text(dlg, IDC_MIS_FILE));
        EXPECT_FALSE(Enabled(dlg, IDC_MIS_NAME));
        for (const tagMapImageInfo& e : manager_.MapImages) EXPECT_NE(-1, e.MapImageID);
        EXPECT_EQ(std::string("Picture Files (*.jpg;*.bmp)|*.jpg;*.bmp|"), files.filters.back());
        boxes_->Expect("Изображение уже импортировано.", IDOK);
        Press(dlg, IDC_MIS_IMPORT);

        ClickScreen(grid, 1);
        EXPECT_TRUE(Enabled(dlg, IDC_MIS_NAME));
        dlg.SetDlgItemText(IDC_MIS_NAME, "План");
        boxes_->Expect("Данное имя карты уже используется.", IDOK);
        Press(dlg, IDC_MIS_IMPORT);
        boxes_->Expect("Файл изображения только поддерживает BMP или JPG.", IDOK);
        Import(dlg, "Склад", jpeg, files);
        // A file that does not decode: a message, no row, the screen bare.
        boxes_->Expect("Файл не содержит изображения", IDOK);
        Import(dlg, "Склад", broken, files);
        EXPECT_EQ(1u, Images(Layer()).size());
        EXPECT_FALSE(grid.CurrentScreenHasImage());
        Import(dlg, "Склад", bmp, files);
        const tagMapImageInfo store = ImageOf(Layer(), 1);
        ASSERT_NE(-1, store.MapImageID);
        EXPECT_EQ(static_cast<LONG>(ReadAll(bmp).size()), store.FileSize);
        ASSERT_TRUE(store.Picture);
        EXPECT_EQ(ReadAll(bmp), std::string(reinterpret_cast<const char*>(store.Picture->Data()), store.Picture->Size()));

        // Replace: a file that gives no picture keeps the old one, a good one
        // is stored first and then the old row goes, with what was placed on it.
        const LONG planId = ImageOf(Layer(), 0).MapImageID;
        tagMapComponentsInfo place{0, 1, group_, Layer(), 1, planId};
        std::vector<tagMapComponentsInfo> places{place};
        ASSERT_TRUE(mapstore::InsertNewMapComponents(&Db(), places));
        ClickScreen(grid, 0);
        dlg.SetDlgItemText(IDC_MIS_NAME, "План 2");
        files.Answer("");
        Press(dlg, IDC_MIS_REPLACE);
        files.Answer(broken);
        boxes_->Expect("Файл не содержит изображения", IDOK);
        Press(dlg, IDC_MIS_REPLACE);
        zyv::PumpUiEvents();
        EXPECT_EQ(planId, ImageOf(Layer(), 0).MapImageID);
        EXPECT_TRUE(grid.CurrentScreenHasImage());
        EXPECT_EQ(CString("План"), Text(dlg, IDC_MIS_NAME)) << "the kept picture's texts shown again";
        dlg.SetDlgItemText(IDC_MIS_NAME, "План 2");
        files.Answer(other);
        Press(dlg, IDC_MIS_REPLACE);
        zyv::PumpUiEvents();
        const tagMapImageInfo replaced = ImageOf(Layer(), 0);
        EXPECT_NE(planId, replaced.MapImageID);
        EXPECT_STREQ("План 2", replaced.Name);
        EXPECT_EQ(64, replaced.Width);
        EXPECT_EQ(2u, Images(Layer()).size());
        EXPECT_EQ(0, CountRows<CRSMapComponents>(("[MapImageID] = " + std::to_string(planId)).c_str()));

        // Screen 1 dragged onto screen 0: the rows change screens, each
        // keeps its picture and texts.
        grid.Map(1)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        CRect target;
        grid.Map(0)->GetWindowRect(&target);
        CPoint at(target.left + 5, target.top + 5);
        grid.Map(1)->ScreenToClient(&at);
        grid.Map(1)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        EXPECT_EQ(store.MapImageID, ImageOf(Layer(), 0).MapImageID);
        EXPECT_STREQ("Склад", ImageOf(Layer(), 0).Name);
        EXPECT_EQ(replaced.MapImageID, ImageOf(Layer(), 1).MapImageID);
        EXPECT_EQ(0, grid.GetCurrentScreen());
        // Onto the empty screen 3: the one row moves.
        grid.Map(1)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        grid.Map(3)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(replaced.MapImageID, ImageOf(Layer(), 3).MapImageID);
        EXPECT_EQ(2u, Images(Layer()).size());
        GrabIfAsked(dlg, "ZYV_MAPIMAGES_PNG");

        ClickScreen(grid, 1);
        boxes_->Expect("Зарегистрированное изображение не существует.", IDOK);
        Press(dlg, IDC_MIS_DELETE);
        ClickScreen(grid, 3);
        EXPECT_EQ(CString("План 2"), Text(dlg, IDC_MIS_NAME));
        boxes_->Expect("Вы уверены, что хотите удалить изображение под именем План 2?", IDCANCEL);
        Press(dlg, IDC_MIS_DELETE);
        EXPECT_EQ(2u, Images(Layer()).size());
        boxes_->Expect("Вы уверены, что хотите удалить изображение под именем План 2?", IDOK);
        Press(dlg, IDC_MIS_DELETE);
        ASSERT_EQ(1u, Images(Layer()).size());
        EXPECT_EQ(CString(""), Text(dlg, IDC_MIS_NAME));
        Press(dlg, IDOK);
    });
    Press(manager_, IDC_MGM_IMAGES);
    // Reopened: the pictures are where they were left.
    ModalScript again;
    again.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        EXPECT_TRUE(dlg.Grid().Map(0)->HasPicture());
        EXPECT_FALSE(dlg.Grid().Map(3)->HasPicture());
        EXPECT_EQ(CString("Склад"), Text(dlg, IDC_MIS_NAME));
        Press(dlg, IDOK);
    });
    Press(manager_, IDC_MGM_IMAGES);
}

TEST_F(Pictures, EveryStoredImageIsACompoundFileHoldingOnlyContentsWithTheFilesBytes) {
    // Imported through the dialog, read raw from the rows, checked by a
    // reader written by others: a picture under 4,096 bytes (the mini
    // stream) and one above 32 KiB (ordinary sectors).
    const std::string small = MakePicture("small.jpg", 32, 24);
    const std::string large = MakePicture("large.bmp", 200, 100);
    ASSERT_LT(ReadAll(small).size(), 4096u);
    FileAnswers files;
    ModalScript script;
    script.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        Import(dlg, "Малый", small, files);
        ClickScreen(dlg.Grid(), 1);
        Import(dlg, "Большой", large, files);
        Press(dlg, IDOK);
    });
    Press(manager_, IDC_MGM_IMAGES);
    CRSMapImage rs(&Db());
    rs.m_strSort = "[ScreenNumber]";
    ASSERT_TRUE(rs.Open());
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
        const std::string source = n == 0 ? small : large;
        const size_t length = std::min<size_t>(rs.m_Image.m_dwDataLength, rs.m_Image.m_hData.size());
        EXPECT_GT(length, ReadAll(source).size()) << "the column holds the whole compound file";
        EXPECT_EQ(static_cast<LONG>(ReadAll(source).size()), rs.m_FileSize);
        const std::string blob = WriteFile("image" + std::to_string(n) + ".bin",
                                           std::string(reinterpret_cast<const char*>(rs.m_Image.GetData()), length));
        const std::string check =
            "import olefile,sys\n"
            "o=olefile.OleFileIO(sys.argv[1])\n"
            "assert o.listdir(streams=True,storages=True)==[['Contents']],o.listdir(streams=True,storages=True)\n"
            "assert o.openstream('Contents').read()==open(sys.argv[2],'rb').read()\n";
        const std::string py = WriteFile("check.py", check);
        EXPECT_EQ(0, std::system(("/usr/bin/python3 '" + py + "' '" + blob + "' '" + source + "'").c_str())) << source;
    }
    rs.Close();
    EXPECT_EQ(2, n);
}

TEST_F(Pictures, TheDrawnFileDialogShowsThePreviewOfTheFileUnderTheCursor) {
    // No hook: the toolkit's file dialog with the program's template below
    // its controls. The file is made current as the operator's cursor would;
    // the template's preview and name text follow it.
    MakePicture("preview.bmp", 40, 20);
    MakePicture("other.jpg", 40, 20);
    CImageImportDlg dlg(&manager_);
    // A thread timer looks at the dialog while its modal loop runs.
    struct Look {
        CImageImportDlg* dlg;
        std::string folder;
        std::chrono::steady_clock::time_point deadline;
        bool previewed = false;
        std::string name;
    };
    static Look* look = nullptr;
    Look state{&dlg, root_->path(), std::chrono::steady_clock::now() + std::chrono::seconds(60)};
    look = &state;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        Look& l = *look;
        // The name is typed again each round until the preview shows it: the
        // dialog may still be reading the folder, and entering it clears the
        // preview (a choice in the list would wait for the list; a name in the
        // focused name box does not).
        if (!l.dlg->Preview().HasPicture() && !zyv::TypeIntoShownFileDialog(l.folder.c_str(), "preview.bmp")) return;
        if (l.dlg->Preview().HasPicture() || std::chrono::steady_clock::now() > l.deadline) {
            l.previewed = l.dlg->Preview().HasPicture();
            l.name = l.dlg->PreviewName().GetString();
            zyv::CancelShownFileDialog(std::getenv("ZYV_IMPORTDLG_PNG"));
        }
    });
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ::KillTimer(nullptr, timer);
    look = nullptr;
    const bool previewed = state.previewed;
    const std::string name = state.name;
    EXPECT_TRUE(previewed);
    EXPECT_EQ("preview.bmp", name);
    EXPECT_EQ(nullptr, dlg.GetTemplateWnd());
}

TEST_F(Pictures, RowsThatCannotBeShownAreSkippedOrShownWithoutPicture) {
    AddImage(Layer(), 0, "Годный", MakePicture("good.jpg", 32, 24));
    AddImage(Layer(), 2, "За краем", MakePicture("far.jpg", 32, 24));
    AddImage(Layer(), 1, "Битый", MakePicture("broken.jpg", 32, 24));
    {
        CRSMapImage rs(&Db());
        rs.m_strFilter = "[ScreenNumber] = 2";
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_ScreenNumber = 70;
        ASSERT_TRUE(rs.Update());
        rs.Close();
        rs.m_strFilter = "[ScreenNumber] = 1";
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        const char junk[] = "no compound file";
        rs.m_Image.SetData(junk, sizeof junk);
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    ModalScript script;
    script.On(CDialogMapImageSettings::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapImageSettings&>(d);
        EXPECT_TRUE(dlg.Grid().Map(0)->HasPicture());
        EXPECT_FALSE(dlg.Grid().Map(1)->HasPicture());
        ClickScreen(dlg.Grid(), 1);
        EXPECT_EQ(CString(""), Text(dlg, IDC_MIS_NAME)) << "no picture bytes: the screen counts as empty";
        for (const tagMapImageInfo& e : manager_.MapImages) EXPECT_LT(e.ScreenNumber, kMapScreens);
        EXPECT_EQ(2u, manager_.MapImages.size());
        Press(dlg, IDOK);
    });
    Press(manager_, IDC_MGM_IMAGES);
}

TEST_F(Pictures, ThePreviewStretchesThePictureOverItsControl) {
    CImagePreviewStatic preview;
    preview.SetFilename(MakePicture("preview.bmp", 40, 20).c_str());
    ASSERT_TRUE(preview.HasPicture());
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(124, 81, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 124, 81, RGB(0, 255, 0));
    preview.Draw(&dc, CRect(0, 0, 124, 81));
    dc.SelectObject(old);
    auto red = [](COLORREF c) { return GetRValue(c) > 200 && GetBValue(c) < 60; };
    auto blue = [](COLORREF c) { return GetBValue(c) > 200 && GetRValue(c) < 60; };
    EXPECT_TRUE(red(bitmap.GetPixel(2, 78)));
    EXPECT_TRUE(red(bitmap.GetPixel(58, 2)));
    EXPECT_TRUE(blue(bitmap.GetPixel(66, 2)));
    EXPECT_TRUE(blue(bitmap.GetPixel(121, 78)));
    preview.SetFilename((root_->path() + "/none.jpg").c_str());
    EXPECT_FALSE(preview.HasPicture());
    dc.DeleteDC();
    bitmap.DeleteObject();
}

}  // namespace
