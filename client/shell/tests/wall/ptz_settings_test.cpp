// The PTZ settings window and its preset and guard tour pages on a live tile
// of the simulated recorder.
#include "wall_fixture.h"

#include <panes/DialogPTZSettings.h>

#include <gtest/gtest.h>

namespace {

TEST(PtzSettingsLogic, SlotsAndTourSteps) {
    const std::vector<PtzSlot> rows = BuildPtzSlots(16, {{2, "Ворота"}, {5, "Двор"}, {17, "вне"}, {0, "ноль"}});
    ASSERT_EQ(rows.size(), 16u);
    for (const PtzSlot& r : rows) {
        EXPECT_EQ(std::string(r.strName), r.nNumber == 2 ? "Ворота" : r.nNumber == 5 ? "Двор" : "") << r.nNumber;
    }
    EXPECT_TRUE(BuildPtzSlots(-1, {{1, "a"}}).empty());

    std::vector<PtzTourStep> steps;
    AddTourStep(steps, {1, "a", "3"}, false);
    AddTourStep(steps, {2, "b", "5"}, false);
    AddTourStep(steps, {2, "b", "7"}, false);  // already in the tour
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(std::string(steps[0].strViewTime), "5") << "without individual times every step takes the new one";
    AddTourStep(steps, {3, "c", "10"}, true);
    EXPECT_EQ(std::string(steps[0].strViewTime), "5");
    EXPECT_EQ(MoveTourStep(steps, 0, true), 2);  // the first moves up: exchanged with the last
    EXPECT_EQ(steps[0].nPreset, 3);
    EXPECT_EQ(steps[2].nPreset, 1);
    EXPECT_EQ(MoveTourStep(steps, 2, false), 0);  // the last moves down: exchanged with the first
    EXPECT_EQ(steps[0].nPreset, 1);
    EXPECT_EQ(MoveTourStep(steps, 1, true), 0);
    EXPECT_EQ(steps[0].nPreset, 2);
}

// The recorder's model with preset and tour setup, put back afterwards.
class PtzSettingsTest : public walltest::LiveTileTest {
protected:
    void SetUp() override {
        LiveTileTest::SetUp();
        if (HasFatalFailure()) return;
        spec_ = Tile(1)->GetDP()->GetDPModelSpec().Get(Tile(1)->GetModelID());
        ASSERT_NE(spec_, nullptr);
        kept_ = spec_->GetPTZSpec();
        CZyvModelPTZSpec& p = spec_->GetPTZSpec();
        p.m_bPresetSetup = p.m_bTourSetup = TRUE;
        p.m_nMaxPreset = 8;
        p.m_nMaxTour = 3;
    }
    void TearDown() override {
        dialog_.reset();
        if (spec_) spec_->GetPTZSpec() = kept_;
        LiveTileTest::TearDown();
    }
    // The window opened modeless for tile 1, once its first (refused) list request has been answered.
    CDialogPTZSettings* Open(int mode) {
        dialog_ = std::make_unique<CDialogPTZSettings>(frame_);
        EXPECT_TRUE(dialog_->OpenForMonitor(mode, Tile(1)));
        EXPECT_TRUE(dialog_->Create(CDialogPTZSettings::IDD, frame_));
        dialog_->ShowWindow(SW_SHOW);
        EXPECT_TRUE(PumpUntil([&] { return dialog_->m_nListsPending == 0; }));
        return dialog_.get();
    }
    // A list reply the window asked for, as the camera gives it.
    void Presets(const std::vector<std::pair<int, const char*>>& list, int tour = 0) {
        CDequeue<ZYV_PTZ_PRESET> q;
        for (auto [n, name] : list) {
            ZYV_PTZ_PRESET* p = q.AddTail();
            *p = ZYV_PTZ_PRESET{};
            p->nNumber = n;
            p->nViewTime = 7;
            std::snprintf(p->szName, sizeof p->szName, "%s", name);
        }
        if (tour == 0) ++dialog_->m_nListsPending;
        Tile(1)->GetDP()->FireOnGetPTZPresetInfo(Tile(1)->GetSession(), Tile(1)->GetChannel(), 0, tour, &q);
    }
    CZyvModelSpec* spec_ = nullptr;
    CZyvModelPTZSpec kept_;
    std::unique_ptr<CDialogPTZSettings> dialog_;
};

// Presets: the slots 1 to the model's highest with the camera's names; a
// named slot moves the camera there; an empty name sends nothing; a save the
// recorder refuses ends the busy bar and the slots are read again.
TEST_F(PtzSettingsTest, PresetSlotsSaveAndAFailedSave) {
    CDialogPTZSettings* w = Open(PTZ_SETTINGS_PRESETS);
    Presets({{2, "Ворота"}, {5, "Двор"}});
    ASSERT_TRUE(PumpUntil([&] { return w->m_rows.size() == 8u; }));
    EXPECT_EQ(std::string(w->m_rows[1].strName), "Ворота");
    EXPECT_FALSE(w->m_bBusy);
    CDialogPTZPresetPositions* page = w->m_pPresetPage.get();
    ASSERT_TRUE(page->IsWindowVisible());

    w->SelectRow(4);  // "Двор"
    EXPECT_EQ(w->m_nEditAction, PTZ_EDIT_EDIT);
    EXPECT_TRUE(w->GetDlgItem(IDC_PTZSET_DELETE)->IsWindowEnabled());
    CString name;
    page->GetDlgItemText(IDC_PTZPAGE_NAME, name);
    EXPECT_EQ(std::string(name), "Двор");
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return !s.controls.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sim_->Stats().controls.back().command, 19u);
    EXPECT_EQ(sim_->Stats().controls.back().value, 5u);

