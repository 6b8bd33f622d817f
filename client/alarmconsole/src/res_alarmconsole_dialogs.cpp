// Dialog templates of the manager dialogs of this folder.
#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
// Builds the table of strings and dialog templates, each keyed by the number that the code loads
// it with. Those numbers are a contract: CDialogChangeEventMode shows 560 with description 629 for
// mode 1 and 559 with 628 for mode 2, so changing a text here changes what the user believes the
// mode does. Adjacent literals are joined as they stand, so the space at the end of a piece keeps
// two words apart. Control 1616 is an owner-data list: it stores no rows itself and its parent
// must supply their text.
const Source& Resources() {
    // Built on the first call, so the table is complete even when that call comes during static
    // initialization, whose order across source files is not fixed. Being static, it also keeps
    // its address until the program ends.
    static const Source s{
        {
            {559, "С отображаемых на видео устройств"},
            {560, "Со всех зарегистрированных устройств"},
            {628,
             "Weskomar CMS только отображает журналы событий живого видео на экране. В данном режиме Weskomar CMS "
             "не использует функции управления тревогой, а только отображает журналы событий."},
            {317, "В Базе данных нет информации о действиях."},
            {318, "База данных не содержит списка событий."},
            {428, "Всплывающее изображение миниатюр"},
            {429, "Всплывающий мгновенный просмотр"},
            {430, "Всплывающее мгновенное воспроизведение"},
            {431, "Переход к заданному значению"},
            {432, "Воспроизведение предупреждающего сигнала"},
            {433, "Отправка e-mail"},
            {434, "Отправка изображения на FTP-сервер"},
            {435, "Отправка предупреждающего сигнала"},
            {758, "Активировать выход реле"},
            {629,
             "Weskomar CMS отображает журналы событий всех зарегистрированных устройств. В данном режиме "
             "Weskomar CMS использует все функции управления тревогой."},
        },
        {
            {229,
             "Alarm Manager",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             619,
             291,
             "MS Sans Serif",
             9,
             {LText("Device :", static_cast<UINT>(-1), 10, 10, 40, 10), ComboBox(1323, 52, 8, 200, 120),
              GroupBox("Event Signal", 1194, 6, 26, 250, 258),
              Control("", 1180, "SysTreeView32",
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                          TVS_SHOWSELALWAYS,
                      12, 38, 238, 240),
              PushButton("Copy", 1560, 200, 8, 50, 14, WS_DISABLED), GroupBox("", 1195, 262, 4, 350, 262),
              PushButton("Setup", 1559, 556, 12, 50, 14),
              CheckBox("Process the event as an alarm", 1196, 270, 14, 200, 10),
              GroupBox("Schedule/Priority", 1192, 268, 30, 338, 50), LText("Time Schedule:", 1185, 276, 44, 60, 10),
              LText("Time Schedule:", 1189, 340, 44, 180, 10), ComboBox(1186, 340, 42, 180, 80),
              PushButton("Property", 1078, 528, 42, 70, 14), LText("Priority:", 1187, 276, 62, 60, 10),
              LText("Priority:", 1190, 340, 62, 180, 10), ComboBox(1188, 340, 60, 180, 80),
              GroupBox("Action", 1193, 268, 84, 338, 178),
              Control("", 1616, "SysListView32",
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                          LVS_SHOWSELALWAYS,
                      274, 96, 326, 160),
              DefPushButton("Close", IDOK, 556, 270, 50, 14)}},
            {870,
             "Receiving event signals",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             223,
             81,
             "MS Shell Dlg",
             8,
             {LText("Receiving event signals :", 1537, 7, 9, 90, 10), ComboBox(1278, 98, 7, 118, 60),
              LText("Static", 1536, 7, 26, 209, 30), DefPushButton("OK", IDOK, 112, 60, 50, 14),
              PushButton("Cancel", IDCANCEL, 166, 60, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// Hooks the table into the resource registry before main runs, through the constructor of the one
// static object. Everything here has internal linkage, so this call is how the table becomes
// reachable from other code; without it the dialogs and strings would not be registered.
struct Registrar {
    // Passes a pointer, which stays valid after the constructor returns because the table is a
    // static and not a temporary.
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
