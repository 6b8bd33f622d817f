// The player's pure decisions: recorder families, channel masks, the two
// clocks, the command line, the folders, the placement, the queue's
// admission rule, the senders' address walk and the snapshot names.
#include <playershell/FrameQueue.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerRecords.h>
#include <playershell/PlayerStartup.h>
#include <playershell/PlayerTime.h>
#include <playershell/SenderRules.h>

#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for one scope.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // The C library keeps its own zone state, so tzset is needed after each change of TZ for
        // local time conversions to follow it.
        tzset();
    }
    ~ScopedTz() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    // Tells a TZ that was not set from one set to an empty string; the destructor removes the
    // variable in the first case and restores it in the second.
    bool had_ = false;
};

// Reads the fields as UTC through timegm, so expected values stay the same under whatever zone a
// ScopedTz has set.
time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return timegm(&t);
}

TEST(RecorderFamily, ByMakerGroup) {
    struct Case {
        int group, family;
    } cases[] = {{0, 3},  {1, 1},  {2, 2},   {3, 4},   {4, 5},  {5, 6},  {6, 7},  {7, 8},  {8, 10},
                 {9, 11}, {10, 9}, {11, 12}, {15, 16}, {16, 0}, {20, 0}, {21, 5}, {22, 0}, {511, 0}};
    // The group sits from bit 15 upward. Group 8 makes 262144 + 4096 + 7 = 266247 and must give
    // family 10. The groups do not map by a plain offset: 10 gives 9, 21 shares family 5 with 4,
    // and 16, 20, 22 and 511 give 0.
    for (const Case& c : cases) {
        // Kind and sub-model bits do not change the family.
        EXPECT_EQ(RecorderTypeFromModelId((c.group << 15) | (2 << 11) | 7), c.family) << c.group;
    }
}

TEST(ChannelMask, HalvesAndPositions) {
    DWORD low[2] = {}, high[2] = {};
    // Channels count from 1 and each half holds 64 in two words. Channel 128 is bit 127 overall,
    // bit 63 of the high half, hence the top bit of high[1].
    EXPECT_EQ(MakeChannelMask(128, low, high), 1);
    EXPECT_EQ(low[0] | low[1] | high[0], 0u);
    EXPECT_EQ(high[1], 0x80000000u);
    EXPECT_EQ(IsChannelInMask(65, low), 0);  // no high half given
    // Numbers outside 1 to 128 are refused, and so is a missing low half.
    EXPECT_EQ(MakeChannelMask(0, low, high), 0);
    EXPECT_EQ(MakeChannelMask(129, low, high), 0);
    EXPECT_EQ(MakeChannelMask(3, nullptr, high), 0);
    // A result of 1 does not prove that a bit was set: channel 70 belongs to the high half, so the
    // count below stays 0.
    EXPECT_EQ(MakeChannelMask(70, low), 1);  // ignored without a high half
    EXPECT_EQ(CountChannelsInMask(low), 0);

    // The count of 3 further down also needs the bit of channel 128, set at the start of this
    // test, to be gone by then.
    MakeChannelMask(2, low, high);
    AddChannelToMask(5, low, high);
    AddChannelToMask(9, low, high);
    // The tile index is the number of chosen channels up to and including this one, less one. With
    // 2, 5 and 9 chosen, channel 5 gives 2 - 1 = 1, the unchosen channel 4 gives 1 - 1 = 0, and
    // channel 1 gives -1.
    EXPECT_EQ(ChannelToTileIndex(5, low, high), 1);
    EXPECT_EQ(ChannelToTileIndex(4, low, high), 0);
    EXPECT_EQ(ChannelToTileIndex(1, low, high), -1);
    // Preview cells: a channel that was not chosen has none, not its neighbour's.
    EXPECT_EQ(PreviewCellOfChannel(5, low, high), 1);
    EXPECT_EQ(PreviewCellOfChannel(4, low, high), -1);
    EXPECT_EQ(PreviewCellOfChannel(129, low, high), -1);
    // Seventeen low bits choose channels 1 to 17. Channel 16 takes cell 15, the last one; channel
    // 17 would need cell 16 and gets -1.
    const DWORD seventeen[2] = {0x1FFFF, 0};
    EXPECT_EQ(PreviewCellOfChannel(16, seventeen), 15);
    EXPECT_EQ(PreviewCellOfChannel(17, seventeen), -1);
    EXPECT_EQ(CountChannelsInMask(low, high), 3);
    // The search starts strictly after the given channel, so a loop begins with 0, passes each
    // result back in, and ends when it gets 0.
    EXPECT_EQ(NextChannelInMask(low, high, 0), 2);
    EXPECT_EQ(NextChannelInMask(low, high, 2), 5);
    EXPECT_EQ(NextChannelInMask(low, high, 9), 0);

    DWORD empty[2] = {}, emptyHigh[2] = {};
    EXPECT_EQ(NextChannelInMask(empty, emptyHigh, 0), 0);
    AddChannelToMask(128, empty, emptyHigh);
    // The step from 127 to 128 checks that the last channel is still reached.
    EXPECT_EQ(NextChannelInMask(empty, emptyHigh, 127), 128);
    EXPECT_EQ(NextChannelInMask(empty, nullptr, 63), 0);  // stops at 64 without a high half
}

