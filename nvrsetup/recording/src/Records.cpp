/*
 * Translates recording values between their stored and shown forms, and decides when a saved
 * schedule concerns the running half hour. Frame rates of one vendor go through a code table that
 * encoding, decoding and the vendor's rate check share. Schedules hold one slot per half hour of
 * the week, addressed by day and time from 1 or by a flat index from 0; ScheduleSlotOf yields the
 * flat index that ScheduleChangeNeedsNotice expects.
 */
#include <recording/Records.h>

#include <cstring>

namespace {

struct RateCode {
    LONG rate, code;
};
// No entry has code 0, which leaves 0 free to mean "not listed" in both directions.
constexpr RateCode kRateCodes[] = {{1, 5}, {2, 6}, {3, 7}, {5, 8}, {6, 9}, {10, 10}, {15, 11}, {30, 12}};

}  // namespace

// For the coded vendor 30 becomes 12, and 4, which is not in the table, becomes 0. Other vendors
// keep the rate itself.
LONG EncodeFrameRate(int vendorCode, LONG rate) {
    if (vendorCode != kFrameRateCodeVendor) return rate;
    for (const RateCode& c : kRateCodes)
        if (c.rate == rate) return c.code;
    return 0;
}

LONG DecodeFrameRate(int vendorCode, LONG stored) {
    if (vendorCode != kFrameRateCodeVendor) return stored;
    for (const RateCode& c : kRateCodes)
        if (c.code == stored) return c.rate;
    return 0;
}

bool VendorListsFrameRate(int vendorCode, LONG rate) {
    switch (vendorCode) {
    case 2: return rate == 1 || rate == 5 || rate == 10 || rate == 15 || rate == 20 || rate == 25 || rate == 30;
    case 6:
    case 8: return true;
    case kFrameRateCodeVendor: return EncodeFrameRate(vendorCode, rate) != 0;
    default: return false;
    }
}

const std::vector<const char*>& QualityNames(int vendorCode) {
    static const std::vector<const char*> five = {"Very High", "High", "Middle", "Low", "Very Low"};
    static const std::vector<const char*> eight = {"Ultra fine", "Very fine", "Fine",      "Nomal",
                                                   "Bellow nomal", "Economy", "Poor", "Very poor"};
    return vendorCode == 2 ? five : eight;
}

// The index refers to this vendor's own list: "Low" is 3 for vendor 2 and unknown (-1) for the
// others. A null name also gives -1.
LONG FindQualityIndex(int vendorCode, const char* name) {
    const auto& names = QualityNames(vendorCode);
    for (size_t i = 0; i < names.size(); ++i)
        if (name && std::strcmp(names[i], name) == 0) return static_cast<LONG>(i);
    return -1;
}

EventClass ClassOfEvent(LONG id) {
    if ((id >= 17 && id <= 24) || id == 31 || id == 52 || id == 53 || id == 55 || id == 56 || id == 57)
        return EventClass::Camera;
    if (id == 25 || id == 26) return EventClass::Sensor;
    if (id == 29 || id == 30) return EventClass::Relay;
    return EventClass::Sourceless;
}

CAMERA_SCHEDULE_INFO CAMERA_SCHEDULE_INFO::New(LONG cameraNumber) {
    CAMERA_SCHEDULE_INFO r{};
    r.CameraNumber = cameraNumber;
    r.ClearSchedule();
    return r;
}

void CAMERA_SCHEDULE_INFO::ClearSchedule() {
    RecordingScheduleID = 0;
    ActiveRecordingSchedule = 0;
    for (int d = 1; d <= kScheduleDays; ++d)
        for (int t = 1; t <= kScheduleTimes; ++t) {
            SCHEDULE_SLOT_INFO& s = Slot(d, t);
            // The reset wipes the slot's own day and time too, so both are written again after it.
            s = SCHEDULE_SLOT_INFO{};
            s.DayOfWeekIndex = d;
            s.TimeIndex = t;
        }
}

// Sunday is day 0. Tuesday 13:45 gives 2 * 48 + 26 + 1 = 123.
int ScheduleSlotOf(const SYSTEMTIME& local) {
    return local.wDayOfWeek * kScheduleTimes + local.wHour * 2 + local.wMinute / 30;
}

bool ScheduleChangeNeedsNotice(const CAMERA_SCHEDULE_INFO* stored, const CAMERA_SCHEDULE_INFO& saved,
                               int currentSlot) {
    // A slot outside the week means the time is not known; then only a change of the active flag
    // counts.
    const bool known = currentSlot >= 0 && currentSlot < kScheduleSlots;
    if (!stored) return saved.ActiveRecordingSchedule && known && saved.Slots[static_cast<size_t>(currentSlot)].RecordingMode;
    if ((stored->ActiveRecordingSchedule != 0) != (saved.ActiveRecordingSchedule != 0)) return true;
    if (!known) return false;
    const SCHEDULE_SLOT_INFO& was = stored->Slots[static_cast<size_t>(currentSlot)];
    const SCHEDULE_SLOT_INFO& now = saved.Slots[static_cast<size_t>(currentSlot)];
    if ((was.RecordingMode != 0) != (now.RecordingMode != 0)) return true;
    // Both slots record here or neither does, so the mode IDs are compared only where they mean
    // something.
    return was.RecordingMode && now.RecordingMode && was.RecordingModeID != now.RecordingModeID;
}
