// Dialog templates, strings and pictures of the screen layout dialogs.
#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>

#include "AdminPictures.h"

#include <mfc/afxcmn.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {
using namespace zyv::res;

const DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// With LVS_OWNERDATA the list stores no texts; the dialog sets the number of rows and supplies
// each text on request.
const DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP;

// 17 x 17: a screen divided in four (layouts) or a camera body with its lens.
std::vector<unsigned char> LayoutPicture(bool camera) {
    const int n = 17;
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    // No bounds check is made, so the coordinates must stay within 0 to 16; the loops below keep
    // to that.
    auto put = [&](int x, int y, uint32_t c) { px[static_cast<size_t>(y * n + x)] = c; };
    if (camera) {
        // The body is 9 pixels wide and 7 high, in columns 2 to 10 and rows 5 to 11.
        for (int y = 5; y < 12; ++y)
            for (int x = 2; x < 11; ++x) put(x, y, 0x404040);
        // The lens joins the body at column 11 and its width changes by row: the limit gives 3, 4,
        // 4, 3 and 2 pixels for rows 6 to 10. In row 6, for example, it is 6 - 5 + 1 = 2, so
        // columns 11 to 13 are set.
        for (int y = 6; y < 11; ++y)
            for (int x = 11; x < 15; ++x)
                if (x - 11 <= (y < 8 ? y - 5 : 10 - y) + 1) put(x, y, 0x404040);
        // The green dot lies inside the body and has to be drawn after it, or the body would cover
        // it.
        put(4, 7, 0x40C040);
    } else {
        // One loop draws the frame and the dividing cross. Lines at 1, 8 and 15 leave four equal
        // panes of 6 by 6 pixels and a white margin one pixel wide.
        for (int i = 1; i < 16; ++i) {
            put(i, 1, 0x2060C0);
            put(i, 15, 0x2060C0);
            put(1, i, 0x2060C0);
            put(15, i, 0x2060C0);
            put(i, 8, 0x2060C0);
            put(8, i, 0x2060C0);
        }
    }
    return BitmapFile24(n, n, px);
}

// 16 x 16 placement marks: an empty box (not placed), a green tick (shown),
// a grey tick (on a hidden tile), a red cross (connection error).
std::vector<unsigned char> CrossPicture() {
    const int n = 16;
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    auto put = [&](int x, int y, uint32_t c) { px[static_cast<size_t>(y * n + x)] = c; };
    // Draws the four sides of a box from 2 to 13, so it is 12 pixels wide and high.
    for (int i = 2; i < 14; ++i) {
        put(i, 2, 0x404040);
        put(i, 13, 0x404040);
        put(2, i, 0x404040);
        put(13, i, 0x404040);
    }
    // Both diagonals are drawn in one pass: k = 4 sets columns 4 and 11 of row 4, and k = 11 sets
    // columns 11 and 4 of row 11. Starting at 4 and ending at 11 leaves one white pixel between
    // the cross and the box.
    for (int k = 4; k < 12; ++k) {
        put(k, k, 0xD02020);
        put(15 - k, k, 0xD02020);
    }
    return BitmapFile24(n, n, px);
}

// Turns a mark number into its picture: 5 is the cross, 3 the green tick, 4 the grey tick, and any
// other number the picture for colour 0.
std::vector<unsigned char> MarkPicture(int mark) {
    if (mark == 5) return CrossPicture();
    return admin::CheckPicture(mark == 3 ? 0x10A010 : mark == 4 ? 0x909090 : 0);
}

// Has a slot for each number from 0 to 5, so the mark itself is the index and needs no mapping.
// The index is not checked. The pictures are static because the table below keeps pointers into
// them.
const std::vector<unsigned char>& Mark(int mark) {
    static const std::vector<unsigned char> marks[6] = {MarkPicture(0), MarkPicture(1), MarkPicture(2),
                                                        MarkPicture(3), MarkPicture(4), MarkPicture(5)};
    return marks[mark];
}

// Both pictures are made on the first call and kept, for the same reason as the marks.
const std::vector<unsigned char>& Picture(bool camera) {
    static const std::vector<unsigned char> pictures[2] = {LayoutPicture(false), LayoutPicture(true)};
    return pictures[camera ? 1 : 0];
}