TEST(SqlQuotes, Doubled) {
    // Each single quote becomes two, which is how a quote is written inside an SQL string literal.
    EXPECT_STREQ(EscapeSqlQuotes("O'Neil's").GetString(), "O''Neil''s");
    EXPECT_STREQ(EscapeSqlQuotes("plain").GetString(), "plain");
}

TEST(RecorderClock, RecorderTimesBecomePcTimes) {
    // The recorder keeps UTC plus its zone: its 10:00 at UTC+9 is 01:00 UTC,
    // which a PC at UTC+3 shows as 04:00.
    ScopedTz tz("Etc/GMT-3");
    // The recorder's wall clock is stored as if it were UTC, so this value is nine hours ahead of
    // the real instant.
    const time_t recorder = Utc(2009, 3, 5, 10, 0, 0);
    // The zone is in minutes: 540 x 60 = 32400 seconds come off. The PC's own zone plays no part
    // until the result is formatted.
    const time_t pc = RecorderTimeToLocal(recorder, 540, 0, 0);
    EXPECT_EQ(pc, Utc(2009, 3, 5, 1, 0, 0));
    EXPECT_STREQ(FormatLocalTime(pc, "%H:%M").GetString(), "04:00");
    EXPECT_EQ(LocalTimeToRecorder(pc, 540, 0, 0), recorder);
    // Daylight saving and the recorder's correction take part the same way.
    EXPECT_EQ(RecorderTimeToLocal(recorder, 540, 60, 30), Utc(2009, 3, 5, 0, 0, 0) - 30);
    // The zone and daylight saving add up to 600 minutes, which takes 10:00 back to 00:00. The
    // correction is in seconds and takes off 30 more; the way back adds both again.
    EXPECT_EQ(LocalTimeToRecorder(Utc(2009, 3, 5, 0, 0, 0) - 30, 540, 60, 30), recorder);
}

TEST(RecorderClock, InvalidZonesAndZeroGiveZero) {
    const time_t t = 1236247629;
    // Each pair is one step past a limit: the zone above 780 or below -720 minutes, daylight
    // saving above 60 or below 0.
    for (auto [zone, dst] : {std::pair{781, 0}, {-721, 0}, {0, 61}, {0, -1}}) {
        EXPECT_EQ(RecorderTimeToLocal(t, zone, dst, 0), 0) << zone << " " << dst;
        EXPECT_EQ(LocalTimeToRecorder(t, zone, dst, 0), 0) << zone << " " << dst;
    }
    // Time 0 means no time and stays 0 instead of being shifted by a zone.
    EXPECT_EQ(RecorderTimeToLocal(0, 0, 0, 0), 0);
    // Both upper limits are themselves accepted, and together they take off 840 minutes.
    EXPECT_EQ(RecorderTimeToLocal(t, 780, 60, 0), t - 840 * 60);
    EXPECT_EQ(RecorderTimeToLocal(t, 0, 0, 0), t);  // a recorder at UTC
}

