// Event sink maps: a hosted control's events reach the handlers its parent
// declares, with their values converted, by control id and event id; a
// derived window's map comes first and the base's still works; events that
// no entry takes (or whose values do not fit) go on to the message map.
#include "../ui/ui_fixture.h"

#include <mfc/ctlsite.h>

#include <string>
#include <vector>

namespace {

const CLSID kBridge = {0x1F3C2B7A, 0x5D4E, 0x4A11, {0x9B, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// A bridge control: method 1 fires the event and values it is given.
class FakeBridge : public zyv::HostedControl {
public:
    bool Invoke(DISPID, WORD, const std::vector<zyv::HostedValue>& args, zyv::HostedValue* result) override {
        DISPID ev = static_cast<DISPID>(args.at(0).l);
        Fire(ev, std::vector<zyv::HostedValue>(args.begin() + 1, args.end()));
        result->vt = VT_I4;
        result->l = 1;
        return true;
    }
    static std::unique_ptr<zyv::HostedControl> Make(REFCLSID) { return std::make_unique<FakeBridge>(); }
};

class CBaseHost : public CWnd {
public:
    std::vector<std::string> log;

protected:
    void OnStatus(long code) { log.push_back("base status " + std::to_string(code)); }
    DECLARE_EVENTSINK_MAP()
};
BEGIN_EVENTSINK_MAP(CBaseHost, CWnd)
ON_EVENT(CBaseHost, 300, 7, OnStatus, VTS_I4)
END_EVENTSINK_MAP()

class CHost : public CBaseHost {
public:
    BOOL takeNext = TRUE;

protected:
    void OnFound(LPCTSTR address, long port, BOOL secure) {
        log.push_back(std::string("found ") + address + ":" + std::to_string(port) + (secure ? " secure" : ""));
    }
    void OnEnd() { log.push_back("end"); }
    void OnOther(LPCTSTR text) { log.push_back(std::string("second control ") + text); }
    BOOL OnMaybe(long n) {
        log.push_back("maybe " + std::to_string(n));
        return takeNext;
    }
    afx_msg LRESULT OnHostedEvent(WPARAM id, LPARAM l) {
        auto* e = reinterpret_cast<const zyv::HostedEvent*>(l);
        log.push_back("message map " + std::to_string(id) + "/" + std::to_string(e->dispid));
        return 0;
    }
    DECLARE_EVENTSINK_MAP()
    DECLARE_MESSAGE_MAP()
};
BEGIN_EVENTSINK_MAP(CHost, CBaseHost)
ON_EVENT(CHost, 300, 1, OnFound, VTS_BSTR VTS_I4 VTS_BOOL)
ON_EVENT(CHost, 300, 2, OnEnd, VTS_NONE)
ON_EVENT(CHost, 301, 1, OnOther, VTS_BSTR)
ON_EVENT(CHost, 300, 3, OnMaybe, VTS_I4)
END_EVENTSINK_MAP()
const UINT g_sinkEventMsg = zyv::HostedEventMessage();
BEGIN_MESSAGE_MAP(CHost, CBaseHost)
ON_REGISTERED_MESSAGE(g_sinkEventMsg, OnHostedEvent)
END_MESSAGE_MAP()

class EventSinkTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        zyv::RegisterHostedControl(kBridge, &FakeBridge::Make);
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Мост", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(first.CreateControl(kBridge, "", WS_CHILD, CRect(0, 0, 0, 0), &host, 300));
        ASSERT_TRUE(second.CreateControl(kBridge, "", WS_CHILD, CRect(0, 0, 0, 0), &host, 301));
    }
    void TearDown() override {
        host.DestroyWindow();
        zyv::RegisterHostedControl(kBridge, nullptr);
        uitest::UiTest::TearDown();
    }
    // Makes the control fire event ev with the values.
    template <class... T>
    void Fire(CWnd& ctl, const BYTE* params, LONG ev, T... values) {
        LONG r = 0;
        ctl.InvokeHelper(1, DISPATCH_METHOD, VT_I4, &r, params, ev, values...);
        EXPECT_EQ(r, 1);
    }
    CHost host;
    CWnd first, second;
};

TEST_F(EventSinkTest, EventsReachTheirHandlersWithTheirValues) {
    static const BYTE found[] = VTS_I4 VTS_BSTR VTS_I4 VTS_BOOL;
    static const BYTE one[] = VTS_I4;
    static const BYTE text[] = VTS_I4 VTS_BSTR;
    static const BYTE number[] = VTS_I4 VTS_I4;
    Fire(first, found, 1, "10.0.0.7", 8080L, TRUE);
    Fire(first, one, 2);
    Fire(second, text, 1, "Двор");
    Fire(first, number, 7, 42L);  // the base class's entry
    // Values that do not fit the entry, and an event nobody maps: the message map.
    Fire(first, text, 2, "лишнее");
    Fire(first, one, 9);
    Fire(first, text, 1, "10.0.0.8");
    // A handler that declines passes the event on.
    Fire(first, number, 3, 5L);
    host.takeNext = FALSE;
    Fire(first, number, 3, 6L);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "found 10.0.0.7:8080 secure",
                            "end",
                            "second control Двор",
                            "base status 42",
                            "message map 300/2",
                            "message map 300/9",
                            "message map 300/1",
                            "maybe 5",
                            "maybe 6",
                            "message map 300/3",
                        }));
}

}  // namespace
