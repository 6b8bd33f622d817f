// The view's state of an IDIS recorder: what the search kit's callbacks
// write on its threads (the dates, the minute map, the event records, the
// channel bits, the last picture; under the lock) and the search's step.
#pragma once

#include <playeradapters/IdisSearch.h>
#include <playeradapters/PlaybackDecoder.h>

#include <win/types.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

struct IDIS_RECORDED_DATE {
    uint16_t year;
    uint8_t month, day;
};
static_assert(sizeof(IDIS_RECORDED_DATE) == 4);

// The event query given to the kit.
struct IDIS_EVENT_QUERY {
    int channel = -1;
    int values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    BYTE flag = 0;
    int tail[3] = {10, 10, 10};
};

struct tagIdisViewState {
    // Steps of the search: 2 event query after a mode change; 3 waiting for
    // the recorded range's end; 4 waiting for the range's first picture; 5
    // loading a day's minutes for playback; 6 playing; 7 loading the first
    // recorded day; 8 loading the minutes of the latest date; 9 range start
    // picture; 10 range end picture; 11 a day's minutes for display only.
    std::atomic<int> state{0};
    CIdisSearch search;
    IDIS_SEARCH_HANDLE handle = 0;
    std::atomic<int> connection{-1};
    IDIS_EVENT_QUERY query;
    int productId = 0, major = 0, minor = 0, cameraCount = 0;
    int searchMode = 0;
    time_t resumeTime = 0;
    std::atomic<bool> resumePending{false}, daySelected{false}, disconnectRequested{false};
    bool recordInfoReady = false;

    // Written by the kit's threads.
    std::mutex lock;
    DWORD endedChannels = 0;
    BYTE events[100][136] = {};
    int eventCount = 0;
    std::vector<IDIS_RECORDED_DATE> dates;
    BYTE minutes[1440] = {};
    DWORD lastFrameTime = 0, lastFrameTick = 0;
    int lastFrameCamera = 0;
    bool frameArrived = false;

    // The frame callback's own (one thread at a time).
    int previousState = 0;
    DWORD seenMask = 0;
    DWORD lastTick = 0, lastPcTick = 0;
    int backupCounter = 0;
    time_t backupTime = 0;
    int pictureCount = 0;
    DWORD firstTick = 0, firstTime = 0;
    std::unique_ptr<CVideoFrameBuffer> picture;  // made with the connection

    void ResetQuery();
    // The latest or earliest recorded date, at local midnight.
    bool LatestDate(time_t* out) const;
    bool EarliestDate(time_t* out) const;
};
