// Resource ids of Talvora that more than one folder of the client uses.
#pragma once

// ---- strings ------------------------------------------------------------
#define IDS_UAC_ON 779
#define IDS_SOCKETS_FAILED 104
#define IDS_OLE_FAILED 100
// Start-up keeps this string in _strAppTitle, so the number and the string table entry must change
// together.
#define IDS_APP_TITLE 105
#define IDS_NO_ODBC_DRIVER 285
#define IDS_NO_USERS 207
#define IDS_NO_SUCH_USER 208
#define IDS_ENTER_PASSWORD 164
#define IDS_WRONG_PASSWORD 165
#define IDS_WRONG_PASSWORD_RETRY 210
#define IDS_DEFAULT_USER 548
#define IDS_LOADING 308
#define IDS_SPLASH_SUB 524
#define IDS_BAR_SITES 309
#define IDS_BAR_ALARMS 310
#define IDS_BAR_EVENTS 316
#define IDS_BAR_POPUP 367
#define IDS_BAR_PTZ 698
#define IDS_STOP_LIVE_VIEW 584
#define IDS_INSTANT_VIEWER_TITLE 145
#define IDS_NO_DEVICE 149
#define IDS_OPTIONS 489
#define IDS_INSTANT_PLAYBACK 133
#define IDS_NO_PDF_READER 636
#define IDS_WAIT_PROCESSING 667
#define IDS_WAIT_KIND3 666
#define IDS_WAIT_KIND7 706
// Equal to IDC_LOGO in resource_images.h on purpose: the button's prompt and tooltip are the
// string under its own id, so renumber both or neither.
#define IDS_LOGO 102
#define IDS_MAX_INSTANT_VIEWERS 777

// ---- dialogs ----------------------------------------------------------------
#define IDD_DIALOG_LOGIN 152
#define IDD_DIALOG_LOGIN2 1100
#define IDD_DIALOG_FEEDBACK 137
#define IDD_DIALOG_ABOUT 758
#define IDC_LOGIN_USER_LABEL 1036
#define IDC_LOGIN_USER 1058
#define IDC_LOGIN_PASSWORD_LABEL 1037
#define IDC_LOGIN_PASSWORD 1087
#define IDC_FEEDBACK_TEXT1 1090
#define IDC_FEEDBACK_TEXT2 1091

// ---- frame, templates, menus, toolbar --------------------------------------
#define IDR_MAINFRAME 128
// Passed to CMultiDocTemplate, which uses the one id for the document type's string and its shared
// frame resources.
#define IDR_LIVEVIEW 129
#define IDR_PLAYBACKVIEW 189
#define IDR_CONFIGVIEW 190
#define IDR_LIVEVIEW_MENU 700
#define IDR_MENU_TOOLBAR 791
#define IDI_TALVORA 858
// Sharing 858 with IDI_TALVORA is no clash, because Windows looks resources up by type as well as
// number.
#define IDB_SPLASH 858

// ---- commands -----------------------------------------------------------------
#define ID_DEVICE_MANAGER 32771
#define ID_USERGROUP_MANAGER 32778
#define ID_SITE_MANAGER 32780
#define ID_SCREENLAYOUT_MANAGER 32781
#define ID_VIEW_USERGROUP_RIGHTS 32784
#define ID_CHANGE_PASSWORD 32785
#define ID_VIEW_SITES 32788
#define ID_VIEW_DUALSCREEN 32791
#define ID_ALARM_MANAGER 32827
#define ID_VIEW_ALARMS 32832
#define ID_VIEW_EVENTS 32834
#define ID_VIEW_STATUS 32837
#define ID_VIEW_POPUP 32839
#define ID_RUN_PLAYER 32843
#define ID_RUN_MAPVIEWER 32844
// CD_INSTANTPLAYREQUEST is also 32873, but that travels as dwData of WM_COPYDATA and never meets
// this id in WM_COMMAND.
#define ID_NOTHING 32873
#define ID_OPTIONS 32874
#define ID_MAP_MANAGER 32968
#define ID_HELP_DOCUMENT 32976
#define ID_APP_EXIT_FRAME 33008
#define ID_CHANGE_EVENT_MODE 33011
#define ID_PROGRAM_LOCK 33015
#define ID_GO_WEBPAGE 33019
#define ID_JOURNAL 33030
#define ID_DVR_SETUP 33051
#define ID_VIEW_PTZ 33160
// Command ids here stay between 0x8000 and 0xDFFF, the range MFC leaves to applications; 33169 is
// 0x8191.
#define ID_VIEW_SPOTSCREEN 33169

// inter-program messages and launches
#define IDS_EXCLUSIVE_PLAYER 811

#ifndef ID_APP_ABOUT
// 57664 is 0xE140, MFC's own value for this command; the guard lets the framework's definition
// stand when its header came first.
#define ID_APP_ABOUT 57664
#endif