const Source& Resources() {
    // The fields are filled by position, so the empty groups have to stay. In the editor the nine
    // radio buttons have the ids 1063 to 1071 without a gap, and only the first carries WS_GROUP,
    // which makes them one group where choosing one clears the others. The editor's tree spells
    // out its own styles and leaves out TVS_NOTOOLTIPS, so it keeps the built-in tooltips. Frames
    // and group boxes share the rectangle of the list or tree they surround.
    static const Source s{
        {
            {IDS_SL_CONFIRM_DELETE, "Вы уверены, что хотите удалить схему экрана под именем %s? "},
            {IDS_SL_NO_SCREEN_LIST, "База данных не содержит списка экранов."},
            {IDS_SL_SCREEN, "Экран"},
            {IDS_SL_GENERAL_TAB, "Общие характеристики"},
            {IDS_SLE_ENTER_NAME, "Введите имя схемы экрана."},
            {IDS_SLE_NAME_USED, "Данное имя схемы экрана уже используется.\nВыберите другое имя."},
            {IDS_SLE_BAD_DIVISION, "Название типа схемы экрана неправильное.\nВыберите другой тип."},
            {IDS_SLE_CHOOSE_CAMERA, "Выберите камеру."},
            {IDS_SLE_ADD_TITLE, "Добавить Custom Salvo"},
            {IDS_SLE_EDIT_TITLE, "Редактировать Custom Salvo"},
            {IDS_SL_SCREENS_TAB, "Экраны"},
        },
        {
            {IDD_SCREENLAYOUT_MANAGER,
             "Custom Salvo менеджер",
             kDialog,
             0,
             0,
             300,
             200,
             "MS Sans Serif",
             8,
             {Control("", IDC_SLM_LIST_FRAME, "Static", SS_BLACKFRAME, 7, 7, 230, 186),
              Control("", IDC_SLM_LIST, "SysListView32", kList, 7, 7, 230, 186),
              PushButton("Добавить", IDC_SLM_ADD, 243, 7, 50, 14),
              PushButton("Удалить", IDC_SLM_DELETE, 243, 25, 50, 14),
              PushButton("Изменить", IDC_SLM_EDIT, 243, 43, 50, 14),
              PushButton("Свойства", IDC_SLM_PROPERTIES, 243, 61, 50, 14),
              DefPushButton("Закрыть", IDOK, 243, 179, 50, 14)}},
            {IDD_SCREENLAYOUT_EDIT,
             "Добавить Custom Salvo",
             kDialog,
             0,
             0,
             560,
             330,
             "MS Sans Serif",
             8,
             {Control("", IDC_SLE_BOX, "Button", BS_GROUPBOX, 7, 3, 546, 58),
              LText("Сайт:", IDC_SLE_SITE_LABEL, 14, 16, 40, 10),
              Control("", IDC_SLE_SITE, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 56, 14, 120, 100),
              LText("Имя:", IDC_SLE_NAME_LABEL, 186, 16, 30, 10),
              Control("", IDC_SLE_NAME, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 218, 14, 130, 12),
              LText("Описание:", IDC_SLE_DESCRIPTION_LABEL, 358, 16, 44, 10),
              Control("", IDC_SLE_DESCRIPTION, "Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 404, 14, 142, 12),
              LText("Экраны:", IDC_SLE_SCREENS_LABEL, 14, 38, 40, 10),
              Control("4", 1063, "Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 56, 37, 24, 10),
              Control("6", 1064, "Button", BS_AUTORADIOBUTTON, 84, 37, 24, 10),
              Control("8", 1065, "Button", BS_AUTORADIOBUTTON, 112, 37, 24, 10),
              Control("9", 1066, "Button", BS_AUTORADIOBUTTON, 140, 37, 24, 10),
              Control("16", 1067, "Button", BS_AUTORADIOBUTTON, 168, 37, 26, 10),
              Control("25", 1068, "Button", BS_AUTORADIOBUTTON, 198, 37, 26, 10),
              Control("36", 1069, "Button", BS_AUTORADIOBUTTON, 228, 37, 26, 10),
              Control("49", 1070, "Button", BS_AUTORADIOBUTTON, 258, 37, 26, 10),
              Control("64", 1071, "Button", BS_AUTORADIOBUTTON, 288, 37, 26, 10),
              Control("", IDC_SLE_TREE_BOX, "Button", BS_GROUPBOX, 7, 66, 150, 236),
              Control("", IDC_SLE_TREE, WC_TREEVIEW,
                      WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 7,
                      66, 150, 236),
              Control("", IDC_SLE_GRID_BOX, "Button", BS_GROUPBOX, 163, 66, 390, 236),
              DefPushButton("OK", IDOK, 449, 309, 50, 14),
              PushButton("Отмена", IDCANCEL, 503, 309, 50, 14)}},
            {IDD_SCREENLAYOUT_PROPERTY,
             "Custom Salvo свойства",
             kDialog,
             0,
             0,
             230,
             200,
             "MS Sans Serif",
             8,
             {Control("", IDC_SLP_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 216, 167),
              Icon(IDI_SL_LAYOUT, IDC_SLP_ICON, 16, 27, 20, 20), LText("", IDC_SLP_NAME, 46, 31, 170, 10),
              Control("", IDC_SLP_LINE, "Static", SS_ETCHEDHORZ, 16, 50, 200, 1),
              LText("Описание:", IDC_SLP_DESCRIPTION_LABEL, 16, 60, 70, 10),
              LText("", IDC_SLP_DESCRIPTION, 90, 60, 126, 10), LText("Экраны:", IDC_SLP_SCREENS_LABEL, 16, 78, 70, 10),
              LText("", IDC_SLP_SCREENS, 90, 78, 126, 10),
              Control("", IDC_SLP_LIST_FRAME, "Static", SS_BLACKFRAME, 14, 25, 202, 142),
              Control("", IDC_SLP_LIST, "SysListView32", kList, 14, 25, 202, 142),
              DefPushButton("Закрыть", IDOK, 173, 181, 50, 14)}},
        },
        {},
        {},
        {{IDI_SL_LAYOUT, Picture(false).data(), Picture(false).size()},
         {IDI_SL_CAMERA, Picture(true).data(), Picture(true).size()},
         {IDI_SLE_NOT_PLACED, Mark(1).data(), Mark(1).size()},
         {IDI_SLE_SHOWN, Mark(3).data(), Mark(3).size()},
         {IDI_SLE_HIDDEN, Mark(4).data(), Mark(4).size()},
         {IDI_SLE_FAILED, Mark(5).data(), Mark(5).size()}},
        {}};
    return s;
}
// The static object registers this table while the program starts, before any of these dialogs can
// be opened.
struct Registrar {
    // The pointer stays valid because Resources returns a function-local static, which is built by
    // this very call if it does not exist yet.
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
