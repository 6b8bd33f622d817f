// Dialog, control and string numbers of the user and rights dialogs.
#pragma once

#include <win/types.h>

// Dialog templates.
enum : UINT {
    IDD_USERGROUP_MANAGER = 138,
    IDD_USERGROUP_EDIT = 139,  // add and edit user group
    IDD_USER_EDIT = 144,       // add and edit user
    IDD_USERGROUP_PROPERTY = 148,
    IDD_USER_PROPERTY = 149,
    IDD_CHANGE_PASSWORD = 150,
    IDD_VIEW_RIGHTS = 151,
};

// The manager (138).
enum : UINT {
    IDC_UGM_TAB = 1008,
    IDC_UGM_USERS = 1002,
    IDC_UGM_GROUPS = 1003,
    IDC_UGM_USERS_FRAME = 1004,
    IDC_UGM_GROUPS_FRAME = 1005,
    IDC_UGM_ADD_USER = 1006,
    IDC_UGM_EDIT_USER = 1009,
    IDC_UGM_DELETE_USER = 1007,
    IDC_UGM_USER_PROPERTIES = 1010,
    IDC_UGM_ADD_GROUP = 1078,
    IDC_UGM_EDIT_GROUP = 1080,
    IDC_UGM_DELETE_GROUP = 1079,
    IDC_UGM_GROUP_PROPERTIES = 1011,
};

// Messages the manager sends itself.
#define WM_UPDATEUSERBUTTONS 0x468
#define WM_UPDATEGROUPBUTTONS 0x469
#define WM_EDITSELECTEDUSER 0x539
#define WM_EDITSELECTEDGROUP 0x53A

// Add and edit user group (139).
enum : UINT {
    IDC_UGE_NAME_LABEL = 1078,
    IDC_UGE_NAME = 1079,
    IDC_UGE_DESCRIPTION_LABEL = 1095,
    IDC_UGE_DESCRIPTION = 1096,
    IDC_UGE_RIGHTS_BOX = 1010,
    IDC_UGE_TREE_FRAME = 1012,
    IDC_UGE_TREE = 1105,
};

// Add and edit user (144).
enum : UINT {
    IDC_UE_BOX = 1019,
    IDC_UE_NAME_LABEL = 1084,
    IDC_UE_NAME = 1085,
    IDC_UE_PASSWORD_LABEL = 1086,
    IDC_UE_PASSWORD = 1087,
    IDC_UE_CONFIRM_LABEL = 1131,
    IDC_UE_CONFIRM = 1132,
    IDC_UE_FULLNAME_LABEL = 1013,
    IDC_UE_FULLNAME = 1014,
    IDC_UE_DESCRIPTION_LABEL = 1095,
    IDC_UE_DESCRIPTION = 1096,
    IDC_UE_GROUP_LABEL = 1015,
    IDC_UE_GROUP = 1016,
    IDC_UE_PHONE_LABEL = 1017,
    IDC_UE_PHONE = 1108,
    IDC_UE_EMAIL_LABEL = 1018,
    IDC_UE_EMAIL = 1116,
};

// Group property (148) and the rights view (151).
enum : UINT {
    IDC_UGP_TAB = 1046,
    IDC_UGP_ICON = 1015,
    IDC_UGP_NAME = 1078,
    IDC_UGP_LINE = 1042,
    IDC_UGP_DESCRIPTION_LABEL = 1031,
    IDC_UGP_DESCRIPTION = 1095,
    IDC_UGP_MEMBERS_LABEL = 1032,
    IDC_UGP_MEMBERS = 1048,
    IDC_UGP_FRAME = 1049,
    IDC_UGP_BOX = 1047,
    IDC_UGP_TREE = 1108,
};

// User property (149).
enum : UINT {
    IDC_UP_TAB = 1054,
    IDC_UP_ICON = 1050,
    IDC_UP_NAME = 1078,
    IDC_UP_LINE = 1042,
    IDC_UP_PASSWORD_LABEL = 1037,
    IDC_UP_PASSWORD = 1086,
    IDC_UP_FULLNAME_LABEL = 1051,
    IDC_UP_FULLNAME = 1013,
    IDC_UP_DESCRIPTION_LABEL = 1031,
    IDC_UP_DESCRIPTION = 1095,
    IDC_UP_GROUP_LABEL = 1016,
    IDC_UP_GROUP = 1015,
    IDC_UP_PHONE_LABEL = 1052,
    IDC_UP_PHONE = 1017,
    IDC_UP_EMAIL_LABEL = 1053,
    IDC_UP_EMAIL = 1018,
};

// Change password (150).
enum : UINT {
    IDC_CP_CURRENT_LABEL = 1083,
    IDC_CP_CURRENT = 1058,
    IDC_CP_NEW_LABEL = 1082,
    IDC_CP_NEW = 1055,
    IDC_CP_CONFIRM_LABEL = 1056,
    IDC_CP_CONFIRM = 1057,
};

