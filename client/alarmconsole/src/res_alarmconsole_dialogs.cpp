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
            {705, "Alarm Control", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 320, 220, "MS Sans Serif", 8,
             {PushButton("Video verification", 1387, 6, 6, 90, 16), PushButton("Action", 1386, 100, 6, 90, 16),
              PushButton("Confirmation", 1388, 194, 6, 90, 16), PushButton(">", 1448, 300, 100, 14, 20),
              PushButton("<", 1449, 300, 100, 14, 20), LText("", 1391, 6, 180, 280, 10),
              LText("", 1392, 6, 194, 280, 10)}},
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
