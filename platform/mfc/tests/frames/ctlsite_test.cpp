// Controls created by class id: our stand-in objects behind a window of
// their own, dispatch calls with their arguments, events to the parent, and
// an id that nothing provides failing the way an uninstalled control does.
#include "../ui/ui_fixture.h"

#include <mfc/ctlsite.h>
#include <win/oleauto.h>

namespace {

// Takes a control made by class id through its whole life: SetUp registers a factory for kFinder,
// CreateControl makes a child window with a FakeFinder behind it, and InvokeHelper turns its
// variadic arguments into HostedValue items for Invoke. Events travel the other way, from Fire to
// the parent, as a registered message that CHostWnd records. The tests reach the object itself
// through HostedControlOf, and g_alive shows that it dies with its window. No factory is
// registered for kMissing, so creation has to fail there.
const CLSID kFinder = {0x41E0DC38, 0x0992, 0x406E, {0x86, 0x62, 0x49, 0xF3, 0x1F, 0xD5, 0x53, 0xCC}};
const CLSID kMissing = {0x8C9E3F86, 0x9B2E, 0x4D07, {0x81, 0x7C, 0xA2, 0x90, 0xD8, 0x47, 0x13, 0x47}};

int g_alive = 0;

// A scripted discovery control: method 4 takes three numbers and answers
// their sum, method 1 fires event 1 with a text.
class FakeFinder : public zyv::HostedControl {
public:
    FakeFinder() { ++g_alive; }
    ~FakeFinder() override { --g_alive; }
    std::vector<zyv::HostedValue> lastArgs;
    // Stores the arguments before looking at the id, so a test can read them afterwards. False
    // means no such method, and result is then left alone.
    bool Invoke(DISPID id, WORD, const std::vector<zyv::HostedValue>& args, zyv::HostedValue* result) override {
        lastArgs = args;
        if (id == 4) {
            result->vt = VT_I4;
            result->l = 0;
            for (const auto& a : args) result->l += a.l;
            return true;
        }
        if (id == 5) {  // 16-bit values and a byte array through a pointer
            result->vt = VT_I2;
            result->l = -2;
            return true;
        }
        if (id == 1) {
            // The host's handler runs inside this call: the test reads host.events right after
            // InvokeHelper, without pumping messages.
            Fire(1, {{VT_BSTR, 0, "FindServerEnd"}});
            result->vt = VT_I4;
            result->l = 1;
            return true;
        }
        return false;
    }
    static std::unique_ptr<zyv::HostedControl> Make(REFCLSID) { return std::make_unique<FakeFinder>(); }
};

class CHostWnd : public CWnd {
public:
    std::vector<std::pair<UINT, std::string>> events;

protected:
    // The text is copied into events, so the list does not depend on how long the HostedEvent
    // lives. An event without values is recorded as an empty string.
    afx_msg LRESULT OnHostedEvent(WPARAM id, LPARAM l) {
        auto* e = reinterpret_cast<const zyv::HostedEvent*>(l);
        events.push_back({static_cast<UINT>(id), e->args.empty() ? "" : e->args[0].s});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
const UINT g_eventMsg = zyv::HostedEventMessage();
BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_REGISTERED_MESSAGE(g_eventMsg, OnHostedEvent)
END_MESSAGE_MAP()

class ControlSiteTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        zyv::RegisterHostedControl(kFinder, &FakeFinder::Make);
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Рамка", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override {
        host.DestroyWindow();
        zyv::RegisterHostedControl(kFinder, nullptr);
        uitest::UiTest::TearDown();
    }
    CHostWnd host;
};

TEST_F(ControlSiteTest, KnownClassIdMakesTheStandInAndCarriesCallsAndEvents) {
    CWnd finder;
    ASSERT_TRUE(finder.CreateControl(kFinder, "", WS_CHILD, CRect(0, 0, 0, 0), &host, 1637));
    EXPECT_EQ(finder.GetDlgCtrlID(), 1637);
    EXPECT_FALSE(finder.IsWindowVisible());
    auto* obj = static_cast<FakeFinder*>(zyv::HostedControlOf(finder.m_hWnd));
    ASSERT_NE(obj, nullptr);

    // The VTS_ literals join into one type list, one code per argument, which the compiler cannot
    // check against the variadic arguments. 51001 + 51000 + 0 = 102001 does not fit in 16 bits, so
    // a narrowed result would show.
    static const BYTE parms[] = VTS_I4 VTS_I4 VTS_I4;
    LONG result = -7;
    finder.InvokeHelper(4, DISPATCH_METHOD, VT_I4, &result, parms, 51001, 51000, 0);
    EXPECT_EQ(result, 102001);
    ASSERT_EQ(obj->lastArgs.size(), 3u);
    EXPECT_EQ(obj->lastArgs[1].l, 51000);

    finder.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &result, reinterpret_cast<const BYTE*>(VTS_NONE));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].first, 1637u);
    EXPECT_EQ(host.events[0].second, "FindServerEnd");

    // A method the control does not have leaves the result empty.
    result = -7;
    finder.InvokeHelper(99, DISPATCH_METHOD, VT_I4, &result, reinterpret_cast<const BYTE*>(VTS_NONE));
    EXPECT_EQ(result, 0);

    // The object goes with its window.
    HWND h = finder.m_hWnd;
    // h keeps the handle because DestroyWindow clears m_hWnd; obj must not be used from here on.
    finder.DestroyWindow();
    EXPECT_EQ(zyv::HostedControlOf(h), nullptr);
    EXPECT_EQ(g_alive, 0);
}

