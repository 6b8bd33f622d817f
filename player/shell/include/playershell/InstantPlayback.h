// Recorded video around an event, asked for by the instant player: the
// record it hands the player (the one the client hands the instant player:
// 44 bytes, the 8080-byte request, the user's instant-player options), and
// the period the player plays of it.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// WM_COPYDATA code and size of the record.
#define CD_INSTANTPLAYREQUEST 32873
constexpr DWORD kInstantPlayRecordSize = 8148;
// The frame's own notice that a taken request is to be opened.
#define WM_PLAYER_INSTANTPLAY (WM_APP + 0x2E1)
// The frame's timer that waits for the recorder to be open before playing.
#define PLAYER_TIMER_INSTANTPLAY 101

namespace talplayer {

struct InstantPlayRequest {
    int UserID = 0;
    int DeviceID = 0;
    int Camera = 0;         // the camera (channel) number
    int32_t EventTime = 0;  // seconds since 1970 UTC
    int PreSeconds = 180, PostSeconds = 60;
};

// The request of a record of exactly kInstantPlayRecordSize bytes; false for
// any other size, a device id or camera number out of range, or no event time.
bool ReadInstantPlayRecord(const void* data, size_t size, InstantPlayRequest* out);
// The period played: from PreSeconds before the event to PostSeconds after
// it (negative values count as 0), at most one hour in all, the event inside.
void InstantPlayPeriod(const InstantPlayRequest& r, time_t* start, time_t* end);
// Whether the view reports the record range of a recorder of this type
// (RecorderTypeFromModelId) the way the period's play waits for: only the
// maker's NVR's view does. A request for any other recorder is refused at
// once, before it is connected.
bool InstantPlayReadsRecordRange(int recorderType);

}  // namespace talplayer
