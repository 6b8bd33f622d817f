// CDialog from the resource source's templates, modal loops, value exchange
// and validation, and the drawn message box.
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/msgbox.h"
#include "ui/ui.h"
#include "win/error.h"

using namespace zyv::ui;

namespace {
// Guards the hook and its context as a pair, so a reader can't pick up one caller's function with
// another caller's context.
std::mutex g_hookMu;
zyv::ModalDialogHook g_modalHook = nullptr;
void* g_modalCtx = nullptr;

// Makes the dialog window and its controls from the template.
HWND BuildDialog(CWnd* dlg, const zyv::res::DlgTemplate* t, HWND owner, bool visible) {
    QFont font = DialogFont(t->face, t->pointSize);
    int bx, by;
    BaseUnits(font, &bx, &by);
    // Template coordinates are dialog units: a quarter of the font's base width across, an eighth
    // of its base height down. With bx = 6, a 50-unit button is 50 * 6 / 4 = 75 pixels wide.
    auto px = [&](int v) { return static_cast<int>(std::lround(v * bx / 4.0)); };
    auto py = [&](int v) { return static_cast<int>(std::lround(v * by / 8.0)); };
    // WS_VISIBLE is held back so the window stays hidden until its controls exist and
    // WM_INITDIALOG has run; the caller decides through visible. A dialog that is not a child
    // becomes a popup.
    DWORD style = (t->style & ~WS_VISIBLE) | ((t->style & WS_CHILD) ? 0 : WS_POPUP);
    const std::vector<zyv::res::DlgItem>* items = &t->items;
    std::vector<zyv::res::DlgItem> arranged;
    short tcx = t->cx, tcy = t->cy;
    // Arrangement works on a copy of the items and of the size, because the template is shared,
    // const data that later dialogs build from again.
    if (std::any_of(t->items.begin(), t->items.end(), NeedsArrangement)) {
        arranged = t->items;
        ArrangeItems(*t, font, bx, &arranged, &tcx, &tcy);
        items = &arranged;
    }
    int w = px(tcx), h = py(tcy);
    int x = px(t->x), y = py(t->y);
    if (!(t->style & WS_CHILD)) {
        RECT area = ScreenArea();
        RECT o{};
        // A visible owner supplies the reference rectangle; with a hidden owner or none, the
        // screen area is used.
        if (owner && GetWindowRect(owner, &o) && IsWindowVisible(owner)) area = o;
        // A template position of 0,0 counts as "not placed" and centres the dialog just as
        // DS_CENTER does. Otherwise the position is an offset from the reference area's corner. An
        // area from 100 to 900 and a width of 200 give x = 100 + (800 - 200) / 2 = 400.
        if ((t->style & DS_CENTER) || (t->x == 0 && t->y == 0)) {
            x = area.left + ((area.right - area.left) - w) / 2;
            y = area.top + ((area.bottom - area.top) - h) / 2;
        } else {
            x += area.left;
            y += area.top;
        }
    }
    // Both are set for the frame's CreateWindowEx call alone and cleared before the controls are
    // made, so that creating a control does not run with the dialog's template and object still in
    // place.
    t_template = t;
    t_creating = dlg;
    HWND hDlg = CreateWindowEx(t->exStyle, "#32770", t->caption ? t->caption : "", style, x, y, w, h, owner,
                               (t->style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(t->id)) : nullptr,
                               nullptr, nullptr);
    t_template = nullptr;
    t_creating = nullptr;
    if (!hDlg) return HWND();
    UINT defId = 0;
    for (const zyv::res::DlgItem& it : *items) {
        const char* text = it.text ? it.text : "";
        char num[16];
        // An image control carries its resource number as text, such as "#101". The buffer lives
        // in the loop body, so it outlasts the CreateWindowEx call that reads it.
        if (it.imageId) {
            std::snprintf(num, sizeof num, "#%u", it.imageId);
            text = num;
        }
        DWORD st = it.style | WS_CHILD;
        HWND c =
            CreateWindowEx(it.exStyle, it.kind, text, st, px(it.x), py(it.y), px(it.cx), py(it.cy), hDlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<int>(it.id))), nullptr, nullptr);
        // One failed control abandons the whole dialog. The error is set after DestroyWindow so
        // that the teardown can't overwrite it.
        if (!c) {
            DestroyWindow(hDlg);
            SetLastError(ERROR_CANNOT_MAKE);
            return HWND();
        }
        // If several buttons have the default style, the last one in the template wins.
        if (strcasecmp(it.kind, "Button") == 0 && (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defId = it.id;
    }
    if (defId) SendMessage(hDlg, DM_SETDEFID, defId, 0);
    // Sent once all controls exist, since handlers look them up and fill them; for a CDialog this
    // reaches HandleInitDialog. The handler may destroy the window, hence the IsWindow check
    // before showing it.
    SendMessage(hDlg, WM_INITDIALOG, 0, 0);
    if (!IsWindow(hDlg)) return HWND();
    if (visible) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// An explicit template pointer wins, then a nonzero numeric ID, then a name made with
// MAKEINTRESOURCE. A name that is a real string is not looked up as text; the ID stays 0.
const zyv::res::DlgTemplate* TemplateOf(const CDialog* d) {
    if (d->m_lpDialogTemplate) return d->m_lpDialogTemplate;
    UINT id = d->m_nIDTemplate;
    if (!id && d->m_lpszTemplateName && IS_INTRESOURCE(d->m_lpszTemplateName))
        id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(d->m_lpszTemplateName));
    return zyv::res::FindDialog(id);
}
}  // namespace

