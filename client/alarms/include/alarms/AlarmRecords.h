// The records of the alarm pane: one alarm, its thumbnail block and the
// pop-up video record queued for the pop-up pane (the e-mail and FTP targets
// that the senders' jobs embed are the senders' records). Sizes and offsets
// are fixed: the records travel between windows and into the outside
// controls.
#pragma once

#include <smtp/SenderRecords.h>
#include <uictrls/uictrls.h>
#include <videowall/MonitorRecords.h>
#include <win/types.h>

#include <cstddef>

// Messages of the alarm pane.
#define WM_UPDATEALARMBUTTONS 0x492  // the pane to itself: enable the buttons for the selection
#define WM_ALARMRECORD 0x495         // wParam = a tagAlarmInfo*, sent; the record stays the sender's
#define WM_POPUPVIDEOQUEUED 0x4A0    // posted to the pop-up pane after each queued record
#define WM_OPENSELECTEDALARM 0x4E2   // the pane to itself: open the selected alarm
#define WM_OPENALARM 0x4E3           // wParam = the first 1116 bytes of a tagAlarmInfo

// Acknowledgement states of an alarm.
enum AlarmAckState { kAlarmNew = 0, kAlarmSemiAcknowledged = 1, kAlarmAcknowledged = 2 };

// One alarm, 1176 bytes; every byte not listed is zero.
struct tagAlarmInfo {
    int AlarmEventID;  // its AlarmEvent row's key; negative while it has no row
    int UserID;
    int AutoAckMode;   // non-zero: acknowledged by the timer
    int AutoAckDelay;  // seconds after the PC time
    int AckState;      // AlarmAckState
    BYTE AutoAck;      // 1 when the timer acknowledged it
    BYTE Zero1[3];
    int AckTime, AckTimezone, AckDST;
    int SemiAckTime, SemiAckTimezone, SemiAckDST;
    int PCTime, PCTimezone, PCDST;
    int DeviceTime, DeviceTimezone, DeviceDST;
    int EventItemID;
    char EventItemName[256];
    int DeviceID;
    char DeviceName[256];
    int EventChannelNumber;
    char EventChannelName[256];
    char Comment[256];
    int Reserved1;  // the snapshot results in the pop-up video record
    int Reserved2;
    BYTE Reserved3[56];
    BYTE HasPopupVideo;  // 1 once its pop-up video record was stored
    BYTE Zero2[3];
};
static_assert(sizeof(tagAlarmInfo) == 1176, "tagAlarmInfo size");
static_assert(offsetof(tagAlarmInfo, AckState) == 16 && offsetof(tagAlarmInfo, AutoAck) == 20 &&
                  offsetof(tagAlarmInfo, PCTime) == 48 && offsetof(tagAlarmInfo, DeviceTime) == 60 &&
                  offsetof(tagAlarmInfo, EventItemID) == 72 && offsetof(tagAlarmInfo, EventItemName) == 76 &&
                  offsetof(tagAlarmInfo, DeviceID) == 332 && offsetof(tagAlarmInfo, DeviceName) == 336 &&
                  offsetof(tagAlarmInfo, EventChannelNumber) == 592 &&
                  offsetof(tagAlarmInfo, EventChannelName) == 596 && offsetof(tagAlarmInfo, Comment) == 852 &&
                  offsetof(tagAlarmInfo, Reserved1) == 1108 && offsetof(tagAlarmInfo, Reserved3) == 1116 &&
                  offsetof(tagAlarmInfo, HasPopupVideo) == 1172,
              "tagAlarmInfo layout");

// The bytes of an alarm that the thumbnail control and 0x4E3 carry.
constexpr size_t kAlarmBlockBytes = 1108;

// The thumbnail control's block (tagThumbNailAlarmEventInfo) is the UI controls' record.

// The pop-up video record (the pop-up queue's record). Its fields add up to
// 7064 bytes with the alignment after Taken; the last four bytes are zero.
struct tagAlarmActionRecord {
    BYTE Taken;  // 1 once its still was handed to the pop-up pane
    BYTE Zero1[3];
    int ActionKey;  // 1001-1999
    tagDeviceInfo Device;
    int ChannelNumber;
    BYTE Alarm[kAlarmBlockBytes];
    int SnapshotResult1;
    int SnapshotResult2;
    char StillPath[256];
    BYTE Zero2[4];
};
static_assert(sizeof(tagThumbNailAlarmEventInfo) == 1116, "the thumbnail block");
static_assert(sizeof(tagAlarmActionRecord) == 7068, "tagAlarmActionRecord size");
static_assert(offsetof(tagAlarmActionRecord, ActionKey) == 4 && offsetof(tagAlarmActionRecord, Device) == 8 &&
                  offsetof(tagAlarmActionRecord, ChannelNumber) == 5688 &&
                  offsetof(tagAlarmActionRecord, Alarm) == 5692 &&
                  offsetof(tagAlarmActionRecord, SnapshotResult1) == 6800 &&
                  offsetof(tagAlarmActionRecord, StillPath) == 6808,
              "tagAlarmActionRecord layout");

