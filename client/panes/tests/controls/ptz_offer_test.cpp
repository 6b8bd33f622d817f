// What the PTZ buttons offer and send, worked out without a window.
#include <panes/PtzButtons.h>

#include <zyvdpm/ZyvModelSpec.h>

#include <gtest/gtest.h>

namespace {

// Each capability alone enables exactly its own buttons (and the slider).
TEST(PtzOffer, EachCapabilityEnablesItsOwnButtons) {
    // A capability, as a pointer to its flag, and the IDs of the buttons it should enable.
    struct Case {
        BOOL CZyvModelPTZSpec::*flag;
        std::vector<UINT> buttons;
    };
    const Case cases[] = {
        {&CZyvModelPTZSpec::m_bTop, {1215}},         {&CZyvModelPTZSpec::m_bBottom, {1221}},
        {&CZyvModelPTZSpec::m_bLeft, {1217}},        {&CZyvModelPTZSpec::m_bRight, {1219}},
        {&CZyvModelPTZSpec::m_bTopLeft, {1214}},     {&CZyvModelPTZSpec::m_bTopRight, {1216}},
        {&CZyvModelPTZSpec::m_bBottomLeft, {1220}},  {&CZyvModelPTZSpec::m_bBottomRight, {1222}},
        {&CZyvModelPTZSpec::m_bHome, {1218}},        {&CZyvModelPTZSpec::m_bZoom, {1233, 1234}},
        {&CZyvModelPTZSpec::m_bFocus, {1231, 1232}}, {&CZyvModelPTZSpec::m_bIris, {1229, 1230}},
    };
    for (const Case& c : cases) {
        // A new spec for each case, so that no flag is carried over from the one before.
        CZyvModelPTZSpec spec;
        spec.*c.flag = TRUE;
        const PtzOffer o = OfferedPtzControls(spec, true);
        // The offer's flags are matched by index with kPtzButtonIDs, so the two must keep the same
        // order. The cases together name 15 different buttons, and each pass also checks that the
        // other buttons stay off.
        for (int i = 0; i < 15; ++i) {
            const bool expected = std::find(c.buttons.begin(), c.buttons.end(), kPtzButtonIDs[i]) != c.buttons.end();
            EXPECT_EQ(o.button[i], expected) << "button " << kPtzButtonIDs[i] << " for " << c.buttons[0];
        }
        // Any single capability is enough for the slider.
        EXPECT_TRUE(o.slider);
        // With false as the second argument nothing is offered, although the flag is still set.
        const PtzOffer none = OfferedPtzControls(spec, false);
        EXPECT_FALSE(none.slider);
        for (bool b : none.button) EXPECT_FALSE(b);
    }
    EXPECT_FALSE(OfferedPtzControls(CZyvModelPTZSpec{}, true).slider);
}

TEST(PtzOffer, PressAndReleaseCodes) {
    // Button, press code, release code, with -1 for no code. The eight directions share release
    // code 0, while each zoom, focus or iris pair has its own (9, 10 and 18). 1218 sends 15 on the
    // press and nothing on release, and the last two IDs send nothing at all.
    const std::tuple<UINT, int, int> table[] = {
        {1214, 11, 0}, {1215, 1, 0},   {1216, 12, 0},  {1217, 3, 0},   {1218, 15, -1}, {1219, 4, 0},
        {1220, 13, 0}, {1221, 2, 0},   {1222, 14, 0},  {1233, 5, 9},   {1234, 6, 9},   {1231, 7, 10},
        {1232, 8, 10}, {1229, 16, 18}, {1230, 17, 18}, {1224, -1, -1}, {1505, -1, -1},
    };
    for (auto [id, press, release] : table) {
        EXPECT_EQ(PtzPressCode(id), press) << id;
        EXPECT_EQ(PtzReleaseCode(id), release) << id;
    }
}

// The preset table: plain numbers reach 1 to n, a list's numbers their
// presets, "Нет" and positions beyond the table nothing.
TEST(PtzOffer, ThePresetAndTourTablesFollowTheLastList) {
    // One object serves the whole test, so each fill must also clear what the previous one left.
    CPtzButtons b;
    b.FillPresetNumbers(3);
    EXPECT_EQ(b.PresetNumberAt(0), 0);
    EXPECT_EQ(b.PresetNumberAt(3), 3);
    EXPECT_EQ(b.PresetNumberAt(4), 0);
    b.FillPresets({"a", "b"}, {7, 12});
    EXPECT_EQ(b.PresetNumberAt(1), 7);
    EXPECT_EQ(b.PresetNumberAt(2), 12);
    // Position 3 held 3 after the first fill, so 0 shows that the shorter list removed it.
    EXPECT_EQ(b.PresetNumberAt(3), 0);
    b.FillPresetNumbers(200);
    // 200 numbers are asked for, but the table ends at position 128.
    EXPECT_EQ(b.PresetNumberAt(128), 128);
    EXPECT_EQ(b.PresetNumberAt(129), 0);
    EXPECT_EQ(b.PresetNumberAt(-1), 0);
    // The tour table the same way, apart from the preset table.
    b.FillTourNumbers(4);
    EXPECT_EQ(b.TourNumberAt(4), 4);
    b.FillTours({"Периметр"}, {3});
    EXPECT_EQ(b.TourNumberAt(1), 3);
    EXPECT_EQ(b.TourNumberAt(2), 0);
    // Still 128 after both tour fills, so the tours did not write into the preset table.
    EXPECT_EQ(b.PresetNumberAt(128), 128);
}

}  // namespace