TEST_F(ControlSiteTest, ShortsAndByteArraysByReferenceReachTheControl) {
    CWnd finder;
    ASSERT_TRUE(finder.CreateControl(kFinder, "", WS_CHILD, CRect(0, 0, 0, 0), &host, 1638));
    auto* obj = static_cast<FakeFinder*>(zyv::HostedControlOf(finder.m_hWnd));
    SAFEARRAYBOUND bound{3, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
    ASSERT_NE(sa, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
    std::memcpy(data, "\x01\x00\xFF", 3);
    // SafeArrayAccessData locks the array, so destroying it fails and leaves it whole for the rest
    // of the test.
    EXPECT_NE(SafeArrayDestroy(sa), S_OK) << "not while its data is accessed";
    SafeArrayUnaccessData(sa);
    VARIANT v;
    VariantInit(&v);
    // v points at the same array and holds no copy, so sa is freed once, by SafeArrayDestroy, and
    // v is not cleared.
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = sa;
    short result = 0;
    // A short goes through an ellipsis as int; VTS_I2 tells the callee to take it back as 16 bits,
    // and -300 checks the sign.
    finder.InvokeHelper(5, DISPATCH_METHOD, VT_I2, &result, reinterpret_cast<const BYTE*>(VTS_I2 VTS_PVARIANT),
                        (short)-300, &v);
    EXPECT_EQ(result, -2);
    ASSERT_EQ(obj->lastArgs.size(), 2u);
    EXPECT_EQ(obj->lastArgs[0].vt, VT_I2);
    EXPECT_EQ(obj->lastArgs[0].l, -300);
    EXPECT_TRUE(obj->lastArgs[1].byRef);
    EXPECT_EQ(obj->lastArgs[1].vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(obj->lastArgs[1].bytes, (std::vector<BYTE>{0x01, 0x00, 0xFF}));
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
    finder.DestroyWindow();
}

TEST_F(ControlSiteTest, UnknownClassIdFailsWithoutAWindow) {
    CWnd stw;
    EXPECT_FALSE(stw.CreateControl(kMissing, "", WS_CHILD, CRect(0, 0, 0, 0), &host, 3000));
    EXPECT_EQ(stw.m_hWnd, HWND());
    EXPECT_EQ(::GetDlgItem(host.m_hWnd, 3000), HWND());
    // Calls on the wrapper without a window do nothing.
    LONG result = -7;
    stw.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &result, reinterpret_cast<const BYTE*>(VTS_NONE));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_alive, 0);
}

}  // namespace