namespace zyv::ui {
// A window made from a dialog template for an object that is not a dialog
// (a form view).
HWND BuildDialogWindow(CWnd* wnd, const zyv::res::DlgTemplate* t, HWND owner, bool visible) {
    return BuildDialog(wnd, t, owner, visible);
}
}  // namespace zyv::ui

namespace zyv {
// Returns the old hook and, on request, its context, so a caller can put both back later. Passing
// a null hook also drops the context.
ModalDialogHook SetModalDialogHook(ModalDialogHook hook, void* context, void** previousContext) {
    std::lock_guard<std::mutex> lock(g_hookMu);
    ModalDialogHook old = g_modalHook;
    if (previousContext) *previousContext = g_modalCtx;
    g_modalHook = hook;
    g_modalCtx = hook ? context : nullptr;
    return old;
}
}  // namespace zyv

// ---- CDialog ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {
    m_nIDHelp = nIDTemplate;
}
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}
// By the time this runs, the derived part of the object is gone, so messages sent during this
// DestroyWindow reach CDialog's own virtual methods and not a derived class's overrides.
CDialog::~CDialog() {
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

// A help ID set earlier is kept; the template ID only fills in when there is none.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    if (!m_nIDHelp) m_nIDHelp = nIDTemplate;
    return CreateIndirect(zyv::res::FindDialog(nIDTemplate), pParentWnd);
}
BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    return CreateIndirect(TemplateOf(this), pParentWnd);
}

// Creates a modeless dialog and returns without running a loop. It refuses an object that already
// has a window. A null parent leaves the one given to the constructor in place.
BOOL CDialog::CreateIndirect(const zyv::res::DlgTemplate* pTemplate, CWnd* pParentWnd) {
    if (!pTemplate) {
        SetLastError(1812);  // ERROR_RESOURCE_DATA_NOT_FOUND
        return FALSE;
    }
    if (m_hWnd || !EnsureApp()) return FALSE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : HWND();
    // A child dialog gets no substitute parent, but a popup without one is owned by the main
    // window, unless this dialog is itself the main window.
    if (!owner && !(pTemplate->style & WS_CHILD) && AfxGetMainWnd() && AfxGetMainWnd() != this)
        owner = AfxGetMainWnd()->m_hWnd;
    return BuildDialog(this, pTemplate, owner, (pTemplate->style & WS_VISIBLE) != 0) ? TRUE : FALSE;
}

// Keeps the pointer and does not copy the template, so the caller must keep it alive until DoModal
// has returned.
BOOL CDialog::InitModalIndirect(const zyv::res::DlgTemplate* pTemplate, CWnd* pParentWnd) {
    m_lpDialogTemplate = pTemplate;
    m_pParentWnd = pParentWnd;
    return pTemplate != nullptr;
}

