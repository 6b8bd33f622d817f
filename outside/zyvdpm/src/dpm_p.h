// Inner parts of the manager shared by its sources.
#pragma once

#include <atomic>

#include <deque>
#include <functional>

#include "zyvdpm/ZyvDPM.h"

int64_t ZyvNowUs();

// The frame in one part of a server-push stream (ZyvHttp.cpp): false when
// the part carries none.
bool ZyvPushPartPayload(const BYTE* part, int size, const BYTE** payload, int* payloadLength);

// Written by the channel's decoding thread outside the manager's lock; its
// own lock keeps a write and the close apart.
class CZyvInstantRecorder {
public:
    ~CZyvInstantRecorder();
    bool Open(const char* path, int channel);
    void Write(const ZYV_ENC_DATA* data);
    // Ends the file (waits for a write in progress); later writes do nothing.
    void Close();
    // A write failed (the disk is full): the file holds what went before and
    // is closed; nothing more is written.
    bool Failed() const { return m_bFailed.load(); }

private:
    std::mutex m_lock;
    std::atomic<bool> m_bFailed{false};
    FILE* m_file = nullptr;
    int m_nChannel = 0;
    bool m_bStarted = false;
    DWORD m_nFrames = 0;
};

struct CZyvDPM::Impl {
    explicit Impl(CZyvDPM* owner) : self(owner) {}

    CZyvDPM* self;
    mutable std::mutex lock;  // plug-ins, sessions and their notification lists
    struct Plugin {
        CZyvDP* dp;
        void* module;
        std::string path;
    };
    std::vector<Plugin> plugins;
    std::vector<std::string> errors;
    std::vector<CZyvSession*> sessions;
    // Counts, under lock, each time a notification leaves its session,
    // changes its filter or lets its render go. A round of deliveries or
    // draws on the user-interface thread notes its notifications under one
    // lock and asks again under it only once this count has moved.
    std::atomic<uint64_t> changes{0};

    // The manager's thread: plug-in operations.
    std::thread thread;
    std::mutex tlock;
    std::condition_variable tcv;
    std::deque<std::function<void()>> tasks;
    bool stop = false;
    bool waiting = false;  // the thread waits for a task (tlock): only then is it woken
    void Post(std::function<void()> task);
    void Run();

    // The user-interface thread's deliveries, in report order.
    std::mutex ulock;
    std::deque<std::function<void()>> ui;
    std::atomic<bool> wakePosted{false};
    std::atomic<bool> drawPosted{false};
    HWND mainWnd;
    void PostUi(std::function<void()> fn);
    void Wake(bool draw);
    void DrainUi();
    void DrawAll();

    // Calls fn on the user-interface thread for each notification of the
    // session (of the channel when channel > 0) that is still registered then.
    void ToNotifications(CZyvSession* s, int channel, int filterAny, std::function<void(CZyvNotification*)> fn);

    bool IsLiveSession(const CZyvSession* s) const;  // under lock
    void Apply(CZyvSession* s);                      // manager thread
    void ApplyRecorded(CZyvSession* s, bool all, int64_t video, int64_t audio, int64_t event, int64_t backup);
    void Teardown(CZyvSession* s);  // manager thread
    void ScheduleReconnect(CZyvSession* s);
    void CheckTimers();
    void Recompute(CZyvSession* s);  // under lock
    void DecodeVideo(CZyvSession* s, ZYV_ENC_DATA* data);
};

CZyvDPM::Impl* ZyvDPMImpl();
extern thread_local int64_t t_zyvPostedUs;