TEST(RecorderClock, PcZoneRecordAndWord) {
    {
        // POSIX names of this form have the sign turned round: Etc/GMT-3 is three hours ahead of
        // UTC, so the zone is +180 minutes.
        ScopedTz tz("Etc/GMT-3");
        tagPlayerTimeZone z{};
        GetLocalTimeZone(&z);
        EXPECT_EQ(z.Zone, 180);
        EXPECT_EQ(z.Dst, 0);
        EXPECT_EQ(ZoneWord(z), 180u);
    }
    // By the same reversed sign this zone is five hours behind UTC.
    ScopedTz tz("Etc/GMT+5");
    tagPlayerTimeZone z{};
    GetLocalTimeZone(&z);
    EXPECT_EQ(z.Zone, -300);
    z.Dst = 60;
    // Daylight saving fills the upper 16 bits and the zone the lower 16 in two's complement: 65536
    // - 300 = 65236, which is 0xFED4. A negative zone must be cut to 16 bits first, or its sign
    // bits would overwrite the upper half.
    EXPECT_EQ(ZoneWord(z), (60u << 16) | 0xFED4u);
}

TEST(CommandLine, TwoDecimalTokens) {
    using talplayer::ArgumentsResult;
    struct Case {
        const char* line;
        ArgumentsResult result;
        int user;
        uint32_t window;
    } cases[] = {
        {"", ArgumentsResult::Empty, 0, 0},
        {"5", ArgumentsResult::Invalid, 0, 0},
        {"5 7 9", ArgumentsResult::Invalid, 0, 0},
        {"5  77", ArgumentsResult::Ok, 5, 77},
        {" 5 77", ArgumentsResult::Ok, 5, 77},
        {"5 0x10", ArgumentsResult::Invalid, 0, 0},
        {"-5 10", ArgumentsResult::Invalid, 0, 0},
        {"5 4294967295", ArgumentsResult::Ok, 5, 4294967295u},
        {"5 4294967296", ArgumentsResult::Invalid, 0, 0},
    };
    // Extra spaces between or before the tokens do not matter, but a sign, a hex prefix or a third
    // token makes the line invalid. The window may use the full 32 bits, and one more than
    // 4294967295 is refused rather than wrapped.
    for (const Case& c : cases) {
        talplayer::PlayerArguments a;
        EXPECT_EQ(talplayer::ParsePlayerArguments(c.line, &a), c.result) << c.line;
        // The fields are compared only after Ok; what they hold after a refused line is left open
        // here.
        if (c.result == ArgumentsResult::Ok) {
            EXPECT_EQ(a.userId, c.user);
            EXPECT_EQ(a.clientWindow, c.window);
        }
    }
}

TEST(Folders, InstallFolderAndDataFileText) {
    // Only a last folder named TalPlayer is dropped. Other paths are kept, with a closing slash
    // added where it is missing.
    EXPECT_STREQ(talplayer::InstallFolderFromProgramFolder("/opt/cms/TalPlayer/").GetString(), "/opt/cms/");
    EXPECT_STREQ(talplayer::InstallFolderFromProgramFolder("/opt/cms/").GetString(), "/opt/cms/");
    EXPECT_STREQ(talplayer::InstallFolderFromProgramFolder("/opt/cms").GetString(), "/opt/cms/");
    EXPECT_EQ(talplayer::StripLineEnd("DBFILEPATH = /data/\r\n"), "DBFILEPATH = /data/");
    EXPECT_EQ(talplayer::StripLineEnd("DBFILEPATH = /data/"), "DBFILEPATH = /data/");
}

