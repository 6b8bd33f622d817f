// Records of the main frame's device table, event state and per-user caches.
// The wall's records (the event record, the command record, the connection
// block and the device block) are in videowall/MonitorRecords.h.
#pragma once

#include <shell/ProgramRecords.h>
#include <videowall/MonitorRecords.h>

#include <win/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Device-event codes (the odd code of a pair switches on, the even one off).
#define EVENT_CODE_MOTION_ON 19
#define EVENT_CODE_MOTION_OFF 20
#define EVENT_CODE_VIDEO_LOST 21
#define EVENT_CODE_VIDEO_BACK 22
#define EVENT_CODE_INPUT_ON 23
#define EVENT_CODE_INPUT_OFF 24
#define EVENT_CODE_SENSOR_ON 25
#define EVENT_CODE_SENSOR_OFF 26
#define EVENT_CODE_TEXT_START 27
#define EVENT_CODE_TEXT_END 28
#define EVENT_CODE_RELAY_ON 29
#define EVENT_CODE_RELAY_OFF 30
#define EVENT_CODE_VIDEO_EVENT_START 59
#define EVENT_CODE_VIDEO_EVENT_END 60
// Event codes the frame treats specially.
#define EVENT_CODE_DEVICE_RESET 1000    // every flag of the device off
#define EVENT_CODE_CHANNEL_CLOSED 1001  // a channel of the device is no longer shown

// The frame's timers.
#define FRAME_TIMER_CONNECT_WAIT 1500  // ends the connect wait 4 s after the last connect
#define FRAME_TIMER_BUSY 1502          // ends the busy wait 1 s after a microphone starts

// Client-internal messages of the frame's core.
#define WM_NORMALEVENT 0x494
#define WM_DEVICEEVENT 0x496
#define WM_FILTERDEVICECHANGED 0x497
#define WM_ALARMFILTERDEVICECHANGED 0x498
#define WM_FILTEREVENTCHANGED 0x499
#define WM_ALARMFILTEREVENTCHANGED 0x49A
#define WM_RELOADUSERSETTINGS 0x49C
#define WM_ADDDEVICEENTRY 0x4A3
#define WM_CLOSEDEVICEENTRY 0x4A4
#define WM_FREERECORD 0x4D1
#define WM_VIDEOOPTIONSCHANGED 0x4D6
#define WM_AUDIOOPTIONSCHANGED 0x4D7
#define WM_CHANNELOPTIONSNOTICE 0x4D8
// The record of WM_CHANNELOPTIONSNOTICE (lParam, wParam 2): the device of
// the channel the video options window is open for and five values that the
// channel's tiles are given.
struct tagChannelOptionsNotice {
    int DeviceID;
    int Value[5];
};
static_assert(sizeof(tagChannelOptionsNotice) == 24, "tagChannelOptionsNotice size");
#define WM_NOACTION 0x4E9
#define WM_RELAYON 0x4FB
#define WM_RELAYOFF 0x4FC
#define WM_RELAYOFFNOTICE 0x505   // the map viewer: switch the relay on
#define WM_RELAYOFFNOTICE2 0x506  // the map viewer: switch the relay off
#define WM_FONTOPTIONSCHANGED 0x500
#define WM_WINDOWOPTIONSCHANGED 0x502
#define WM_BACKUPFOLDERCHANGED 0x52A
#define WM_SNAPSHOTOPTIONSCHANGED 0x4C8
#define WM_SCREENSAVEROPTIONSCHANGED 0x4F6
#define WM_INSTANTPLAYEROPTIONSCHANGED 0x4CA
#define WM_MAPOPTIONSCHANGED 0x4FF

// Kinds of a command record.
#define MONITOR_CMD_MOVED 0
#define MONITOR_CMD_CONNECT 5
#define MONITOR_CMD_SHOWN 17
#define MONITOR_CMD_AUDIO 19
#define MONITOR_CMD_PTZ 26
#define MONITOR_CMD_DISCONNECTING 32
#define MONITOR_CMD_DISCONNECTED 33
#define MONITOR_CMD_MIC 67

// Grids of a command record.
#define GRID_MAIN 1
#define GRID_SECOND 2
#define GRID_LAYOUT_PREVIEW 6
#define GRID_PANORAMA 14

// The grids whose tiles the frame routes commands, statuses and events to:
// the main grid, the second screen's, the layout preview and the panorama's.
inline bool IsRoutedGrid(int grid) {
    return grid == GRID_MAIN || grid == GRID_SECOND || grid == GRID_LAYOUT_PREVIEW || grid == GRID_PANORAMA;
}
// The two screens' grids (PTZ and relay commands go to their tiles only).
inline bool IsScreenGrid(int grid) { return grid == GRID_MAIN || grid == GRID_SECOND; }

// The on/off state of one channel's events (448 bytes), the same block a
// tile keeps as its event state.
#ifndef ZYV_TAG_CHANNEL_EVENT_STATE_DEFINED
#define ZYV_TAG_CHANNEL_EVENT_STATE_DEFINED
struct tagChannelEventState {
    BYTE Motion;  // codes 19/20
    BYTE Reserved1[63];
    BYTE Input[64];        // codes 23/24, element n-1 for input n
    BYTE SensorInput[64];  // codes 25/26
    BYTE Reserved2[64];
    BYTE VideoLoss;  // codes 21/22
    BYTE Reserved3[63];
    BYTE RelayOutput[64];  // codes 29/30
    BYTE Flag59;           // codes 59/60
    BYTE Reserved4[63];
};
static_assert(sizeof(tagChannelEventState) == 448, "tagChannelEventState size");
static_assert(offsetof(tagChannelEventState, Input) == 64 && offsetof(tagChannelEventState, SensorInput) == 128 &&
                  offsetof(tagChannelEventState, VideoLoss) == 256 &&
                  offsetof(tagChannelEventState, RelayOutput) == 320 && offsetof(tagChannelEventState, Flag59) == 384,
              "tagChannelEventState layout");
