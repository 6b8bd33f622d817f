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

#include <vector>

namespace {
using namespace zyv::res;

// The PTZ pane and the PTZ control window: the header, the nine direction
// buttons, the speed slider, zoom, focus and iris, and the preset list.
std::vector<DlgItem> PtzItems(bool window) {
    std::vector<DlgItem> items = {
        Icon(173, 1587, 3, 11, 11, 11), LText("", 1586, 18, 11, 84, 18)};
    static const char* const kDirections[9] = {"NW", "N", "NE", "W", "H", "E", "SW", "S", "SE"};
    for (int i = 0; i < 9; ++i)
        items.push_back(PushButton(kDirections[i], 1214 + i, short(57 + (i % 3) * 21), short(43 + (i / 3) * 21), 20, 20));
    items.push_back(LText("Скорость", 1337, 1, 106, 54, 14));
    items.push_back(Control("", 1129, "msctls_trackbar32", TBS_HORZ, 57, 106, 63, 14));
    const char* zoomIn = window ? "Zoom +" : "Z +";
    const char* zoomOut = window ? "Zoom -" : "Z -";
    const char* focusNear = window ? "Focus +" : "F +";
    const char* focusFar = window ? "Focus -" : "F -";
    items.push_back(PushButton(zoomIn, 1233, 57, 130, 20, 20));
    items.push_back(PushButton(focusNear, 1231, 78, 130, 20, 20));
    items.push_back(PushButton("I +", 1229, 99, 130, 20, 20));
    items.push_back(PushButton(zoomOut, 1234, 57, 151, 20, 20));
    items.push_back(PushButton(focusFar, 1232, 78, 151, 20, 20));
    items.push_back(PushButton("I -", 1230, 99, 151, 20, 20));
    items.push_back(LText("Предустановка", 1196, 1, 180, 54, 14));
    items.push_back(ComboBox(1224, 57, 180, 63, 100));
    // The preset and tour row: hidden by both dialogs when they initialise.
    items.push_back(PushButton("Задать", 1504, 1, 195, 54, 14));
    items.push_back(PushButton("К предустановкам", 1505, 57, 195, 63, 14));
    items.push_back(LText("ТУР", 1339, 1, 215, 54, 14));
    items.push_back(ComboBox(1225, 57, 215, 63, 100));
    items.push_back(PushButton("Задать", 1334, 1, 230, 54, 14));
    items.push_back(PushButton("Старт", 1506, 57, 230, 63, 14));
    return items;
}
const Source& Resources() {
    static const Source s{
        {{313, "Custom Salvo нет в базе данных"}, {456, "Custom Salvo"}, {485, "Устройства"}, {525, "Нет"},
         {770, "Старт"}, {771, "Стоп"}},
        {
            {975, "", WS_POPUP | WS_BORDER, 0, 0, 180, 40, "MS Sans Serif", 8,
             {CText("", 1001, 5, 5, 170, 10),
              Control("", 1002, "msctls_progress32", PBS_MARQUEE, 5, 20, 170, 10)}},
            {130, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {Control("", 1001, WC_TREEVIEW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 0, 0)}},
            {237, "", WS_CHILD, 0, 0, 160, 120, "MS Sans Serif", 8, {LText("", 1001, 4, 4, 300, 10)}},
            {1001, "", WS_CHILD, 0, 0, 104, 255, "MS Sans Serif", 8, PtzItems(false)},
            {953, "Управление PTZ", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 104, 255, "MS Sans Serif", 8,
             PtzItems(true)},
            {955, "Видео опции", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 170, 110, "MS Sans Serif", 8,
             {LText("Видео тип:", 1625, 6, 8, 60, 10), ComboBox(1282, 70, 6, 94, 80),
              LText("Разрешение:", 1624, 6, 24, 60, 10), ComboBox(1280, 70, 22, 94, 80),
              LText("Кол-во кадров:", 1623, 6, 40, 60, 10), ComboBox(1278, 70, 38, 94, 80),
              LText("Качество:", 1626, 6, 56, 60, 10), ComboBox(1279, 70, 54, 94, 80),
              DefPushButton("OK", 1, 58, 90, 50, 14), PushButton("Отмена", 2, 114, 90, 50, 14)}},
        },
        {}, {}, {}, {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
