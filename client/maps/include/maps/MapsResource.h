// Control, string and icon ids of the map dialogs.
#pragma once

// The map manager (243).
#define IDC_MGM_LIST 1245
#define IDC_MGM_ADD 1075
#define IDC_MGM_EDIT 1076
#define IDC_MGM_DELETE 1077
#define IDC_MGM_PROPERTIES 1078
#define IDC_MGM_IMAGES 1246
#define IDC_MGM_COMPONENTS 1334

// The group dialogs (244) and the layer dialogs (246).
#define IDC_MG_NAME 1079
#define IDC_MG_DESCRIPTION 1096
#define IDC_MG_NAME_LABEL 1078
#define IDC_MG_LAYERS_LABEL 1235
#define IDC_MG_COUNT 1248
#define IDC_MG_SPIN 1250
#define IDC_MG_LAYERS 1247
#define IDC_MG_LAYER_SETTINGS 1251
#define IDC_ML_LABEL 1185
#define IDC_ML_LAYOUT 1235

// The group properties (720).
#define IDC_MGP_TAB 1488
#define IDC_MGP_NAME 1078
#define IDC_MGP_DESCRIPTION 1095
#define IDC_MGP_COUNT 1490
#define IDS_MGP_GENERAL_TAB 1011

#define IDS_MG_EDIT_CAPTION 389
#define IDS_MG_ENTER_NAME 412
#define IDS_MG_SET_ALL_LAYOUTS 413
#define IDS_MG_NAME_TAKEN 414
#define IDS_ML_ENTER_NAME 415
#define IDS_MGM_ASK_DELETE 420
#define IDS_MG_COL_LAYER 424
#define IDS_MG_COL_NAME 425
#define IDS_MG_COL_DESCRIPTION 426
#define IDS_MG_COL_LAYOUT 427
#define IDS_MG_ENTER_COUNT 775
#define IDS_MG_COUNT_RANGE 776

#define IDI_MGM_GROUP 451
#define IDI_MG_LAYER 254
#define IDI_MG_LAST_LAYER 253

// The notice the main frame receives when maps may have changed.
#define WM_MAPSETTINGSCHANGED 0x4FF
