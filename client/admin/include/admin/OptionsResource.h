// Dialog, control and string numbers of the options sheet and its pages.
#pragma once

#include <win/types.h>

// Dialog templates.
enum : UINT {
    IDD_OPTIONS_SHEET = 232,
    IDD_OPT_DEVICE = 233,       // the device filter pages
    IDD_OPT_EVENT = 234,        // the event filter pages
    IDD_OPT_FILTER = 235,       // the "События" category (and the alarm one)
    IDD_OPT_ROOT_FILTER = 456,  // a category page
    IDD_OPT_ROOT_VIEWER = 546,
    IDD_OPT_ROOT_PLAYER = 1102,
    IDD_OPT_ROOT_COMMON = 1131,
    IDD_OPT_EVENT_VIEW = 1130,
    IDD_OPT_AUDIO = 545,
    IDD_OPT_BACKUP = 1101,
    IDD_OPT_SNAPSHOT = 455,
    IDD_OPT_FONT = 797,
    IDD_OPT_WINDOW = 799,
    IDD_OPT_SCREENSAVER = 722,
    IDD_OPT_RECORD = 865,
    IDD_OPT_INSTANT_PLAYER = 457,
};

// The sheet (232).
enum : UINT { IDC_OPT_TREE = 1208 };

// The filter pages (233, 234).
enum : UINT {
    IDC_OPT_DEVICE_LIST = 1074,
    IDC_OPT_DEVICE_FRAME = 1022,
    IDC_OPT_EVENT_LIST = 1209,
    IDC_OPT_EVENT_FRAME = 1194,
    IDC_OPT_SELECT_ALL = 1173,
    IDC_OPT_SELECT_NONE = 1174,
};

// The event view page (1130).
enum : UINT {
    IDC_OPT_EV_POPUP = 1487,
    IDC_OPT_EV_SOUND = 1205,
};

// The audio page (545).
enum : UINT {
    IDC_OPT_AU_BOX = 1322,
    IDC_OPT_AU_SPEAKER_LABEL = 1305,
    IDC_OPT_AU_SPEAKER = 1326,
    IDC_OPT_AU_MIC_LABEL = 1306,
    IDC_OPT_AU_MIC = 1327,
    IDC_OPT_AU_SPEAKER_MUTE = 1487,
    IDC_OPT_AU_MIC_MUTE = 1488,
};

// The folder pages (1101, 455).
enum : UINT {
    IDC_OPT_FOLDER_BOX = 1280,
    IDC_OPT_FOLDER_LABEL = 1281,
    IDC_OPT_FOLDER = 1282,
    IDC_OPT_FORMAT_LABEL = 1283,
    IDC_OPT_FORMAT = 1284,
    IDC_OPT_BROWSE = 1285,
};

// The text display page (797).
enum : UINT {
    IDC_OPT_FONT_TEXT_LABEL = 1530,
    IDC_OPT_FONT_EFFECT_LABEL = 1531,
    IDC_OPT_FONT_BACK_LABEL = 1532,
    IDC_OPT_FONT_SHADOW = 1533,
    IDC_OPT_FONT_TEXT_COLOR_LABEL = 1534,
    IDC_OPT_FONT_BACK_COLOR_LABEL = 1535,
    IDC_OPT_FONT_TEXT_COLOR = 1286,
    IDC_OPT_FONT_BACK_COLOR = 1287,
};

// The video display page (799).
enum : UINT {
    IDC_OPT_WIN_OSD = 1487,
    IDC_OPT_WIN_DEINTERLACE = 1488,
    IDC_OPT_WIN_MODE_LABEL = 1533,
    IDC_OPT_WIN_MODE = 1532,
    IDC_OPT_WIN_FORMAT_LABEL = 1628,
    IDC_OPT_WIN_FORMAT = 1534,
    IDC_OPT_WIN_RENDER_LABEL = 1629,
    IDC_OPT_WIN_RENDER = 1535,
};

// The screen-lock page (722).
enum : UINT {
    IDC_OPT_SS_ENABLE = 1196,
    IDC_OPT_SS_WAIT_LABEL = 1482,
    IDC_OPT_SS_WAIT = 1481,
    IDC_OPT_SS_MINUTES = 1285,
};

// The recording page (865).
enum : UINT {
    IDC_OPT_REC_LABEL = 1532,
    IDC_OPT_REC_LENGTH = 1278,
    IDC_OPT_REC_MINUTES = 1535,
};

