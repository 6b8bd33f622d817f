// Resource ids of the recording pages (strings, templates, controls, messages).
#pragma once

#include <win/types.h>

// ---- strings --------------------------------------------------------------------------
#define IDS_REC_RECORDING_MODE 113   // "Recording Mode"
#define IDS_REC_VIDEO_FORMAT 114     // "Video Format"
#define IDS_REC_RESOLUTION 115       // "Resolution"
#define IDS_REC_FRAMERATE 117        // "FrameRate"
#define IDS_REC_PRE_POST 118         // "Pre/Post"
#define IDS_REC_NAME_IN_USE 170      // "The recording mode is already in use. ..."
#define IDS_REC_SELECT_EVENTS 171    // "Please select event(s)."
#define IDS_REC_REMOVE_MODE 216      // "Are you sure to remove the recording mode named "
#define IDS_REC_NONE 234             // "None"
#define IDS_REC_SCHEDULE 255         // "Schedule"
#define IDS_REC_NAME 256             // "Name"
#define IDS_REC_DESCRIPTION 257      // "Description"
#define IDS_REC_ENTER_BITRATE 269    // "Please enter a bitrate value."
#define IDS_REC_BITRATE_RANGE 270    // "Please enter a bitrate value(32 ~ 4000)."
#define IDS_REC_ADD_MODE 281         // "Add Recording Mode"
#define IDS_REC_EDIT_MODE 286        // "Edit Recording Mode"
#define IDS_REC_COLOR 289            // "Color"
#define IDS_REC_ENTER_NAME 296       // "Please enter a recording mode name."
#define IDS_REC_AUTO 307             // "Auto"
#define IDS_REC_AS_TRANSMITTED 308   // "Record video on Kelvane as transmitted from a network camera"
#define IDS_REC_ADJUST_RATE 309      // "Adjust video transmission rate to match recording rate"
#define IDS_REC_IFRAME 310           // "I-Frame"
#define IDS_REC_SELECT_RECORDING 322 // "Please select recording mode more than one."
#define IDS_REC_ALL_FRAMES 339       // "All-Frames"
// Texts of this system's own (the faults the pages now report).
#define IDS_REC_IFRAME_RANGE 3401    // the I-frame interval outside 0..32767
#define IDS_REC_SCHEDULE_NOT_SAVED 3402

// ---- templates -------------------------------------------------------------------------
#define IDD_REC_MODE_EDITOR 730
#define IDD_REC_ADVANCED 731
#define IDD_REC_SCHEDULE 733
#define IDD_REC_MODES 734

// ---- controls of the mode editor (730) ------------------------------------------------------
#define IDC_REC_NAME_LABEL 1142
#define IDC_REC_NAME 1079
#define IDC_REC_DESC_LABEL 1088
#define IDC_REC_DESC 1096
#define IDC_REC_COLOR_LABEL 1089
#define IDC_REC_COLOR 1101
#define IDC_REC_VIDEO_MODE_LABEL 1112
#define IDC_REC_VIDEO_MODE 1113
#define IDC_REC_NORMAL 1007
#define IDC_REC_NORMAL_RATE_LABEL 1110
#define IDC_REC_NORMAL_RATE 1111
#define IDC_REC_NORMAL_ADVANCED 1165
#define IDC_REC_ALARM 1013
#define IDC_REC_ALARM_RATE_LABEL 1134
#define IDC_REC_ALARM_RATE 1135
#define IDC_REC_ALARM_ADVANCED 1166
#define IDC_REC_PRE_ALARM 1020
#define IDC_REC_PRE_LABEL 1138
#define IDC_REC_PRE_DURATION 1114
#define IDC_REC_PRE_SEC 1141
#define IDC_REC_POST_ALARM 1026
#define IDC_REC_POST_LABEL 1139
#define IDC_REC_POST_DURATION 1115
#define IDC_REC_POST_SEC 1140
#define IDC_REC_FROM_LABEL 1143
#define IDC_REC_FROM 1116
#define IDC_REC_EVENTS_LABEL 1144
#define IDC_REC_EVENT_TREE 1118
#define IDC_REC_SELECT_ALL_EVENTS 1032

// ---- controls of the advanced settings (731) -----------------------------------------------
#define IDC_ADV_RESOLUTION_LABEL 1157
#define IDC_ADV_RESOLUTION 1208
#define IDC_ADV_QUALITY_LABEL 1210
#define IDC_ADV_QUALITY 1207
#define IDC_ADV_COMPRESSION_LABEL 1249
#define IDC_ADV_COMPRESSION 1111
#define IDC_ADV_BITRATE_CONTROL 1203
#define IDC_ADV_BITRATE_LABEL 1204
#define IDC_ADV_BITRATE 1181
#define IDC_ADV_IFRAME_LABEL 1205
#define IDC_ADV_IFRAME 1182

// ---- controls of the recording modes dialog (734) -------------------------------------------
#define IDC_MODES_CAMERA_LABEL 1099
#define IDC_MODES_CAMERA 1100
#define IDC_MODES_LIST 1098
#define IDC_MODES_ADD 1039
#define IDC_MODES_REMOVE 1048
#define IDC_MODES_EDIT 1043

// ---- controls of the schedule page (733) ---------------------------------------------------
#define IDC_SCH_CAMERA_GROUP 1139
#define IDC_SCH_CAMERA_LIST 1119
#define IDC_SCH_ICON_SIZE 1230
#define IDC_SCH_MODE_GROUP 1188
#define IDC_SCH_MODE_COMBO 1216
#define IDC_SCH_SETTING 1215
#define IDC_SCH_MODE_DETAILS 1127
#define IDC_SCH_ACTIVE 1196
#define IDC_SCH_SCHEDULE_GROUP 1192
#define IDC_SCH_NOON 1187
#define IDC_SCH_HOURS 1129
#define IDC_SCH_DAYS 1130
#define IDC_SCH_GRID 1128
#define IDC_SCH_SELECT_ALL 1039

// ---- own messages ------------------------------------------------------------------------
#define WM_REC_UPDATE_BUTTONS 1129  // the recording modes dialog: Edit and Remove follow the selection
#define WM_REC_SELECT_CAMERA 1135   // the schedule page: load the selected camera

// ---- images ------------------------------------------------------------------------------
#define IDI_REC_PROGRAM 468

// Registers the recording pages' strings and templates once.
void RegisterRecordingResources();