TEST(Placement, DefaultSavedAndMinimised) {
    tagWindowPosInfo def = talplayer::DefaultPlacement(7, 1920, 1080);
    // The window is centred and then moved by 60: 448 + 60 = 508 across and 156 + 60 = 216 down.
    EXPECT_EQ(def.WPNormalXPos, (1920 - 1024) / 2 + 60);
    EXPECT_EQ(def.WPNormalYPos, (1080 - 768) / 2 + 60);
    EXPECT_EQ(def.WPNormalWidth, 1024);
    EXPECT_EQ(def.WPNormalHeight, 768);
    EXPECT_EQ(def.WPLength, 44);
    EXPECT_EQ(def.WindowType, 4);
    // On a screen smaller than the window the centring offset would be negative, (800 - 1024) / 2
    // = -112. It is held at 0, so the window starts at 60 and not at -52.
    tagWindowPosInfo small = talplayer::DefaultPlacement(7, 800, 600);
    EXPECT_EQ(small.WPNormalXPos, 60);
    EXPECT_EQ(small.WPNormalYPos, 60);

    tagWindowPosInfo saved = def;
    saved.WPNormalXPos = 11;
    // A placement saved while minimised must not reopen minimised: the position is kept, but the
    // show command becomes normal and the minimised position returns to -1.
    saved.WPShowCmd = SW_SHOWMINIMIZED;
    saved.WPMinXPos = 5;
    tagWindowPosInfo got = talplayer::ChoosePlacement(7, true, true, saved, 1920, 1080);
    EXPECT_EQ(got.WPNormalXPos, 11);
    EXPECT_EQ(got.WPShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(got.WPMinXPos, -1);
    // Another screen set-up, or a set-up row without a placement row: the default.
    EXPECT_EQ(talplayer::ChoosePlacement(7, false, true, saved, 1920, 1080).WPNormalXPos, def.WPNormalXPos);
    // The record passed in is blank, so a length of 44 can only come from the default placement.
    tagWindowPosInfo none{};
    none.MonitorDBClk = -1;
    EXPECT_EQ(talplayer::ChoosePlacement(7, true, false, none, 1920, 1080).WPLength, 44);

    talplayer::FramePlacement f;
    // Both edges count as part of the frame, so the width is 1034 - 10 + 1 = 1025 and the height
    // 788 - 20 + 1 = 769.
    f.left = 10, f.top = 20, f.right = 1034, f.bottom = 788;
    tagWindowPosInfo rec = talplayer::PlacementRecord(7, true, f);
    EXPECT_EQ(rec.WPNormalWidth, 1025);
    EXPECT_EQ(rec.WPNormalHeight, 769);
    EXPECT_EQ(rec.WindowPosInfoID, -1);
    EXPECT_EQ(rec.ScreensInfoID, 0);
    EXPECT_EQ(rec.FullScreen, 1);
    EXPECT_EQ(rec.MonitorDBClk, 0);
}

TEST(FrameQueueRule, AdmissionTable) {
    struct Case {
        int queued, limit, room;
        bool dropping, key, admitted;
    } cases[] = {
        {0, 30, 0, false, false, true},                                     // room, not dropping
        {29, 30, 0, false, false, true},  {30, 30, 0, false, true, false},  // the 31st, even a key frame, with no key room
        {30, 30, 0, false, false, false}, {5, 30, 0, true, false, false},  // dropping: only a key frame ends it
        {5, 30, 0, true, true, true},     {30, 30, 2, true, true, true},   // key room beyond the limit
        {31, 30, 2, false, true, true},   {32, 30, 2, false, true, false}, {30, 30, 2, false, false, false},
    };
    // A key frame is measured against limit plus room, even while dropping. Any other frame needs
    // a count below the limit alone and no dropping in progress. With 30 + 2, a key frame enters
    // at 31 queued but not at 32.
    for (const Case& c : cases)
        EXPECT_EQ(AdmitFrame(c.queued, c.limit, c.room, c.dropping, c.key), c.admitted)
            << c.queued << "/" << c.limit << "+" << c.room << " dropping " << c.dropping << " key " << c.key;
    // These are the edges of the accepted codec numbers: 1 and 0xFFFF pass, 0, 0x10000 and 0x3FFFF
    // do not, and 0x40000 passes again.
    EXPECT_FALSE(IsQueueableCodec(0));
    EXPECT_TRUE(IsQueueableCodec(1));
    EXPECT_TRUE(IsQueueableCodec(0xFFFF));
    EXPECT_FALSE(IsQueueableCodec(0x10000));
    EXPECT_FALSE(IsQueueableCodec(0x3FFFF));
    EXPECT_TRUE(IsQueueableCodec(0x40000));
}

TEST(Senders, AddressWalkSplitsAtEverySeparator) {
    using V = std::vector<std::string>;
    // The semicolon and the space after it act as one break, so no empty address appears between
    // them.
    EXPECT_EQ(talplayer::SplitAddressList("a@x.org; b@y.org"), (V{"a@x.org", "b@y.org"}));
    // Mixed separators lost addresses in the walk by first occurrences.
    EXPECT_EQ(talplayer::SplitAddressList("a@x.org;b@y.org, c@z.org d@w.org"),
              (V{"a@x.org", "b@y.org", "c@z.org", "d@w.org"}));
    EXPECT_EQ(talplayer::SplitAddressList("a@x.org"), (V{"a@x.org"}));
    // A list of separators alone gives no entries, not a list of empty strings.
    EXPECT_EQ(talplayer::SplitAddressList(" ,; "), V{});
    EXPECT_EQ(talplayer::MailDomain("a@x.org"), "x.org");
    // Without an at sign there is no domain, and the result is empty rather than the whole text.
    EXPECT_EQ(talplayer::MailDomain("nobody"), "");
}

TEST(Snapshots, NamesAreSafeFileNames) {
    // Snapshot names carry local time, so the zone is fixed here; otherwise the expected hour
    // would depend on the machine.
    ScopedTz tz("UTC");
    const time_t t = Utc(2009, 3, 5, 14, 7, 9);
    EXPECT_EQ(talplayer::SnapshotBaseName("NVR1", "Gate", t), "NVR1_Gate_20090305_140709");
    EXPECT_EQ(talplayer::SnapshotTimeText(t), "2009/03/05 14:07:09");
    // Slash, backslash and colon each become one underscore, which keeps recorder and camera names
    // from adding folders to the path. The dots stay, since they are harmless once no slash
    // follows.
    EXPECT_EQ(talplayer::SnapshotBaseName("../etc", "a/b\\c:d", t), ".._etc_a_b_c_d_20090305_140709");
    // Two dots alone contain no replaced character yet name the parent folder, so this name needs
    // a case of its own.
    EXPECT_EQ(talplayer::SafeFileName(".."), "_");
    // Letters outside ASCII pass through unchanged.
    EXPECT_EQ(talplayer::SafeFileName("Камера 1"), "Камера 1");
}

}  // namespace

