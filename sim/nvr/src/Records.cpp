/*
 * Builds the fixed-size records that the simulated recorder sends and works out which times have
 * recorded video. The record builders start from zeroed bytes and write each field at a fixed
 * offset, so gaps and unused tails stay zero. The date functions count days with plain arithmetic
 * and no time zone; the month and day searches multiply that count by 86400 to compare a calendar
 * day with recordings held in seconds. Searches treat a recording as running from its start up to,
 * but not including, its end, and skip one whose end is not after its start. No state is kept
 * between calls.
 */
#include "nvrsim/Records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nvrsim {

// The text fields fill bytes 4 to 227 without a gap (32 + 32 + 128 + 32), so changing one width
// means moving each later offset with it.
std::vector<std::uint8_t> BuildLoginInfo(const NvrSimConfig& cfg) {
    std::vector<std::uint8_t> r(kLoginInfoSize, 0);
    PutU32(&r[0], cfg.loginFirstValue);
    PutText(&r[4], 32, cfg.modelName);
    PutText(&r[36], 32, cfg.serial);
    PutText(&r[68], 128, cfg.version);
    PutText(&r[196], 32, cfg.deviceName);
    PutU32(&r[228], cfg.loginLastValue);
    return r;
}

// rec must have room for kChannelInfoSize bytes. They are cleared first, so a reused buffer leaves
// nothing of its former content between the fields.
void PutChannelInfo(std::uint8_t* rec, std::uint32_t number, const CameraInfo& info) {
    std::memset(rec, 0, kChannelInfoSize);
    PutU32(rec + 0, number);
    PutText(rec + 4, 32, info.name);
    PutU32(rec + 36, info.modelId);
    PutU32(rec + 40, info.deviceChannel);
    // The odd width of 255 ends the address at byte 298, which leaves byte 299 free for the mark
    // and starts the ports at 300.
    PutText(rec + 44, 255, info.address);
    rec[299] = info.mark;
    for (int i = 0; i < 5; ++i) PutU32(rec + 300 + 4 * i, info.ports[i]);
    PutText(rec + 320, 32, info.text1);
    PutText(rec + 352, 32, info.text2);
    PutText(rec + 384, 32, info.text3);
}

// Channels count from 1, so channel 1 is cameras[0]. A channel without a configured entry gets
// made-up values instead of an error: channel 4 becomes "Camera 04" with an address ending in 104.
CameraInfo CameraFor(const NvrSimConfig& cfg, int channel) {
    if (channel >= 1 && static_cast<std::size_t>(channel) <= cfg.cameras.size()) return cfg.cameras[channel - 1];
    CameraInfo c;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Camera %02d", channel);
    c.name = buf;
    std::snprintf(buf, sizeof buf, "192.168.10.%d", 100 + channel);
    c.address = buf;
    return c;
}

// An entry holds bare seconds, so the caller supplies the zone and daylight saving sent with them.
// The search kind is not sent, and bytes 13 to 15 stay zero.
void PutEventEntry(std::uint8_t* rec, const LogEntry& e, std::uint16_t zone, std::uint8_t dst) {
    std::memset(rec, 0, kEventEntrySize);
    PutTime(rec, WireTime{e.time, zone, dst, 0});
    PutU32(rec + 8, e.code);
    rec[12] = e.channel;
}

std::vector<std::uint8_t> BuildServerTime(std::int16_t zone, std::uint8_t dst, std::int32_t correction,
                                          std::uint32_t recorderNow) {
    std::vector<std::uint8_t> r(kServerTimeSize, 0);
    // Widening keeps the sign: 540 goes out as 00 00 02 1C and -300 as FF FF FE D4.
    PutU32(&r[0], static_cast<std::uint32_t>(static_cast<std::int32_t>(zone)));
    r[4] = dst;
    PutU32(&r[8], static_cast<std::uint32_t>(correction));
    PutU32(&r[12], recorderNow);
    return r;
}

std::vector<std::uint8_t> BuildDiscoveryRecord(const std::string& ip, std::uint16_t port, const std::string& mac,
                                               std::uint32_t model, const std::string& text, std::uint32_t cameras) {
    std::vector<std::uint8_t> r(kDiscoveryRecordSize, 0);
    PutText(&r[0], 18, ip);
    PutU16(&r[18], port);
    PutText(&r[20], 20, mac);
    PutU32(&r[40], model);
    PutText(&r[44], 32, text);
    PutU32(&r[76], cameras);
    return r;
}

