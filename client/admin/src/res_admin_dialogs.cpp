// Dialog templates, strings and pictures of the manager dialogs of this folder.
#include <admin/AdminResource.h>

#include "AdminPictures.h"

#include <mfc/afxwin.h>
#include <mfc/afxcmn.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

#ifndef TVS_NOTOOLTIPS
// Supplies the style for common control headers that lack it, with the value the Windows headers
// use. The guard avoids a second definition where they have it.
#define TVS_NOTOOLTIPS 0x0080u
#endif

namespace {
using namespace zyv::res;

// Shared by all dialogs of this table: a modal frame with a title bar, where WS_SYSMENU adds the
// close button. There is no sizing border, so the fixed positions in the templates hold.
const DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// LVS_OWNERDATA makes these virtual lists: the control keeps the number of rows and asks its
// parent for each text when it draws. Whoever fills such a list has to set the item count and
// answer those requests. LVS_SHOWSELALWAYS keeps the chosen row visible while the focus is on a
// button, and LVS_SINGLESEL limits the choice to one row.
const DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP;
// TVS_LINESATROOT is what gives the root items their lines and expand buttons; without it
// TVS_HASBUTTONS would act on the lower levels only. TVS_NOTOOLTIPS turns off the tree's own
// tooltips. TVS_CHECKBOXES is not among the styles, so the control does not create check boxes by
// itself.
const DWORD kTree =
    WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS;

// A person (users) or two (groups), 17 x 17.
std::vector<unsigned char> PersonPicture(bool group) {
    const int n = 17;
    // One value per pixel, row after row, starting all white. The pixel at column x and row y is
    // at y * 17 + x.
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    // Fills a circle by testing the squared distance of each pixel from the centre, which needs no
    // roots. With radius 3 the rows from the centre outwards are 7, 5, 5 and 1 pixels wide.
    auto disc = [&](int cx, int cy, int r, uint32_t c) {
        // The loops run over the picture and not over the circle's own square, so a circle that
        // sticks out is cut at the edge and no write falls outside px. The body at row 14 with
        // radius 5 would reach row 19 but ends at row 16.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) px[static_cast<size_t>(y * n + x)] = c;
    };
    // The rear person of a group is drawn first so that the front one covers it. Their bodies span
    // columns 6 to 16 and 1 to 11, so they overlap in columns 6 to 11; in the other order the
    // paler figure would lie on top.
    if (group) {
        disc(11, 5, 3, 0x6080B0);
        disc(11, 14, 5, 0x6080B0);
    }
    // A single person stands in column 8, the middle of 17; in a group the front one moves left to
    // column 6 to make room. The head covers rows 2 to 8.
    disc(group ? 6 : 8, 5, 3, 0x2060C0);
    // The body begins at row 9, directly below the head, and is cut off by the lower edge, which
    // leaves a half-round shoulder shape.
    disc(group ? 6 : 8, 14, 5, 0x2060C0);
    return BitmapFile24(n, n, px);
}

// The reference stays valid until the program ends, and the table in Resources relies on that: it
// stores the data pointer and size of each picture, not a copy made here. The index must be 0 to
// 4, as it is used unchecked.
const std::vector<unsigned char>& Picture(int which) {
    // The positions are tied to the icon rows at the end of Resources: 0 unchecked, 1 mixed, 2
    // checked, 3 group, 4 user. The mixed and checked pictures differ in the colour passed, a mid
    // grey against a near black. A new picture needs a larger array, a new position here and a row
    // there.
    static const std::vector<unsigned char> pictures[5] = {
        admin::CheckPicture(0), admin::CheckPicture(0x909090), admin::CheckPicture(0x101010), PersonPicture(true),
        PersonPicture(false)};
    return pictures[which];
}

// Builds the table on the first call and returns the same object on each later one. Its address is
// what gets registered, so it has to be a static and not a temporary. The call to Picture inside
// fills the picture cache first, so the pointers taken from it are ready when the table is made.
const Source& Resources() {
    // The braces fill the fields of Source by position: strings, dialogs, two empty groups,
    // pictures and one more empty group, so the empty ones cannot be left out. In a dialog the
    // numbers are x, y, width, height, then font and size. Positions are in dialog units, which
    // scale with the font, so another font resizes the whole dialog. In the manager the user and
    // group lists and their buttons share the same rectangles, so only one set can be shown at a
    // time. The two delete questions contain one %s each and need one string argument.
    static const Source s{
        {
            {IDS_UG_ENTER_USER_NAME, "Введите имя пользователя."},
            {IDS_UG_ENTER_PASSWORD, "Введите пароль."},
            {IDS_UG_PASSWORD_MISMATCH, "Пароль неправильный.\nВведите пароль повторно."},
            {IDS_UG_ADD_GROUP_FIRST, "Добавьте новую группу пользователей перед добавлением нового пользователя."},
            {IDS_UG_USER_NAME_USED, "Данное имя пользователя уже используется.\nВыберите другое имя."},
            {IDS_UG_ENTER_GROUP_NAME, "Введите имя группы пользователей."},
            {IDS_UG_GROUP_NAME_USED, "Данное имя группы пользователей уже используется.\nВыберите другое имя."},
            {IDS_UG_ENTER_CURRENT, "Введите текущий пароль."},
            {IDS_UG_WRONG_CURRENT, "Неправильный пароль.\nВведите повторно текущий пароль."},
            {IDS_UG_ENTER_NEW, "Введите новый пароль."},
            {IDS_UG_NO_USERS, "База данных не содержит пользователей."},
            {IDS_UG_ADMIN_USER, "Данный пользователь - администратор. \n Этого Пользователя нельзя удалять."},
            {IDS_UG_ADMIN_GROUP_DELETE,
             "Группа пользователей - администраторы.\nЭту Группу пользователей нельзя удалять."},
            {IDS_UG_ADMIN_GROUP_EDIT,
             "Группа пользователей - администраторы.\n Эту Группу пользователей нельзя изменять."},
            {IDS_UG_CONFIRM_DELETE_USER, "Вы уверены, что хотите удалить пользователя под именем %s? "},
            {IDS_UG_CONFIRM_DELETE_GROUP, "Вы уверены, что хотите удалить группу пользователей под именем %s? "},
            {IDS_UG_NO_ODBC, "Не установлен ODBC-драйвер для доступа."},
            {IDS_UG_NO_CAMERAS, "База данных не содержит камер."},
            {IDS_UG_NO_GROUPS, "База данных не содержит групп пользователей."},
            {IDS_UG_NO_MODELS, "База данных не содержит моделей."},
            {IDS_UG_NO_USER_LIST, "В базе данных нет списка пользователей."},
            {IDS_UG_NO_GROUP_LIST, "В базе данных нет списка групп пользователей."},
            {IDS_UG_NO_MEMBER_LIST, "База данных не содержит списка членов групп пользователей."},
            {IDS_UG_ADD_USER, "Добавить пользователя"},
            {IDS_UG_EDIT_USER, "Изменить пользователя"},
            {IDS_UG_ADD_GROUP, "Добавить группу пользователей"},
            {IDS_UG_EDIT_GROUP, "Изменить группу пользователей"},
            {IDS_UG_ALWAYS, "Всегда"},
            {IDS_UG_GENERAL_TAB, "Общие характеристики"},
            {IDS_UG_GROUP_GENERAL_TAB, "Общие характеристики"},
            {IDS_UG_RIGHTS_TAB, "Права"},
            {IDS_UG_USERS_TAB, "Пользователь"},
            {IDS_UG_GROUPS_TAB, "Группа пользователей"},
            {IDS_PT_SETTINGS, "Настройки"},
            {IDS_PT_VIEW_RIGHTS, "Просмотр прав группы пользователей"},
            {IDS_PT_DEVICE_MANAGER, "Диспетчер устройств"},
            {IDS_PT_USER_MANAGER, "Диспетчер групп пользователей"},
            {IDS_PT_SITE_MANAGER, "Диспетчер сайта"},
            {IDS_PT_SALVO_MANAGER, "Custom Salvo менеджер"},
            {IDS_PT_MAP_MANAGER, "Диспетчер карты"},
            {IDS_PT_WEBPAGE, "Веб-страница перехода"},
            {IDS_PT_JOURNAL, "Журнал"},
            {IDS_PT_PROGRAM, "Программные средства"},
            {IDS_PT_DEVICES, "Устройства"},
            {IDS_PT_CAMERA, "Камера"},
            {IDS_PT_SENSOR_INPUT, "Вход датчика"},
            {IDS_PT_RELAY_OUTPUT, "Выход реле"},
            {IDS_PT_AUDIO_IN, "Аудио вход"},
            {IDS_PT_AUDIO_OUT, "Аудио выход"},
            {IDS_PT_PTZ, "PTZ"},
            {IDS_PT_HARD_DRIVE, "Жесткий диск"},
        },
        {
            {IDD_USERGROUP_MANAGER,
             "Диспетчер групп пользователей",
             kDialog,
             0,
             0,
             300,
             230,
             "MS Sans Serif",
             9,
             {Control("", IDC_UGM_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 286, 192),
              Control("", IDC_UGM_USERS_FRAME, "Static", SS_BLACKFRAME, 14, 25, 272, 142),
              Control("", IDC_UGM_GROUPS_FRAME, "Static", SS_BLACKFRAME, 14, 25, 272, 142),
              Control("", IDC_UGM_USERS, "SysListView32", kList, 14, 25, 272, 142),
              Control("", IDC_UGM_GROUPS, "SysListView32", kList, 14, 25, 272, 142),
              PushButton("Добавить", IDC_UGM_ADD_USER, 14, 176, 50, 14),
              PushButton("Изменить", IDC_UGM_EDIT_USER, 70, 176, 50, 14),
              PushButton("Удалить", IDC_UGM_DELETE_USER, 126, 176, 50, 14),
              PushButton("Свойства", IDC_UGM_USER_PROPERTIES, 182, 176, 50, 14),
              PushButton("Добавить", IDC_UGM_ADD_GROUP, 14, 176, 50, 14),
              PushButton("Изменить", IDC_UGM_EDIT_GROUP, 70, 176, 50, 14),
              PushButton("Удалить", IDC_UGM_DELETE_GROUP, 126, 176, 50, 14),
              PushButton("Свойства", IDC_UGM_GROUP_PROPERTIES, 182, 176, 50, 14),
              PushButton("Закрыть", IDOK, 236, 209, 57, 14)}},
            {IDD_USERGROUP_EDIT,
             "Добавить группу пользователей",
             kDialog,
             0,
             0,
             260,
             262,
             "MS Sans Serif",
             8,
             {LText("Имя:", IDC_UGE_NAME_LABEL, 12, 12, 40, 10),
              EditText(IDC_UGE_NAME, 58, 10, 192, 13, ES_AUTOHSCROLL),
              LText("Описание:", IDC_UGE_DESCRIPTION_LABEL, 12, 30, 44, 10),
              EditText(IDC_UGE_DESCRIPTION, 58, 28, 192, 13, ES_AUTOHSCROLL),
              GroupBox("Разрешения", IDC_UGE_RIGHTS_BOX, 7, 46, 246, 188),
              Control("", IDC_UGE_TREE_FRAME, "Button", BS_GROUPBOX, 14, 58, 232, 170),
              Control("", IDC_UGE_TREE, WC_TREEVIEW, kTree, 14, 58, 232, 170),
              DefPushButton("OK", IDOK, 148, 241, 50, 14), PushButton("Отмена", IDCANCEL, 203, 241, 50, 14)}},
            {IDD_USER_EDIT,
             "Добавить пользователя",
             kDialog,
             0,
             0,
             250,
             202,
             "MS Sans Serif",
             8,
             {GroupBox("Информация о пользователе", IDC_UE_BOX, 7, 7, 236, 168),
              LText("Имя пользователя:", IDC_UE_NAME_LABEL, 14, 22, 96, 10),
              EditText(IDC_UE_NAME, 112, 20, 123, 13, ES_AUTOHSCROLL),
              LText("Пароль:", IDC_UE_PASSWORD_LABEL, 14, 40, 96, 10),
              EditText(IDC_UE_PASSWORD, 112, 38, 123, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              LText("Подтвердите пароль:", IDC_UE_CONFIRM_LABEL, 14, 58, 96, 10),
              EditText(IDC_UE_CONFIRM, 112, 56, 123, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              LText("Полное имя:", IDC_UE_FULLNAME_LABEL, 14, 76, 96, 10),
              EditText(IDC_UE_FULLNAME, 112, 74, 123, 13, ES_AUTOHSCROLL),
              LText("Описание:", IDC_UE_DESCRIPTION_LABEL, 14, 94, 96, 10),
              EditText(IDC_UE_DESCRIPTION, 112, 92, 123, 13, ES_AUTOHSCROLL),
              LText("Группа пользователей:", IDC_UE_GROUP_LABEL, 14, 112, 96, 10),
              ComboBox(IDC_UE_GROUP, 112, 110, 123, 80), LText("Телефон:", IDC_UE_PHONE_LABEL, 14, 130, 96, 10),
              EditText(IDC_UE_PHONE, 112, 128, 123, 13, ES_AUTOHSCROLL),
              LText("E-mail:", IDC_UE_EMAIL_LABEL, 14, 148, 96, 10),
              EditText(IDC_UE_EMAIL, 112, 146, 123, 13, ES_AUTOHSCROLL), DefPushButton("OK", IDOK, 138, 181, 50, 14),
              PushButton("Отмена", IDCANCEL, 193, 181, 50, 14)}},
            {IDD_USERGROUP_PROPERTY,
             "Свойства групп пользователей",
             kDialog,
             0,
             0,
             260,
             250,
             "MS Sans Serif",
             8,
             {Control("", IDC_UGP_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 246, 215),
              Icon(IDI_UG_GROUP, IDC_UGP_ICON, 16, 27, 20, 20), LText("", IDC_UGP_NAME, 46, 31, 198, 10),
              Control("", IDC_UGP_LINE, "Static", SS_ETCHEDHORZ, 16, 50, 228, 1),
              LText("Описание:", IDC_UGP_DESCRIPTION_LABEL, 16, 58, 50, 10),
              LText("", IDC_UGP_DESCRIPTION, 70, 58, 174, 10),
              LText("Участники:", IDC_UGP_MEMBERS_LABEL, 16, 74, 60, 10),
              Control("", IDC_UGP_MEMBERS, "SysListView32", kList, 16, 86, 228, 128),
              Control("", IDC_UGP_FRAME, "Static", SS_BLACKFRAME, 16, 27, 228, 187),
              Control("", IDC_UGP_BOX, "Button", BS_GROUPBOX, 16, 27, 228, 187),
              Control("", IDC_UGP_TREE, WC_TREEVIEW, kTree, 16, 27, 228, 187),
              DefPushButton("Закрыть", IDOK, 203, 229, 50, 14)}},
            {IDD_USER_PROPERTY,
             "Свойства пользователя",
             kDialog,
             0,
             0,
             230,
             200,
             "MS Sans Serif",
             8,
             {Control("", IDC_UP_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 216, 167),
              Icon(IDI_UG_USER, IDC_UP_ICON, 16, 27, 20, 20), LText("", IDC_UP_NAME, 46, 31, 170, 10),
              Control("", IDC_UP_LINE, "Static", SS_ETCHEDHORZ, 16, 50, 200, 1),
              LText("Пароль:", IDC_UP_PASSWORD_LABEL, 16, 60, 70, 10), LText("", IDC_UP_PASSWORD, 90, 60, 126, 10),
              LText("Полное имя:", IDC_UP_FULLNAME_LABEL, 16, 78, 70, 10), LText("", IDC_UP_FULLNAME, 90, 78, 126, 10),
              LText("Описание:", IDC_UP_DESCRIPTION_LABEL, 16, 96, 70, 10),
              LText("", IDC_UP_DESCRIPTION, 90, 96, 126, 10),
              LText("Принадлежит:", IDC_UP_GROUP_LABEL, 16, 114, 70, 10), LText("", IDC_UP_GROUP, 90, 114, 126, 10),
              LText("Номер телефона:", IDC_UP_PHONE_LABEL, 16, 132, 70, 10), LText("", IDC_UP_PHONE, 90, 132, 126, 10),
              LText("E-mail:", IDC_UP_EMAIL_LABEL, 16, 150, 70, 10), LText("", IDC_UP_EMAIL, 90, 150, 126, 10),
              DefPushButton("Закрыть", IDOK, 173, 181, 50, 14)}},
            {IDD_CHANGE_PASSWORD,
             "Изменить пароль",
             kDialog,
             0,
             0,
             220,
             90,
             "MS Sans Serif",
             8,
             {LText("Текущий пароль:", IDC_CP_CURRENT_LABEL, 10, 12, 82, 10),
              EditText(IDC_CP_CURRENT, 95, 10, 115, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              LText("Новый пароль:", IDC_CP_NEW_LABEL, 10, 30, 82, 10),
              EditText(IDC_CP_NEW, 95, 28, 115, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              LText("Подтвердите пароль:", IDC_CP_CONFIRM_LABEL, 10, 48, 82, 10),
              EditText(IDC_CP_CONFIRM, 95, 46, 115, 13, ES_AUTOHSCROLL | ES_PASSWORD),
              DefPushButton("OK", IDOK, 105, 69, 50, 14), PushButton("Отмена", IDCANCEL, 160, 69, 50, 14)}},
            {IDD_VIEW_RIGHTS,
             "Просмотр прав группы пользователей",
             kDialog,
             0,
             0,
             240,
             240,
             "MS Sans Serif",
             8,
             {Control("", IDC_UGP_BOX, "Button", BS_GROUPBOX, 7, 7, 226, 205),
              Control("", IDC_UGP_TREE, WC_TREEVIEW, kTree, 7, 7, 226, 205),
              DefPushButton("Закрыть", IDOK, 183, 219, 50, 14)}},
        },
        {},
        {},
        {{IDI_UG_UNCHECKED, Picture(0).data(), Picture(0).size()},
         {IDI_UG_MIXED, Picture(1).data(), Picture(1).size()},
         {IDI_UG_CHECKED, Picture(2).data(), Picture(2).size()},
         {IDI_UG_GROUP, Picture(3).data(), Picture(3).size()},
         {IDI_UG_USER, Picture(4).data(), Picture(4).size()}},
        {}};
    // Callers get a reference to the static object, so taking its address is valid after the
    // return.
    return s;
}
// The object below exists for its constructor, which runs during static initialisation, before
// main in the usual case. That makes the texts and templates known without a call from elsewhere,
// provided this object file is linked into the program. The unnamed namespace allows other sources
// to have a Registrar of their own.
struct Registrar {
    // Register receives a pointer, so the table must outlive this constructor; the function-local
    // static does. The order of static initialisation across source files is not fixed, so nothing
    // here may depend on another file's table being registered already.
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
