// The journal window's resources: its strings, its dialog templates (the
// controls are placed in pixels by the windows themselves) and the pictures
// of its toolbar.
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {

using namespace zyv::res;

// The three buttons, 24 x 23 each: a disk (save), a printer, a waste basket
// (delete a file; not a cross, which reads as the window's close box); grey
// when disabled.
std::vector<unsigned char> ToolbarPicture(bool disabled) {
    const int w = 72, h = 23;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xC0C0C0);
    auto box = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) px[static_cast<size_t>(y) * w + x] = disabled ? 0x909090 : c;
    };
    box(4, 3, 20, 19, 0x2060C0);  // disk
    box(7, 3, 17, 9, 0xFFFFFF);
    box(8, 12, 16, 19, 0x202830);
    box(27, 9, 45, 17, 0x607080);  // printer
    box(31, 3, 41, 9, 0xFFFFFF);
    box(31, 15, 41, 21, 0xFFFFFF);
    box(56, 2, 62, 4, 0x505860);  // basket: handle, lid, body with its ribs
    box(51, 4, 67, 6, 0x505860);
    box(53, 7, 65, 21, 0x808890);
    for (int x = 55; x < 64; x += 3) box(x, 9, x + 1, 19, 0x404850);
    return BitmapFile24(w, h, px);
}

const DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
const DWORD kPicker = DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN | WS_TABSTOP;
const DWORD kTime = DTS_TIMEFORMAT | DTS_UPDOWN | WS_TABSTOP;

// The time-span group of both query pages (duration unit id differs).
std::vector<DlgItem> SpanControls(UINT typeId, UINT unitId) {
    return {GroupBox("Промежуток времени", 1548, 0, 0, 0, 0),
            LText("Тип", 1541, 0, 0, 10, 10),
            ComboBox(typeId, 0, 0, 10, 80),
            LText("От", 1540, 0, 0, 10, 10),
            Control("", 1305, DATETIMEPICK_CLASS, kPicker, 0, 0, 10, 10),
            Control("", 1306, DATETIMEPICK_CLASS, kTime, 0, 0, 10, 10),
            LText("До", 1542, 0, 0, 10, 10),
            Control("", 1307, DATETIMEPICK_CLASS, kPicker, 0, 0, 10, 10),
            Control("", 1308, DATETIMEPICK_CLASS, kTime, 0, 0, 10, 10),
            LText("Длительность", 1543, 0, 0, 10, 10),
            ComboBox(1284, 0, 0, 10, 80),
            ComboBox(unitId, 0, 0, 10, 80),
            GroupBox("Пользователь", 1547, 0, 0, 0, 0),
            LText("Группа", 1532, 0, 0, 10, 10),
            ComboBox(1279, 0, 0, 10, 80),
            LText("Пользователь", 1535, 0, 0, 10, 10),
            ComboBox(1058, 0, 0, 10, 80),
            PushButton("Инициализация", 1520, 0, 0, 10, 10),
            PushButton("Поиск", 1521, 0, 0, 10, 10)};
}

std::vector<DlgItem> ListControls(UINT listId, DWORD selection, bool events) {
    std::vector<DlgItem> v = {
        Control("", 1543, "Static", SS_LEFT, 0, 0, 10, 10, WS_EX_STATICEDGE),
        Control("", listId, WC_LISTVIEW,
                LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | selection, 0, 0, 10, 10),
        // The picture buttons show a sign; their tooltips say what they do.
        PushButton("×", 1504, 0, 0, 10, 10), PushButton("××", 1334, 0, 0, 10, 10), PushButton("|<", 1530, 0, 0, 10, 10),
        PushButton(events ? ">" : "<", 1529, 0, 0, 10, 10), EditText(1282, 0, 0, 10, 10, ES_NUMBER),
        LText("/0", 1560, 0, 0, 10, 10), PushButton(events ? "<" : ">", 1528, 0, 0, 10, 10),
        PushButton(">|", 1531, 0, 0, 10, 10)};
    if (events) {
        v.push_back(PushButton("◙", 1521, 0, 0, 10, 10));
        v.push_back(PushButton("►", 1524, 0, 0, 10, 10));
        v.push_back(PushButton("", 1527, 0, 0, 10, 10));
        v.back().style &= ~WS_VISIBLE;
    }
    return v;
}