// Picks the window that DoModal uses as owner: the parent if it has a window, else the main
// window.
HWND CDialog::PreModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : HWND();
    if (!owner && AfxGetMainWnd() && AfxGetMainWnd() != this) owner = AfxGetMainWnd()->m_hWnd;
    // Modal to the owner's top-level window.
    while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    return owner;
}
void CDialog::PostModal() {}

// Builds the dialog hidden, shows it, pumps messages until it ends, then destroys the window.
// Returns the result given to EndDialog, or -1 if there is no template, no application, a window
// already attached, or the build fails.
INT_PTR CDialog::DoModal() {
    const zyv::res::DlgTemplate* t = TemplateOf(this);
    if (!t || !EnsureApp() || m_hWnd) return -1;
    HWND owner = PreModal();
    HWND h = BuildDialog(this, t, owner, false);
    if (!h) {
        // PostModal pairs with PreModal on the failure path too, so an override can undo what its
        // PreModal did.
        PostModal();
        return -1;
    }
    // Set before the window is shown, because Qt does not apply a modality change to a window that
    // is already visible. Without an owner the dialog blocks the whole application.
    if (QWidget* w = WidgetOf(h)) w->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // This reset comes after WM_INITDIALOG, so a result set during initialisation survives only
    // through the window's record, which is read after the loop.
    m_nModalResult = -1;
    m_bModalRunning = TRUE;
    Wnd* c = Find(h);
    // If initialisation already ended the dialog, it is not shown at all, and the loop below exits
    // at its first check.
    if (c && !c->ended) ::ShowWindow(h, SW_SHOWNORMAL);
    zyv::ModalDialogHook hook;
    void* ctx;
    {
        // The pair is copied under the lock and called outside it, so the hook may call
        // SetModalDialogHook itself without deadlocking.
        std::lock_guard<std::mutex> lock(g_hookMu);
        hook = g_modalHook;
        ctx = g_modalCtx;
    }
    // Looked up again because showing the window can run handlers that end or destroy it.
    if (hook && (c = Find(h)) && !c->ended) hook(ctx, h, m_nIDTemplate);
    RunModalLoop();
    m_bModalRunning = FALSE;
    // The record's result takes precedence. If the window is already gone, the value EndDialog
    // left in the member stands, or -1 if there was none.
    if ((c = Find(h))) m_nModalResult = c->result;
    if (::IsWindow(h)) ::DestroyWindow(h);
    PostModal();
    return m_nModalResult;
}

// Pumps messages for all of the thread's windows, not just the dialog, so the others keep painting
// and timing while it is open. The record is looked up on each pass because a dispatched message
// may have destroyed the window.
BOOL CDialog::RunModalLoop() {
    HWND h = m_hWnd;
    for (;;) {
        Wnd* c = Find(h);
        if (!c || c->ended) break;
        MSG msg;
        BOOL r = ::GetMessage(&msg, HWND(), 0, 0);
        if (r <= 0) {
            // The application is quitting: the loop ends, the quit goes on.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // IDABORT goes into both the record and the member: DoModal reads the record when it
            // exists and falls back to the member when it doesn't.
            if ((c = Find(h))) {
                c->ended = true;
                c->result = IDABORT;
            }
            m_nModalResult = IDABORT;
            break;
        }
        // PreTranslateMessage handlers see the message first; one that consumes it stops
        // translation and dispatch.
        if (!CWnd::WalkPreTranslateTree(h, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    return TRUE;
}

// The member is set first so that DoModal still has the result if the window's record no longer
// exists after the loop.
void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

// TRUE from OnInitDialog asks for focus on the first tab stop; an override that sets focus itself
// returns FALSE so it is not moved. m_hWnd is tested again because OnInitDialog may have destroyed
// the window.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    BOOL focusDefault = OnInitDialog();
    if (focusDefault && m_hWnd) {
        if (CWnd* first = GetNextDlgTabItem(nullptr)) first->SetFocus();
    }
    return focusDefault;
}

// Loads the member variables into the controls. An override that skips this base call must run
// UpdateData(FALSE) itself, or the controls keep their template contents.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// When a value can't be read or fails validation, UpdateData returns FALSE and the dialog stays
// open for correction. OnCancel skips this step, so the members keep their old values.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::NextDlgCtrl() const {
    if (CWnd* n = GetNextDlgTabItem(CWnd::GetFocus(), FALSE)) n->SetFocus();
}
void CDialog::PrevDlgCtrl() const {
    if (CWnd* n = GetNextDlgTabItem(CWnd::GetFocus(), TRUE)) n->SetFocus();
}
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl) pWndCtrl->SetFocus();
}
void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }

