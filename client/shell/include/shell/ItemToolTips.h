// The tool tips of the client's trees: every item is a tool of its own
// whose text, asked for when the tip shows, is the item's whole caption.
// A tree turns tool tips on when it is attached to its window, names the
// item under the mouse in its OnToolHitTest and answers the text requests
// (TTN_NEEDTEXTA, TTN_NEEDTEXTW) it gets as WM_NOTIFY through these two.
#pragma once

#include <mfc/commctrl.h>
#include <mfc/treectrl.h>

#include <memory>

namespace shell {

// The last texts a tree handed out, one buffer per character width; each is
// replaced by the next request of its width and freed with the tree.
struct ItemTipBuffers {
    std::unique_ptr<char[]> narrow;
    std::unique_ptr<char16_t[]> wide;
};

// The tool at a point of the tree's client area: when the point lies on an
// item's icon, label or state image, the tree window with the item's handle
// as the id, the item's text rectangle as the area and the text asked for
// (LPSTR_TEXTCALLBACK); returns the item's handle, else -1.
INT_PTR ItemToolHitTest(const CTreeCtrl& tree, CPoint point, TOOLINFO* pTI);

// A text request to the tree: false (not handled) for the tree window's own
// tool (flagged as a window, its id the tree's window). Otherwise the whole
// caption of the item the request's id names while the mouse (the position
// of the message being handled) lies on an item's icon, label or state
// image, else an empty text, copied into the buffer of the request's width
// (UTF-8, or UTF-16 for TTN_NEEDTEXTW) and handed back; true.
bool AnswerItemToolTip(const CTreeCtrl& tree, NMHDR* pNMHDR, ItemTipBuffers& buffers);

}  // namespace shell
