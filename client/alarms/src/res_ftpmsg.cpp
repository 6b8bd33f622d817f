// Dialog template and caption of the senders' progress window.
#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
// The table is a function-local static, built on the first call and kept until exit, so the
// address given to Register stays valid.
const Source& Resources() {
    static const Source s{
        {{382, "Сообщение"}},
        {{698,
          "",
          WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          277,
          93,
          "MS Sans Serif",
          9,
          {EditText(1363, 7, 7, 263, 79,
                    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL)}}},
        {},
        {},
        {},
        {}};
    return s;
}
// Constructing the static object below registers the table; no other code calls it.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