// ---- data exchange ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
void AfxThrowUserException() { throw new CUserException; }

// bSaveAndValidate gives the direction of the whole pass: TRUE copies controls into variables,
// FALSE copies variables into controls.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Each DDX function starts here or in PrepareEditCtrl. The control is remembered for Fail and for
// the DDV functions, so a DDV call must directly follow the DDX call of the same control. A
// missing control throws.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!h) {
        std::fprintf(stderr, "data exchange: control %d not found\n", nIDC);
        AfxThrowNotSupportedException();
    }
    m_idLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}
HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    // Must come after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}
// Does not return: it ends the exchange by throwing CUserException. When saving, it first puts the
// focus back on the offending control.
void CDataExchange::Fail() {
    if (!m_bSaveAndValidate) {
        // Loading values into controls does not fail the operator.
        AfxThrowUserException();
    }
    if (m_idLastControl) {
        ::SetFocus(m_idLastControl);
        // The range 0 to -1 selects the whole text, so typing replaces the bad entry.
        if (m_bEditLastControl) ::SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {
// The built-in English text is used when the string table lacks the prompt.
CString Prompt(UINT id, const char* fallback) {
    CString s;
    if (!s.LoadString(id)) s = fallback;
    return s;
}
// Does not return, because Fail throws. The number readers below rely on this: their assignment
// after the check is reached only with a good value.
void FailBox(CDataExchange* pDX, const CString& text) {
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    pDX->Fail();
}
CString GetText(HWND h) {
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}
// "%1" and "%2" of the library's prompts.
CString Fill(CString f, const CString& a, const CString& b = CString()) {
    // %1 is replaced before %2, so a first value containing "%2" would be altered too; the callers
    // here pass formatted numbers.
    f.Replace("%1", a);
    f.Replace("%2", b);
    return f;
}
// Shared by the integer DDX_Text overloads. The variable is written only after every check passes,
// so a rejected entry leaves it unchanged.
template <class T>
void TextNumber(CDataExchange* pDX, int nIDC, T& value, bool isSigned) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        char buf[32];
        if (isSigned) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        else std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
        ::SetWindowText(h, buf);
        return;
    }
    CString t = GetText(h);
    t.Trim();
    const char* s = t.GetString();
    char* end = nullptr;
    // strtoll and strtoull report overflow through errno but don't clear it on success, so an old
    // error would otherwise reject good input.
    errno = 0;
    bool ok = *s != 0;
    long long v = 0;
    if (ok) {
        if (isSigned) v = std::strtoll(s, &end, 10);
        else {
            // strtoull accepts a minus sign and wraps, turning "-1" into the largest value, so the
            // sign is refused up front.
            ok = *s != '-';
            unsigned long long u = std::strtoull(s, &end, 10);
            v = static_cast<long long>(u);
            // Compared before narrowing: 300 for a BYTE exceeds 255 and is refused instead of
            // becoming 44.
            if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max())) ok = false;
        }
        // end must have reached the terminator, so "12a" fails although 12 was parsed. Blank input
        // has already failed, as the trimmed text is empty.
        ok = ok && errno == 0 && end && *end == 0;
        if (isSigned && ok)
            ok = v >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                 v <= static_cast<long long>(std::numeric_limits<T>::max());
    }
    if (!ok)
        FailBox(pDX, isSigned ? Prompt(AFX_IDP_PARSE_INT, "Please enter an integer.")
                              : Prompt(AFX_IDP_PARSE_UINT, "Please enter a positive integer."));
    value = static_cast<T>(v);
}
// digits counts significant digits, not decimals. With 6, the value 1234567 is shown as
// 1.23457e+06, and saving that text unchanged stores 1234570.
template <class T>
void TextReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        ::SetWindowText(h, buf);
        return;
    }
    CString t = GetText(h);
    t.Trim();
    char* end = nullptr;
    double d = std::strtod(t.GetString(), &end);
    // Text such as "inf", "nan" or "1e999" parses without leftover characters, so the finite check
    // is what refuses it.
    if (t.IsEmpty() || !end || *end != 0 || !std::isfinite(d))
        FailBox(pDX, Prompt(AFX_IDP_PARSE_REAL, "Please enter a number."));
    value = static_cast<T>(d);
}
// Both bounds are allowed values. Nothing is checked while loading, so an out-of-range variable is
// still displayed.
template <class T>
void MinMax(CDataExchange* pDX, T value, T mn, T mx, bool real) {
    if (!pDX->m_bSaveAndValidate || (value >= mn && value <= mx)) return;
    char a[64], b[64];
    if (real) {
        std::snprintf(a, sizeof a, "%g", static_cast<double>(mn));
        std::snprintf(b, sizeof b, "%g", static_cast<double>(mx));
    } else if (std::is_signed_v<T>) {
        std::snprintf(a, sizeof a, "%lld", static_cast<long long>(mn));
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(mx));
    } else {
        std::snprintf(a, sizeof a, "%llu", static_cast<unsigned long long>(mn));
        std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(mx));
    }
    FailBox(pDX, Fill(real ? Prompt(AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2.")
                           : Prompt(AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."),
                      a, b));
}
}  // namespace

