// Modal dialogs answered by a test, in order, per template: each step drives
// the dialog as an operator would (texts, buttons, the dialog's own object);
// a dialog still open after its step is cancelled; a dialog without a step
// fails the test and is cancelled, unless it is one the test allows (a box
// that comes up any number of times, or never, as a buffering box does while
// a stream starts): that one is cancelled. Steps left at the end fail the test.
#pragma once

#include <gtest/gtest.h>

#include <mfc/afxwin.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace zyvtest {

class ModalScript {
public:
    using Step = std::function<void(CDialog&)>;
    ModalScript() { m_prev = zyv::SetModalDialogHook(&Hook, this, &m_prevCtx); }
    ~ModalScript() {
        zyv::SetModalDialogHook(m_prev, m_prevCtx);
        for (auto& [id, steps] : m_steps) EXPECT_TRUE(steps.empty()) << "dialog " << id << " was not shown";
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ModalScript& On(UINT id, Step step) {
        m_steps[id].push_back(std::move(step));
        return *this;
    }
    ModalScript& Allow(UINT id) {
        m_allowed.insert(id);
        return *this;
    }

private:
    static void Hook(void* ctx, HWND h, UINT id) {
        auto* self = static_cast<ModalScript*>(ctx);
        auto& steps = self->m_steps[id];
        CDialog* dlg = static_cast<CDialog*>(CWnd::FromHandlePermanent(h));
        if (steps.empty() && self->m_allowed.count(id)) {
            // allowed: cancelled below
        } else if (steps.empty() || !dlg) {
            ADD_FAILURE() << "unexpected dialog " << id;
        } else {
            Step step = std::move(steps.front());
            steps.pop_front();
            step(*dlg);
        }
        // An ended dialog is hidden until its loop returns; one still shown is cancelled.
        if (::IsWindow(h) && ::IsWindowVisible(h)) ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
    }
    std::map<UINT, std::deque<Step>> m_steps;
    std::set<UINT> m_allowed;
    zyv::ModalDialogHook m_prev = nullptr;
    void* m_prevCtx = nullptr;
};

}  // namespace zyvtest
