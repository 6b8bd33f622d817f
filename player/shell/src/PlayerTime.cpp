/*
 * Converts times between a recorder's clock and local time and describes the PC's own time zone.
 * Zones and daylight saving are in minutes, corrections in seconds, and 0 stands for no time. The
 * two conversions undo each other, so a change to one needs the same change in the other.
 */
#include <playershell/PlayerTime.h>

#include <mfc/cstring.h>

#include <cstring>

bool IsValidRecorderZone(int zone, int dst) { return zone <= 780 && zone >= -720 && dst >= 0 && dst <= 60; }

time_t RecorderTimeToLocal(time_t recorderTime, int zone, int dst, int correction, int pcCorrection) {
    if (recorderTime == 0 || !IsValidRecorderZone(zone, dst)) return 0;
    // With zone 540, dst 0, correction 5 and pcCorrection 2, 1000000 becomes 1000000 - 32400 + 2 -
    // 5 = 967597.
    return recorderTime - static_cast<time_t>(zone + dst) * 60 + pcCorrection - correction;
}

time_t LocalTimeToRecorder(time_t localTime, int zone, int dst, int correction, int pcCorrection) {
    if (localTime == 0 || !IsValidRecorderZone(zone, dst)) return 0;
    return localTime + static_cast<time_t>(zone + dst) * 60 + correction - pcCorrection;
}

tagPlayerTimeZone* GetLocalTimeZone(tagPlayerTimeZone* zone) {
    if (!zone) return zone;
    std::memset(zone, 0, sizeof *zone);
    tzset();
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The C library's timezone counts seconds west of UTC, hence the minus sign, and is set by the
    // tzset call above.
    const long standard = -timezone / 60;  // minutes east of UTC without daylight saving
    zone->Zone = static_cast<int16_t>(standard);
    if (local.tm_isdst > 0) zone->Dst = static_cast<int16_t>(local.tm_gmtoff / 60 - standard);
    return zone;
}

uint32_t ZoneWord(const tagPlayerTimeZone& pc) {
    // Zone keeps its two's complement form in the low 16 bits: Zone -300 with Dst 60 gives
    // 0x003CFED4.
    return (static_cast<uint32_t>(pc.Dst & 0xFF) << 16) | (static_cast<uint32_t>(pc.Zone) & 0xFFFF);
}

CString FormatLocalTime(time_t t, const char* format) {
    struct tm local {};
    if (!localtime_r(&t, &local)) return CString();
    char text[128];
    // strftime returns 0 when the text does not fit, and the buffer must not be used then.
    if (!strftime(text, sizeof text, format, &local)) return CString();
    return CString(text);
}