// Attaches the control on the first exchange, in either direction. Later passes return at once
// because rControl then has a window; subclassing it again is neither needed nor wanted.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = GetText(h);
    else ::SetWindowText(h, value.GetString());
}
void DDX_Text(CDataExchange* pDX, int nIDC, LPTSTR value, int nMaxLen) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CString t = GetText(h);
        zyv::Utf8CopyToField(value, static_cast<size_t>(nMaxLen), t.GetString());
    } else {
        ::SetWindowText(h, value);
    }
}
// The variable's type sets the accepted range as well as the format: a short takes -32768 to
// 32767, a BYTE 0 to 255.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextNumber(pDX, nIDC, value, true); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { TextNumber(pDX, nIDC, value, false); }
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) { TextNumber(pDX, nIDC, value, true); }
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) { TextNumber(pDX, nIDC, value, false); }
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextReal(pDX, nIDC, value, 6); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextReal(pDX, nIDC, value, 15); }

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// nIDC names the first button of a group, and value is the zero-based position of the checked one.
// With the third of four checked, saving gives 2; with none checked it gives -1, and loading -1
// clears them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    HWND dlg = ::GetParent(first);
    std::vector<HWND> kids = ChildWindows(dlg);
    size_t i = 0;
    while (i < kids.size() && kids[i] != first) ++i;
    if (pDX->m_bSaveAndValidate) value = -1;
    int n = 0;
    for (size_t j = i; j < kids.size(); ++j, ++n) {
        HWND k = kids[j];
        DWORD st = static_cast<DWORD>(GetWindowLong(k, GWL_STYLE));
        // The first button normally has WS_GROUP itself, so the style marks the start of the next
        // group only from the second control on.
        if (j > i && (st & WS_GROUP)) break;
        UINT type = st & BS_TYPEMASK;
        char cls[16] = {};
        GetClassName(k, cls, sizeof cls);
        // Any control that is not a radio button also ends the group, so a label placed between
        // two buttons in creation order cuts off those after it.
        if (strcasecmp(cls, "Button") != 0 || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)) break;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessage(k, BM_GETCHECK, 0, 0) == BST_CHECKED) value = n;
        } else {
            ::SendMessage(k, BM_SETCHECK, n == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// -1 stands for no selection both ways: CB_GETCURSEL returns it and CB_SETCURSEL clears the
// selection on it.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = GetText(h);
        return;
    }
    // CB_SELECTSTRING matches by prefix, so "Red" may select "Red wine". If nothing matches, the
    // text goes into the edit field, except in a drop-down list, which has none.
    if (::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
            CB_ERR &&
        (GetWindowLong(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST)
        ::SetWindowText(h, value.GetString());
}
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = GetText(h);
        return;
    }
    // Matches the whole entry, so "Red" does not select "Red wine"; the search from -1 starts at
    // the top of the list.
    LRESULT i =
        ::SendMessage(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
    if (i != CB_ERR) ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    else if ((GetWindowLong(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) ::SetWindowText(h, value.GetString());
}
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
    else ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
namespace {
void LBString(CDataExchange* pDX, int nIDC, CString& value, bool exact) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Emptied first, so a list with no selection yields an empty string and not the previous
        // value.
        value.Empty();
        LRESULT i = ::SendMessage(h, LB_GETCURSEL, 0, 0);
        if (i == LB_ERR) return;
        LRESULT n = ::SendMessage(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // LB_GETTEXTLEN leaves out the terminator, hence the extra character in the buffer.
        char* buf = value.GetBuffer(static_cast<int>(n) + 1);
        ::SendMessage(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        value.ReleaseBuffer(static_cast<int>(n));
        return;
    }
    // When nothing matches, the search gives LB_ERR, which is -1, and passing that to LB_SETCURSEL
    // clears the selection.
    LRESULT i = ::SendMessage(h, exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(value.GetString()));
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}
}  // namespace
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) { LBString(pDX, nIDC, value, false); }
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) { LBString(pDX, nIDC, value, true); }

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
    else ::SendMessage(h, TBM_SETPOS, TRUE, value);
}
void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) ::SendMessage(h, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
    else ::SendMessage(h, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
}

// Saving rejects text longer than nChars. Loading instead limits typing in the edit control
// prepared last, so this must come right after that control's DDX_Text.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            char n[16];
            std::snprintf(n, sizeof n, "%d", nChars);
            FailBox(pDX, Fill(Prompt(AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."), n));
        }
    } else if (pDX->m_idLastControl && pDX->m_bEditLastControl) {
        ::SendMessage(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}
void DDV_MinMaxInt(CDataExchange* pDX, int v, int a, int b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT v, UINT a, UINT b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxLong(CDataExchange* pDX, LONG v, LONG a, LONG b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD v, DWORD a, DWORD b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxShort(CDataExchange* pDX, short v, short a, short b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxByte(CDataExchange* pDX, BYTE v, BYTE a, BYTE b) { MinMax(pDX, v, a, b, false); }
void DDV_MinMaxFloat(CDataExchange* pDX, float v, float a, float b) { MinMax(pDX, v, a, b, true); }
void DDV_MinMaxDouble(CDataExchange* pDX, double v, double a, double b) { MinMax(pDX, v, a, b, true); }
// Loading sets the slider's own range on the control prepared last, with a in the low word and b
// in the high word. Saving checks the value like the other range functions.
void DDV_MinMaxSlider(CDataExchange* pDX, DWORD v, DWORD a, DWORD b) {
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_idLastControl) ::SendMessage(pDX->m_idLastControl, TBM_SETRANGE, FALSE, MAKELONG(a, b));
        return;
    }
    MinMax(pDX, v, a, b, false);
}

// ---- the drawn message box ----------------------------------------------------------
namespace zyv::ui {

// Measures the text, builds a template in memory around it and runs that as an ordinary modal
// dialog. Returns the ID of the button chosen.
int PresentMessageBox(const ZYV_MESSAGEBOX& box) {
    std::vector<int> buttons = zyv::MessageBoxButtons(box.type);
    int def = zyv::MessageBoxDefaultButton(box.type);
    QFont f = DialogFont("MS Shell Dlg", 8);
    int bx, by;
    BaseUnits(f, &bx, &by);
    QFontMetrics fm(f);
    // The text wraps at 280 dialog units; with bx = 6 that is 420 pixels.
    QRect tr = fm.boundingRect(QRect(0, 0, 280 * bx / 4, 4000), Qt::TextWordWrap, Q(box.text));
    UINT icon = box.type & MB_ICONMASK;
    int iconW = icon ? 32 : 0;
    // The box's size in dialog units, from the text and the buttons.
    short textCx = static_cast<short>((tr.width() * 4 + bx - 1) / bx + 2);
    short textCy = static_cast<short>((tr.height() * 8 + by - 1) / by + 2);
    short iconDu = static_cast<short>(iconW ? (iconW * 4 + bx - 1) / bx + 10 : 0);
    // Each button is 50 units wide with a gap of 4, and no gap follows the last: two buttons take
    // 2 * 54 - 4 = 104.
    short btnsCx = static_cast<short>(buttons.size() * 54 - 4);
    short cx = static_cast<short>(std::max<int>(iconDu + textCx + 14, btnsCx + 14));
    short top = static_cast<short>(std::max<int>(textCy, iconW ? (iconW * 8 + by - 1) / by : 0));
    // A margin of 7, the taller of text and icon, a gap of 7, the 14-unit buttons and a margin of
    // 7. The buttons' y of top + 14 below depends on the same sum.
    short cy = static_cast<short>(top + 7 + 14 + 7 + 7);
    zyv::res::DlgTemplate t{0,
                            box.caption ? box.caption : "",
                            DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            0,
                            0,
                            cx,
                            cy,
                            "MS Shell Dlg",
                            8,
                            {}};
    if (icon) {
        UINT iconId = icon == MB_ICONHAND          ? 32513
                      : icon == MB_ICONQUESTION    ? 32514
                      : icon == MB_ICONEXCLAMATION ? 32515
                                                   : 32516;
        (void)iconId;
        // Control ID 20 must match the one OnInitDialog sends STM_SETICON to; the picture is
        // supplied there, not by the template.
        t.items.push_back(zyv::res::Icon(0, 20, 7, 7, 21, 20));
    }
    t.items.push_back(
        zyv::res::LText(box.text, 0xFFFF, static_cast<short>(7 + iconDu), 7, textCx, textCy, 0x80 /*SS_NOPREFIX*/));
    short x = static_cast<short>((cx - btnsCx) / 2);
    for (int b : buttons) {
        const char* name = zyv::SystemButtonText(b);
        t.items.push_back(
            b == def ? zyv::res::DefPushButton(name, static_cast<UINT>(b), x, static_cast<short>(top + 14), 50, 14)
                     : zyv::res::PushButton(name, static_cast<UINT>(b), x, static_cast<short>(top + 14), 50, 14));
        x = static_cast<short>(x + 54);
    }
    // Ends with the ID of whichever button was pressed, without passing through OnOK and its data
    // exchange.
    class CBox : public CDialog {
    public:
        UINT icon = 0;
        BOOL OnInitDialog() override {
            if (icon) {
                HICON hi = ::LoadIcon(nullptr, MAKEINTRESOURCE(icon));
                if (hi) SendDlgItemMessage(20, STM_SETICON, reinterpret_cast<WPARAM>(hi), 0);
            }
            return TRUE;
        }
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
            UINT id = LOWORD(wParam);
            if (id >= IDOK && id <= IDCONTINUE && HIWORD(wParam) == BN_CLICKED) {
                // Escape and the close box answer Cancel only when the box has it.
                if (id == IDCANCEL && !GetDlgItem(IDCANCEL)) {
                    // Escape in a box with only OK answers IDOK. In a Yes/No box it is swallowed
                    // and the box stays open, since neither answer can be assumed.
                    if (GetDlgItem(IDOK) && !GetDlgItem(IDNO)) EndDialog(IDOK);
                    return TRUE;
                }
                EndDialog(static_cast<int>(id));
                return TRUE;
            }
            return CDialog::OnCommand(wParam, lParam);
        }
    } dlg;
    dlg.icon = icon == MB_ICONHAND          ? 32513
               : icon == MB_ICONQUESTION    ? 32514
               : icon == MB_ICONEXCLAMATION ? 32515
               : icon                       ? 32516
                                            : 0;
    // The template is a local that the dialog only points to; it stays valid because DoModal
    // returns before this function does.
    dlg.InitModalIndirect(&t, box.hWndOwner ? CWnd::FromHandle(box.hWndOwner) : nullptr);
    INT_PTR r = dlg.DoModal();
    // If the dialog could not be built, the caller gets the default button's answer instead of -1,
    // which is not a button ID.
    if (r == -1) return def;
    return static_cast<int>(r);
}

}  // namespace zyv::ui
