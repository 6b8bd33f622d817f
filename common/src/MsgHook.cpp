#include "zyvcommon/MsgHook.h"

#include "zyvcommon/Console.h"

std::unordered_map<uint32_t, CMsgHook*>& CMsgHook::Map() {
    static std::unordered_map<uint32_t, CMsgHook*> map;
    return map;
}

CMsgHook::~CMsgHook() { UnsetHook(); }

BOOL CMsgHook::SetHook(HWND hWnd) {
    if (!zyv::IsUiThread()) return FALSE;
    UnsetHook();
    if (!hWnd || !::IsWindow(hWnd)) return FALSE;
    auto prev = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hWnd, GWLP_WNDPROC));
    if (!prev || !::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MsgHookProc))) return FALSE;
    m_hWnd = hWnd;
    m_pfnPrev = prev;
    auto& map = Map();
    auto it = map.find(HwndToValue(hWnd));
    if (it != map.end() && it->second != this) {
        // The older hook lets go of the window without putting its procedure
        // back: the window now runs through this hook, which calls the older one's
        // predecessor chain as it found it.
        it->second->m_hWnd = HWND();
        it->second->m_pfnPrev = nullptr;
    }
    map[HwndToValue(hWnd)] = this;
    return TRUE;
}

void CMsgHook::UnsetHook() {
    if (!zyv::IsUiThread()) return;
    if (m_hWnd) {
        if (::IsWindow(m_hWnd) && m_pfnPrev)
            ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnPrev));
        auto& map = Map();
        auto it = map.find(HwndToValue(m_hWnd));
        if (it != map.end() && it->second == this) map.erase(it);
    }
    m_hWnd = HWND();
    m_pfnPrev = nullptr;
}

LRESULT CMsgHook::CallPrevious(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_pfnPrev ? ::CallWindowProc(m_pfnPrev, m_hWnd, msg, wParam, lParam) : 0;
}

LRESULT CALLBACK CMsgHook::MsgHookProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& map = Map();
    auto it = map.find(HwndToValue(hWnd));
    if (it == map.end()) return 1;
    CMsgHook* hook = it->second;
    WNDPROC prev = hook->m_pfnPrev;
    if (!hook->OnMsgHook(msg, wParam, lParam)) return 1;
    // The handler may have unhooked (or destroyed) itself: the procedure it
    // found still gets the message.
    return prev ? ::CallWindowProc(prev, hWnd, msg, wParam, lParam) : 0;
}

// The default traces the message and passes it on.
BOOL CMsgHook::OnMsgHook(UINT msg, WPARAM wParam, LPARAM lParam) {
    CConsole::Trace("CMsgHook::OnMsgHook ( [ Msg : %d, WPARAM : 0x%x, LPARAM : 0x%x ] )\n", static_cast<int>(msg),
                    static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    return TRUE;
}
