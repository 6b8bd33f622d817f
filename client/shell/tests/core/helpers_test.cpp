// Model ids, quoting, MAC texts, stream error texts, the journal's values,
// the telephone round robin and the PC time-zone record.
#include "core_fixture.h"

#include <shell/Helpers.h>

#include <win/sync.h>
#include <win/error.h>
#include <win/registry.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Packs the fields without masking them, so a code of 512 or more, a kind of 16 or more, or a
// sub-model of 2048 or more would spill into the field above. Model(2, 9, 1, 3) is 0x2000000 +
// 0x48000 + 0x800 + 3 = 0x2048803.
int Model(int family, int code, int kind, int sub) { return (family << 24) | (code << 15) | (kind << 11) | sub; }

TEST(ModelIds, VendorCodeAndKindTable) {
    struct Case {
        int model, vendor, kind;
    } cases[] = {
        {0x70007, 14, 0},           // the worked example: sub-model 7, code 14
        {0xFFFBFF, 511, 15},        // no model
        {Model(2, 9, 1, 0), 0, 1},  // family 2, code 9, sub-models 0..2 give 0
        {Model(2, 9, 1, 2), 0, 1},
        {Model(2, 9, 1, 3), 9, 1},
        {Model(3, 13, 3, 1), 0, 3},  // family 3, code 13 the same
        {Model(3, 13, 3, 3), 13, 3},
        {Model(2, 13, 2, 0), 13, 2},  // family 2 with code 13 keeps 13
        {Model(0, 5, 4, 0), 5, 4},
    };
    // Shifting 0x70007 right by 15 gives 14, and its bits 11 to 14 are zero, hence kind 0. In
    // 0xFFFBFF both fields have all their bits set, which gives 511 and 15.
    for (const Case& c : cases) {
        EXPECT_EQ(GetModelVendorCode(c.model), c.vendor) << std::hex << c.model;
        EXPECT_EQ(GetModelKind(c.model), c.kind) << std::hex << c.model;
    }
}

TEST(ModelIds, NoPluginKnowsAModelWithoutTheManager) {
    EXPECT_EQ(GetModelFirmwareName(0x70007), CString(""));
    // -1 marks an unknown model, so a caller must test for it before using the result as a session
    // limit.
    EXPECT_EQ(GetModelMaxSession(0x70007), -1);
}

TEST(Texts, QuotesMacAndStreamErrors) {
    // Each of the four quotes is doubled, so 15 characters become 19.
    EXPECT_EQ(EscapeSqlQuotes("O'Brien's 'cam'"), CString("O''Brien''s ''cam''"));
    EXPECT_EQ(EscapeSqlQuotes("Камера"), CString("Камера"));
    EXPECT_EQ(CMainFrame::FormatMacAddress("00112233AABB"), CString("00:11:22:33:AA:BB"));
    // Only the first six pairs are used; the trailing CCDD is dropped.
    EXPECT_EQ(CMainFrame::FormatMacAddress("00112233AABBCCDD"), CString("00:11:22:33:AA:BB"));
    EXPECT_EQ(GetStreamErrorText(80), CString("Error : Authorized"));
    EXPECT_EQ(GetStreamErrorText(83), CString("Error : Wrong Media Type"));
    // 84 is one past the last text checked here, and gives an empty string rather than a general
    // message.
    EXPECT_EQ(GetStreamErrorText(84), CString(""));
}

TEST(JournalValues, FileNameLimitsAndCounters) {
    SetHistoryFileName("QHistory[20261216-190000].mdb");
    EXPECT_STREQ(GetHistoryFileName(), "QHistory[20261216-190000].mdb");
    // 255 characters is the longest name accepted. A name of 256 is refused whole, not cut, and a
    // null pointer is refused too, so the earlier name survives both calls.
    std::string tooLong(256, 'x');
    SetHistoryFileName(tooLong.c_str());
    SetHistoryFileName(nullptr);
    EXPECT_STREQ(GetHistoryFileName(), "QHistory[20261216-190000].mdb");
    std::string longest(255, 'y');
    SetHistoryFileName(longest.c_str());
    EXPECT_EQ(std::string(GetHistoryFileName()), longest);
    // Clearing needs its own call, because passing null to the setter leaves the name in place.
    ClearHistoryFileName();
    EXPECT_STREQ(GetHistoryFileName(), "");
    SetHistoryFailCount(3);
    IncrementHistoryFailCount();
    EXPECT_EQ(GetHistoryFailCount(), 4);
    // The count outlives this test, and a journal thread ends once it reaches five, so it goes
    // back to zero.
    SetHistoryFailCount(0);
}

TEST(PhoneThreads, RoundRobinOverTheChannels) {
    CMainFrame frame;
    // The channel count is shared by all frames, so it is saved here and put back at the end. The
    // checks between are EXPECTs, which do not leave the test early.
    int saved = _nPhoneChannelCount;
    _nPhoneChannelCount = 3;
    // The index advances before it is returned: with three channels, 0 becomes 1, then 2, then
    // wraps to 0.
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 1);  // from the constructor's 0
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 2);
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 0);
    _nPhoneChannelCount = 1;
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 0);
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 0);
    _nPhoneChannelCount = 0;
    // With no channels there is no index to give out, and the result is -1 instead of a wrapped
    // value.
    EXPECT_EQ(frame.NextPhoneThreadIndex(), -1);
    _nPhoneChannelCount = saved;
}

