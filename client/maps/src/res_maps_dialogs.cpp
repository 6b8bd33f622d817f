// Dialog templates, strings and pictures of the map dialogs of this folder.
#include <maps/MapsResource.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {
using namespace zyv::res;

// The dialogs below share this frame, except the import preview template, which is a bare WS_POPUP
// with no caption or border. A change here therefore alters nearly every dialog in the table.
const DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Used by both tree views. TVS_HASBUTTONS gives the root items a button only together with
// TVS_LINESATROOT, so the two belong together. TVS_SHOWSELALWAYS keeps the chosen node marked
// while the user works in another control.
const DWORD kTree = TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
// LVS_OWNERDATA makes these virtual lists: the control holds no item texts, so the dialog has to
// set the item count and supply each text on request. The style takes effect when the control is
// created and cannot be switched later. LVS_SINGLESEL limits the selection to one row.
const DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP;

// A folded map (groups) and a sheet with one or two stacked sheets (layers,
// the last layer), 17 x 17.
std::vector<unsigned char> MapPicture(int kind) {
    // Side of the square picture. It serves as width, height and row stride, so the coordinates
    // below have to stay within 0 to 16.
    const int n = 17;
    // 289 pixels, all white at first. What no box covers stays white; for kind 0 that is rows 0, 1
    // and 14 to 16 and the columns 0 and 16.
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    // Both corners are inclusive, so box(7, 5, 9, 7, c) fills 3 x 3 pixels. Nothing is clipped: an
    // x of 17 would land at the start of the next row, and a y of 17 would write past the end of
    // px. Later boxes overwrite earlier ones, which makes the order of the calls part of the
    // drawing.
    auto box = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        // Pixels lie row after row, so x = 7, y = 5 is entry 5 * 17 + 7 = 92.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[static_cast<size_t>(y * n + x)] = c;
    };
    // Only 0 selects the map. Any other value draws the front sheet, and 2 adds the second sheet
    // behind it.
    if (kind == 0) {
        // The map is three strips, each 5 pixels wide and 11 high, that meet without a gap:
        // columns 1 to 5, 6 to 10 and 11 to 15.
        box(1, 3, 5, 13, 0x50A050);
        // The middle strip sits one row higher than its neighbours (2 to 12 against 3 to 13) and
        // has a lighter colour, which gives the look of a fold.
        box(6, 2, 10, 12, 0x80C080);
        box(11, 3, 15, 13, 0x50A050);
        // The mark lies wholly inside the middle strip, so it has to be drawn after it or the
        // strip would cover it.
        box(7, 5, 9, 7, 0xC03030);
    } else {
        // The rear sheet comes first because the front one must overlap it. Once both are drawn,
        // only its top three rows (1 to 3) and right three columns (13 to 15) remain in sight.
        if (kind == 2) box(5, 1, 15, 11, 0x8090B0);
        // The front sheet has the same 11 x 11 size as the rear one, moved three pixels left and
        // three down. Kinds 1 and 2 thus show it in the same place.
        box(2, 4, 12, 14, 0x4060A0);
        // The light area is inset by two pixels on each side, which leaves the darker colour of
        // the sheet as a frame around a 7 x 7 field.
        box(4, 6, 10, 12, 0xD0D8F0);
    }
    // The side is passed as both width and height and has to agree with the 289 entries of px.
    return BitmapFile24(n, n, px);
}

// Returns a reference because Resources() keeps the data pointer and size of each picture.
// Returning a copy would leave the table pointing into a destroyed temporary.
const std::vector<unsigned char>& Picture(int which) {
    // Built once, on the first call, and not changed afterwards, so the pointers taken from the
    // vectors stay valid. That first call happens while the table in Resources() is being
    // initialised; this array is therefore complete before the table and is destroyed after it.
    static const std::vector<unsigned char> pictures[3] = {MapPicture(0), MapPicture(1), MapPicture(2)};
    // The index is not checked and must be 0, 1 or 2. The table pairs them with the group, layer
    // and last layer pictures in that order, the same numbers MapPicture takes as kind.
    return pictures[which];
}

