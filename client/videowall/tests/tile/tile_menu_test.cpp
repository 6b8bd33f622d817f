// The tile's context menu by a table of what the tile, the user's rights and
// the model description say.
#include <videowall/TileMenu.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// 0x501 holds bit 0x400 and also 0x100, which is one of the 0x380 bits, so its mic item is
// expected; kNoMicCamera has 0x400 with no bit of 0x380, and the M drops out.
constexpr int kCamera = 0x00000501;             // vendor 0, kind 0
constexpr int kRecorder = 0x00010016 | 0x1000;  // kind 2
constexpr int kNoMicCamera = 0x00000400;        // vendor 0, bit 0x400, none of 0x380
// 21 << 15 is 0xA8000 and bit 11 adds 0x800, so the model is 0xA8800. Its case puts this value
// into both the device model and the channel's model.
constexpr int kVendor21Server = (21 << 15) | (1 << 11);

// Live video of channel 1 of a camera the manager describes with one
// channel, resolutions, audio both ways and a relay; an administrator.
TileMenuFacts Live() {
    // The right and access flags keep their defaults, which have to be false: the case that clears
    // bAdmin alone expects S, M and L to go.
    TileMenuFacts f;
    f.bEditable = true;
    f.bLive = true;
    f.bAdmin = true;
    f.nDeviceModel = kCamera;
    f.bChannelSpec = true;
    f.nSpecModel = kCamera;
    // Equal to nSpecChannels, the last channel described. With channel 2 the items that need a
    // description go and the relay item stays.
    f.nChannel = 1;
    f.nSpecChannels = 1;
    f.nResolutions = 3;
    f.nAudioInCodecs = 1;
    f.nAudioOutCodecs = 1;
    f.nDeviceRelays = 1;
    return f;
}

// The items as letters: P ptz, C copy, R print, F flip, I instant, E record,
// V video options, O properties, S speaker, M mic, L relay.
std::string Items(const TileMenu& m) {
    // Letters follow the order of the table below, and an item that is off adds nothing. Expected
    // strings must use the order P C R F I E V O S M L, whatever the order in the menu.
    std::string s;
    const std::pair<bool, char> items[] = {{m.bPtz, 'P'},          {m.bCopy, 'C'},       {m.bPrint, 'R'},
                                           {m.bFlip, 'F'},         {m.bInstant, 'I'},    {m.bRecord, 'E'},
                                           {m.bVideoOptions, 'V'}, {m.bProperties, 'O'}, {m.bSpeaker, 'S'},
                                           {m.bMic, 'M'},          {m.bRelay, 'L'}};
    for (const auto& [on, c] : items)
        if (on) s += c;
    return s;
}

TEST(TileMenu, ItemsByRightsModelAndState) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas of the table cannot capture anything; each one
        // edits the facts it is handed.
        void (*change)(TileMenuFacts&);
        const char* items;
    } cases[] = {
        {"administrator, not full screen", [](TileMenuFacts&) {}, "CRFEVOSML"},
        {"full screen adds PTZ", [](TileMenuFacts& f) { f.bFullScreen = true; }, "PCRFEVOSML"},
        {"no live video", [](TileMenuFacts& f) { f.bLive = false; }, ""},
        {"a user without rights", [](TileMenuFacts& f) { f.bAdmin = false; }, "CRFEVO"},
        {"a user with the rights but no access list",
         [](TileMenuFacts& f) {
             f.bAdmin = false;
             // The rights alone give the same items as no rights at all, so speaker, mic and relay
             // need the right and the access list together.
             f.bRightAudioIn = f.bRightAudioOut = f.bRightRelay = true;
         },
         "CRFEVO"},
        {"a user with rights and access lists",
         [](TileMenuFacts& f) {
             f.bAdmin = false;
             f.bRightAudioIn = f.bRightAudioOut = f.bRightRelay = f.bRightPtz = true;
             f.bAccessAudioIn = f.bAccessAudioOut = f.bAccessRelay = true;
             f.bFullScreen = true;
         },
         "PCRFEVOSML"},
        {"a channel beyond the model's", [](TileMenuFacts& f) { f.nChannel = 2; }, "L"},
        {"no description of the channel", [](TileMenuFacts& f) { f.bChannelSpec = false; }, "L"},
        {"no resolutions, no audio, no relay",
         [](TileMenuFacts& f) { f.nResolutions = f.nAudioInCodecs = f.nAudioOutCodecs = f.nDeviceRelays = 0; },
         "CRFEO"},
        {"a camera without microphone", [](TileMenuFacts& f) { f.nDeviceModel = kNoMicCamera; }, "CRFEOSL"},
        {"a recorder's channel plays instantly", [](TileMenuFacts& f) { f.nSpecModel = kRecorder; }, "CRFIEVOSML"},
        {"a recorder's channel without the hdd right",
         [](TileMenuFacts& f) {
             f.nSpecModel = kRecorder;
             f.bAdmin = false;
         },
         "CRFEVO"},
        {"a video server of vendor 21 neither records nor plays instantly",
         [](TileMenuFacts& f) { f.nDeviceModel = f.nSpecModel = kVendor21Server; }, "CRFVOSML"},
    };
    for (const Case& c : cases) {
        // Starting again from Live() keeps one case's change out of the next.
        TileMenuFacts f = Live();
        c.change(f);
        EXPECT_EQ(Items(DecideTileMenu(f)), c.items) << c.what;
    }
}

TEST(TileMenu, TextsChecksAndTheItemsThatStandAlways) {
    // Facts left at their defaults: the full-screen item must be enabled even with nothing known
    // about the tile.
    TileMenuFacts f;
    TileMenu m = DecideTileMenu(f);
    EXPECT_STREQ(m.pszSpeaker, "Громкоговоритель вкл.");
    EXPECT_STREQ(m.pszMic, "Микрофон вкл.");
    EXPECT_STREQ(m.pszFullScreen, "Полный экран");
    EXPECT_TRUE(m.bFullScreen);
    EXPECT_FALSE(m.bDisconnect);
    EXPECT_FALSE(m.bRecordChecked || m.bFlipChecked);
    // Replaces the default facts before the switches are set, so the second half tests a live,
    // editable tile with everything on.
    f = Live();
    f.bSpeakerOn = f.bMicOn = f.bFullScreen = f.bRecording = f.bFlipRequested = true;
    m = DecideTileMenu(f);
    EXPECT_STREQ(m.pszSpeaker, "Громкоговоритель выкл.");
    EXPECT_STREQ(m.pszMic, "Микрофон выкл.");
    EXPECT_STREQ(m.pszFullScreen, "Заранее заданный экран");
    EXPECT_TRUE(m.bDisconnect && m.bRecordChecked && m.bFlipChecked);
    EXPECT_FALSE(m.bZoom || m.bEmail || m.bFtp);  // no tile enables them
}

}  // namespace
