// WM_GETMINMAXINFO: the record a top-level window fills before it is shown
// or sized, and the message-map entry that hands it to the window's
// OnGetMinMaxInfo (MINMAXINFO*). The tracking sizes bound the size the
// window can be given, by the program or by the operator, measured as the
// window system measures the window's rectangle here (its client area).
#pragma once
#include <mfc/wnd.h>

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
typedef MINMAXINFO* LPMINMAXINFO;

#define ON_WM_GETMINMAXINFO()                                                                 \
    ZYV_MM(WM_GETMINMAXINFO, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM, LPARAM l) -> LRESULT { \
               static_cast<ThisClass*>(t)->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l)); \
               return 0;                                                                      \
           }))