// Builds the table on the first call and returns the same object from then on. The address has to
// stay valid after the call because the registrar passes it on. Two of the texts, the questions
// before deleting a group and an image, contain %s for the name, and an edited text has to keep
// it.
const Source& Resources() {
    // The braces are filled by position: texts, dialogs, two empty groups, pictures, one empty
    // group. Positions and sizes are in dialog units and so scale with the font. In the first
    // dialog the buttons end at 316 + 143 = 459, leaving a margin of 7 in a width of 466. Control
    // ids need to be unique only within one dialog: IDC_MG_LAYERS occurs in 244 and 720. The
    // closing button sends IDOK in 247 and 442 but IDCANCEL in 720. The spin control lacks
    // UDS_AUTOBUDDY, so its edit box must be attached at run time.
    static const Source s{
        {
            {IDS_MG_EDIT_CAPTION, "Изменить группу карт"},
            {IDS_MG_ENTER_NAME, "Введите имя группы."},
            {IDS_MG_SET_ALL_LAYOUTS, "Установите все схемы для завершения создания группы карт."},
            {IDS_MG_NAME_TAKEN, "Имя группы уже используется. Выберите другое имя."},
            {IDS_ML_ENTER_NAME, "Введите имя слоя."},
            {IDS_MGM_ASK_DELETE, "Вы действительно хотите удалить имя группы карт %s?"},
            {IDS_MG_COL_LAYER, "Слой"},
            {IDS_MG_COL_NAME, "Имя"},
            {IDS_MG_COL_DESCRIPTION, "Описание"},
            {IDS_MG_COL_LAYOUT, "Размер схемы"},
            {IDS_MG_ENTER_COUNT, "Введите номер"},
            {IDS_MG_COUNT_RANGE, "Введите номер (1-16)"},
            {IDS_MGP_GENERAL_TAB, "Общие характеристики"},
            {IDS_MAP_LINKED_ELSEWHERE, "Уже подключен к другой карте"},
            {IDS_MAP_NO_COMPONENT_ROW, "Нет списка компонентов карт"},
            {IDS_MAP_CHOOSE_COMPONENT, "Выберите компонент."},
            {IDS_MAP_ASK_DELETE_COMPONENT, "Компонент будет удален. Продолжить?"},
            {IDS_MAP_CHOOSE_CAMERA, "Выберите камеру, компонент входа датчика."},
            {IDS_MIS_ENTER_IMAGE_NAME, "Введите имя изображения."},
            {IDS_IMPORT_CANCEL, "Отмена"},
            {IDS_MAP_COL_ABBREVIATION, "сокращение"},
            {IDS_MAP_SPOT_ICON, "Значок гиперссылки"},
            {IDS_MLS_COL_CHILD_MAP, "Карта дочернего слоя"},
            {IDS_MLS_COL_LINKED, "Ссылка завершена"},
            {IDS_MLS_COL_PARENT_LAYER, "Родительский слой"},
            {IDS_MLS_COL_PARENT_MAP, "Карта родительского слоя"},
            {IDS_MAP_SPOT_NAME, "Имя Spot :"},
            {IDS_MAP_COMPONENT_NAME, "Имя компонента :"},
            {IDS_MAP_DEVICE_NAME, "Имя устройства :"},
            {IDS_MIC_COL_IMPORTED, "Выполнен импорт"},
            {IDS_MIC_COL_GROUP, "Группа карт"},
            {IDS_MIC_COL_MAP, "Карта"},
            {IDS_IMPORT_OK, "Импорт"},
            {IDS_IMPORT_CAPTION, "Импорт изображения"},
            {IDS_MIS_ENTER_MAP_NAME, "Введите имя карты."},
            {IDS_MIS_PIXELS, "Пиксели :"},
            {IDS_MIS_ASK_DELETE, "Вы уверены, что хотите удалить изображение под именем %s? "},
            {IDS_MIS_ALREADY_IMPORTED, "Изображение уже импортировано."},
            {IDS_MIC_ALREADY_PLACED, "Выбран уже вставленный элемент."},
            {IDS_MIS_NAME_TAKEN, "Данное имя карты уже используется. Выберите другое имя."},
            {IDS_MIS_BMP_OR_JPG, "Файл изображения только поддерживает BMP или JPG."},
            {IDS_MIS_CHOOSE_FILE, "Выбирается нужное изображение."},
            {IDS_MLS_NAME_TAKEN, "Данное имя ссылки уже используется. Выберите другое имя."},
            {IDS_MLS_ENTER_NAME, "Введите имя значка гиперссылки."},
            {IDS_MIS_IMPORT_FIRST, "Проимпортируйте изображение карты."},
            {IDS_MIS_NO_IMAGE, "Зарегистрированное изображение не существует."},
            {IDS_MIS_NOT_A_PICTURE, "Файл не содержит изображения, которое можно показать. Изображение не сохранено."},
        },
        {
            {243,
             "Диспетчер карты",
             kDialog,
             0,
             0,
             466,
             196,
             "MS Sans Serif",
             8,
             {Control("", IDC_MGM_LIST, "SysListView32", kList, 7, 7, 300, 182),
              PushButton("Добавить", IDC_MGM_ADD, 316, 7, 143, 14),
              PushButton("Удалить", IDC_MGM_DELETE, 316, 25, 143, 14),
              PushButton("Изменить", IDC_MGM_EDIT, 316, 43, 143, 14),
              PushButton("Настройки изображения карты...", IDC_MGM_IMAGES, 316, 67, 143, 14),
              PushButton("Компонент\nИконка\nУстановки...", IDC_MGM_COMPONENTS, 316, 85, 143, 30),
              PushButton("Свойства", IDC_MGM_PROPERTIES, 316, 121, 143, 14),
              DefPushButton("OK", IDOK, 316, 175, 143, 14)}},
            {244,
             "Добавить группу карт",
             kDialog,
             0,
             0,
             360,
             228,
             "MS Sans Serif",
             8,
             {LText("Имя группы", IDC_MG_NAME_LABEL, 7, 9, 60, 8),
              EditText(IDC_MG_NAME, 72, 7, 140, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Описание", IDC_STATIC, 7, 27, 60, 8),
              EditText(IDC_MG_DESCRIPTION, 72, 25, 281, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Слои", IDC_MG_LAYERS_LABEL, 7, 47, 60, 8),
              EditText(IDC_MG_COUNT, 72, 45, 30, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              Control("", IDC_MG_SPIN, "msctls_updown32", UDS_ARROWKEYS | UDS_SETBUDDYINT, 102, 45, 10, 14),
              PushButton("Настройки слоев...", IDC_MG_LAYER_SETTINGS, 263, 45, 90, 14),
              Control("", IDC_MG_LAYERS, "SysListView32", kList, 7, 64, 346, 136),
              DefPushButton("OK", IDOK, 249, 207, 50, 14), PushButton("Отмена", IDCANCEL, 303, 207, 50, 14)}},
            {246,
             "Настройки слоев...",
             kDialog,
             0,
             0,
             240,
             100,
             "MS Sans Serif",
             8,
             {LText("Имя слоя", IDC_MG_NAME_LABEL, 7, 9, 60, 8),
              EditText(IDC_MG_NAME, 72, 7, 161, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Описание", IDC_STATIC, 7, 27, 60, 8),
              EditText(IDC_MG_DESCRIPTION, 72, 25, 161, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Размер схемы", IDC_ML_LABEL, 7, 47, 60, 8),
              ComboBox(IDC_ML_LAYOUT, 72, 45, 80, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
              DefPushButton("OK", IDOK, 129, 79, 50, 14), PushButton("Отмена", IDCANCEL, 183, 79, 50, 14)}},
            {720,
             "Свойства карты",
             kDialog,
             0,
             0,
             400,
             236,
             "MS Sans Serif",
             8,
             {Control("", IDC_MGP_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 386, 204),
              LText("Имя группы:", IDC_STATIC, 16, 28, 70, 8), LText("", IDC_MGP_NAME, 90, 28, 290, 8),
              LText("Описание:", IDC_STATIC, 16, 42, 70, 8), LText("", IDC_MGP_DESCRIPTION, 90, 42, 290, 8),
              LText("Слои:", IDC_STATIC, 16, 56, 70, 8), LText("", IDC_MGP_COUNT, 90, 56, 60, 8),
              Control("", IDC_MG_LAYERS, "SysListView32", kList, 16, 72, 368, 132),
              DefPushButton("Закрыть", IDCANCEL, 343, 215, 50, 14)}},
            {247,
             "Настройки изображения карты...",
             kDialog,
             0,
             0,
             560,
             330,
             "MS Sans Serif",
             8,
             {Control("", IDC_MIS_TREE, WC_TREEVIEW, kTree, 7, 7, 120, 200),
              LText("Изображение карты", IDC_MIS_LABEL, 7, 214, 120, 8),
              LText("Имя:", IDC_STATIC, 7, 228, 40, 8),
              EditText(IDC_MIS_NAME, 7, 238, 120, 14, ES_AUTOHSCROLL),
              LText("Описание:", IDC_STATIC, 7, 256, 40, 8),
              EditText(IDC_MIS_DESCRIPTION, 7, 266, 120, 14, ES_AUTOHSCROLL),
              LText("file info", IDC_MIS_FILE, 7, 286, 120, 8),
              LText("Pixels : 1280 x 1024", IDC_MIS_PIXELS, 7, 298, 120, 8),
              GroupBox("", IDC_MIS_PLACE, 134, 7, 419, 296, 0),
              PushButton("Импорт", IDC_MIS_IMPORT, 284, 309, 60, 14),
              PushButton("Удалить", IDC_MIS_DELETE, 350, 309, 60, 14),
              PushButton("Заменить", IDC_MIS_REPLACE, 416, 309, 60, 14),
              DefPushButton("Закрыть", IDOK, 493, 309, 60, 14)}},
            {IDD_IMAGE_IMPORT_TEMPLATE,
             "",
             WS_POPUP,
             0,
             0,
             140,
             100,
             "MS Sans Serif",
             8,
             {Control("", IDC_IMPORT_PREVIEW, "Static", 0, 8, 4, 124, 81),
              LText("", IDC_IMPORT_PREVIEW_NAME, 8, 88, 124, 8)}},
            {442,
             "Установки карты…",
             kDialog,
             0,
             0,
             620,
             330,
             "MS Sans Serif",
             8,
             {Control("", IDC_MCS_TREE, WC_TREEVIEW, kTree, 7, 7, 110, 296),
              GroupBox("", IDC_MCS_PLACE, 124, 7, 340, 296, 0),
              LText("Имя карты", IDC_MCS_MAP_NAME, 471, 7, 142, 10, SS_NOTIFY),
              Control("", IDC_MCS_LIST, "Pastrell.TreeListCtrl", WS_BORDER | WS_TABSTOP, 471, 20, 142, 190),
              PushButton("Вставить", IDC_MCS_INSERT, 471, 216, 70, 14),
              PushButton("Гиперссылка", IDC_MCS_HYPERLINK, 543, 216, 70, 14),
              CheckBox("Выбрать", IDC_MCS_SELECT, 471, 236, 70, 12, BS_AUTOCHECKBOX | WS_TABSTOP),
              PushButton("Удалить", IDC_MCS_DELETE, 471, 252, 70, 14),
              PushButton("Вращение", IDC_MCS_ROTATE, 543, 252, 70, 14),
              PushButton("Детали", IDC_MCS_DETAILS, 471, 270, 70, 14),
              DefPushButton("Закрыть", IDOK, 543, 309, 70, 14)}},
            {443,
             "Вставить компоненты",
             kDialog,
             0,
             0,
             460,
             240,
             "MS Sans Serif",
             8,
             {LText("Выбрать компоненты:", IDC_MIC_LABEL, 7, 7, 200, 8),
              Control("", IDC_MIC_LIST, "Pastrell.TreeListCtrl", WS_BORDER | WS_TABSTOP, 7, 18, 446, 196),
              DefPushButton("OK", IDOK, 349, 219, 50, 14), PushButton("Отмена", IDCANCEL, 403, 219, 50, 14)}},
            {444,
             "Импортировать значок гиперссылки",
             kDialog,
             0,
             0,
             480,
             250,
             "MS Sans Serif",
             8,
             {LText("Название значка гиперссылки:", IDC_MLS_NAME_LABEL, 7, 9, 150, 8),
              EditText(IDC_MLS_NAME, 160, 7, 150, 14, ES_AUTOHSCROLL),
              LText("Сокращения:", 1247, 7, 27, 150, 8),
              EditText(IDC_MLS_ABBREVIATION, 160, 25, 60, 14, ES_READONLY),
              LText("Выбрать дочернюю карту:", IDC_STATIC, 7, 46, 200, 8),
              Control("", IDC_MLS_LIST, "Pastrell.TreeListCtrl", WS_BORDER | WS_TABSTOP, 7, 56, 466, 110),
              LText("Предварительный просмотр:", IDC_STATIC, 7, 172, 200, 8),
              DlgItem{"Static", IDC_MLS_PREVIEW, "", WS_CHILD, 7, 182, 90, 60},
              DefPushButton("OK", IDOK, 369, 229, 50, 14), PushButton("Отмена", IDCANCEL, 423, 229, 50, 14)}},
            {757,
             "Вращение компонентов",
             kDialog,
             0,
             0,
             160,
             90,
             "MS Sans Serif",
             8,
             {GroupBox("Наклон вправо", IDC_STATIC, 7, 7, 146, 50),
              RadioButton("45", IDC_ROT_45, 16, 24, 30, 10, BS_AUTORADIOBUTTON | WS_GROUP),
              RadioButton("90", IDC_ROT_90, 50, 24, 30, 10, BS_AUTORADIOBUTTON),
              RadioButton("180", IDC_ROT_180, 84, 24, 30, 10, BS_AUTORADIOBUTTON),
              RadioButton("270", IDC_ROT_270, 118, 24, 30, 10, BS_AUTORADIOBUTTON),
              DefPushButton("OK", IDOK, 49, 68, 50, 14), PushButton("Отмена", IDCANCEL, 103, 68, 50, 14)}},
        },
        {},
        {},
        {{IDI_MGM_GROUP, Picture(0).data(), Picture(0).size()},
         {IDI_MG_LAYER, Picture(1).data(), Picture(1).size()},
         {IDI_MG_LAST_LAYER, Picture(2).data(), Picture(2).size()}},
        {}};
    // The reference stays good until the statics are destroyed at program exit.
    return s;
}
// Exists only for the side effect of its constructor; the one instance below holds no data.
struct Registrar {
    // Runs during static initialisation, before main, so Register must not depend on globals of
    // other source files that may not be constructed yet. The call also forces the table and the
    // pictures to be built at this point. Nothing else refers to this object by name, so in a
    // static library the linker may leave the whole object file out, and the dialogs would then go
    // unregistered.
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