// The instant playback page (457).
enum : UINT {
    IDC_OPT_IP_EVENT_BOX = 1286,
    IDC_OPT_IP_LIVE_BOX = 1287,
    IDC_OPT_IP_PRE = 1288,  // seconds before an alarm or event
    IDC_OPT_IP_POST = 1289,  // seconds after it
    IDC_OPT_IP_PRE_LABEL = 1290,
    IDC_OPT_IP_POST_LABEL = 1291,
    IDC_OPT_IP_LIVE_LABEL = 1292,
    IDC_OPT_IP_LIVE = 1293,  // seconds before, for live video
    IDC_OPT_IP_PRE_NOTE = 1294,
    IDC_OPT_IP_POST_NOTE = 1295,
    IDC_OPT_IP_LIVE_NOTE = 1296,
    IDC_OPT_IP_GOTO_BOX = 1297,
    IDC_OPT_IP_GOTO_LABEL = 1298,
    IDC_OPT_IP_GOTO = 1299,  // seconds after a chosen time (hidden)
    IDC_OPT_IP_GOTO_NOTE = 1300,
};

// Strings.
enum : UINT {
    IDS_OPT_COPY_SCREEN = 130,      // "Скопировать экран"
    IDS_OPT_INSTANT_PLAYBACK = 133,  // "Мгновенное воспроизведение"
    IDS_OPT_NO_FILTERS = 288,       // "База данных не содержит фильтров."
    IDS_OPT_NO_EVENT_FILTERS = 289,  // "База данных не содержит фильтра событий."
    IDS_OPT_NO_ALARM_FILTERS = 290,  // "База данных не содержит фильтров тревог."
    IDS_OPT_NO_ALARM_EVENT_FILTERS = 291,  // "В Базе данных нет фильтров событий тревоги."
    IDS_OPT_NO_INSTANT_PLAYER = 338,  // "База данных не содержит параметров мгновенного воспроизведения."
    IDS_OPT_NO_SCREENSAVER = 339,     // "База данных не содержит скринсейверов."
    IDS_OPT_NO_FRAMES = 340,          // "База данных не содержит кадров."
    IDS_OPT_NAME = 425,               // "Имя"
    IDS_OPT_OK = 438,                 // "OK"
    IDS_OPT_APPLY = 439,              // "Применить"
    IDS_OPT_CANCEL = 440,             // "Отмена"
    IDS_OPT_RATIO = 447,              // "Ratio"
    IDS_OPT_FULL = 448,               // "Full"
    IDS_OPT_NO_WINDOWOPT = 449,       // "База данных не содержит WindowOpt."
    IDS_OPT_DEVICE = 455,             // "Устройство"
    IDS_OPT_BACKGROUND = 483,         // "Фон"
    IDS_OPT_OPTIONS = 489,            // "Опции"
    IDS_OPT_PAGES = 490,              // "Страницы"
    IDS_OPT_VIEWER = 491,             // "Просмотр"
    IDS_OPT_TEXT_DISPLAY = 493,       // "Отображение текста"
    IDS_OPT_VIDEO_DISPLAY = 494,      // "Отображение видео"
    IDS_OPT_AUDIO = 495,              // "Аудио"
    IDS_OPT_FILTER = 496,             // "Фильтр "
    IDS_OPT_EVENTS = 498,             // "События"
    IDS_OPT_LIST = 499,               // "Список"
    IDS_OPT_EVENT = 500,              // "Событие"
    IDS_OPT_RECORDING = 545,          // "Запись"
    IDS_OPT_SYSTEM_FOLDER = 654,  // "Папка '%s' является папкой системы Weskomar CMS.\nВыберите другую папку."
    IDS_OPT_PLAYBACK = 751,       // "Воспроизведение"
    IDS_OPT_COMMON = 802,         // "Common"
    // Texts the pages show that the string table does not hold; numbered
    // here above the table's range.
    IDS_OPT_NO_FONT = 10800,        // "No Font exist in the database."
    IDS_OPT_NO_RECORD_TIME = 10801,  // the recording page's missing-row text
    IDS_OPT_FOLDER_TOO_LONG = 10802,  // a chosen folder the folder column cannot hold
};

// Icons of the sheet's own image list (not attached to any control) and of
// the filter lists' check column.
enum : UINT {
    IDI_OPT_PAGE = 292,
    IDI_OPT_CATEGORY = 162,
    IDI_OPT_FILTER = 256,
    IDI_OPT_UNCHECKED = 140,
    IDI_OPT_CHECKED = 142,
    IDI_OPT_SHEET = 858,
};