// Strings.
enum : UINT {
    IDS_UG_ENTER_USER_NAME = 163,  // "Введите имя пользователя."
    IDS_UG_ENTER_PASSWORD = 164,   // "Введите пароль."
    // The login's strings 165 and 207 have texts of their own; these
    // dialogs' texts of the same numbers sit 10000 above them.
    IDS_UG_PASSWORD_MISMATCH = 10165,  // "Пароль неправильный.\nВведите пароль повторно."
    IDS_UG_ADD_GROUP_FIRST = 183,  // "Добавьте новую группу пользователей перед добавлением нового пользователя."
    IDS_UG_USER_NAME_USED = 184,  // "Данное имя пользователя уже используется.\nВыберите другое имя."
    IDS_UG_ENTER_GROUP_NAME = 186,  // "Введите имя группы пользователей."
    IDS_UG_GROUP_NAME_USED = 189,  // "Данное имя группы пользователей уже используется.\nВыберите другое имя."
    IDS_UG_ENTER_CURRENT = 197,    // "Введите текущий пароль."
    IDS_UG_WRONG_CURRENT = 198,  // "Неправильный пароль.\nВведите повторно текущий пароль."
    IDS_UG_ENTER_NEW = 199,   // "Введите новый пароль."
    IDS_UG_NO_USERS = 10207,  // "База данных не содержит пользователей."
    IDS_UG_ADMIN_USER = 212,  // "Данный пользователь - администратор. ..."
    IDS_UG_ADMIN_GROUP_DELETE = 214,  // "Группа пользователей - администраторы.\nЭту ... нельзя удалять."
    IDS_UG_ADMIN_GROUP_EDIT = 215,  // "... нельзя изменять."
    IDS_UG_CONFIRM_DELETE_USER = 223,  // "Вы уверены, что хотите удалить пользователя под именем %s? "
    IDS_UG_CONFIRM_DELETE_GROUP = 224,  // "Вы уверены, что хотите удалить группу пользователей под именем %s? "
    IDS_UG_NO_ODBC = 285,               // "Не установлен ODBC-драйвер для доступа."
    IDS_UG_NO_CAMERAS = 301,            // "База данных не содержит камер."
    IDS_UG_NO_GROUPS = 303,      // "База данных не содержит групп пользователей."
    IDS_UG_NO_MODELS = 305,      // "База данных не содержит моделей."
    IDS_UG_NO_USER_LIST = 344,   // "В базе данных нет списка пользователей."
    IDS_UG_NO_GROUP_LIST = 345,  // "В базе данных нет списка групп пользователей."
    IDS_UG_NO_MEMBER_LIST = 352,  // "База данных не содержит списка членов групп пользователей."
    IDS_UG_ADD_USER = 374,            // "Добавить пользователя"
    IDS_UG_EDIT_USER = 375,           // "Изменить пользователя"
    IDS_UG_ADD_GROUP = 376,           // "Добавить группу пользователей"
    IDS_UG_EDIT_GROUP = 377,          // "Изменить группу пользователей"
    IDS_UG_ALWAYS = 547,              // "Всегда"
    IDS_UG_GENERAL_TAB = 1011,        // "Общие характеристики" (user property)
    IDS_UG_GROUP_GENERAL_TAB = 1061,  // "Общие характеристики" (group property)
    IDS_UG_RIGHTS_TAB = 1062,         // "Права"
    IDS_UG_USERS_TAB = 1071,          // "Пользователь"
    IDS_UG_GROUPS_TAB = 1072,         // "Группа пользователей"
    // The permission tree.
    IDS_PT_SETTINGS = 487,        // "Настройки"
    IDS_PT_VIEW_RIGHTS = 488,     // "Просмотр прав группы пользователей"
    IDS_PT_DEVICE_MANAGER = 502,  // "Диспетчер устройств"
    IDS_PT_USER_MANAGER = 503,    // "Диспетчер групп пользователей"
    IDS_PT_SITE_MANAGER = 504,    // "Диспетчер сайта"
    IDS_PT_SALVO_MANAGER = 505,   // "Custom Salvo менеджер"
    IDS_PT_MAP_MANAGER = 702,     // "Диспетчер карты"
    IDS_PT_WEBPAGE = 703,         // "Веб-страница перехода"
    IDS_PT_JOURNAL = 704,         // "Журнал"
    IDS_PT_PROGRAM = 705,         // "Программные средства"
    IDS_PT_DEVICES = 485,         // "Устройства"
    IDS_PT_CAMERA = 454,          // "Камера"
    IDS_PT_SENSOR_INPUT = 506,    // "Вход датчика"
    IDS_PT_RELAY_OUTPUT = 507,    // "Выход реле"
    IDS_PT_AUDIO_IN = 508,        // "Аудио вход"
    IDS_PT_AUDIO_OUT = 509,       // "Аудио выход"
    IDS_PT_PTZ = 510,             // "PTZ"
    IDS_PT_HARD_DRIVE = 511,      // "Жесткий диск"
};

// Icons.
enum : UINT {
    IDI_UG_UNCHECKED = 140,
    IDI_UG_MIXED = 141,
    IDI_UG_CHECKED = 142,
    IDI_UG_GROUP = 160,
    IDI_UG_USER = 161,
    IDI_UG_DIALOG = 858,
};
