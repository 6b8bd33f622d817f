// Dialog templates of the docking panes of this folder.
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>

#include <mfc/resource.h>
#include <panes/DialogRelayControl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {
using namespace zyv::res;

// The PTZ pane and the PTZ control window: the header, the nine direction
// buttons, the speed slider, zoom, focus and iris, and the preset list.
std::vector<DlgItem> PtzItems(bool window) {
    // Both dialogs that use this list, 1001 and 953, get the same ids at the same places; window
    // changes only the captions of zoom and focus. Code that looks a control up by id therefore
    // works for the pane and the window alike, and a new control added here appears in both.
    std::vector<DlgItem> items = {Icon(173, 1587, 3, 11, 11, 11), LText("", 1586, 18, 11, 84, 18)};
    // The order fixes the ids: the names run row by row and entry i gets 1214 + i, so "H" is 1218
    // and "SE" is 1222. Strings 108 to 116 follow the same order; moving an entry here would part
    // a button from its id.
    static const char* const kDirections[9] = {"NW", "N", "NE", "W", "H", "E", "SW", "S", "SE"};
    // i % 3 is the column and i / 3 the row, at a pitch of 21 for buttons of 20, which leaves a
    // gap of one unit. For "E", i is 5: x = 57 + 2 * 21 = 99, y = 43 + 21 = 64, id 1219.
    for (int i = 0; i < 9; ++i)
        items.push_back(
            PushButton(kDirections[i], 1214 + i, short(57 + (i % 3) * 21), short(43 + (i / 3) * 21), 20, 20, BS_OWNERDRAW));
    // The captions are picture labels; the slider is drawn from its pictures.
    items.push_back(PushButton("Скорость", 1337, 1, 106, 54, 14, BS_OWNERDRAW));
    // The control is named by its window class, so a class of that name has to be registered
    // before a dialog with this item is created.
    items.push_back(Control("", 1129, "CBitmapSlider", WS_TABSTOP, 57, 106, 63, 14));
    // The pane takes the short captions and the window the long ones. The iris buttons read the
    // same in both, so they need no choice here.
    const char* zoomIn = window ? "Zoom +" : "Z +";
    const char* zoomOut = window ? "Zoom -" : "Z -";
    const char* focusNear = window ? "Focus +" : "F +";
    const char* focusFar = window ? "Focus -" : "F -";
    // Zoom, focus and iris take the columns of the direction buttons (57, 78, 99), with plus in
    // the upper row and minus below it. Each minus id is its plus id + 1, as with 1233 and 1234,
    // though the pairs run downwards from left to right.
    items.push_back(PushButton(zoomIn, 1233, 57, 130, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton(focusNear, 1231, 78, 130, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton("I +", 1229, 99, 130, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton(zoomOut, 1234, 57, 151, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton(focusFar, 1232, 78, 151, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton("I -", 1230, 99, 151, 20, 20, BS_OWNERDRAW));
    items.push_back(PushButton("Предустановка", 1196, 1, 180, 54, 14, BS_OWNERDRAW));
    // In a Windows dialog template the height of a drop-down combo box takes in its open list,
    // which is why 100 reaches past the rows that start at 195.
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
// The relay control window: the device list, then relays 1 to 32 in four rows
// of eight and 33 to 36 in a fifth, each a picture (usable or not, at the same
// place) above its on and off buttons.
std::vector<DlgItem> RelayItems() {
    // The banner takes the top 60 pixels once the controls have moved down 30.
    std::vector<DlgItem> items = {LText("Устройство:", 1322, 6, 26, 44, 10), ComboBox(1323, 52, 24, 120, 100)};
    // Relay k is at column (k - 1) % 8 and row (k - 1) / 8. Relay 20 has column 3 and row 2, so x
    // = 72 and y = 122, with its buttons at 132 and 145. Relay 36 ends at 202 + 23 + 12 = 237,
    // inside the template's height of 246.
    for (int k = 1; k <= 36; ++k) {
        const short x = short(6 + ((k - 1) % 8) * 22), y = short(42 + ((k - 1) / 8) * 40);
        // Static, so the digits are still there after the function returns, even if an item holds
        // no more than the pointer. Each relay has its own row, since one shared buffer would end
        // up reading "36" for all of them. Four characters hold two digits and the terminator.
        static char texts[36][4];
        std::snprintf(texts[k - 1], sizeof texts[k - 1], "%d", k);
        // The four id blocks touch: on buttons 1520 to 1555, off buttons 1556 to 1591, usable
        // pictures 1592 to 1627, unusable ones 1628 to 1663. A relay 37 would take 1628, relay 1's
        // second picture, and overrun texts. The picture numbers come from the same RelayPictureId
        // under which the caption pictures are registered, also for 1 to 36, so both loops must
        // keep the same count.
        items.push_back(Bitmap(RelayPictureId(k, true), UINT(1591 + k), x, y, 20, 9));
        items.push_back(Bitmap(RelayPictureId(k, false), UINT(1627 + k), x, y, 20, 9));
        // The on and off buttons carry the same text, the relay's number; only the id and the
        // place tell them apart here.
        items.push_back(PushButton(texts[k - 1], UINT(1519 + k), x, short(y + 10), 20, 12));
        items.push_back(PushButton(texts[k - 1], UINT(1555 + k), x, short(y + 23), 20, 12));
    }
    return items;
}
// The monitor control panel: the shown picture buttons in one row (laid out
// in pixels when the panel initialises), the hidden buttons and the volume
// sliders.
std::vector<DlgItem> PanelItems() {
    // The order here is the order of the items in the template, which in a Windows dialog is also
    // the tab order. Most of these ids come back in PanoramaItems, so a new number must be free in
    // both windows if they are to share handlers.
    static const std::pair<const char*, UINT> kButtons[] = {
        {"F", 1122},
        {"Screen Patterns", 1244},
        {"Original View", 1540},
        {"Snapshot", 1237},
        {"Print Image", 1238},
        {"Audio On", 1239},
        {"Audio Off", 1240},
        {"Mic On", 1241},
        {"Mic Off", 1242},
        {"Relay", 1208},
        {"Invert", 1213},
        {"Instant Player", 1204},
        {"Start Record", 1227},
        {"Zoom", 1205},
        {"Stop Record", 1228},
        {"Alarm Control ", 2000},
        {"E-Mail", 1206},
        {"FTP", 1207},
        {"Panorama", 1210},
        {"Disconnect", 1223},
        {"VizStatic", 1209},
        {"Ack", 1203},
        {"OSD", 1245},
        {"Deinterlace", 1246},
        {"Camera Setup", 1539},
    };
    std::vector<DlgItem> items;
    // These positions are provisional: the 25th button lands at 3 + 24 * 21 = 507, past the
    // template's width of 340, and only the later layout in pixels brings the shown ones into
    // view.
    short x = 3;
    // The panel's picture buttons are drawn by their owner; Panorama,
    // VizStatic, OSD, Deinterlace and Camera Setup stay plain (hidden) buttons.
    static const UINT kPlain[] = {1210, 1209, 1245, 1246, 1539};
    for (const auto& [text, id] : kButtons) {
        // A button is owner-drawn unless its id is in kPlain. An owner-drawn button paints nothing
        // by itself, so an id taken out of that list also needs drawing code in the panel.
        const bool plain = std::find(std::begin(kPlain), std::end(kPlain), id) != std::end(kPlain);
        items.push_back(PushButton(text, id, x, 3, 20, 20, plain ? 0u : DWORD(BS_OWNERDRAW)));
        x = short(x + 21);
    }
    // The hidden sliders (the vertical PTZ speed, the speaker and mic
    // volumes) and the three tool-tip holders, each a picture of its caption.
    items.push_back(Control("", 1129, "CBitmapSlider", WS_TABSTOP, 3, 30, 14, 58));
    items.push_back(Control("", 1130, "CBitmapSlider", WS_TABSTOP, 20, 30, 40, 10));
    items.push_back(Control("", 1131, "CBitmapSlider", WS_TABSTOP, 63, 30, 40, 10));
    // Numbers 1520 to 1522 mean something else elsewhere: in the relay window they are the on
    // buttons of relays 1 to 3, and on the tour page 1521 and 1522 move a step up and down. A
    // handler has to go by the dialog as well as the id.
    items.push_back(PushButton("", 1520, 106, 30, 54, 13, BS_OWNERDRAW));
    items.push_back(PushButton("", 1521, 163, 30, 54, 13, BS_OWNERDRAW));
    items.push_back(PushButton("", 1522, 220, 30, 54, 13, BS_OWNERDRAW));
    // The hidden PTZ group (the pane's buttons), the auxiliary outputs, the
    // preset, pattern and auxiliary lists, and the labels with the counts.
    static const char* const kDirections[9] = {"NW", "N", "NE", "W", "H", "E", "SW", "S", "SE"};
    // Same ids as in the PTZ pane, but in a single row; the last button starts at 3 + 8 * 21 =
    // 171.
    for (int i = 0; i < 9; ++i)
        items.push_back(PushButton(kDirections[i], UINT(1214 + i), short(3 + i * 21), 45, 20, 20, BS_OWNERDRAW));
    static const std::pair<const char*, UINT> kLens[] = {{"I +", 1229}, {"I -", 1230}, {"F +", 1231},
                                                         {"F -", 1232}, {"Z +", 1233}, {"Z -", 1234},
                                                         {"Aux On", 1235}, {"Aux Off", 1236}};
    // Carries on the row of the direction buttons: 3 + 9 * 21 = 192. If their number or pitch
    // changes, this start has to change too.
    x = 192;
    for (const auto& [text, id] : kLens) {
        items.push_back(PushButton(text, id, x, 45, 20, 20, BS_OWNERDRAW));
        x = short(x + 21);
    }
    items.push_back(ComboBox(1224, 3, 70, 50, 100));
    // Here 1225 is the pattern list, while in the PTZ pane the same id stands beside the tour
    // label.
    items.push_back(ComboBox(1225, 56, 70, 50, 100));
    items.push_back(ComboBox(1226, 109, 70, 50, 100));
    // The first five texts are also strings 450 to 454, so a change of wording has to be made in
    // both places. The ids jump from 1125 to 1132, which is why they are listed and not counted up
    // in the loop.
    static const std::pair<const char*, UINT> kLabels[] = {
        {" Режим :", 1125}, {" Разрешение экрана :", 1132}, {" Камера :", 1133}, {" Событие :", 1134},
        {"Камера", 1135},   {"4", 1136},                     {"0", 1137},        {"0", 1138}};
    x = 3;
    for (const auto& [text, id] : kLabels) {
        items.push_back(Control(text, id, "CStaticFader", 0, x, 88, 40, 10));
        x = short(x + 42);
    }
    return items;
}
// The panorama window's buttons in one row 5 pixels from the top (all hidden
// by the window) and its unused "Panorama" button.
std::vector<DlgItem> PanoramaItems() {
    // These buttons repeat ids and captions of the control panel, in a slightly different order
    // (Stop Record comes before Zoom here).
    static const std::pair<const char*, UINT> kButtons[] = {
        {"Snapshot", 1237}, {"Print Image", 1238}, {"Audio On", 1239},     {"Audio Off", 1240},
        {"Mic On", 1241},   {"Mic Off", 1242},     {"Relay", 1208},        {"Invert", 1213},
        {"Instant Player", 1204}, {"Start Record", 1227}, {"Stop Record", 1228}, {"Zoom", 1205},
        {"E-Mail", 1206},   {"FTP", 1207},         {"OSD", 1245},          {"Deinterlace", 1246},
        {"Panorama", 1210}};
    std::vector<DlgItem> items;
    short x = 3;
    for (const auto& [text, id] : kButtons) {
        // No owner-draw style is passed, unlike in PanelItems, so these are ordinary push buttons.
        // The 3 is in dialog units: with the usual 13 pixel high font it gives 3 * 13 / 8, about 5
        // pixels.
        items.push_back(PushButton(text, id, x, 3, 20, 20));
        x = short(x + 21);
    }
    return items;
}
// The PTZ settings window: the mode tree, the slot list with its header,
// the busy bar and the buttons; the pages sit to the right of the list.
std::vector<DlgItem> SettingsItems() {
    // With LVS_OWNERDATA the list stores no rows: its owner sets the item count and supplies the
    // text when the control asks for it. Add and Change start disabled and have to be enabled by
    // code, while Delete starts enabled. The list ends at 88 + 110 = 198, so a page 190 wide ends
    // at 388, inside the window's 400.
    return {Control("", 1208, WC_TREEVIEW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 4, 4, 80, 150),
            LText("", 1350, 88, 4, 110, 10),
            Control("", 1600, WC_LISTVIEW, WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL, 88, 16, 110, 138),
            Control("", 4004, "msctls_progress32", 0, 4, 160, 194, 8),
            PushButton("Добавить", 1075, 4, 172, 40, 14, WS_DISABLED),
            PushButton("Изменить", 1076, 46, 172, 40, 14, WS_DISABLED),
            PushButton("Удалить", 1077, 88, 172, 40, 14),
            PushButton("Refesh", 4007, 130, 172, 40, 14),
            PushButton("Закрыть", 1449, 4, 230, 50, 14)};
}
// The preset page: the live picture on top (pixels 5, 30 to 275, 232), its
// PTZ buttons under it, the speed and the name.
std::vector<DlgItem> PresetPageItems() {
    std::vector<DlgItem> items = {LText("", 1636, 4, 4, 180, 10)};
    static const char* const kDirections[9] = {"NW", "N", "NE", "W", "H", "E", "SW", "S", "SE"};
    // The rows are only 15 apart here, against 21 in the pane. The first starts at 158 units,
    // about 256 pixels with a 13 pixel high font, and so clears the picture that ends at 232.
    for (int i = 0; i < 9; ++i)
        items.push_back(
            PushButton(kDirections[i], UINT(1214 + i), short(4 + (i % 3) * 21), short(158 + (i / 3) * 15), 20, 14));
    // Listed row by row, plus above minus, to match the arithmetic below: i = 4 is "F-", at x = 74
    // + 21 = 95 and y = 158 + 15 = 173. The ids are those of the PTZ pane.
    const std::pair<const char*, UINT> lens[6] = {{"Z+", 1233}, {"F+", 1231}, {"I+", 1229},
                                                  {"Z-", 1234}, {"F-", 1232}, {"I-", 1230}};
    for (int i = 0; i < 6; ++i)
        items.push_back(
            PushButton(lens[i].first, lens[i].second, short(74 + (i % 3) * 21), short(158 + (i / 3) * 15), 20, 14));
    items.push_back(PushButton("Speed Tooltip", 1521, 74, 190, 40, 12, BS_OWNERDRAW));
    items.push_back(Control("", 1129, "CBitmapSlider", WS_TABSTOP, 116, 190, 70, 12));
    // The two lists have no size: they give the page controls with the ids 1224 and 1225 for code
    // that looks them up, without taking room in the layout.
    items.push_back(ComboBox(1224, 0, 0, 0, 0));
    items.push_back(ComboBox(1225, 0, 0, 0, 0));
    items.push_back(GroupBox("Добавить", 1350, 4, 206, 182, 30));
    items.push_back(EditText(1282, 10, 218, 110, 12));
    items.push_back(PushButton("Применить", 1053, 124, 217, 58, 14));
    // Without size and disabled, so it can be neither clicked nor reached with the Tab key, yet
    // its id exists on the page.
    items.push_back(PushButton("Отмена", 1345, 0, 0, 0, 0, WS_DISABLED));
    return items;
}
// The guard tour page: the tour's name, the presets and view times to add,
// the steps and their buttons.
std::vector<DlgItem> TourPageItems() {
    // The name field 1282, the buttons 1053 and 1345 and the group box 1350 have the same ids as
    // on the preset page, so code for those can serve both. The step list is an owner-data list
    // too: its rows must come from the page's own data, and moving or deleting a step means
    // changing that data and redrawing.
    return {LText("имя ТУР:", 1605, 4, 6, 40, 10),
            EditText(1282, 46, 4, 120, 12),
            LText("Available Presets", 1606, 4, 22, 70, 10),
            ComboBox(1278, 4, 32, 90, 100),
            LText("View Time", 1607, 98, 22, 50, 10),
            ComboBox(1279, 98, 32, 40, 100),
            PushButton("Добавить", 1075, 142, 31, 40, 14),
            Control("", 1604, WC_LISTVIEW, WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL, 4, 50, 140, 100),
            PushButton("вверх", 1521, 148, 50, 34, 14),
            PushButton("вниз", 1522, 148, 66, 34, 14),
            PushButton("Удалить", 1077, 148, 82, 34, 14),
            GroupBox("Добавить", 1350, 0, 0, 0, 0),
            PushButton("Применить", 1053, 122, 156, 60, 14),
            PushButton("Отмена", 1345, 0, 0, 0, 0, WS_DISABLED)};
}
// Built once, on the first call, which also runs all the item functions above. Strings, dialogs,
// menus and pictures are numbered apart: 436 is a string here and a caption picture elsewhere, and
// 130 is both a string and a dialog. The menu's commands run from 32850 in the order of its
// entries, so "16", the sixth, is 32855.
const Source& Resources() {
    static const Source s{
        {{103, "Полный экран"},
         {106, "Перевернуть"},
         {107, "Схема экрана"},
         {108, "PTZ влево вверх"},
         {109, "PTZ вверх"},
         {110, "PTZ вправо вверх"},
         {111, "PTZ влево"},
         {112, "PTZ в исходное положение"},
         {113, "PTZ вправо"},
         {114, "PTZ влево вниз"},
         {115, "PTZ вниз"},
         {116, "PTZ вправо вниз"},
         {117, "Открыть диафрагму"},
         {118, "Закрыть диафрагму"},
         {119, "Приближение фокуса"},
         {120, "Удаление фокуса"},
         {121, "Увеличение изображения"},
         {122, "Уменьшение изображения"},
         {123, "Дополн. вкл."},
         {124, "Дополн. выкл."},
         {125, "Разъединить"},
         {126, "Начало / конец записи"},
         {127, "Стоп запись"},
         {130, "Скопировать экран"},
         {131, "Печать"},
         {132, "Подтвердить"},
         {133, "Мгновенное воспроизведение"},
         {134, "Громкоговоритель вкл."},
         {135, "Громкоговоритель выкл."},
         {136, "Микрофон вкл."},
         {137, "Микрофон выкл."},
         {138, "Зум"},
         {139, "E-Mail"},
         {140, "FTP"},
         {141, "Выход реле"},
         {142, "Управления сигналом тревоги"},
         {313, "Custom Salvo нет в базе данных"},
         {456, "Custom Salvo"},
         {485, "Устройства"},
         {425, "Имя"},
         {450, " Режим :"},
         {451, " Разрешение экрана :"},
         {452, " Камера :"},
         {453, " Событие :"},
         {454, "Камера"},
         {455, "Устройство"},
         {436, "База данных не содержит параметров просмотра."},
         {525, "Нет"},
         {561, "Предварительная установка положений"},
         {562, "Скорость PTZ "},
         {581, "Схема"},
         {582, "Дополнительно"},
         {585, "ЭКРАННОЕ МЕНЮ"},
         {586, "Деинтерлейсинг"},
         {587, "Настройка камеры"},
         {626, "Исходный размер"},
         {806, "Panorama"},
         {534, "Щелкните по кнопке, чтобы вручную запускать и останавливать подключенное устройство."},
         {535, "Управление реле"},
         {781, "Сжатие"},
         {805, "Favorite"},
         {782, "Bitrate"},
         {783, "Качество"},
         {784, "Sensor Control"},
         {759, "Охранный ТУР"},
         {760, "Установки PTZ"},
         {761, "Добавить"},
         {762, "Изменить"},
         {763, "Введите имя позиции"},
         {764, "Введите имя ТУР"},
         {765, "ТУР"},
         {766, "Задать Предуст-ку"},
         {767, "Задать ТУР"},
         {768, "К предустановкам"},
         {769, "Старт/Стоп ТУР"},
         {770, "Старт"},
         {771, "Стоп"},
         {772, "Preset Positions"},
         {798, "Please select a preset."}},
        {
            {975,
             "Ожидание ",
             WS_POPUP | WS_CAPTION | DS_MODALFRAME,
             0,
             0,
             219,
             44,
             "MS Sans Serif",
             9,
             {LText("Подождите завершения загрузки...", 1561, 7, 11, 205, 8), LText("", 1562, 7, 28, 205, 8)}},
            {130,
             "",
             WS_CHILD,
             0,
             0,
             160,
             120,
             "MS Sans Serif",
             8,
             // The tree's items show their own tool tips, not the control's.
             {Control("", 1001, WC_TREEVIEW,
                      WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS,
                      0, 0, 0, 0)}},
            {792,
             "",
             WS_CHILD | WS_BORDER,
             0,
             0,
             242,
             28,
             "MS Sans Serif",
             8,
             {Control("", 1386, "msctls_progress32", 0, 7, 7, 228, 14)}},
            {237,
             "",
             WS_CHILD,
             0,
             0,
             500,
             16,
             "MS Sans Serif",
             8,
             {LText("", 1212, 1, 1, 60, 14), LText("", 1019, 1, 1, 328, 14), LText("", 1020, 330, 1, 60, 14),
              LText("", 1021, 330, 1, 66, 14), LText("", 1022, 396, 1, 100, 14), LText("", 1023, 1, 1, 10, 14),
              LText("", 1213, 0, 0, 500, 16)}},
            {1001, "", WS_CHILD, 0, 0, 104, 255, "MS Sans Serif", 8, PtzItems(false)},
            {953, "Управление PTZ", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 126, 200, "MS Sans Serif", 8,
             PtzItems(true)},
            {1109, "Установки PTZ", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 400, 250, "MS Sans Serif", 8,
             SettingsItems()},
            {1110, "", WS_CHILD, 0, 0, 190, 240, "MS Sans Serif", 8, PresetPageItems()},
            {1111, "", WS_CHILD, 0, 0, 190, 240, "MS Sans Serif", 8, TourPageItems()},
            {159, "", WS_CHILD, 0, 0, 340, 26, "MS Sans Serif", 8, PanelItems()},
            // The second screen: its grid and strip panel are made by the window.
            {160,
             "Второй экран",
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
             0,
             0,
             683,
             499,
             "MS Sans Serif",
             8,
             {}},
            {1135, "Panorama", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 683, 200, "MS Sans Serif", 8,
             PanoramaItems()},
            {796, "Контроль реле", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 184, 246, "MS Sans Serif", 8,
             RelayItems()},
            {955,
             "Видео опции",
             WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             170,
             110,
             "MS Sans Serif",
             8,
             {LText("Видео тип:", 1625, 6, 8, 60, 10), ComboBox(1282, 70, 6, 94, 80),
              LText("Разрешение:", 1624, 6, 24, 60, 10), ComboBox(1280, 70, 22, 94, 80),
              LText("Кол-во кадров:", 1623, 6, 40, 60, 10), ComboBox(1278, 70, 38, 94, 80),
              LText("Качество:", 1626, 6, 56, 60, 10), ComboBox(1279, 70, 54, 94, 80),
              LText("Сжатие:", 1627, 6, 72, 60, 10, WS_DISABLED), ComboBox(1281, 70, 70, 94, 80),
              CheckBox("ATC", 1487, 6, 72, 40, 10), EditText(1617, 0, 0, 10, 10), EditText(1618, 0, 0, 10, 10),
              EditText(1619, 0, 0, 10, 10), EditText(1620, 0, 0, 10, 10), EditText(1621, 0, 0, 10, 10),
              DefPushButton("OK", 1, 58, 90, 50, 14), PushButton("Отмена", 2, 114, 90, 50, 14)}},
        },
        {{191,
          {{"Схема экрана",
            0,
            0,
            {{"1", 32850, 0, {}},
             {"4", 32851, 0, {}},
             {"6", 32852, 0, {}},
             {"8", 32853, 0, {}},
             {"9", 32854, 0, {}},
             {"16", 32855, 0, {}},
             {"25", 32856, 0, {}},
             {"36", 32857, 0, {}},
             {"49", 32858, 0, {}},
             {"64", 32859, 0, {}}}}}}},
        {},
        {},
        {}};
    // The reference stays good until the program ends, because the object is static; Registrar
    // relies on this when it passes on the address.
    return s;
}
// The constructor runs during static initialisation, before the program's main function. The
// language sets no order between source files at that stage, so nothing built here may count on
// another file having registered first. No other code names this object, so in a static library
// the linker could leave the whole file out unless something else pulls it in.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
