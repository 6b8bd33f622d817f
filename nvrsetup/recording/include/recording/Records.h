// The records of the recording pages: a camera's recording mode with its
// triggering events, the model's video capabilities and the related rows the
// mode editor reads, the weekly schedule of one camera number, and the codes
// stored in their columns.
//
// These records stay inside the program and hold their lists as vectors (the
// vector owns its entries); a copy handed to another page carries the columns
// only (ColumnsOnly).
#pragma once

#include <win/types.h>

#include <array>
#include <vector>

// ---- codes ----------------------------------------------------------------------------

// The vendor code of the models whose frame-rate columns hold a code.
constexpr int kFrameRateCodeVendor = 15;

// The stored form of a frame rate: for vendor code 15 the code of the rate
// (1 fps = 5, 2 = 6, 3 = 7, 5 = 8, 6 = 9, 10 = 10, 15 = 11, 30 = 12, any other
// rate 0); the rate itself for every other vendor code.
LONG EncodeFrameRate(int vendorCode, LONG rate);
// The rate of a stored value (codes 5..12 for vendor code 15, anything else 0).
LONG DecodeFrameRate(int vendorCode, LONG stored);
// Whether a model of the vendor lists the rate in its frame-rate choices.
bool VendorListsFrameRate(int vendorCode, LONG rate);

// The quality names a model of the vendor offers, by quality value: the five
// of vendor code 2, the eight of every other vendor.
const std::vector<const char*>& QualityNames(int vendorCode);
// The index of the name in the vendor's list; -1 when it is not there.
LONG FindQualityIndex(int vendorCode, const char* name);

// The event kinds by where their source lies.
enum class EventClass {
    Camera,     // 17-24, 31, 52, 53, 55, 56, 57: the mode's own camera
    Sensor,     // 25, 26: a sensor input
    Relay,      // 29, 30: a relay output
    Sourceless  // any other kind
};
EventClass ClassOfEvent(LONG eventItemId);

// The video format values of the codecs the editor looks at.
constexpr LONG kVideoFormatMjpeg = 8;
constexpr LONG kVideoFormatMpeg4 = 13;
constexpr LONG kVideoFormatH264 = 28;

// The largest value the program reads back from a 16-bit column.
constexpr LONG kMaxShortColumn = 32767;

// ---- a recording mode ---------------------------------------------------------------------

// One row of SubRecordingModeEvent (Name: the event kind's, for display).
struct RECORDING_MODE_EVENT {
    LONG SubRecordingModeEventID;
    LONG RecordingModeID;
    LONG EventItemID;
    char Name[256];
    LONG EventItemNumber;
};

// One row of SubRecordingModeEventSensorInput or ...RelayOutput; MappingID
// is the SensorInputMappingID or RelayOutputMappingID.
struct RECORDING_MODE_IO_EVENT {
    LONG SubRecordingModeEventID;
    LONG RecordingModeID;
    LONG EventItemID;
    char Name[256];
    LONG EventItemNumber;
    LONG MappingID;
};

// One RecordingMode row with its event lists. Frame rates are held in their
// stored form (the vendor-15 code) everywhere; the editor decodes them to
// show them.
struct RECORDING_MODE_INFO {
    LONG RecordingModeID;
    LONG NVRID;
    LONG DeviceModelID;
    LONG CameraMappingID;
    char Name[256];
    char Description[256];
    LONG ColorR, ColorG, ColorB;
    BYTE NormalRecording;
    LONG NRVideoFormatValue, NRResolutionValue, NRQualityValue, NRFrameRateValue, NRBitRateValue;
    BYTE AlarmRecording;
    LONG ARVideoFormatValue, ARResolutionValue, ARQualityValue, ARFrameRateValue, ARBitRateValue;
    BYTE PreAlarm;
    LONG PreAlarmDuration;
    BYTE PostAlarm;
    LONG PostAlarmDuration;
    LONG PostAlarmMode;  // 1 from "Alarm Start", 2 from "Alarm End"
    BYTE NRBitRateUse, ARBitRateUse;
    LONG NRiFrameInterval, ARiFrameInterval, NRCompression, ARCompression;
    BYTE ServerVideoSetUse, NRiFrameRec, ARiFrameRec;

    // Camera and source-less events; sensor-input events; relay-output events.
    std::vector<RECORDING_MODE_EVENT> Events;
    std::vector<RECORDING_MODE_IO_EVENT> SensorEvents;
    std::vector<RECORDING_MODE_IO_EVENT> RelayEvents;

