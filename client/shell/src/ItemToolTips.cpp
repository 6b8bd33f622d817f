/*
 * Gives each item of a tree control its own tooltip, in two steps joined by the item's handle. The
 * hit test makes the item under the mouse a tool with the handle as id and leaves its text open.
 * When the tooltip asks for the text, the answer takes the handle back from the notification and
 * puts the text in the caller's buffers, which must outlive the call.
 */
#include <shell/ItemToolTips.h>

#include <mfc/cstring.h>

#include <cstring>
#include <string>

namespace shell {
namespace {

HTREEITEM ItemOn(const CTreeCtrl& tree, CPoint point) {
    UINT flags = 0;
    HTREEITEM item = tree.HitTest(point, &flags);
    // Hits on the indent, the expand button or the space right of the label count as no item.
    return item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) ? item : nullptr;
}

}  // namespace

INT_PTR ItemToolHitTest(const CTreeCtrl& tree, CPoint point, TOOLINFO* pTI) {
    HTREEITEM item = ItemOn(tree, point);
    if (!item) return -1;
    if (pTI) {
        pTI->hwnd = tree.GetSafeHwnd();
        pTI->uId = reinterpret_cast<UINT_PTR>(item);
        pTI->uFlags = 0;
        if (!tree.GetItemRect(item, &pTI->rect, TRUE)) pTI->rect = RECT{};
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return static_cast<INT_PTR>(reinterpret_cast<UINT_PTR>(item));
}

bool AnswerItemToolTip(const CTreeCtrl& tree, NMHDR* pNMHDR, ItemTipBuffers& buffers) {
    if (!pNMHDR || (pNMHDR->code != TTN_NEEDTEXTA && pNMHDR->code != TTN_NEEDTEXTW)) return false;
    const bool wide = pNMHDR->code == TTN_NEEDTEXTW;
    const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW*>(pNMHDR)->uFlags
                            : reinterpret_cast<NMTTDISPINFO*>(pNMHDR)->uFlags;
    // Here idFrom holds the tree's own window handle, not an item, so it must not reach
    // GetItemText.
    if ((flags & TTF_IDISHWND) && pNMHDR->idFrom == static_cast<UINT_PTR>(HwndToValue(tree.GetSafeHwnd())))
        return false;
    const DWORD pos = ::GetMessagePos();
    // The casts keep the sign on monitors left of or above the primary one: a low word of 65336
    // becomes x = -200.
    CPoint at(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    tree.ScreenToClient(&at);
    // The mouse position only decides whether there is a text; the item itself comes from idFrom.
    // Off any item the answer is an empty text.
    const CString text =
        ItemOn(tree, at) ? tree.GetItemText(reinterpret_cast<HTREEITEM>(pNMHDR->idFrom)) : CString();
    if (wide) {
        const std::u16string w = zyv::Utf8ToUtf16(text.GetString());
        // The notification keeps only a pointer, so the text cannot be a local. The next wide
        // request frees this one.
        buffers.wide = std::make_unique<char16_t[]>(w.size() + 1);
        std::memcpy(buffers.wide.get(), w.c_str(), (w.size() + 1) * sizeof(char16_t));
        reinterpret_cast<NMTTDISPINFOW*>(pNMHDR)->lpszText = buffers.wide.get();
    } else {
        const size_t n = static_cast<size_t>(text.GetLength());
        buffers.narrow = std::make_unique<char[]>(n + 1);
        std::memcpy(buffers.narrow.get(), text.GetString(), n + 1);
        reinterpret_cast<NMTTDISPINFO*>(pNMHDR)->lpszText = buffers.narrow.get();
    }
    return true;
}

}  // namespace shell
