// A single-document frame around a form view made from a dialog template:
// the controls fill the pane, exchange data with the view and send their
// commands to the view's map.
#include "../ui/ui_fixture.h"

#include <mfc/bars.h>
#include <mfc/frame.h>

namespace {

using namespace zyv::res;

// Opens a document in a single frame whose pane is a dialog-based view, and checks layout, data
// exchange and command routing with simulated clicks and typing. The first test holds the template
// itself; the second gives it to a CWinApp and drives the toolbar update at idle. FormResources
// must be registered before a template uses it and unregistered after the frame is gone, which is
// why both tests keep the template or program in an inner block. Handlers and constructors report
// through the globals g_clicks and g_mapDocs.
enum : UINT { IDR_MAP = 440, IDD_MAP_FORM = 445, IDC_MAP_NAME = 1001, IDC_MAP_GO = 1002 };

// The static object gives Register and Unregister the same address and outlives both calls. The
// dialog has the child style because the view itself is made from it.
const Source& FormResources() {
    static const Source s{{{IDR_MAP, "Карта"}},
                          {{IDD_MAP_FORM,
                            "",
                            WS_CHILD,
                            0,
                            0,
                            200,
                            100,
                            "MS Sans Serif",
                            8,
                            {LText("Карта:", IDC_STATIC, 7, 9, 30, 8), EditText(IDC_MAP_NAME, 40, 7, 100, 14),
                             PushButton("Показать", IDC_MAP_GO, 145, 7, 50, 14)}}},
                          {},
                          {},
                          {},
                          {}};
    return s;
}

int g_clicks = 0;
int g_mapDocs = 0;

class CMapDoc : public CDocument {
    // The template makes the object from its runtime class, which is why a constructor without
    // arguments is needed.
    DECLARE_DYNCREATE(CMapDoc)
public:
    CMapDoc() { ++g_mapDocs; }
    ~CMapDoc() override { --g_mapDocs; }
};
IMPLEMENT_DYNCREATE(CMapDoc, CDocument)

class CMapView : public CFormView {
    DECLARE_DYNCREATE(CMapView)
public:
    CMapView() : CFormView(IDD_MAP_FORM) {}
    CString m_name = "План этажа";
    // Works in both directions: the first update writes m_name to the edit, UpdateData(TRUE) reads
    // the edit into m_name.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_MAP_NAME, m_name); }

protected:
    afx_msg void OnGo() { ++g_clicks; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMapView, CFormView)
BEGIN_MESSAGE_MAP(CMapView, CFormView)
ON_BN_CLICKED(IDC_MAP_GO, OnGo)
END_MESSAGE_MAP()

class FormViewTest : public uitest::UiTest {};

TEST_F(FormViewTest, FormFillsThePaneAndTalksToItsView) {
    Register(&FormResources());
    {
        CSingleDocTemplate tpl(IDR_MAP, RUNTIME_CLASS(CMapDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CMapView));
        CDocument* doc = tpl.OpenDocumentFile(nullptr);
        ASSERT_NE(doc, nullptr);
        POSITION pos = doc->GetFirstViewPosition();
        auto* view = static_cast<CMapView*>(doc->GetNextView(pos));
        ASSERT_NE(view, nullptr);
        CFrameWnd* frame = view->GetParentFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetActiveView(), view);
        frame->MoveWindow(0, 0, 500, 300);

        // The pane: the whole client area.
        CRect client, form;
        frame->GetClientRect(&client);
        view->GetWindowRect(&form);
        // GetWindowRect gives screen coordinates, so they are turned into the frame's own before
        // the comparison.
        frame->ScreenToClient(&form);
        EXPECT_EQ(form, client);

        // The initial update put the member into the edit; the operator's text comes back.
        CString text;
        view->GetDlgItemText(IDC_MAP_NAME, text);
        EXPECT_STREQ(text, "План этажа");
        // The keys go in after the existing text; m_name keeps "План этажа" until UpdateData(TRUE)
        // copies the edit back.
        ASSERT_TRUE(zyv::TypeText(::GetDlgItem(view->m_hWnd, IDC_MAP_NAME), " 2"));
        ASSERT_TRUE(view->UpdateData(TRUE));
        EXPECT_STREQ(view->m_name, "План этажа 2");

        g_clicks = 0;
        ASSERT_TRUE(zyv::ClickWindow(::GetDlgItem(view->m_hWnd, IDC_MAP_GO)));
        EXPECT_TRUE(PumpUntil([] { return g_clicks == 1; }, 600));

        // A second open reuses the one document and frame.
        EXPECT_EQ(tpl.OpenDocumentFile(nullptr), doc);
        std::string png = OutputDir() + "/frames-form.png";
        EXPECT_TRUE(zyv::GrabWindowToPng(frame->m_hWnd, png.c_str()));
    }  // the template closes its document and frame
    Unregister(&FormResources());
}

TEST_F(FormViewTest, ProgramOwnsItsTemplatesAndUpdatesTheMainFrameAtIdle) {
    Register(&FormResources());
    {
        CWinApp app("Карты");
        ASSERT_EQ(AfxGetApp(), &app);
        // The program takes ownership of the template, so the test does not delete it.
        app.AddDocTemplate(
            new CSingleDocTemplate(IDR_MAP, RUNTIME_CLASS(CMapDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CMapView)));
        POSITION pos = app.GetFirstDocTemplatePosition();
        ASSERT_NE(app.GetNextDocTemplate(pos), nullptr);
        EXPECT_EQ(pos, nullptr);  // one template
        app.OnFileNew();
        ASSERT_EQ(g_mapDocs, 1);

        pos = app.GetFirstDocTemplatePosition();
        CDocTemplate* tpl = app.GetNextDocTemplate(pos);
        POSITION dpos = tpl->GetFirstDocPosition();
        CDocument* doc = tpl->GetNextDoc(dpos);
        POSITION vpos = doc->GetFirstViewPosition();
        CFrameWnd* frame = doc->GetNextView(vpos)->GetParentFrame();
        // OnIdle reaches the bars through m_pMainWnd, so it is set by hand before the idle call.
        app.m_pMainWnd = frame;
        CToolBar bar;
        const UINT ids[] = {IDC_MAP_GO, 4242};  // the view has the first, nobody the second
        ASSERT_TRUE(bar.Create(frame));
        ASSERT_TRUE(bar.SetButtons(ids, 2));
        app.OnIdle(0);
        EXPECT_EQ(bar.GetButtonStyle(1) & TBBS_DISABLED, static_cast<UINT>(TBBS_DISABLED));
        // IDC_MAP_GO stays enabled because the view's ON_BN_CLICKED entry counts as a handler for
        // the command.
        EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_DISABLED, 0u);
        bar.DestroyWindow();
        // The frame goes with the program's documents, so the pointer is cleared before that.
        app.m_pMainWnd = nullptr;
    }  // the program object goes: its templates close their documents
    EXPECT_EQ(g_mapDocs, 0);
    Unregister(&FormResources());
}

}  // namespace