TEST(TimeZone, BiasAndDaylightOfTheZone) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether TZ was set at all.
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        // Minutes east of UTC, without daylight time: Tokyo is 9 * 60 = 540. The sign is the
        // opposite of the Bias that Windows itself reports.
        int bias;
    } cases[] = {{"Asia/Tokyo", 540}, {"UTC", 0}, {"America/New_York", -300}};
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // The C library rereads TZ here; localtime_r is not required to do so by itself.
        tzset();
        UpdateTimeZoneBias();
        EXPECT_EQ(PcTimeZoneInfo.nBias, c.bias) << c.tz;
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The expected value depends on the day of the run: New York gives 60 in July and 0 in
        // January, while its bias stays at -300.
        EXPECT_EQ(PcTimeZoneInfo.nDaylight, local.tm_isdst > 0 ? 60 : 0) << c.tz;
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace

namespace {

// Releasing an arrow still maps, to command 0, and releasing add or multiply maps to 9 or 10. A
// numpad digit maps on the press only, from 1 to 8, with the digit as the argument of command 21.
TEST(PtzKeys, KeyTable) {
    struct Case {
        UINT key;
        BOOL down;
        int mapped, command, argument;
    } cases[] = {
        {VK_LEFT, TRUE, 1, 3, 0},      {VK_LEFT, FALSE, 1, 0, 0},    {VK_UP, TRUE, 1, 1, 0},
        {VK_RIGHT, TRUE, 1, 4, 0},     {VK_DOWN, TRUE, 1, 2, 0},     {VK_NUMPAD1, TRUE, 1, 21, 1},
        {VK_NUMPAD8, TRUE, 1, 21, 8},  {VK_NUMPAD8, FALSE, 0, 0, 0}, {VK_NUMPAD9, TRUE, 0, 0, 0},
        {VK_NUMPAD0, TRUE, 0, 0, 0},   {VK_ADD, TRUE, 1, 5, 0},      {VK_ADD, FALSE, 1, 9, 0},
        {VK_SUBTRACT, FALSE, 1, 9, 0}, {VK_DIVIDE, TRUE, 1, 7, 0},   {VK_MULTIPLY, FALSE, 1, 10, 0},
        {'A', TRUE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a write to either output shows up.
        int command = -7, argument = -7;
        EXPECT_EQ(MapKeyToPtzCommand(c.key, c.down, &command, &argument), c.mapped) << c.key << " " << c.down;
        if (c.mapped) {
            EXPECT_EQ(command, c.command) << c.key;
            EXPECT_EQ(argument, c.argument) << c.key;
        } else {
            EXPECT_EQ(command, -7) << "an unmapped key leaves the outputs alone";
        }
    }
}

TEST(NamedMutex, HeldWhileTheHolderLives) {
    zyvtest::TempRoot root;
    {
        // The inner block bounds the holder's life: its destructor must have run before the name
        // is tried again below.
        CNamedMutex holder("Talvora alarm pane");
        ASSERT_NE(holder.m_hMutex, nullptr);
        ASSERT_NE(holder.m_hMutex, INVALID_HANDLE_VALUE);
        // Creating a mutex under an existing name still returns a valid handle. Only the last
        // error tells the two cases apart, so it is read before any other call can change it.
        HANDLE again = CreateMutex(nullptr, FALSE, "Talvora alarm pane");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        // A named mutex lives until its last handle is closed; left open, this one would keep the
        // name alive past the block.
        CloseHandle(again);
    }
    HANDLE fresh = CreateMutex(nullptr, FALSE, "Talvora alarm pane");
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(fresh);
}

}  // namespace

namespace {

TEST(FrameHelpers, RegistryDefaultValueDiskUsageAndAWaitOfNothing) {
    zyvtest::TempRoot root;
    char buf[300];
    std::strcpy(buf, "untouched");
    EXPECT_NE(ReadRegistryDefaultValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", buf), 0);
    EXPECT_STREQ(buf, "untouched");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\rtsp\\shell\\open\\command", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char value[] = "player \"%1\"";
    // A null value name writes the key's default value, and sizeof counts the terminating zero
    // that a REG_SZ value should include.
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadRegistryDefaultValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\rtsp\\shell\\open\\command", buf), 0);
    EXPECT_STREQ(buf, value);

    // Both start at 7 so that a failed call can be seen to leave the total alone.
    ULONGLONG total = 7, used = 7;
    EXPECT_EQ(GetDiskUsage(&total, &used, ""), 0);
    EXPECT_EQ(total, 7u);
    // The figures depend on the machine, so only their order is checked, and only when the call
    // succeeds.
    if (GetDiskUsage(&total, &used, root.path().c_str())) EXPECT_LE(used, total);

    // A wait of 0 ms returns at once, leaving the thread's messages queued.
    ASSERT_TRUE(AfxWinInit());
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Ожидание", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    ASSERT_TRUE(::PostMessage(wnd.GetSafeHwnd(), WM_USER + 5, 0, 0));
    WaitPumpingMessages(0);
    MSG msg;
    // The filter admits just this window and this message, so other queued messages cannot satisfy
    // the check.
    EXPECT_TRUE(PeekMessage(&msg, wnd.GetSafeHwnd(), WM_USER + 5, WM_USER + 5, PM_REMOVE));
    wnd.DestroyWindow();
}

}  // namespace
