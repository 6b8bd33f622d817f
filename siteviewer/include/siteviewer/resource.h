// Resource ids and window messages of the map viewer Brisvane.
#pragma once

#define IDR_BRISVANE 128  // the document template's strings
#define IDM_MAPWND 483    // the map window's popup menu ("Карта")
#define IDR_MAP_TOOLBAR 129           // the map toolbar's buttons (and its image strip)
#define IDB_MAP_TOOLBAR 131           // its true-colour images, normal and hot
#define IDB_MAP_TOOLBAR_DISABLED 133  // and disabled
#define IDB_MAP_TREE 451              // the map tree's pictures: group, layer, map

#define IDS_OLE_FAILED 100
#define IDS_VIEW_MODE_LABEL 149
#define IDS_RESOLUTION_LABEL 150
#define IDS_COMPONENT_LABEL 151
#define IDS_ALARM_LABEL 152
#define IDS_WINDOW_TITLE 153        // "Просмотр карты"
#define IDS_NO_ODBC_DRIVER 154      // "Не установлен ODBC-драйвер для доступа."
#define IDS_EVENT_MODE_NOTICE 172   // the client's event-mode notice
#define IDS_INSTANT_VIEWER 173      // "Мгновенный просмотр", the viewer windows' title
#define IDS_INSTANT_VIEWER_MAX 174  // the notice at the limit of viewer windows
#define IDS_CHOOSE_COMPONENT 181
#define IDS_SPOT_NAME 182
#define IDS_COMPONENT_NAME 183
#define IDS_DEVICE_NAME 184
#define IDS_COLUMN_NAME 175         // "Имя"
#define IDS_COLUMN_ABBREVIATION 176 // "сокращение"
#define IDS_ROOT_LINKSPOTS 177      // the component list's four roots
#define IDS_ROOT_CAMERAS 178
#define IDS_ROOT_SENSORINPUTS 179
#define IDS_ROOT_RELAYOUTPUTS 180
#define IDS_MAP_NAME 185            // "Имя карты"

// The map toolbar's commands (their tips are the strings of the same ids).
#define ID_MAPTB_FULLSCREEN 32773
#define ID_MAPTB_INSTANTVIEW 32774
#define ID_MAPTB_INSTANTPLAY 32775
#define ID_MAPTB_RELAYON 32776
#define ID_MAPTB_RELAYOFF 32777
#define ID_MAPTB_LINKEDMAP 32778
#define ID_MAPTB_PARENTMAP 32779

// The view's controls.
#define IDC_MAP_TREE 1262
#define IDC_COMPONENT_LIST 1258
#define IDC_MAP_NAME 1252

// The map window's popup commands.
#define ID_MAPWND_INSTANTVIEW 32870
#define ID_MAPWND_INSTANTPLAY 32871
#define ID_MAPWND_LINKEDMAP 32872
#define ID_MAPWND_DETAILS 32781

// Messages inside the map viewer.
#define WM_MAPEVENT 1207            // frame -> view, wParam the event record's copy
#define WM_MAPVIEW_COMMAND 3224     // -> grid, wParam the command code 0-20
#define WM_MAPWND_STARTBLINK 3225   // -> grid and its cells: refresh the alarm rings
#define WM_MAPWND_CLICK 1198        // cell -> grid, wParam cell, lParam click kind
#define WM_MAPWND_DBLCLK 1200       // cell -> grid
#define WM_MAPWND_RELEASE 1201      // cell -> grid
#define WM_MAPWND_SELECT 1203       // grid -> cell, wParam 1 selected

// Relay requests to the client (wParam DeviceID, lParam the output number).
#define WM_SITEMAP_RELAYON 0x505
#define WM_SITEMAP_RELAYOFF 0x506

// The limit of instant viewer windows open at a time (as the client and the
// player keep it).
inline constexpr int kMaxInstantViewers = 4;
