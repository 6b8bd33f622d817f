// An MDI frame with document templates: commands routed through the active
// view, its document and the frame; menus that follow the active child and
// are brought up to date before they open; closing documents; a grab.
#include "../ui/ui_fixture.h"

#include <mfc/bars.h>
#include <mfc/frame.h>

#include <filesystem>

namespace {

using namespace zyv::res;

// Runs an MDI frame with child frames, views and documents, and follows commands from window
// message to handler. SetUp registers the resources, loads the frame and ties a document template
// to it; Open then makes a document with its child frame and view. A command sent to the main
// frame tries the active view, its document and the frame in turn, and the test handlers write to
// the shared log through g_log or change the view's state. Menus and bars ask the same chain how
// to show their items. TearDown takes things apart in an order the object lifetimes depend on.
enum : UINT {
    IDR_MAINFRAME = 300,
    IDR_LIVE = 301,
    ID_FILE_NEW_LIVE = 2001,
    ID_APP_EXIT_TEST = 2002,
    ID_WIN_CASCADE = 2003,
    ID_WIN_TILE = 2004,
    ID_VIEW_CMD = 2101,
    ID_DOC_CMD = 2102,
    ID_FRAME_CMD = 2103,
    ID_LOG = 2104,
    ID_NOBODY = 2105,
    ID_INDICATOR_USER = 2106,
};

// Two menus are needed: IDR_MAINFRAME shows while no document is open, IDR_LIVE while a child is
// active. ID_NOBODY is in the menu but in no message map, to test greying. The static object keeps
// one address for Register and Unregister.
const Source& FrameResources() {
    static const Source s{
        {{IDR_MAINFRAME, "Станция оператора"},
         {IDR_LIVE, "\nЖивое видео\nЖивое видео"},
         {ID_VIEW_CMD, "Вид\nКоманда вида"},
         {ID_LOG, "Журнал"},
         {ID_NOBODY, "Ничья"},
         {ID_INDICATOR_USER, "Пользователь: admin"}},
        {},
        {{IDR_MAINFRAME,
          {{"&Файл", 0, 0, {{"&Новое окно", ID_FILE_NEW_LIVE, 0, {}}, {"В&ыход", ID_APP_EXIT_TEST, 0, {}}}},
           {"&Окно", 0, 0, {{"&Каскадом", ID_WIN_CASCADE, 0, {}}, {"&Рядом", ID_WIN_TILE, 0, {}}}}}},
         {IDR_LIVE,
          {{"&Файл", 0, 0, {{"&Новое окно", ID_FILE_NEW_LIVE, 0, {}}, {"В&ыход", ID_APP_EXIT_TEST, 0, {}}}},
           {"&Вид",
            0,
            0,
            {{"Команда вида", ID_VIEW_CMD, 0, {}},
             {"Команда документа", ID_DOC_CMD, 0, {}},
             {"Команда рамки", ID_FRAME_CMD, 0, {}},
             {nullptr, 0, 0, {}},
             {"Журнал", ID_LOG, 0, {}},
             {"Ничья команда", ID_NOBODY, 0, {}}}},
           {"&Окно", 0, 0, {{"&Каскадом", ID_WIN_CASCADE, 0, {}}, {"&Рядом", ID_WIN_TILE, 0, {}}}}}}},
        {{IDR_LIVE, {{FVIRTKEY | FCONTROL, 'L', ID_LOG}}}},
        {},
        {}};
    return s;
}

// Points to the fixture's log from SetUp to TearDown; the handlers use it without a null check, so
// they must not run outside that span.
std::vector<std::string>* g_log = nullptr;  // who handled which command
int g_docsAlive = 0;

class CLiveDoc : public CDocument {
    DECLARE_DYNCREATE(CLiveDoc)
public:
    CLiveDoc() { ++g_docsAlive; }
    ~CLiveDoc() override { --g_docsAlive; }
    BOOL refuseNew = FALSE;

protected:
    afx_msg void OnDocCmd() { g_log->push_back("doc:" + std::string(GetTitle())); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLiveDoc, CDocument)
BEGIN_MESSAGE_MAP(CLiveDoc, CDocument)
ON_COMMAND(ID_DOC_CMD, OnDocCmd)
END_MESSAGE_MAP()

class CLiveView : public CView {
    DECLARE_DYNCREATE(CLiveView)
public:
    BOOL logShown = FALSE;
    CStatic label;
    int draws = 0;
    void OnDraw(CDC* pDC) override {
        ++draws;
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(0, 0, 128));
    }
    // Runs inside OpenDocumentFile, before Open sets its title, so the label carries the title the
    // document had at creation.
    void OnInitialUpdate() override {
        CView::OnInitialUpdate();
        label.Create(GetDocument()->GetTitle(), WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(10, 10, 200, 40), this);
    }

protected:
    afx_msg void OnViewCmd() { g_log->push_back("view:" + std::string(GetDocument()->GetTitle())); }
    afx_msg void OnLog() { logShown = !logShown; }
    // Menus and toolbars both get the mark from here, so logShown is the one state to change.
    afx_msg void OnUpdateLog(CCmdUI* ui) { ui->SetCheck(logShown ? 1 : 0); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLiveView, CView)
BEGIN_MESSAGE_MAP(CLiveView, CView)
ON_COMMAND(ID_VIEW_CMD, OnViewCmd)
ON_COMMAND(ID_LOG, OnLog)
ON_UPDATE_COMMAND_UI(ID_LOG, OnUpdateLog)
END_MESSAGE_MAP()

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
};
IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    // Borrowed from the fixture, which sets it after LoadFrame and deletes it; OnNew uses it
    // unchecked, so no ID_FILE_NEW_LIVE may arrive earlier.
    CMultiDocTemplate* live = nullptr;

protected:
    afx_msg void OnFrameCmd() { g_log->push_back("frame"); }
    afx_msg void OnNew() { live->OpenDocumentFile(nullptr); }
    afx_msg void OnCascade() { MDICascade(); }
    afx_msg void OnTile() { MDITile(); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_COMMAND(ID_FRAME_CMD, OnFrameCmd)
ON_COMMAND(ID_FILE_NEW_LIVE, OnNew)
ON_COMMAND(ID_WIN_CASCADE, OnCascade)
ON_COMMAND(ID_WIN_TILE, OnTile)
END_MESSAGE_MAP()

class FrameTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        g_log = &log;
        // LoadFrame reads its title and menu from these resources, so they have to be registered
        // first.
        Register(&FrameResources());
        // The frame object deletes itself when its window is destroyed, so nothing here deletes
        // it. hFrame is kept to ask later whether the window still exists without touching the
        // object.
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
        hFrame = frame->m_hWnd;
        frame->MoveWindow(0, 0, 800, 600);
        frame->ShowWindow(SW_SHOW);
        live = new CMultiDocTemplate(IDR_LIVE, RUNTIME_CLASS(CLiveDoc), RUNTIME_CLASS(CChildFrame),
                                     RUNTIME_CLASS(CLiveView));
        // There is no program object with a main window here, so the template is told which frame
        // takes its children.
        live->m_pMainFrame = frame;
        frame->live = live;
    }
    void TearDown() override {
        // The template goes first, while the frame its children live in still exists; the
        // resources follow once the frame is gone, then the log pointer.
        delete live;  // closes the documents still open
        if (::IsWindow(hFrame)) ::DestroyWindow(hFrame);
        Unregister(&FrameResources());
        g_log = nullptr;
        uitest::UiTest::TearDown();
    }
    // The new child becomes the active one. The title is set after the open, and a failed open
    // returns null without touching it.
    CLiveDoc* Open(const char* title) {
        auto* d = static_cast<CLiveDoc*>(live->OpenDocumentFile(nullptr));
        if (d) d->SetTitle(title);
        return d;
    }
    // SendMessage returns after the handler has run, so the log can be read at once. The high word
    // and lParam are 0, as for a menu choice.
    void Command(UINT id) { ::SendMessage(hFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    static CLiveView* ViewOf(CDocument* d) {
        POSITION p = d->GetFirstViewPosition();
        return static_cast<CLiveView*>(d->GetNextView(p));
    }

    std::vector<std::string> log;
    CMainFrame* frame = nullptr;
    HWND hFrame;
    CMultiDocTemplate* live = nullptr;
};

TEST_F(FrameTest, CommandsGoToTheActiveViewItsDocumentThenTheFrame) {
    CLiveDoc* a = Open("Камера 1");
    CLiveDoc* b = Open("Камера 2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(frame->MDIChildren().size(), 2u);
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument(), b);  // the newest is active
    EXPECT_EQ(ViewOf(a)->GetParentFrame(), frame->MDIChildren()[0]);

    struct Case {
        CDocument* activate;
        UINT cmd;
        const char* handledBy;
    };
    const Case cases[] = {
        {b, ID_VIEW_CMD, "view:Камера 2"}, {b, ID_DOC_CMD, "doc:Камера 2"}, {b, ID_FRAME_CMD, "frame"},
        {a, ID_VIEW_CMD, "view:Камера 1"}, {a, ID_DOC_CMD, "doc:Камера 1"}, {a, ID_NOBODY, nullptr},
    };
    for (const Case& c : cases) {
        // Starting empty makes size 1 mean that exactly one object logged the command and it was
        // not passed further.
        log.clear();
        frame->MDIActivate(ViewOf(static_cast<CLiveDoc*>(c.activate))->GetParentFrame());
        Command(c.cmd);
        if (c.handledBy) {
            ASSERT_EQ(log.size(), 1u) << c.cmd;
            EXPECT_EQ(log[0], c.handledBy);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
    // The frame's title tells the active document.
    CString title;
    frame->GetWindowText(title);
    // The last case activated a, so its title is expected even though nobody took its command.
    EXPECT_STREQ(title, "Станция оператора - Камера 1");
}

TEST_F(FrameTest, MenuFollowsTheActiveChildAndIsUpdatedBeforeItOpens) {
    HMENU defaultMenu = ::GetMenu(hFrame);
    ASSERT_NE(defaultMenu, nullptr);
    // A command of the default menu opens a document: its template's menu shows.
    ASSERT_TRUE(zyv::ChooseMenuBarItem(hFrame, ID_FILE_NEW_LIVE));
    ASSERT_TRUE(PumpUntil([&] { return frame->MDIChildren().size() == 1; }, 600));
    EXPECT_EQ(::GetMenu(hFrame), live->m_hMenuShared);

    CLiveView* view = static_cast<CLiveView*>(frame->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The check mark is the view's state, read when the popup opens.
    struct Case {
        UINT choose;
        BOOL chosen;
        BOOL logAfter;
    };
    // The rows depend on their order: the first turns logShown on, the second off again, the third
    // finds its item greyed and leaves it off.
    const Case cases[] = {
        {ID_LOG, TRUE, TRUE},
        {ID_LOG, TRUE, FALSE},
        {ID_NOBODY, FALSE, FALSE},  // nobody handles it: greyed, not chosen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zyv::ChooseMenuBarItem(hFrame, c.choose), c.chosen) << c.choose;
        PumpUntil([&] { return view->logShown == c.logAfter; }, 600);
        EXPECT_EQ(view->logShown, c.logAfter);
        ::SendMessage(hFrame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(::GetSubMenu(live->m_hMenuShared, 1)), 1);
        // The popup opened by the choice read the state before the command changed it, hence the
        // WM_INITMENUPOPUP just sent to refresh the mark. Both sides are reduced to true or false,
        // as MF_CHECKED is 8 and TRUE is 1.
        EXPECT_EQ((::GetMenuState(live->m_hMenuShared, ID_LOG, MF_BYCOMMAND) & MF_CHECKED) != 0, c.logAfter != 0);
    }
    EXPECT_EQ(::GetMenuState(live->m_hMenuShared, ID_NOBODY, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(::GetMenuState(live->m_hMenuShared, ID_VIEW_CMD, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // The active child's accelerators.
    MSG ctrl{view->m_hWnd, WM_KEYDOWN, VK_CONTROL, 1, 0, {0, 0}};
    MSG l{view->m_hWnd, WM_KEYDOWN, 'L', 1, 0, {0, 0}};
    MSG ctrlUp{view->m_hWnd, WM_KEYUP, VK_CONTROL, 1, 0, {0, 0}};
    // The table entry is Ctrl+L, so Ctrl has to be seen down before the letter and is released
    // afterwards; otherwise it could count as held for later keys.
    frame->PreTranslateMessage(&ctrl);
    EXPECT_TRUE(frame->PreTranslateMessage(&l));
    frame->PreTranslateMessage(&ctrlUp);
    EXPECT_TRUE(view->logShown);

    // The last child gone, the default menu comes back.
    frame->MDIGetActive()->MDIDestroy();
    EXPECT_TRUE(frame->MDIChildren().empty());
    EXPECT_EQ(::GetMenu(hFrame), defaultMenu);
    EXPECT_EQ(g_docsAlive, 0);
}

TEST_F(FrameTest, ClosingAFrameAsksAboutChangesAndDeletesItsDocument) {
    CLiveDoc* d = Open("Камера 3");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(g_docsAlive, 1);
    CMDIChildWnd* child = frame->MDIGetActive();
    HWND hChild = child->m_hWnd;
    d->SetModifiedFlag(TRUE);
    {
        // The box is modal, so the answer must be scripted before WM_CLOSE is sent; the block ends
        // the first script before the second begins.
        zyv::MessageBoxScript boxes;
        boxes.Expect("Камера 3", IDCANCEL);
        ::SendMessage(hChild, WM_CLOSE, 0, 0);
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_TRUE(::IsWindow(hChild));  // the operator kept it
    EXPECT_EQ(g_docsAlive, 1);
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Камера 3", IDNO);
        ::SendMessage(hChild, WM_CLOSE, 0, 0);
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_FALSE(::IsWindow(hChild));
    EXPECT_EQ(g_docsAlive, 0);
    EXPECT_EQ(live->GetFirstDocPosition(), nullptr);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);

    // Closing the main frame asks about every changed document, not only the active one.
    Open("Камера 4")->SetModifiedFlag(TRUE);
    // Камера 5 is opened last, so the active document is the unchanged one; the question about
    // Камера 4 shows that the others are asked too. Cancel stops the close before either is
    // deleted, hence 2 below.
    Open("Камера 5");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Камера 4", IDCANCEL);
        ::SendMessage(hFrame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_TRUE(::IsWindow(hFrame));
    EXPECT_EQ(g_docsAlive, 2);
}

TEST_F(FrameTest, ArrangedChildrenAreGrabbed) {
    for (const char* t : {"Камера 1", "Камера 2", "Камера 3", "Камера 4"}) ASSERT_NE(Open(t), nullptr);
    Command(ID_WIN_TILE);
    auto kids = frame->MDIChildren();
    ASSERT_EQ(kids.size(), 4u);
    CRect r0, r3;
    kids[0]->GetWindowRect(&r0);
    kids[3]->GetWindowRect(&r3);
    // Both must be greater: a single row would have equal tops, a single column equal left edges.
    EXPECT_GT(r3.left, r0.left);  // a 2 x 2 grid
    EXPECT_GT(r3.top, r0.top);
    // The condition is never true, so this just pumps messages until the limit and lets the
    // windows paint before the grab.
    PumpUntil([] { return false; }, 2);
    std::string png = OutputDir() + "/frames-mdi.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(hFrame, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // Every view painted itself through its OnDraw.
    for (CMDIChildWnd* kid : kids) {
        auto* view = static_cast<CLiveView*>(static_cast<CFrameWnd*>(kid)->GetActiveView());
        ASSERT_NE(view, nullptr);
        EXPECT_GT(view->draws, 0);
    }
}

// A bar docked along an edge with its own content, as the docking bars of
// the outside control library build on the base.
class CTreeBar : public CControlBar {
public:
    CStatic content;
    // The size is set before CreateBar so that the first layout can use it; content needs the
    // bar's window as parent and so comes last. The layout test expects the 160 as the docked
    // width.
    BOOL Create(CFrameWnd* frame) {
        m_nBarSize = 160;
        if (!CreateBar(frame, WS_CHILD | WS_VISIBLE | CBRS_LEFT, AFX_IDW_CONTROLBAR_FIRST + 20)) return FALSE;
        return content.Create("Устройства", WS_CHILD | WS_VISIBLE | SS_SUNKEN, CRect(4, 4, 150, 200), this);
    }
};

TEST_F(FrameTest, BarsAlongTheEdgesWithTheirCommandsAndUpdates) {
    CToolBar tools;
    CStatusBar status;
    CTreeBar devices;
    // The checks below use these positions: 0 view command, 1 separator, 2 log, 3 nobody, 4 frame
    // command.
    const UINT buttons[] = {ID_VIEW_CMD, ID_SEPARATOR, ID_LOG, ID_NOBODY, ID_FRAME_CMD};
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_USER};
    ASSERT_TRUE(tools.Create(frame));
    ASSERT_TRUE(tools.SetButtons(buttons, 5));
    ASSERT_TRUE(status.Create(frame));
    ASSERT_TRUE(status.SetIndicators(panes, 2));
    frame->EnableDocking(CBRS_ALIGN_ANY);
    ASSERT_TRUE(devices.Create(frame));
    devices.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    frame->DockControlBar(&devices, AFX_IDW_DOCKBAR_TOP);  // not allowed: the first side it may take
    EXPECT_EQ(devices.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_LEFT));
    frame->DockControlBar(&devices, AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_EQ(devices.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_RIGHT));
    CLiveDoc* d = Open("Камера 1");
    ASSERT_NE(d, nullptr);

    // The edges: toolbar under the menu, status bar at the bottom, the
    // docking bar on the right, the MDI area in between.
    CRect client, rTools, rStatus, rDevices, rArea;
    frame->GetClientRect(&client);
    auto inFrame = [&](CWnd& w, CRect& r) {
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
    };
    inFrame(tools, rTools);
    inFrame(status, rStatus);
    inFrame(devices, rDevices);
    CWnd* area = CWnd::FromHandle(frame->m_hWndMDIClient);
    inFrame(*area, rArea);
    EXPECT_GT(rTools.top, 0);  // below the menu bar
    EXPECT_EQ(rTools.Width(), client.Width());
    EXPECT_EQ(rStatus.bottom, client.bottom);
    EXPECT_EQ(rDevices.right, client.right);
    EXPECT_EQ(rDevices.Width(), 160);
    // Equal edges mean no gap and no overlap: the MDI area takes exactly what the bars leave.
    EXPECT_EQ(rArea.top, rTools.bottom);
    EXPECT_EQ(rArea.bottom, rStatus.top);
    EXPECT_EQ(rArea.right, rDevices.left);

    // Texts from the string table, up to the line break.
    EXPECT_STREQ(tools.GetButtonText(0), "Вид");
    EXPECT_EQ(tools.CommandToIndex(ID_LOG), 2);
    // A separator is no command, so asking for it gives -1 although one sits at index 1.
    EXPECT_EQ(tools.CommandToIndex(ID_SEPARATOR), -1);
    EXPECT_STREQ(status.GetPaneText(1), "Пользователь: admin");
    frame->SetMessageText("Готово");
    EXPECT_STREQ(status.GetPaneText(0), "Готово");
    // The message pane takes the room the others leave.
    CRect p0, p1;
    status.GetItemRect(0, &p0);
    status.GetItemRect(1, &p1);
    EXPECT_GT(p0.Width(), p1.Width());

    // Updates: a button nobody handles is disabled, a checked one is marked.
    auto* view = static_cast<CLiveView*>(frame->MDIGetActive()->GetActiveView());
    view->logShown = TRUE;
    // Changing logShown tells nobody; the bars take it over in this call, when the update handlers
    // are asked.
    frame->UpdateControlBars();
    EXPECT_EQ(tools.GetButtonStyle(3) & TBBS_DISABLED, static_cast<UINT>(TBBS_DISABLED));
    EXPECT_EQ(tools.GetButtonStyle(2) & TBBS_CHECKED, static_cast<UINT>(TBBS_CHECKED));
    EXPECT_EQ(tools.GetButtonStyle(0) & TBBS_DISABLED, 0u);

    // A click on a button is the frame's command, routed to the view.
    ASSERT_TRUE(zyv::ClickWindow(::GetDlgItem(tools.m_hWnd, ID_VIEW_CMD)));
    ASSERT_TRUE(PumpUntil([&] { return !log.empty(); }, 600));
    EXPECT_EQ(log[0], "view:Камера 1");
    // A disabled one sends nothing.
    log.clear();
    zyv::ClickWindow(::GetDlgItem(tools.m_hWnd, ID_NOBODY));
    Command(ID_FRAME_CMD);  // a marker after whatever the click sent
    ASSERT_TRUE(PumpUntil([&] { return !log.empty(); }, 600));
    EXPECT_EQ(log, std::vector<std::string>{"frame"});

    frame->ShowControlBar(&devices, FALSE, FALSE);
    inFrame(*area, rArea);
    // Hidden at once, as the last argument asks for no delay: the area grows by the bar's 160 and
    // reaches the frame's right edge without any pumping.
    EXPECT_EQ(rArea.right, client.right);

    frame->ShowControlBar(&devices, TRUE, FALSE);
    PumpUntil([] { return false; }, 2);
    std::string png = OutputDir() + "/frames-bars.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(hFrame, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
