// The player's two clocks. Times on the PC side are time_t seconds (UTC
// based) and are shown as the PC's local time; a recorder keeps its clock as
// UTC plus its zone and daylight saving, plus its correction. Every time that
// comes from a recorder passes through RecorderTimeToLocal with the
// recorder's zone record, every time sent to one through LocalTimeToRecorder.
#pragma once

#include <playershell/PlayerRecords.h>

#include <mfc/cstring.h>

#include <ctime>

// Whether a zone record's zone (-720..780 minutes) and daylight saving
// (0..60 minutes) are valid.
bool IsValidRecorderZone(int zone, int dst);

// A recorder time as a PC time; 0 for a time of 0 or an invalid zone.
// pcCorrection is the PC's correction (0 for the PC's own clock).
time_t RecorderTimeToLocal(time_t recorderTime, int zone, int dst, int correction, int pcCorrection = 0);
// A PC time as the recorder's time; 0 for a time of 0 or an invalid zone.
time_t LocalTimeToRecorder(time_t localTime, int zone, int dst, int correction, int pcCorrection = 0);

// The PC's zone now: standard offset east of UTC in minutes, the daylight
// saving in force now (0 when none), correction 0. Fills and returns the record.
tagPlayerTimeZone* GetLocalTimeZone(tagPlayerTimeZone* zone);

// The second word of a recorder time on the wire, from the PC zone record:
// (DST minutes & 0xFF) << 16 | (zone minutes & 0xFFFF).
uint32_t ZoneWord(const tagPlayerTimeZone& pc);

// A time as the PC's local time in a strftime format ("" for a bad time).
CString FormatLocalTime(time_t t, const char* format);