#include <playershell/StaticRangeInfo.h>
#include <playershell/WaitingDlg.h>

namespace {

TEST(WaitingAndRange, KindTextsRangeLinesAndShadow) {
    EXPECT_EQ(WaitingTextId(1), 253u);
    EXPECT_EQ(WaitingTextId(6), 355u);
    EXPECT_EQ(WaitingTextId(7), 258u);  // any other kind
    EXPECT_EQ(WaitingTextId(0), 258u);
    EXPECT_STREQ(
        talplayer::RangeText(talplayer::MakeRangeDate(2009, 3, 5), talplayer::MakeRangeTime(14, 7, 9)).GetString(),
        "2009-03-05   14:07:09");
    // Day 0 does not make a valid date, and the whole text is then empty, the time included.
    EXPECT_TRUE(talplayer::RangeText(talplayer::MakeRangeDate(2009, 3, 0), 0).IsEmpty());
    // Each colour part drops by 50 and stops at 0: 40 becomes 0, 120 becomes 70 and 200 becomes
    // 150. Without the stop, the red part would wrap round.
    EXPECT_EQ(talplayer::RangeShadowColor(RGB(40, 120, 200)), RGB(0, 70, 150));
}

}  // namespace

#include <playershell/TalPlayerView.h>

namespace {

TEST(ViewKeys, LettersWithCtrlOrAltEnterAndEscape) {
    using talplayer::ViewKey;
    struct Case {
        UINT vk;
        bool ctrl, alt, full;
        ViewKey result;
    } cases[] = {
        {'A', true, false, false, ViewKey::Swallow},
        {'Z', false, true, false, ViewKey::Swallow},
        {'A', false, false, false, ViewKey::Pass},
        {'1', true, false, false, ViewKey::Pass},
        {VK_RETURN, false, false, false, ViewKey::Swallow},
        {VK_ESCAPE, false, false, false, ViewKey::Swallow},
        {VK_ESCAPE, false, false, true, ViewKey::LeaveFullScreen},
        {VK_F1, false, false, true, ViewKey::Pass},
    };
    // Ctrl or Alt matters only for letters; the digit passes even with Ctrl. Escape depends on the
    // full screen flag: it leaves full screen when that is set and is swallowed otherwise.
    for (const Case& c : cases) EXPECT_EQ(talplayer::ClassifyViewKey(c.vk, c.ctrl, c.alt, c.full), c.result) << c.vk;
}

}  // namespace

