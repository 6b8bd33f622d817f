// Notifications and control commands reflected to the control that sent
// them before the parent's map sees them.
#include "../ui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

// Sends WM_NOTIFY and WM_COMMAND to a parent window in its child control's name and checks which
// of the two handles them, and in what order. Handlers in both windows append a tag to the vector
// behind g_seen, so a whole sequence can be compared. The handlers need that pointer set: the test
// aims it at a local vector before sending anything and resets it before the vector goes.
std::vector<std::string>* g_seen = nullptr;

enum : UINT { IDC_CHILD = 77, NM_TEST_A = 0xFFFFFF00u, NM_TEST_B = 0xFFFFFF01u, NM_TEST_C = 0xFFFFFF02u };
enum : WORD { CODE_A = 0x0301, CODE_B = 0x0302 };

class CReflectingChild : public CWnd {
public:
    BOOL letParentHaveB = TRUE;

protected:
    afx_msg void OnA(NMHDR*, LRESULT* r) {
        g_seen->push_back("child:A");
        *r = 42;
    }
    // The return value decides the routing: TRUE keeps the notification here, FALSE passes it on
    // to the parent's map.
    afx_msg BOOL OnB(NMHDR*, LRESULT*) {
        g_seen->push_back("child:B");
        return !letParentHaveB;
    }
    afx_msg void OnCodeA() { g_seen->push_back("child:codeA"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
ON_NOTIFY_REFLECT(NM_TEST_A, OnA)
ON_NOTIFY_REFLECT_EX(NM_TEST_B, OnB)
ON_CONTROL_REFLECT(CODE_A, OnCodeA)
END_MESSAGE_MAP()

class CParentWnd : public CWnd {
protected:
    afx_msg void OnA(NMHDR*, LRESULT* r) {
        g_seen->push_back("parent:A");
        *r = 1;
    }
    afx_msg void OnB(NMHDR*, LRESULT*) { g_seen->push_back("parent:B"); }
    afx_msg void OnC(NMHDR*, LRESULT*) { g_seen->push_back("parent:C"); }
    afx_msg void OnCodeA() { g_seen->push_back("parent:codeA"); }
    afx_msg void OnCodeB() { g_seen->push_back("parent:codeB"); }
    DECLARE_MESSAGE_MAP()
};
// The parent also handles the codes that the child reflects, so a missing parent tag shows that
// the child kept the message, not that nobody was listening.
BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
ON_NOTIFY(NM_TEST_A, IDC_CHILD, OnA)
ON_NOTIFY(NM_TEST_B, IDC_CHILD, OnB)
ON_NOTIFY(NM_TEST_C, IDC_CHILD, OnC)
ON_CONTROL(CODE_A, IDC_CHILD, OnCodeA)
ON_CONTROL(CODE_B, IDC_CHILD, OnCodeB)
END_MESSAGE_MAP()

class ReflectTest : public uitest::UiTest {};

TEST_F(ReflectTest, ControlSeesItsNotificationsFirst) {
    std::vector<std::string> seen;
    g_seen = &seen;
    CParentWnd parent;
    CReflectingChild child;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Окно", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, IDC_CHILD));

    struct Case {
        UINT code;
        BOOL letParent;
        std::vector<std::string> want;
        LRESULT result;
    };
    const std::vector<Case> cases = {
        {NM_TEST_A, TRUE, {"child:A"}, 42},             // kept by the control
        {NM_TEST_B, TRUE, {"child:B", "parent:B"}, 0},  // _EX let the parent have it
        {NM_TEST_B, FALSE, {"child:B"}, 0},             // _EX kept it
        {NM_TEST_C, TRUE, {"parent:C"}, 0},             // no reflection
    };
    for (const Case& c : cases) {
        seen.clear();
        child.letParentHaveB = c.letParent;
        NMHDR nm{child.m_hWnd, IDC_CHILD, c.code};
        // SendMessage returns after the handlers have run, so nm may live on the stack and seen is
        // complete. For NM_TEST_A the result is the child's 42, not the parent's 1.
        LRESULT r = parent.SendMessage(WM_NOTIFY, IDC_CHILD, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(seen, c.want) << std::hex << c.code;
        EXPECT_EQ(r, c.result);
    }

    // Control commands: reflected ones stay with the control.
    const struct {
        WORD code;
        const char* want;
    } commands[] = {{CODE_A, "child:codeA"}, {CODE_B, "parent:codeB"}};
    for (const auto& c : commands) {
        seen.clear();
        // The control's handle travels in lParam, its id in the low word of wParam and the
        // notification code in the high word.
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHILD, c.code), static_cast<LPARAM>(HwndToValue(child.m_hWnd)));
        EXPECT_EQ(seen, std::vector<std::string>{c.want});
    }
    child.DestroyWindow();
    parent.DestroyWindow();
    g_seen = nullptr;
}

}  // namespace