#endif

// One device of the per-device event state table.
struct tagDeviceEventState {
    int DeviceID;
    int ModelID;
    tagChannelEventState Channel[64];  // channel 1 .. 64
};

// A queued command record of a device entry's request list.
struct tagMonitorRequestNode {
    tagMonitorCommandInfo info;
    tagMonitorRequestNode* pNext;
    tagMonitorRequestNode* pPrev;
};

// The queued requests of a device entry, newest first, at most its count of
// them: for (tagMonitorRequestNode* node : RequestsOf(entry)). The loop's
// body may remove the node it is at only when it leaves the loop after.
struct tagDeviceEntry;
class CRequestRange {
public:
    class iterator {
    public:
        iterator(tagMonitorRequestNode* node, int left) : m_node(left > 0 ? node : nullptr), m_left(left) {}
        tagMonitorRequestNode* operator*() const { return m_node; }
        iterator& operator++() {
            m_node = --m_left > 0 ? m_node->pNext : nullptr;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_node != o.m_node; }

    private:
        tagMonitorRequestNode* m_node;
        int m_left;
    };
    CRequestRange(tagMonitorRequestNode* first, int count) : m_first(first), m_count(count) {}
    iterator begin() const { return iterator(m_first, m_count); }
    iterator end() const { return iterator(nullptr, 0); }

private:
    tagMonitorRequestNode* m_first;
    int m_count;
};

// Device entry states.
#define DEVICE_ENTRY_LOADED 2
#define DEVICE_ENTRY_READY 3
#define DEVICE_ENTRY_CLOSED 33

// One entry of the frame's device table.
struct tagDeviceEntry {
    int nEntryNumber;
    int nConnectionNumber;  // -1 while being added
    int nState;
    int nDeviceID;
    tagDeviceInfo DeviceInfo;
    int nRequestCount;
    tagMonitorRequestNode* pRequests;  // newest first
};
inline CRequestRange RequestsOf(const tagDeviceEntry& d) { return CRequestRange(d.pRequests, d.nRequestCount); }

// One row of the four filter tables.
struct tagFilterRow {
    int nRowID;  // 0 for a row not yet stored
    bool bSelect;
    int nUserID;
    int nKeyID;  // DeviceID or EventItemID
    char szName[256];
};

// One AudioOpt row (20 bytes).
struct tagAudioOptRow {
    int32_t AudioOptID;
    int32_t UserID;
    int32_t DeviceID;
    int32_t SpeakerValue;
    int32_t MicValue;
};
static_assert(sizeof(tagAudioOptRow) == 20, "tagAudioOptRow size");

// One VideoOpt row.
struct tagVideoOptRow {
    int VideoOptID, UserID, DeviceID, ResolutionValue, QualityValue, FrameRateValue, BitRateValue;
};

// The ModelAudio row of a model.
struct tagModelAudioInfo {
    int ModelAudioID;  // -1 when none
    int ModelID;
    int Speaker, SpeakerStart, SpeakerEnd, SpeakerDefault;
    int Mic, MicStart, MicEnd, MicDefault;
};

// The logged-in user's option records.
struct tagWindowOptInfo {
    int WindowOptID, UserID, WindowMode, YUVRGB, Render;
    BYTE OSD, Deinterlace;
};
struct tagFontOptInfo {
    int FontID, UserID, TextColorR, TextColorG, TextColorB;
    COLORREF TextColor;
    int BackColorR, BackColorG, BackColorB;
    COLORREF BackColor;
    int Shadow;
};
struct tagSnapshotOptInfo {
    int SnapshotID, UserID;
    char FolderName[256];
    int FileFormat;
};
struct tagScreenSaverOptInfo {
    int ScreenSaverID, UserID, Enable, WaitTime;
};
struct tagInstantPlayerOptInfo {
    int InstantPlayerOptID, UserID, PreSeconds, PostSeconds, PostSeconds2, PostSeconds3;
};

// The alarm rules of the logged-in user: one record per Alarm row in use,
// with its SubAlarmAction and SubAlarmAppAction rows.
struct tagSubAlarmActionRow {
    int SubAlarmActionID, AlarmID, DeviceID;
    char DeviceName[256];
    int ModelID, ActionID, ActionItemID, ActionChannelNumber;
    char ActionName[256], ActionDescription[256];
    int WorkingHoursID, Priority, ChannelNumber, DwellTime, PreTime, PresetID;
    char DriveName[256], DirectoryName[256], FileName[256];
    int RelayChNo;
    BYTE RelayOn;
};
struct tagSubAlarmAppActionRow {
    int SubAlarmAppActionID, AlarmID, ActionItemID, ActionChannelNumber;
    char ActionName[256], ActionDescription[256];
    int WorkingHoursID, Priority, ChannelNumber, DwellTime, PreTime, PresetID;
    char DriveName[256], DirectoryName[256], FileName[256];
    int RelayChNo;
    BYTE RelayOn;
};
struct tagAlarmRule {
    int AlarmID, UserID, Use, Mode, DeviceID;
    char DeviceName[256];
    int ModelID, EventID, EventItemID, EventChannelNumber, AlarmID2, WorkingHoursID, Priority, AcknowledgmentMode,
        AcknowledgmentTime;
    // Each list holds its rows in reverse order of reading.
    std::vector<tagSubAlarmActionRow> Actions;
    std::vector<tagSubAlarmAppActionRow> AppActions;
};
