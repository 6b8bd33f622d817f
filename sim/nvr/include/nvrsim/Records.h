// Payload records the simulated recorder sends, built field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nvrsim/NvrSim.h"
#include "nvrsim/Wire.h"

namespace nvrsim {

inline constexpr std::size_t kLoginInfoSize = 232;
inline constexpr std::size_t kChannelInfoSize = 416;
inline constexpr std::size_t kEventEntrySize = 16;
inline constexpr std::size_t kServerTimeSize = 16;
inline constexpr std::size_t kDiscoveryRecordSize = 80;
inline constexpr std::size_t kMonthRecordSize = 40;
inline constexpr std::size_t kDayRecordSize = 16;
inline constexpr std::size_t kChannelRangeSize = 20;

// Login answer: u32 first value, model text[32], serial text[32], version
// text[128], device name text[32], u32 last value.
std::vector<std::uint8_t> BuildLoginInfo(const NvrSimConfig& cfg);

// One 416-byte channel record: u32 number at 0, text[32] at 4, u32 at 36,
// u32 at 40, text[255] at 44, u8 mark at 299, five u32 at 300, three text[32]
// at 320, 352 and 384.
void PutChannelInfo(std::uint8_t* rec, std::uint32_t number, const CameraInfo& info);
// The generated camera of a channel (1-based) unless the configuration gives one.
CameraInfo CameraFor(const NvrSimConfig& cfg, int channel);

// Event entry: recorder time (8 bytes, spare byte 0), u32 code at 8, u8 channel at 12.
void PutEventEntry(std::uint8_t* rec, const LogEntry& e, std::uint16_t zone, std::uint8_t dst);

// Server time: i32 zone minutes at 0, u8 daylight-saving minutes at 4,
// i32 correction at 8, u32 recorder clock at 12.
std::vector<std::uint8_t> BuildServerTime(std::int16_t zone, std::uint8_t dst, std::int32_t correction,
                                          std::uint32_t recorderNow);

// Discovery record: address text[18], u16 port, MAC text[20], u32 model,
// text[32], u32 camera count.
std::vector<std::uint8_t> BuildDiscoveryRecord(const std::string& ip, std::uint16_t port, const std::string& mac,
                                               std::uint32_t model, const std::string& text, std::uint32_t cameras);

// The version word a << 24 | b << 16 | c << 8 | d of a version text such as
// "1.8.0.0" (missing numbers count as 0, other characters are skipped).
std::uint32_t VersionWord(const std::string& text);

// Calendar of the recorder's clock (seconds counted as if UTC).
struct CivilDate {
    int year = 1970, month = 1, day = 1;
};
std::int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(std::int64_t days);
int DaysInMonth(int year, int month);

// Recorded days of a month: flags[d-1] = 1 when channel (0 = any) has video on day d.
void MonthFlags(const std::vector<RecordRange>& ranges, int channel, int year, int month, std::uint8_t flags[31]);
// First start and last end of recorded video of a day, in seconds from the
// day's midnight; false when the day holds none. The end is at most 86399.
bool DaySpan(const std::vector<RecordRange>& ranges, int channel, int year, int month, int day, std::uint32_t* startSec,
             std::uint32_t* endSec);
// Whole span of a channel's recordings (0 = every channel); false when none.
bool RangeSpan(const std::vector<RecordRange>& ranges, int channel, std::uint32_t* start, std::uint32_t* end);

// Log-search answer: the entries of kind in [from, from + minutes*60)
// (minutes 0 = no end). Kind 2 lists recorded video as timeline codes:
// 0x20001 where recording begins, 0x20002 every 300 seconds while it lasts,
// 0x20003 where it ends; other kinds list the stored log entries of that kind.
std::vector<LogEntry> SearchLog(const std::vector<LogEntry>& log, const std::vector<RecordRange>& ranges,
                                std::uint16_t kind, std::uint32_t from, std::uint16_t minutes);

}  // namespace nvrsim
