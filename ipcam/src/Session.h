// The library-wide table of stream sessions and the record behind every
// CVendrilacStreamer; the settings reader, the event channel and both media
// paths read and write the same record.
#pragma once

#include <win/sync.h>
#include <win/types.h>

#include <atomic>
#include <ctime>

#include "vendrilac/VendrilacStreamer.h"

class CHttpStream;
class CMultipartParser;
class CEventChannel;
class CRtspStream;
class CSettingsTable;
class CCameraUrl;
struct ThreadContext;

constexpr int kSessionCount = 132;
constexpr int kFrameBufferSize = 0x30000;  // 196,608 bytes
constexpr int kAudioSmallBuffer = 1024;
constexpr int kAudioLargeBuffer = 9216;

enum Transport : int { TRANSPORT_NONE = 0, TRANSPORT_HTTP = 1, TRANSPORT_RTSP = 2 };
enum ConnectState : int { CONNECT_ABORT = 0, CONNECT_RUNNING = 1, CONNECT_DONE = 99 };

struct StreamSession {
    CVendrilacStreamer* owner;
    CHttpStream* httpStream;
    CMultipartParser* parser;
    CEventChannel* eventChannel;
    CRtspStream* rtsp;
    CSettingsTable* settings;
    CCameraUrl* url;
    VendrilacVideoCb videoCb;
    VendrilacAudioCb audioCb;
    VendrilacCloseCb closeCb;
    VendrilacOnOffCb alarmCb;
    VendrilacOnOffCb sensorCb;
    VendrilacMotionCb motionCb;
    VendrilacVideoLossCb videoLossCb;
    VendrilacTextCb updateCb;
    VendrilacTextCb maintenanceCb;
    VendrilacVideoExCb videoExCb;
    VendrilacAudioExCb audioExCb;
    char urlText[128];
    char deviceName[24];
    char videoCodec[8];
    char audioCodec[8];
    int width, height;
    int frameRate, dualFrameRate;
    int timeZone;
    int videoSourceFormat;
    int transport;
    int streamSelection;
    int key;
    void* user;
    int inUse;
    volatile LONG connected;
    volatile LONG connectState;
    volatile LONG streaming;
    volatile LONG paused;
    unsigned char* frameBuffer;
    unsigned char* audioBuffer;
    int audioBlockSize, audioFill;
    std::atomic<long> frameTime;
    std::atomic<long> lastReceiveTime;
    HWND closeWindow;
    UINT closeMessage;
    int connectTimeout, dataTimeout;
    int thirdTimeout, fourthTimeout;
    int webPort;
    int alarmOutEnabled, sensorInEnabled, motionEnabled;
    HWND connectWindow;
    UINT connectMessage;
    int ftpPort, rtspPort, rtspDualPort;
    int useTcp;
    char userName[24];
    char password[24];
    int index;
    HANDLE mediaDone, eventDone;
    HANDLE mediaThread, eventThread;
    long cameraClock;
    long firstRtpTime;
    long connectStart;
    long playOffset;
    // The running media and event threads' contexts (a callback calling
    // Disconnect on its own thread hands the objects over to them).
    ThreadContext* mediaCtx;
    ThreadContext* eventCtx;
};

// The library-wide state, set up once per process.
struct LibraryState {
    StreamSession sessions[kSessionCount];
    int openCount = 0;
    CRITICAL_SECTION lock;
    int liveObjects = 0;  // CVendrilacStreamer objects in existence
    HANDLE watchdog = nullptr;
    std::atomic<bool> watchdogRunning{false};
    std::atomic<bool> keepRunning{false};
    HANDLE watchdogFinished = nullptr;
};

LibraryState& Library();

// Scoped hold of the library's critical section.
class LibraryLock {
public:
    LibraryLock() { EnterCriticalSection(&Library().lock); }
    ~LibraryLock() { LeaveCriticalSection(&Library().lock); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// A record's values after set-up and after Close.
void ResetSession(StreamSession& s);

// Seconds since 1970 as local calendar time, milliseconds zero.
SYSTEMTIME LocalSystemTime(long seconds);
long NowSeconds();

// The close-session callback and message (end or silence of the stream).
void ReportSessionClosed(StreamSession& s);
// A video frame to the plain or the Ex callback (the frame already in the
// session's frame buffer).
void DeliverVideo(StreamSession& s, int length, int frameType);
