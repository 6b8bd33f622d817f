// Dialog templates of the manager dialogs of this folder.
#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{
        {},
        {
            {153, "Диспетчер раскладок экрана", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
            {2110, "Диспетчер групп пользователей", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
            {2111, "Права группы пользователей", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
            {2112, "Смена пароля", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
            {2113, "Опции", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 120, "MS Sans Serif", 8,
             {DefPushButton("OK", IDOK, 128, 99, 50, 14), PushButton("Отмена", IDCANCEL, 183, 99, 50, 14)}},
        },
        {}, {}, {}, {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
