// Dialog templates of the docking panes of this folder.
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>

#ifndef PBS_MARQUEE
#define PBS_MARQUEE 0x08
#endif
#ifndef PBM_SETMARQUEE
#define PBM_SETMARQUEE (WM_USER + 10)
#endif
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{
        {},
        {
            {975, "", WS_POPUP | WS_BORDER, 0, 0, 180, 40, "MS Sans Serif", 8,
             {CText("", 1001, 5, 5, 170, 10),
              Control("", 1002, "msctls_progress32", PBS_MARQUEE, 5, 20, 170, 10)}},
            {130, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {Control("", 1001, WC_TREEVIEW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 0, 0)}},
            {237, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {LText("", 1001, 4, 4, 300, 10)}},
            {1001, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {LText("", 1002, 4, 4, 150, 10)}},
        },
        {}, {}, {}, {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
