// Dialog templates and strings of the options sheet and its pages.
#include <admin/OptionsResource.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/resource.h>

#ifndef TVS_INFOTIP
// Fallback for headers that lack this style. With it, a tree view asks its parent for an item's
// tooltip text through TVN_GETINFOTIP.
#define TVS_INFOTIP 0x0800u
#endif
#ifndef TVS_DISABLEDRAGDROP
// With this style the tree sends no TVN_BEGINDRAG, so its items cannot be dragged.
#define TVS_DISABLEDRAGDROP 0x0010u
#endif

namespace {
using namespace zyv::res;

// The sheet is a top-level window. WS_SYSMENU takes effect only together with WS_CAPTION, so the
// close button goes if the caption does.
const DWORD kSheet = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// WS_CHILD without WS_VISIBLE: a page needs a parent window when it is created and stays hidden
// until it is shown explicitly.
const DWORD kPage = WS_CHILD;
// TVS_LINESATROOT is needed for the root items to get lines and expand buttons too.
// TVS_SHOWSELALWAYS keeps the selected item marked while the focus is in another control.
const DWORD kTree = WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                    TVS_DISABLEDRAGDROP | TVS_INFOTIP;
// LVS_OWNERDATA makes this a virtual list: it stores no cell texts but asks its parent for them
// through LVN_GETDISPINFO, and the owner sets the row count. Code that inserts items with their
// texts would not work with it.
const DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP;

// Builds a page template with no caption, placed at 0,0; cx and cy are dialog units, so the size
// in pixels follows from the font face and size. Without the last argument the page has no
// controls, as with the filter page and the root pages below.
DlgTemplate Page(UINT id, short cx, short cy, const char* face, WORD size, std::vector<DlgItem> items = {}) {
    // The values follow the member order of DlgTemplate, as in the sheet's entry in Resources(). A
    // member added or moved there must be matched in both places.
    return {id, "", kPage, 0, 0, cx, cy, face, size, std::move(items)};
}

// A label with an etched line beside it.
std::vector<DlgItem> Heading(const char* text, UINT id, short x, short y, short cx) {
    // The label is 40 wide and the line starts 42 to the right of x, which leaves a gap of 2, and
    // 4 down, half the label's height of 8. The line ends at x + cx: with x = 7 and cx = 251 it
    // runs from 49 to 258. cx must be greater than 42 or no line is left. The line has the shared
    // IDC_STATIC and cannot be looked up by its own id; the label can.
    return {LText(text, id, x, y, 40, 8), Control("", static_cast<UINT>(IDC_STATIC), "Static", SS_ETCHEDHORZ,
                                                  static_cast<short>(x + 42), static_cast<short>(y + 4),
                                                  static_cast<short>(cx - 42), 1)};
}

// Built step by step because Heading() returns several items, which a braced list cannot splice
// in. The order of the items is also the tab order of the controls.
std::vector<DlgItem> FontItems() {
    std::vector<DlgItem> v;
    for (const DlgItem& d : Heading("Текст", IDC_OPT_FONT_TEXT_LABEL, 7, 7, 251)) v.push_back(d);
    v.push_back(LText("Цветr:", IDC_OPT_FONT_TEXT_COLOR_LABEL, 17, 23, 40, 8));
    // The button is 14 high and its label 8, so the label sits (14 - 8) / 2 = 3 lower, at 23
    // against 20, to be centred on it. The background row below keeps the same offset, 96 against
    // 93.
    v.push_back(PushButton("Text Color", IDC_OPT_FONT_TEXT_COLOR, 60, 20, 70, 14));
    for (const DlgItem& d : Heading("Эффект", IDC_OPT_FONT_EFFECT_LABEL, 7, 45, 251)) v.push_back(d);
    v.push_back(CheckBox("Тень", IDC_OPT_FONT_SHADOW, 17, 59, 60, 10));
    for (const DlgItem& d : Heading("Фон", IDC_OPT_FONT_BACK_LABEL, 7, 80, 251)) v.push_back(d);
    v.push_back(LText("Цвет:", IDC_OPT_FONT_BACK_COLOR_LABEL, 17, 96, 40, 8));
    v.push_back(PushButton("Background Color", IDC_OPT_FONT_BACK_COLOR, 60, 93, 70, 14));
    return v;
}

// One row of three: a right-aligned label from 14 to 104, a combo box from 108 to 168 and a note
// from 174 to 258, which is the right edge of the group boxes around the rows. y is the top of the
// combo box.
std::vector<DlgItem> SecondsRow(UINT label, const char* text, UINT list, UINT note, const char* noteText, short y) {
    // The texts sit 2 below y to line up with the text inside the combo box. Its height of 120
    // includes the drop-down list, not just the closed field, so a smaller value shortens the
    // list.
    return {RText(text, label, 14, static_cast<short>(y + 2), 90, 8), ComboBox(list, 108, y, 60, 120),
            LText(noteText, note, 174, static_cast<short>(y + 2), 84, 8)};
}

// Stacks three group boxes with a gap of 7 between them: 7 to 59, 66 to 100 and 107 to 141. The
// first row of a box is 13 below its top, and the second row of the first box 18 below that. A row
// added to one box means a taller box and a shift of everything beneath.
std::vector<DlgItem> InstantPlayerItems() {
    std::vector<DlgItem> v;
    v.push_back(GroupBox("Выбор тревоги или события", IDC_OPT_IP_EVENT_BOX, 7, 7, 251, 52));
    for (const DlgItem& d : SecondsRow(IDC_OPT_IP_PRE_LABEL, "Начать запись видео", IDC_OPT_IP_PRE,
                                       IDC_OPT_IP_PRE_NOTE, "Предзапись события", 20))
        v.push_back(d);
    for (const DlgItem& d : SecondsRow(IDC_OPT_IP_POST_LABEL, "Остановить видео", IDC_OPT_IP_POST,
                                       IDC_OPT_IP_POST_NOTE, "Послезапись события", 38))
        v.push_back(d);
    v.push_back(GroupBox("Выбор канала живого видео", IDC_OPT_IP_LIVE_BOX, 7, 66, 251, 34));
    for (const DlgItem& d : SecondsRow(IDC_OPT_IP_LIVE_LABEL, "Начать запись видео", IDC_OPT_IP_LIVE,
                                       IDC_OPT_IP_LIVE_NOTE, "Предзапись события", 79))
        v.push_back(d);
    v.push_back(GroupBox("Пользователь задает время и дату с помощью меню 'Go to' ", IDC_OPT_IP_GOTO_BOX, 7, 107, 251,
                         34));
    for (const DlgItem& d : SecondsRow(IDC_OPT_IP_GOTO_LABEL, "Воспроизводить с назначенного времени до ",
                                       IDC_OPT_IP_GOTO, IDC_OPT_IP_GOTO_NOTE, "После", 120))
        v.push_back(d);
    return v;
}

// Returns the one table of this module, built on the first call and the same object afterwards, so
// its address stays valid once the call has returned.
const Source& Resources() {
    // The strings come first, then the dialog templates; the four remaining lists are empty here.
    // Control ids need to be unique only within one dialog, so the device and event pages share
    // IDC_OPT_SELECT_ALL, and the backup and snapshot pages share IDC_OPT_FOLDER and
    // IDC_OPT_BROWSE. The folder fields are read-only, so a path cannot be typed into them. The
    // format box has CBS_SORT: a position in its list need not match the order in which entries
    // were added. Keep the %s in the IDS_OPT_SYSTEM_FOLDER text when rewording it.
    static const Source s{
        {
            {IDS_OPT_COPY_SCREEN, "Скопировать экран"},
            {IDS_OPT_INSTANT_PLAYBACK, "Мгновенное воспроизведение"},
            {IDS_OPT_NO_FILTERS, "База данных не содержит фильтров."},
            {IDS_OPT_NO_EVENT_FILTERS, "База данных не содержит фильтра событий."},
            {IDS_OPT_NO_ALARM_FILTERS, "База данных не содержит фильтров тревог."},
            {IDS_OPT_NO_ALARM_EVENT_FILTERS, "В Базе данных нет фильтров событий тревоги."},
            {IDS_OPT_NO_INSTANT_PLAYER, "База данных не содержит параметров мгновенного воспроизведения."},
            {IDS_OPT_NO_SCREENSAVER, "База данных не содержит скринсейверов."},
            {IDS_OPT_NO_FRAMES, "База данных не содержит кадров."},
            {IDS_OPT_NAME, "Имя"},
            {IDS_OPT_OK, "OK"},
            {IDS_OPT_APPLY, "Применить"},
            {IDS_OPT_CANCEL, "Отмена"},
            {IDS_OPT_RATIO, "Ratio"},
            {IDS_OPT_FULL, "Full"},
            {IDS_OPT_NO_WINDOWOPT, "База данных не содержит WindowOpt."},
            {IDS_OPT_DEVICE, "Устройство"},
            {IDS_OPT_BACKGROUND, "Фон"},
            {IDS_OPT_OPTIONS, "Опции"},
            {IDS_OPT_PAGES, "Страницы"},
            {IDS_OPT_VIEWER, "Просмотр"},
            {IDS_OPT_TEXT_DISPLAY, "Отображение текста"},
            {IDS_OPT_VIDEO_DISPLAY, "Отображение видео"},
            {IDS_OPT_AUDIO, "Аудио"},
            {IDS_OPT_FILTER, "Фильтр "},
            {IDS_OPT_EVENTS, "События"},
            {IDS_OPT_LIST, "Список"},
            {IDS_OPT_EVENT, "Событие"},
            {IDS_OPT_RECORDING, "Запись"},
            {IDS_OPT_SYSTEM_FOLDER, "Папка '%s' является папкой системы Weskomar CMS.\nВыберите другую папку."},
            {IDS_OPT_PLAYBACK, "Воспроизведение"},
            {IDS_OPT_COMMON, "Common"},
            {IDS_OPT_NO_FONT, "No Font exist in the database."},
            {IDS_OPT_NO_RECORD_TIME, "База данных не содержит длительности записи."},
            {IDS_OPT_FOLDER_TOO_LONG, "Путь к папке слишком длинный (не более 255 байт).\nВыберите другую папку."},
        },
        {
            {IDD_OPTIONS_SHEET,
             "Опции",
             kSheet,
             0,
             0,
             295,
             231,
             "MS Sans Serif",
             9,
             {Control("", IDC_OPT_TREE, WC_TREEVIEW, kTree, 7, 7, 103, 217)}},
            Page(IDD_OPT_DEVICE, 265, 194, "MS Sans Serif", 9,
                 {Control("", IDC_OPT_DEVICE_FRAME, "Static", SS_BLACKFRAME, 0, 0, 265, 173),
                  Control("", IDC_OPT_DEVICE_LIST, "SysListView32", kList, 0, 0, 265, 173),
                  PushButton("Выбрать все", IDC_OPT_SELECT_ALL, 133, 180, 61, 14),
                  PushButton("Отменить выбор", IDC_OPT_SELECT_NONE, 204, 180, 61, 14)}),
            Page(IDD_OPT_EVENT, 265, 194, "MS Sans Serif", 9,
                 {Control("", IDC_OPT_EVENT_FRAME, "Static", SS_BLACKFRAME, 0, 0, 265, 173),
                  Control("", IDC_OPT_EVENT_LIST, "SysListView32", kList, 0, 0, 265, 173),
                  PushButton("Выбрать все", IDC_OPT_SELECT_ALL, 133, 179, 61, 15),
                  PushButton("Отменить выбор", IDC_OPT_SELECT_NONE, 204, 179, 61, 15)}),
            Page(IDD_OPT_FILTER, 218, 194, "Verdana", 8),
            Page(IDD_OPT_ROOT_FILTER, 218, 194, "Verdana", 8),
            Page(IDD_OPT_ROOT_VIEWER, 218, 194, "Verdana", 8),
            Page(IDD_OPT_ROOT_PLAYER, 211, 200, "MS Sans Serif", 9),
            Page(IDD_OPT_ROOT_COMMON, 218, 194, "Verdana", 8),
            Page(IDD_OPT_EVENT_VIEW, 265, 194, "MS Sans Serif", 9,
                 {CheckBox("Popup", IDC_OPT_EV_POPUP, 7, 6, 37, 10), CheckBox("Sound", IDC_OPT_EV_SOUND, 7, 25, 37, 10)}),
            Page(IDD_OPT_AUDIO, 265, 194, "MS Sans Serif", 9,
                 {GroupBox("Объем", IDC_OPT_AU_BOX, 7, 7, 251, 90),
                  LText("Вход (громкоговоритель):", IDC_OPT_AU_SPEAKER_LABEL, 17, 22, 110, 8),
                  Control("", IDC_OPT_AU_SPEAKER, "msctls_trackbar32", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 17, 33,
                          170, 16),
                  CheckBox("Выкл.\nзвук", IDC_OPT_AU_SPEAKER_MUTE, 198, 31, 50, 20),
                  LText("Выход(микрофон):", IDC_OPT_AU_MIC_LABEL, 17, 57, 110, 8),
                  Control("", IDC_OPT_AU_MIC, "msctls_trackbar32", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 17, 68, 170,
                          16),
                  CheckBox("Выкл.\nзвук", IDC_OPT_AU_MIC_MUTE, 198, 66, 50, 20)}),
            Page(IDD_OPT_BACKUP, 265, 191, "MS Sans Serif", 9,
                 {LText("Выбрать папку:", IDC_OPT_FOLDER_LABEL, 7, 9, 60, 8),
                  EditText(IDC_OPT_FOLDER, 70, 7, 162, 13, ES_READONLY | ES_AUTOHSCROLL),
                  PushButton("...", IDC_OPT_BROWSE, 236, 7, 22, 13)}),
            Page(IDD_OPT_SNAPSHOT, 265, 188, "MS Sans Serif", 9,
                 {GroupBox("Сохранить картинку", IDC_OPT_FOLDER_BOX, 7, 7, 251, 56),
                  LText("Выбрать папку:", IDC_OPT_FOLDER_LABEL, 14, 22, 56, 8),
                  EditText(IDC_OPT_FOLDER, 72, 20, 154, 13, ES_READONLY | ES_AUTOHSCROLL),
                  PushButton("...", IDC_OPT_BROWSE, 230, 20, 22, 13),
                  LText("Формат:", IDC_OPT_FORMAT_LABEL, 14, 42, 56, 8),
                  ComboBox(IDC_OPT_FORMAT, 72, 40, 90, 60, CBS_DROPDOWNLIST | CBS_SORT)}),
            Page(IDD_OPT_FONT, 265, 194, "MS Sans Serif", 9, FontItems()),
            Page(IDD_OPT_WINDOW, 265, 188, "MS Sans Serif", 9,
                 {CheckBox("OSD", IDC_OPT_WIN_OSD, 14, 10, 80, 10),
                  CheckBox("De-interlacing", IDC_OPT_WIN_DEINTERLACE, 14, 26, 80, 10),
                  LText("Тип:", IDC_OPT_WIN_MODE_LABEL, 14, 47, 60, 8), ComboBox(IDC_OPT_WIN_MODE, 78, 45, 90, 60),
                  LText("Display Mode:", IDC_OPT_WIN_FORMAT_LABEL, 14, 65, 60, 8),
                  ComboBox(IDC_OPT_WIN_FORMAT, 78, 63, 90, 60),
                  LText("Render:", IDC_OPT_WIN_RENDER_LABEL, 14, 83, 60, 8),
                  ComboBox(IDC_OPT_WIN_RENDER, 78, 81, 90, 60)}),
            Page(IDD_OPT_SCREENSAVER, 265, 194, "MS Sans Serif", 9,
                 {CheckBox("Lock your display", IDC_OPT_SS_ENABLE, 14, 10, 100, 10),
                  LText("Wait:", IDC_OPT_SS_WAIT_LABEL, 14, 30, 30, 8), ComboBox(IDC_OPT_SS_WAIT, 46, 28, 50, 80),
                  LText("Минуты", IDC_OPT_SS_MINUTES, 100, 30, 40, 8)}),
            Page(IDD_OPT_RECORD, 265, 188, "MS Sans Serif", 9,
                 {LText("Длительность записи:", IDC_OPT_REC_LABEL, 14, 12, 90, 8),
                  ComboBox(IDC_OPT_REC_LENGTH, 106, 10, 50, 80), LText("Минуты", IDC_OPT_REC_MINUTES, 160, 12, 40, 8)}),
            Page(IDD_OPT_INSTANT_PLAYER, 265, 194, "MS Sans Serif", 9, InstantPlayerItems()),
        },
        {},
        {},
        {},
        {}};
    return s;
}

// The constructor of s_registrar runs during static initialization, so the strings and templates
// get registered without a call from elsewhere. If this code is linked from a static library,
// something must pull in its object file, or the registration does not take place.
struct Registrar {
    // Calling Resources() here builds the table before Register() receives its address, whatever
    // order other static objects are initialized in.
    Registrar() { Register(&Resources()); }
} s_registrar;

}  // namespace
