#include "Session.h"

#include <win/message.h>
#include <win/thread.h>

#include <mfc/ctime.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "EventChannel.h"
#include "HttpMedia.h"
#include "ThreadContext.h"

LibraryState& Library() {
    static LibraryState* state = [] {
        auto* s = new LibraryState();
        InitializeCriticalSection(&s->lock);
        for (int i = 0; i < kSessionCount; ++i) ResetSession(s->sessions[i]);
        for (auto& r : s->sessions) r.useTcp = 1;  // after construction, 0 after Close
        s->watchdogFinished = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return s;
    }();
    return *state;
}

void ResetSession(StreamSession& s) {
    s.owner = nullptr;
    s.httpStream = nullptr;
    s.parser = nullptr;
    s.eventChannel = nullptr;
    s.rtsp = nullptr;
    s.settings = nullptr;
    s.url = nullptr;
    s.videoCb = nullptr;
    s.audioCb = nullptr;
    s.closeCb = nullptr;
    s.alarmCb = nullptr;
    s.sensorCb = nullptr;
    s.motionCb = nullptr;
    s.videoLossCb = nullptr;
    s.updateCb = nullptr;
    s.maintenanceCb = nullptr;
    s.videoExCb = nullptr;
    s.audioExCb = nullptr;
    std::memset(s.urlText, 0, sizeof s.urlText);
    std::memset(s.deviceName, 0, sizeof s.deviceName);
    std::memset(s.videoCodec, 0, sizeof s.videoCodec);
    std::memset(s.audioCodec, 0, sizeof s.audioCodec);
    s.width = s.height = 0;
    s.frameRate = s.dualFrameRate = 0;
    s.timeZone = -1;
    s.videoSourceFormat = 1;
    s.transport = TRANSPORT_NONE;
    s.streamSelection = 0;
    s.key = -1;
    s.user = nullptr;
    s.inUse = 0;
    s.connected = 0;
    s.connectState = 0;
    s.streaming = 0;
    s.paused = 0;
    s.frameBuffer = nullptr;
    s.audioBuffer = nullptr;
    s.audioBlockSize = s.audioFill = 0;
    s.frameTime = 0;
    s.lastReceiveTime = 0;
    s.closeWindow = nullptr;
    s.closeMessage = 0;
    s.connectTimeout = 5;
    s.dataTimeout = 10;
    s.thirdTimeout = 0;
    s.fourthTimeout = 10;
    s.webPort = 80;
    s.alarmOutEnabled = s.sensorInEnabled = s.motionEnabled = 0;
    s.connectWindow = nullptr;
    s.connectMessage = 0;
    s.ftpPort = s.rtspPort = s.rtspDualPort = 0;
    s.useTcp = 0;
    std::memset(s.userName, 0, sizeof s.userName);
    std::memset(s.password, 0, sizeof s.password);
    s.index = -1;
    s.mediaDone = s.eventDone = nullptr;
    s.mediaThread = s.eventThread = nullptr;
    s.cameraClock = 0;
    s.firstRtpTime = 0;
    s.connectStart = 0;
    s.playOffset = 0;
    s.mediaCtx = nullptr;
    s.eventCtx = nullptr;
}

long NowSeconds() { return static_cast<long>(std::time(nullptr)); }

SYSTEMTIME LocalSystemTime(long seconds) {
    SYSTEMTIME st{};
    CTime(static_cast<time_t>(seconds)).GetAsSystemTime(st);
    return st;
}

void ReportSessionClosed(StreamSession& s) {
    if (s.closeCb) s.closeCb(s.key, LocalSystemTime(NowSeconds()), s.user, 0);
    if (s.closeWindow != nullptr && s.closeMessage != 0)
        PostMessage(s.closeWindow, s.closeMessage, static_cast<WPARAM>(s.key), reinterpret_cast<LPARAM>(s.user));
}

void DeliverVideo(StreamSession& s, int length, int frameType) {
    if (s.videoCb) s.videoCb(s.key, s.user, s.frameTime, s.frameBuffer, length, frameType);
    else if (s.videoExCb)
        s.videoExCb(s.key, s.frameBuffer, static_cast<unsigned>(length), frameType, LocalSystemTime(s.frameTime),
                    s.user, 0);
}

void FreeContextObjects(ThreadContext* ctx) {
    delete ctx->stream;
    delete ctx->parser;
    delete ctx->eventChannel;
    delete[] ctx->frameBuffer;
    delete[] ctx->audioBuffer;
    ctx->stream = nullptr;
    ctx->parser = nullptr;
    ctx->eventChannel = nullptr;
    ctx->frameBuffer = ctx->audioBuffer = nullptr;
}

void FinishThread(ThreadContext* ctx) {
    const HANDLE done = ctx->done;
    int expected = ThreadContext::Running;
    if (ctx->state.compare_exchange_strong(expected, ThreadContext::Finished)) {
        SetEvent(done);
        return;
    }
    // Handed over: this thread owns what it worked on.
    FreeContextObjects(ctx);
    if (ctx->thread) CloseHandle(ctx->thread);
    delete ctx;
}

bool WaitOrHandOver(ThreadContext* ctx, DWORD ms, const char* what) {
    const bool self = ctx->threadId == GetCurrentThreadId();
    if (!self) WaitForSingleObject(ctx->done, ms);
    int expected = ThreadContext::Running;
    if (ctx->state.compare_exchange_strong(expected, ThreadContext::HandedOverState)) {
        if (!self)
            std::fprintf(stderr, "vendrilac: the %s thread did not stop within %u ms; it ends on its own\n", what, ms);
        return false;
    }
    if (ctx->thread) {
        WaitForSingleObject(ctx->thread, INFINITE);  // it has finished its work; let it return
        CloseHandle(ctx->thread);
    }
    return true;
}
