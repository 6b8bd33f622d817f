// Resource ids of the NVR setup program (strings, dialogs, controls, icons).
#pragma once

// ---- strings --------------------------------------------------------------------
#define IDS_OLE_INIT_FAILED 100
#define IDS_PROGRAM_TITLE 101  // "NVR Setup"
#define IDS_SOCKETS_INIT_FAILED 104
// CheckLocalLogin returns one of the ids 144 to 147 to show, or 0 when the password matches, so
// none of these four may become 0. UserPages.h names 144 again as IDS_NO_USER_EXIST, so renumber
// both together.
#define IDS_NO_USER 144
#define IDS_USER_NOT_FOUND 145
#define IDS_ENTER_PASSWORD 146
#define IDS_INVALID_PASSWORD 147
#define IDS_ASSIGN_FIRST 148
#define IDS_STORAGE_FIRST 149
#define IDS_NO_PDF_READER 151
#define IDS_DB_CREATE_FAILED 152
#define IDS_SQL_NOT_RUNNING 153
// The wait texts (238, 311, 312) are not consecutive, so a wait kind needs a case of its own
// rather than a fixed offset.
#define IDS_WAIT_CLOSING 238
#define IDS_LOGIN_CAPTION 245
#define IDS_ABOUT_CAPTION 246
#define IDS_ASSIGN_MANAGER_FIRST 301
#define IDS_WAIT_DISCOVERING 311
#define IDS_WAIT_PROCESSING 312
#define IDS_OPERATION_FAILED 313
#define IDS_DEVICE_LOGIN_WRONG 314
#define IDS_DEVICE_CONNECT_FAILED 315
#define IDS_USER_CANCELED 316
#define IDS_DEVICE_CONNECT_FAIL 317
#define IDS_CONNECT_FAILED 318
#define IDS_LOGIN_FAILED 319
#define IDS_LOCAL_SETUP_RUNNING 320
#define IDS_SERVER_CLOSED 321
#define IDS_ACTI_TCP_ONLY 343
// From here the ids no longer ascend, so check a new number against the whole list.
#define IDS_CHANNEL_NUMBER 107   // "Ch. #"
#define IDS_CAMERA_NAME 111      // "Camera Name"
// The text stops at "named", so the device's name has to follow it.
#define IDS_REMOVE_DEVICE 201    // "Are you sure to remove the device named"
#define IDS_ASSIGNING 254        // "Assigning"
#define IDS_DEVICE_ENTER_PORT 165  // "Please enter a port number."
#define IDS_DEVICE_PORT_RANGE 166  // "Please enter a port number(0 ~ 32767)."
#define IDS_CONTROL_PORT 323     // "Control :"
#define IDS_STREAM_PORT 324      // "Stream :"
#define IDS_MODE_CONTINUOUS 327  // the default recording modes' names
#define IDS_MODE_MOTION 328
#define IDS_MODE_EVENT 329
#define IDS_MODE_CONTINUOUS_EVENT 330

// ---- templates ------------------------------------------------------------------
#define IDR_MAINFRAME 128
#define IDD_LOGIN 159
#define IDD_STATUS_RIGHT 172
#define IDD_STATUS_LEFT 173
#define IDD_WAITING 410
#define IDD_ABOUT 471

// ---- controls -------------------------------------------------------------------
#define IDC_LOGIN_USER 1058
// Control ids need to be unique only within one dialog: 1058 is also IDC_CURRENT_PASSWORD and 1087
// also IDC_CU_PASSWORD, both on other templates.
#define IDC_LOGIN_PASSWORD 1087
#define IDC_ABOUT_MODEL 1092
#define IDC_PRESENT_TIME 1131
#define IDC_PICKER_GROUP 1132
#define IDC_DAY_LABEL 1128
#define IDC_DAY_COMBO 1129
#define IDC_SLOT_COMBO 1130
#define IDC_BUSY_BAR 1172
#define IDC_WAIT_TEXT 1173
#define IDC_ABOUT_PICTURE 1203
#define IDC_ABOUT_PRODUCT 1215
#define IDC_ABOUT_COPYRIGHT 1216
#define IDC_ABOUT_VERSION 1217
#define IDC_TIME_LABEL 1231
#define IDC_KTNC_CONTROL 1552

// ---- images ---------------------------------------------------------------------
#define IDI_PROGRAM 468

// ---- commands -------------------------------------------------------------------
#define ID_LOGIN_SHOW 32796
// Command ids stay within 0x8000 to 0xDFFF, the range MFC leaves to programs; 32796 is 0x801C.
#define ID_APP_EXIT_QUORLAN 32797
#define ID_LOGIN_ONLY 32803
#define ID_LOGIN_RECORD_OFF 32804
#define ID_LOGIN_RECORD_ON 32805
#define ID_EXIT_QUORLAN 32812
#define ID_HELP_PDF 32814

// Registers the program's resource source once.
void RegisterQuorlanResources();

#ifndef ID_APP_ABOUT
// MFC's resource header defines this same standard command, so the guard keeps whichever
// definition came first.
#define ID_APP_ABOUT 0xE140  // 57664
#endif
