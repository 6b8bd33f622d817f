/*
 * Keeps three tables of icon resource numbers and turns such a table into two image lists, one on
 * the window colour and one on the highlight colour.
 */
#include <journal/EventIcons.h>

#include <mfc/afxwin.h>

const UINT kAlarmListIcons[35] = {295, 296, 268, 236, 252, 290, 282, 274, 256, 692, 231, 278,
                                  280, 286, 276, 272, 232, 234, 246, 258, 238, 260, 244, 248,
                                  242, 240, 266, 859, 868, 254, 270, 262, 284, 250, 1106};
const UINT kEventListIcons[35] = {140, 142, 268, 236, 252, 290, 282, 274, 256, 692, 231, 278,
                                  280, 286, 276, 272, 232, 234, 246, 258, 238, 260, 244, 248,
                                  242, 240, 266, 859, 868, 254, 270, 262, 284, 250, 1106};
// The position in a table is the image index. This table matches kEventListIcons up to position 26
// and then differs: position 28 is 254 here but 868 there.
const UINT kJournalEventIcons[34] = {140, 142, 268, 236, 252, 290, 282, 274, 256, 692, 231, 278,
                                     280, 286, 276, 272, 232, 234, 246, 258, 238, 260, 244, 248,
                                     242, 240, 266, 264, 254, 270, 262, 284, 250, 1106};

// Both lists are filled in the same order, so one index serves normal and selected rows. With a
// count of 0, icons is not read and may be null.
void MakeEventImageLists(CImageList& normal, CImageList& selected, const UINT* icons, int count) {
    const COLORREF backs[2] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT)};
    CImageList* lists[2] = {&normal, &selected};
    for (int k = 0; k < 2; ++k) {
        CImageList& list = *lists[k];
        if (!list.Create(17, 17, ILC_COLOR32, 1, 1)) continue;
        list.SetBkColor(backs[k]);
        for (int i = 0; i < count; ++i) {
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(icons[i]))) {
                // The image list keeps its own copy, so the icon handle can go straight after.
                list.Add(icon);
                ::DestroyIcon(icon);
            }
        }
    }
}