    // The record with its columns and empty lists.
    RECORDING_MODE_INFO ColumnsOnly() const {
        RECORDING_MODE_INFO copy = *this;
        copy.FreeLists();
        return copy;
    }
    void FreeLists() {
        Events.clear();
        SensorEvents.clear();
        RelayEvents.clear();
    }
    bool HasEvents() const { return !Events.empty() || !SensorEvents.empty() || !RelayEvents.empty(); }
};

// A model's video format or resolution choice.
struct VIDEO_OPTION_INFO {
    LONG ID;  // VideoFormatID or VideoResolutionID
    LONG DeviceModelVideoID;
    LONG Value;
    char Name[256];
};

// The first DeviceModelVideo row of a model with its two lists.
struct MODEL_VIDEO_INFO {
    LONG DeviceModelVideoID;
    LONG DeviceModelID;
    BYTE VideoFormat;
    LONG VideoFormatDefault;
    std::vector<VIDEO_OPTION_INFO> VideoFormats;
    BYTE Resolution;
    LONG ResolutionDefault;
    std::vector<VIDEO_OPTION_INFO> Resolutions;
    BYTE Quality;
    LONG QualityStart, QualityEnd, QualityDefault;
    BYTE FrameRate;
    LONG FrameRateStart, FrameRateEnd, FrameRateDefault;
    BYTE BitRate;
    LONG BitRateStart, BitRateEnd, BitRateDefault;
    BYTE Compression;
    LONG CompressionStart, CompressionEnd, CompressionDefault;
    BYTE iFrameInterval;
    LONG iFrameIntervalStart, iFrameIntervalEnd, iFrameIntervalDefault;
};

struct EVENT_ITEM_INFO {
    LONG EventItemID;
    char Name[256];
    char Description[256];
    LONG Mode;
};

// A SensorInputMapping or RelayOutputMapping row.
struct IO_MAPPING_INFO {
    LONG MappingID;
    LONG CameraMappingDeviceID;
    LONG MappingNumber;
    char Name[256];
    char Description[256];
    LONG NVRID;
    LONG DeviceID;
    LONG Number;  // SensorInputNumber or RelayOutputNumber
};

// ---- the weekly schedule of a camera number -------------------------------------------------

constexpr int kScheduleDays = 7;
constexpr int kScheduleTimes = 48;
constexpr int kScheduleSlots = kScheduleDays * kScheduleTimes;

// One half hour of the week (day 1 Sunday ... 7 Saturday, time 1 00:00-00:30 ... 48).
struct SCHEDULE_SLOT_INFO {
    LONG SubRecordingScheduleModeID;
    LONG RecordingScheduleID;
    LONG DayOfWeekIndex;
    LONG TimeIndex;
    BYTE RecordingMode;
    LONG RecordingModeID;
};

// The schedule record of one camera number, shared with the camera
// assignment page; slots in day-major order.
struct CAMERA_SCHEDULE_INFO {
    LONG CameraNumber;
    BYTE Assigned;        // the number has a camera mapping
    BYTE ActiveDisplay;   // copy of ActiveRecordingSchedule shown in the camera list
    char Name[256];       // the mapping's Name, or "Camera %d"
    LONG DeviceModelID;   // -1 when the device row is missing
    LONG DeviceID;
    LONG CameraID;
    LONG RecordingScheduleID;  // 0 when there is none
    LONG CameraMappingID;      // 0 when the number has no mapping
    BYTE ActiveRecordingSchedule;
    std::array<SCHEDULE_SLOT_INFO, kScheduleSlots> Slots;

    // All zero but the camera number and every slot's two indexes.
    static CAMERA_SCHEDULE_INFO New(LONG cameraNumber);
    // Clears the schedule fields and slots (indexes kept).
    void ClearSchedule();
    SCHEDULE_SLOT_INFO& Slot(int day, int time) { return Slots[static_cast<size_t>((day - 1) * kScheduleTimes + time - 1)]; }
    const SCHEDULE_SLOT_INFO& Slot(int day, int time) const {
        return Slots[static_cast<size_t>((day - 1) * kScheduleTimes + time - 1)];
    }
};

// The slot of a local time: weekday (0 Sunday ... 6 Saturday) x 48 + hour x 2
// + minute / 30.
int ScheduleSlotOf(const SYSTEMTIME& local);

// Whether a saved schedule must be told to the NVR. stored is what the
// database held before the save (none for a new schedule); currentSlot the
// running half hour, -1 when the local time is unknown (then only a change
// of the active flag is told).
bool ScheduleChangeNeedsNotice(const CAMERA_SCHEDULE_INFO* stored, const CAMERA_SCHEDULE_INFO& saved, int currentSlot);
