// Dialog templates of the manager dialogs of this folder.
#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{
        {},
        {
            {2130, "Диспетчер тревог", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
            {2131, "Приём сигналов событий", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
        },
        {}, {}, {}, {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