std::uint32_t VersionWord(const std::string& text) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    int n = 0, digits = 0;
    std::uint32_t value = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // Further digits are counted but not used, so value stays at 999 or less however long
            // the digit run is.
            if (digits < 3) value = value * 10 + static_cast<std::uint32_t>(ch - '0');
            ++digits;
        } else if (ch == '.' && digits) {
            if (n < 4) parts[n++] = value & 0xFF;
            value = 0;
            digits = 0;
        }
    }
    // The last number has no dot after it, so it is stored here.
    if (digits && n < 4) parts[n++] = value & 0xFF;
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2024-03-15, era 5 and day 8780 of the era give 19797.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: 19797 becomes era 5, year 24 and day 14 counted from 1 March,
// which is 2024-03-15.
CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days passed so far are taken out before dividing by 365; otherwise the last days of
    // a year would fall into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2));
    return c;
}

// Returns 0 for a month outside 1 to 12, which makes MonthFlags check no days at all.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {
// Channel 0 selects the recordings of every channel.
bool Matches(const RecordRange& r, int channel) { return channel == 0 || r.channel == channel; }
}  // namespace

// A day is marked when a recording overlaps it, however briefly. One that ends exactly at midnight
// does not mark the day that begins there.
void MonthFlags(const std::vector<RecordRange>& ranges, int channel, int year, int month, std::uint8_t flags[31]) {
    std::memset(flags, 0, 31);
    int n = DaysInMonth(year, month);
    for (int d = 1; d <= n; ++d) {
        std::int64_t s = DaysFromCivil(year, month, d) * 86400;
        std::int64_t e = s + 86400;
        for (const auto& r : ranges) {
            if (Matches(r, channel) && r.start < e && r.end > s && r.end > r.start) {
                flags[d - 1] = 1;
                break;
            }
        }
    }
}

// Gives the first and last recorded second of the day, counted from its midnight. Gaps between
// recordings do not show, and the outputs are written only when the result is true.
bool DaySpan(const std::vector<RecordRange>& ranges, int channel, int year, int month, int day, std::uint32_t* startSec,
             std::uint32_t* endSec) {
    std::int64_t s = DaysFromCivil(year, month, day) * 86400;
    std::int64_t e = s + 86400;
    // Starting from the opposite ends of the day lets the first match replace both, and leaves hi
    // below lo when nothing matches.
    std::int64_t lo = e, hi = s;
    for (const auto& r : ranges) {
        if (!Matches(r, channel) || r.end <= r.start || r.start >= e || r.end <= s) continue;
        lo = std::min<std::int64_t>(lo, std::max<std::int64_t>(r.start, s));
        hi = std::max<std::int64_t>(hi, std::min<std::int64_t>(r.end, e));
    }
    // An end at midnight would be second 86400, so it is cut to 86399, which reads 23:59:59.
    if (hi <= lo) return false;
    *startSec = static_cast<std::uint32_t>(lo - s);
    *endSec = static_cast<std::uint32_t>(std::min<std::int64_t>(hi - s, 86399));
    return true;
}

bool RangeSpan(const std::vector<RecordRange>& ranges, int channel, std::uint32_t* start, std::uint32_t* end) {
    bool any = false;
    for (const auto& r : ranges) {
        if (!Matches(r, channel) || r.end <= r.start) continue;
        // The flag any is tested first because *start and *end hold no value of ours until the
        // first match.
        if (!any || r.start < *start) *start = r.start;
        if (!any || r.end > *end) *end = r.end;
        any = true;
    }
    return any;
}

std::vector<LogEntry> SearchLog(const std::vector<LogEntry>& log, const std::vector<RecordRange>& ranges,
                                std::uint16_t kind, std::uint32_t from, std::uint16_t minutes) {
    // Zero minutes means no upper limit: 2^32 lies above each 32-bit time. The sum is made in 64
    // bits so that a late start cannot wrap round.
    const std::uint64_t to = minutes ? std::uint64_t(from) + std::uint64_t(minutes) * 60 : 0x100000000ull;
    std::vector<LogEntry> out;
    // Kind 2 ignores the log and derives entries from the recordings, cut to the window: a begin,
    // a mark each 300 seconds and an end.
    if (kind == 2) {
        for (const auto& r : ranges) {
            if (r.end <= r.start || r.end <= from || r.start >= to) continue;
            std::uint64_t s = std::max<std::uint64_t>(r.start, from);
            std::uint64_t e = std::min<std::uint64_t>(r.end, to);
            out.push_back({static_cast<std::uint32_t>(s), 0x20001, r.channel, 2});
            for (std::uint64_t t = s + 300; t < e; t += 300)
                out.push_back({static_cast<std::uint32_t>(t), 0x20002, r.channel, 2});
            out.push_back({static_cast<std::uint32_t>(e), 0x20003, r.channel, 2});
        }
    } else {
        for (const auto& e : log)
            if (e.searchKind == kind && e.time >= from && e.time < to) out.push_back(e);
    }
    // A stable sort keeps entries of equal time in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const LogEntry& a, const LogEntry& b) { return a.time < b.time; });
    return out;
}

}  // namespace nvrsim
