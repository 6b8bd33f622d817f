// CMsgHook: takes over one window's procedure so that a derived class sees
// each of the window's messages before the window does.
#pragma once

#include "mfc/afxwin.h"

#include <unordered_map>

class CMsgHook {
public:
    CMsgHook() = default;
    virtual ~CMsgHook();
    CMsgHook(const CMsgHook&) = delete;
    CMsgHook& operator=(const CMsgHook&) = delete;

    // On the user-interface thread only (FALSE elsewhere, and for a handle
    // that is no window); a window's earlier hook is replaced.
    BOOL SetHook(HWND hWnd);
    void UnsetHook();
    HWND GetHookedWnd() const { return m_hWnd; }

    static LRESULT CALLBACK MsgHookProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // TRUE passes the message on to the window, FALSE swallows it.
    virtual BOOL OnMsgHook(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window's procedure (for a hook that handles a message itself and
    // still wants the window's answer).
    LRESULT CallPrevious(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = HWND();
    WNDPROC m_pfnPrev = nullptr;

private:
    // Window -> its hook; changed and read on the user-interface thread only.
    static std::unordered_map<uint32_t, CMsgHook*>& Map();
};