    w->SelectRow(2);  // an empty slot
    EXPECT_EQ(w->m_nEditAction, PTZ_EDIT_ADD);
    EXPECT_FALSE(w->GetDlgItem(IDC_PTZSET_DELETE)->IsWindowEnabled());
    boxes_->Expect("Введите имя позиции", IDOK);
    page->Save();
    EXPECT_FALSE(w->m_bBusy) << "an empty name was sent";
    EXPECT_FALSE(page->m_bSavePending);

    page->SetDlgItemText(IDC_PTZPAGE_NAME, "Склад");
    page->Save();
    EXPECT_TRUE(w->m_bBusy);
    // The recorder keeps no presets: its refusal ends the bar and the slots are asked again.
    ASSERT_TRUE(PumpUntil([&] { return !w->m_bBusy && w->m_nListsPending == 0; }));
    EXPECT_FALSE(page->m_bSavePending);
    EXPECT_TRUE(boxes_->Done());
}

// Tours: a tour without a name or without steps is refused and nothing is
// sent; steps come from the camera's named presets.
TEST_F(PtzSettingsTest, TourPageRefusesEmptyToursAndLoadsTheEditedTour) {
    CDialogPTZSettings* w = Open(PTZ_SETTINGS_TOURS);
    Presets({{1, "Ворота"}, {3, "Двор"}});
    CDialogPTZGuardTour* page = w->m_pTourPage.get();
    ASSERT_TRUE(PumpUntil([&] { return page->m_available.size() == 2u; }));
    ++w->m_nListsPending;
    CDequeue<ZYV_PTZ_TOUR> tours;
    ZYV_PTZ_TOUR* t = tours.AddTail();
    *t = ZYV_PTZ_TOUR{};
    t->nNumber = 2;
    std::snprintf(t->szName, sizeof t->szName, "%s", "Периметр");
    Tile(1)->GetDP()->FireOnGetPTZTourInfo(Tile(1)->GetSession(), Tile(1)->GetChannel(), 0, &tours);
    ASSERT_TRUE(PumpUntil([&] { return w->m_rows.size() == 3u; }));
    EXPECT_EQ(std::string(w->m_rows[1].strName), "Периметр");

    w->SelectRow(0);  // a free tour slot
    ASSERT_EQ(page->m_nEditAction, PTZ_EDIT_ADD);
    boxes_->Expect("Введите имя ТУР", IDOK);
    page->Save();
    page->SetDlgItemText(IDC_PTZPAGE_NAME, "Новый");
    boxes_->Expect("Please select a preset.", IDOK);
    page->Save();
    EXPECT_FALSE(page->m_bSavePending);
    page->AddStep();
    page->AddStep();  // the same preset again: ignored
    ASSERT_EQ(page->m_steps.size(), 1u);
    EXPECT_EQ(page->m_steps[0].nPreset, 1);

    // Editing the named tour reads its steps from the camera first. The
    // recorder keeps no tours: its refusal ends the busy bar and leaves the
    // tour without steps (a camera that stores tours is tested apart).
    w->SelectRow(1);
    ASSERT_TRUE(PumpUntil([&] { return !page->m_bStepsPending; }));
    EXPECT_FALSE(w->m_bBusy) << "a refused reading left the bar running";
    EXPECT_TRUE(page->m_steps.empty());
    EXPECT_TRUE(boxes_->Done());
}

// A tile whose session has gone opens no window; a connection that goes
// while the settings or video options window is open cancels it.
TEST_F(PtzSettingsTest, AGoneTileOrSessionCancelsTheWindows) {
    CDialogPTZSettings gone(frame_);
    EXPECT_FALSE(gone.OpenForMonitor(PTZ_SETTINGS_PRESETS, Tile(3)));  // an empty tile
    EXPECT_EQ(gone.m_pMonitor, nullptr);

    CDialogPTZSettings* w = Open(PTZ_SETTINGS_PRESETS);
    ASSERT_EQ(w->m_pMonitor, Tile(1));
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 1, 0);
    CDialogVideoOptions* video = frame_->GetVideoOptions();
    ASSERT_TRUE(video->IsWindowVisible());
    Tile(1)->GetDP()->FireOnDisconnect(Tile(1)->GetSession(), 0);
    ASSERT_TRUE(PumpUntil([&] { return w->m_pMonitor == nullptr && !video->IsWindowVisible(); }));
    EXPECT_FALSE(w->m_pPresetPage->IsWindowVisible());
    EXPECT_EQ(video->m_pMonitor, nullptr);
}

}  // namespace
