// Dialog templates of the docking panes of this folder.
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{
        {},
        {
            {131, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {Control("", 1001, WC_LISTVIEW, WS_BORDER | LVS_REPORT, 0, 0, 0, 0)}},
            {132, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {Control("", 1001, WC_LISTVIEW, WS_BORDER | LVS_REPORT, 0, 0, 0, 0)}},
            {238, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {LText("", 1001, 4, 4, 150, 10)}},
        },
        {}, {}, {}, {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