const Source& JournalResources() {
    static const std::vector<unsigned char> normal = ToolbarPicture(false), greyed = ToolbarPicture(true);
    static const Source s{
        {
            {133, "Мгновенное воспроизведение"},
            {142, "Управления сигналом тревоги"},
            {145, "Мгновенный просмотр"},
            {285, "Не установлен ODBC-драйвер для доступа."},
            {147, "Действия"},
            {454, "Камера"},
            {455, "Устройство"},
            {544, "Время "},
            {580, "За пределами временного диапазона"},
            {588, "Журнал"},
            {589, "Выполняется поиск базы данных. Операция может занять несколько минут. Ждите..."},
            {590, "Результаты поиска. "},
            {591, "Регистрационное имя"},
            {593, "Событие"},
            {595, "Время устройства"},
            {596, "Время ПК"},
            {601, "Инициализация"},
            {602, "Поиск"},
            {603, "Все"},
            {604, "Между"},
            {605, "Переход"},
            {606, "Последний"},
            {608, "Час"},
            {609, "Минуты"},
            {611, "Журнал-вход"},
            {612, "Журнал-событие"},
            {613, "Сохранить файл данных"},
            {615, "Вход отчета"},
            {616, "Отчет о событии"},
            {617, "Дата/время"},
            {622, "Страница"},
            {623, "Регистрационное имя"},
            {624, "Ошибка входа"},
            {625, "Выход"},
            {649, "До"},
            {650, "После"},
            {651, "Первый"},
            {652, "Последний"},
            {653, "День"},
            {683, "Удалить"},
            {684, "Удалить все"},
            {685, "Вы уверены, что хотите удалить все элементы?"},
            {743, "Имя"},
            {744, "Размер (Kб)"},
            {745, "Дата создания"},
            {746, "Дата последней модификации"},
            {747, "Вы уверены, что хотите удалить файл журнала %s? "},
            {1071, "Пользователь"},
            {1072, "Группа пользователей"},
            {33031, "Save"},
            {33033, "Print"},
            {33161, "Delete a file"},
        },
        {
            {934,
             "Журнал",
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
             0,
             0,
             683,
             460,
             "MS Sans Serif",
             8,
             {}},
            {935,
             "",
             kChild | WS_VISIBLE,
             0,
             0,
             683,
             440,
             "MS Sans Serif",
             8,
             {Control("", 1302, WC_TABCONTROL, WS_TABSTOP, 0, 0, 10, 10)}},
            {938, "", kChild, 0, 0, 500, 400, "MS Shell Dlg", 8, ListControls(1550, 0, false)},
            {940, "", kChild, 0, 0, 500, 400, "MS Shell Dlg", 8, ListControls(1207, 0, true)},
            {939, "", kChild, 0, 0, 180, 300, "MS Shell Dlg", 8,
             [] {
                 auto v = SpanControls(1280, 1282);
                 v.push_back(GroupBox("Фильтр ", 1551, 0, 0, 0, 0));
                 v.push_back(LText("Действие", 1553, 0, 0, 10, 10));
                 v.push_back(ComboBox(1283, 0, 0, 10, 80));
                 return v;
             }()},
            {941, "", kChild, 0, 0, 180, 300, "MS Shell Dlg", 8,
             [] {
                 auto v = SpanControls(1283, 1285);
                 v.push_back(GroupBox("Событие", 1558, 0, 0, 0, 0));
                 v.push_back(ComboBox(1281, 0, 0, 10, 80));
                 v.push_back(RadioButton("Устройство", 1549, 0, 0, 10, 10));
                 v.push_back(RadioButton("ПК", 1550, 0, 0, 10, 10));
                 v.push_back(GroupBox("Устройство", 1546, 0, 0, 0, 0));
                 v.push_back(ComboBox(1323, 0, 0, 10, 80));
                 return v;
             }()},
            {999,
             "Удалить...",
             WS_POPUP | WS_CAPTION,
             0,
             0,
             200,
             50,
             "MS Sans Serif",
             8,
             {Control("", 1386, "msctls_progress32", 0, 7, 7, 186, 12), LText("0%", 1387, 7, 24, 60, 10),
              PushButton("Стоп", 1520, 143, 30, 50, 14)}},
            {1097,
             "Удалить лог файл",
             WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             331,
             242,
             "MS Sans Serif",
             9,
             {Control("", 1590, WC_LISTVIEW,
                      LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 7,
                      262, 196),
              PushButton("Удалить", 1520, 274, 7, 50, 14, WS_DISABLED), DefPushButton("Закрыть", 1, 274, 221, 50, 14),
              Control("", static_cast<UINT>(-1), "Static", SS_ETCHEDHORZ, 7, 212, 317, 1)}},
        },
        {},
        {},
        {},
        {{945, normal.data(), normal.size()},
         {947, normal.data(), normal.size()},
         {1096, greyed.data(), greyed.size()}},
        {{945, 24, 23, {33031, 33033, 33161}}}};
    return s;
}

struct Registrar {
    Registrar() { Register(&JournalResources()); }
} s_registrar;

}  // namespace
