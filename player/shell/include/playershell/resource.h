// Resource ids of TalPlayer (its string table, templates and images).
#pragma once

#define IDR_TALPLAYER 128       // the document template's strings
#define IDD_TALPLAYER_FORM 101  // the view's template
#define IDD_WAITING 103         // the waiting box
#define IDD_TREE_PANEL 692      // the device and camera selection panel
#define IDD_FTP_MESSAGES 698    // the senders' progress window

#define IDS_OLE_FAILED 100
#define IDS_NO_ODBC_DRIVER 209  // "Не установлен ODBC-драйвер для доступа"
#define IDS_WINDOW_TITLE 57344  // "Воспроизведение"

// The waiting box's texts by wait kind.
#define IDS_WAIT_CONNECT 253
#define IDS_WAIT_DISCONNECT 254
#define IDS_WAIT_LOADING 255
#define IDS_WAIT_SENDING 256
#define IDS_WAIT_RECEIVING 257
#define IDS_WAIT_PROCESSING 258
#define IDS_WAIT_CLOSING 355

// Controls of the waiting box.
#define IDC_WAIT_TEXT 1588
#define IDC_WAIT_BUSY 1000

// The selection panel.
#define IDS_SELECT_CAMERA 242  // "Выбрать камеру"
#define IDS_CHOOSE_CAMERA 430  // "Выбирите камеру"
#define IDC_PANEL_TREE 1310
#define IDC_PANEL_TITLE 1359
#define IDC_PANEL_OK 1352
#define IDC_PANEL_CANCEL 1354
#define IDC_PANEL_RANGE 1650
#define IDC_PANEL_SELECT_ALL 1651
#define IDC_PANEL_SELECT_NONE 1652

// The senders' lines.
#define IDS_SMTP_CONNECTING 218
#define IDS_SMTP_CONNECTED 219
#define IDS_MAIL_SENDING 220
#define IDS_MAIL_SENT 221
#define IDS_SMTP_DISCONNECTING 222
#define IDS_SMTP_DISCONNECTED 223
#define IDS_MAIL_FAILED 224
#define IDS_SMTP_CONNECT_FAILED 225
#define IDS_FTP_CONNECTING 226
#define IDS_FTP_CONNECT_FAILED 227
#define IDS_FTP_CONNECTED 228
#define IDS_FTP_DIR 229
#define IDS_FTP_DIR_FAILED 230
#define IDS_FTP_DIR_OK 231
#define IDS_FTP_SENDING 232
#define IDS_FTP_SEND_FAILED 233
#define IDS_FTP_SENT 234
#define IDS_FTP_DISCONNECTING 235
#define IDS_FTP_DISCONNECTED 236
#define IDS_FTP_NOTICE 237
#define IDS_MAIL_SUBJECT 418
#define IDS_MAIL_BODY 419
#define IDS_MAIL_USER 420
#define IDS_MAIL_TIME 421
#define IDS_MAIL_SOURCE 422
#define IDS_MAIL_MANUAL 423
#define IDS_SNAPSHOT_NOTICE 146  // "Скопировать экран"
#define IDS_NO_DEFAULT_PRINTER 208
// A conversion whose AVI file could not be written (the file is deleted).
#define IDS_AVI_WRITE_FAILED 57400
#define IDC_FTP_MESSAGES_LIST 1001

// The tile's popup menu (sub-menu 0 "Frame") and its commands.
#define IDM_TILE 484
#define ID_TILE_SNAPSHOT 32910
#define ID_TILE_PRINT 32911
#define ID_TILE_INSTANTVIEWER 32913
#define ID_TILE_EMAIL 32952
#define ID_TILE_FTP 32954

// The playback control bar (template 693).
#define IDD_PLAYER_CONTROL 693
#define IDD_PLAYER_QUERY 690
#define IDC_PQ_TAB 1528
#define IDC_CTL_SLIDER 1312
#define IDC_CTL_PREV_PERIOD 1313
#define IDC_CTL_STEP_BACK 1321
#define IDC_CTL_PLAY_BACK 1314
#define IDC_CTL_PAUSE 1315
#define IDC_CTL_PLAY 1317
#define IDC_CTL_STEP 1322
#define IDC_CTL_NEXT_PERIOD 1324
#define IDC_CTL_SPEED 1344
#define IDC_CTL_SPEED_UP 1345
#define IDC_CTL_SPEED_DOWN 1347
#define IDC_CTL_VOLUME 1285
#define IDC_CTL_CHANNEL 1544
#define IDC_CTL_ZOOM_IN 1545
#define IDC_CTL_ZOOM_OUT 1546

