// In-place label editors of the list and tree views.
#include <unordered_map>

#include "mfc/controls.h"
#include "ui/commctl_p.h"

namespace zyv::ui::cc {
namespace {

class CLabelEdit : public CEdit {
public:
    HWND control;
    std::function<void(const char*)> end;
    bool ending = false;

    // DestroyWindow ends in PostNcDestroy, which deletes this object, so the text, the callback
    // and the handle are taken into locals first and nothing after the destruction touches a
    // member. The ending flag keeps a WM_KILLFOCUS raised by the destruction from finishing the
    // edit twice.
    void Finish(bool cancel) {
        if (ending) return;
        ending = true;
        CString text;
        GetWindowText(text);
        auto done = std::move(end);
        HWND self = m_hWnd;
        // The editor goes before the owner hears, as the list does, so that
        // the owner's answer may start another edit.
        Forget();
        ::DestroyWindow(self);
        if (done) done(cancel ? nullptr : text.GetString());
    }
    void Forget();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            Finish(wp == VK_ESCAPE);
            return 0;
        }
        if (msg == WM_KILLFOCUS && !ending) {
            // The base class handles the loss of focus while the object still exists, since Finish
            // deletes it; r is a local for the same reason.
            LRESULT r = CEdit::WindowProc(msg, wp, lp);
            Finish(false);
            return r;
        }
        return CEdit::WindowProc(msg, wp, lp);
    }
    void PostNcDestroy() override { delete this; }
};

std::unordered_map<uint32_t, CLabelEdit*> g_editors;  // by control, user-interface thread only

void CLabelEdit::Forget() {
    auto it = g_editors.find(HwndToValue(control));
    if (it != g_editors.end() && it->second == this) g_editors.erase(it);
}

}  // namespace

HWND BeginLabelEdit(HWND control, const QRect& rc, const std::string& text, std::function<void(const char*)> end) {
    // A control has one editor at a time: an edit still open in it is finished first, with its
    // text handed over, and its owner hears of it before the new editor exists. If Create then
    // fails, end is dropped without being called.
    EndLabelEdit(control, false);
    auto* e = new CLabelEdit;
    e->control = control;
    e->end = std::move(end);
    CRect r(rc.left(), rc.top(), rc.left() + std::max(40, rc.width()), rc.top() + std::max(18, rc.height()));
    if (!e->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, CWnd::FromHandle(control), 1)) {
        delete e;
        return HWND();
    }
    g_editors[HwndToValue(control)] = e;
    e->SetWindowText(text.c_str());
    e->SetSel(0, -1);
    e->SetFocus();
    return e->m_hWnd;
}

HWND LabelEditOf(HWND control) {
    auto it = g_editors.find(HwndToValue(control));
    return it == g_editors.end() ? HWND() : it->second->m_hWnd;
}

void EndLabelEdit(HWND control, bool cancel) {
    auto it = g_editors.find(HwndToValue(control));
    if (it != g_editors.end()) it->second->Finish(cancel);
}

}  // namespace zyv::ui::cc