namespace {

TEST(Helpers, SocketErrorTextsAndYuy2) {
    EXPECT_STREQ(GetSocketErrorText(10061).GetString(), "Подключение отклонено");
    EXPECT_STREQ(GetSocketErrorText(11004).GetString(), "Правильное имя, нет записи данных.");
    // A code with no text gives an empty string, so a caller can tell that there is nothing to
    // show.
    EXPECT_TRUE(GetSocketErrorText(10000).IsEmpty());
    // Two pixels of luma 16 and 235 with neutral chroma, a second row of 128.
    const BYTE src[8] = {16, 128, 235, 128, 128, 128, 128, 128};
    BYTE dst[2 * 2 * 4] = {};
    // YUY2 keeps two pixels in four bytes, luma, chroma, luma, chroma, so each source row here is
    // four bytes long.
    ASSERT_EQ(ConvertYuy2ToRgb(src, 2, 2, 32, dst, 0), 1);
    // Luma 16 is black in video range: 1.164 x (16 - 16) = 0.
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[4], 254);  // 1.164 x 219 = 254.9, truncated
    EXPECT_EQ(dst[7], 0);
    // Byte 8 starts the second row at 32 bits, 2 pixels x 4 bytes. Luma 128 gives 1.164 x 112 =
    // 130.4, cut to 130.
    EXPECT_EQ(dst[8], 130);
    ASSERT_EQ(ConvertYuy2ToRgb(src, 2, 2, 24, dst, 1), 1);
    EXPECT_EQ(dst[0], 130);  // the rows turned over
    // At 24 bits a row takes 2 x 3 = 6 bytes with no padding to four, so byte 6 is the first pixel
    // of the black row, now second.
    EXPECT_EQ(dst[6], 0);
    // Any result other than 1 means no conversion: a depth of 16 is refused, and so is a null
    // source.
    EXPECT_EQ(ConvertYuy2ToRgb(src, 2, 2, 16, dst, 0), 0);
    EXPECT_EQ(ConvertYuy2ToRgb(nullptr, 2, 2, 24, dst, 0), 0);
}

}  // namespace