// The remote page (template 691).
#define IDD_REMOTE_PAGE 691
#define IDC_RP_DEVICE 1282
#define IDC_RP_CHOOSE 1304
#define IDC_RP_CAMERA_FIRST 1655  // 16 labels, 1655..1670
#define IDC_RP_RANGE 1692
#define IDC_RP_PREV_MONTH 1532
#define IDC_RP_MONTH 1542
#define IDC_RP_NEXT_MONTH 1540
#define IDC_RP_CALENDAR 1600
#define IDC_RP_DAYTIMELINE 1646
#define IDC_RP_DAY_TEXT 1544
#define IDC_RP_SPAN_TEXT 1545
#define IDC_RP_FROM_TIME 1306
#define IDC_RP_DURATION 1309
#define IDC_RP_NEW_QUERY 1356
#define IDC_RP_PLAY 1357
#define IDC_RP_STATISTICS 8700  // "Stat", made by the page, never shown
#define IDC_RP_TIMELINE_SEARCH 1333
#define IDC_RP_THUMBNAIL_SEARCH 1335

// The backup page (template 718).
#define IDD_BACKUP_PAGE 718
#define IDC_BP_DEVICE 1282
#define IDC_BP_CHOOSE 1304
#define IDC_BP_CAMERA_FIRST 1698   // the first camera label
#define IDC_BP_CAMERA_SECOND 1707  // the other fifteen, 1707..1721
#define IDC_BP_RANGE 1693
#define IDC_BP_PREV_MONTH 1568
#define IDC_BP_MONTH 1569
#define IDC_BP_NEXT_MONTH 1570
#define IDC_BP_CALENDAR 1601
#define IDC_BP_DAYTIMELINE 1647
#define IDC_BP_TYPE 1278
#define IDC_BP_FROM_DATE 1305
#define IDC_BP_FROM_TIME 1306
#define IDC_BP_TO_DATE 1307
#define IDC_BP_TO_TIME 1308
#define IDC_BP_DURATION 1309
#define IDC_BP_PREVIEW 1519
#define IDC_BP_CANCEL 1356
#define IDC_BP_START 1357
#define IDC_BP_PROGRESS_TEXT 1472
#define IDC_BP_PROGRESS 1386
#define IDC_BP_RANGE_FROM 1565
#define IDC_BP_RANGE_TO 1566
#define IDC_BP_DAY_TEXT 1572
#define IDC_BP_SPAN_TEXT 1574

// The local page (template 723).
#define IDD_LOCAL_PAGE 723
#define IDD_STATISTICS 826  // the frame statistics window
#define IDC_LP_SELECT_FILE 1481
#define IDC_LP_DEVICE 1282
#define IDC_LP_CHOOSE 1304
#define IDC_LP_CAMERA 1703
#define IDC_LP_TYPE 1278
#define IDC_LP_FROM_DATE 1305
#define IDC_LP_FROM_TIME 1306
#define IDC_LP_TO_DATE 1307
#define IDC_LP_TO_TIME 1308
#define IDC_LP_DURATION 1309
#define IDC_LP_QUERY 1357
#define IDC_LP_NEW_QUERY 1356
#define IDC_LP_NEW_QUERY2 1645
#define IDC_LP_RESULTS 1636
#define IDC_LP_PLAY 1504
#define IDC_LP_STOP 1635

// The view's toolbar (resource 795, images 793 normal and hot, 794 disabled;
// its commands in ToolbarRules.h) and the buffering dialog (129).
#define IDR_PLAYER_TOOLBAR 795
#define IDB_PLAYER_TOOLBAR 793
#define IDB_PLAYER_TOOLBAR_DISABLED 794
#define IDD_PROGRESS 129
#define IDD_DIGITAL_ZOOM 540

// The export page (template 736); the device, type and date controls are
// the local page's ids.
#define IDD_EXPORT_PAGE 736
#define IDC_EP_CAMERA 1700
#define IDC_EP_RESULTS 1639
#define IDC_EP_PREVIEW 1488
#define IDC_EP_CANCEL 1354
#define IDC_EP_START 1504
#define IDC_EP_SIZE 1722
#define IDC_EP_SIZE_LABEL 1723
#define IDC_EP_PROGRESS_TEXT 1634
#define IDC_EP_PROGRESS 1633
#define IDC_EP_FILE_NAME 1474
#define IDC_EP_SOURCE 1523
#define IDC_EP_SOURCE_GROUP 1525
