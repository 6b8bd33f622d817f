// CActionMng: the action plug-in manager, a process-wide singleton
// (CSingleTone<CActionMng>::Create / GetInstance / Destroy).
//
// An action plug-in is a module in "<install folder>/Actions" exporting
//   extern "C" IZyvActionPlugin* GetZyvActionInterface();
// LoadAllAction loads every module there that exports it. DoAction hands an
// action to the first plug-in that serves its ActionType; the plug-in reports
// its result through the manager, which passes it on to the registered
// handler's OnAction on the user-interface thread (the thread that created the
// manager): at once when the plug-in reports there, else through the
// manager's hidden window, in the order the reports came.
//
// Plug-ins do their slow work (grabbing, encoding, transfers, playing) on the
// manager's worker threads (Work) and come back to the user-interface thread
// with Ui. Destroying the manager (on the user-interface thread) stops the
// workers (each task finishes, the tasks not yet started are dropped), tells
// every plug-in to stop, runs what is queued for the user-interface thread
// with the handler gone (so no report arrives) and unloads the modules.
//
// A task of the user-interface queue may run a message loop of its own (the
// instant viewer's modal window), and the manager may be destroyed or its
// plug-ins reloaded from inside it: the modules then stay loaded until the
// outermost task returns, and the queue it runs from outlives the manager.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>
#include <zyvcommon/SingleTone.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

// A date-time of an action record.
#pragma pack(push, 1)
struct ACTION_DATETIME {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, zero = 0;
};
#pragma pack(pop)

// One action as the alarm pane describes it; every field not set is zero or empty.
struct ACTION_PARAM {
    int ModelID = 0;
    CString Connection;
    uint16_t Port = 0, Port2 = 0, Port3 = 0, Port4 = 0;
    CString UserName;
    CString Password;
    int ChannelNumber = 0;
    CString DeviceName;
    CString ChannelName;
    int ActionType = 0;  // 1 viewer, 2 playback, 3 snapshot, 4 e-mail, 5 FTP, 6 PTZ, 7 sound
    ACTION_DATETIME PlayStart, PlayEnd, EventTime;
    int PopupVideo = 0;
    int ActionKey = 0;
    int Snapshot = 0;
    CString StillPath;
    int EMail = 0;
    CString ToAddress, FromAddress, EventTimeText, Subject, SourceText, MessageText, SenderName;
    int Ftp = 0;
    CString FtpAddress;
    uint16_t FtpPort = 0;
    CString FtpUserName, FtpPassword, FtpUploadPath;
    int PtzCommand = 0, PtzArg1 = 0, PtzArg2 = 0;
    CString SoundPath;
    int DwellTime = 0;
    int64_t SoundEnd = 0;
};

// The result record handed to OnAction: +0 status (2 storage full), +8 and
// +12 the two snapshot results, +44 the still's time (local seconds).
#pragma pack(push, 4)
struct ACTION_RESULT_INFO {
    int32_t status = 0;
    int32_t reserved = 0;
    int32_t snapshot1 = 0;
    int32_t snapshot2 = 0;
    uint8_t pad[28] = {};
    int64_t stillTime = 0;
};
#pragma pack(pop)
static_assert(offsetof(ACTION_RESULT_INFO, snapshot1) == 8 && offsetof(ACTION_RESULT_INFO, snapshot2) == 12 &&
                  offsetof(ACTION_RESULT_INFO, stillTime) == 44,
              "the result record's fields");

// Result values the plug-ins report (0 succeeded).
#define ACTION_RESULT_FAILED 1
// status of a snapshot's result record.
#define ACTION_STATUS_STORAGE_FULL 2

class CActionHandler {
public:
    virtual ~CActionHandler() = default;
    // result 0 succeeded, other values failed; info may be null.
    virtual void OnAction(int result, ACTION_PARAM& param, void* info) = 0;
};

// What an action plug-in offers.
class IZyvActionPlugin {
public:
    virtual ~IZyvActionPlugin() = default;
    virtual const char* GetName() const = 0;
    virtual bool Serves(int actionType) const = 0;
    // 0 when accepted; the plug-in reports the outcome through report(ctx, ...),
    // from any thread (info, when given, is an ACTION_RESULT_INFO; both are copied
    // when the report has to cross to the user-interface thread).
    typedef void (*ReportFn)(void* ctx, int result, ACTION_PARAM& param, void* info);
    virtual int Run(ACTION_PARAM& param, ReportFn report, void* ctx) = 0;
    // The manager goes (user-interface thread, after its workers stopped):
    // whatever the plug-in still holds for running actions is let go.
    virtual void Shutdown() {}
};
typedef IZyvActionPlugin* (*GetZyvActionInterfaceFn)();

// Failure codes of DoAction.
#define ACTION_ERR_NO_PLUGIN 1
#define ACTION_ERR_NO_TYPE 2

class CActionMng : public CSingleTone<CActionMng> {
    friend class CSingleTone<CActionMng>;

public:
    // The number of action plug-ins loaded (user-interface thread). Those of an
    // earlier call are released first: the manager ends their running work as
    // it does when it goes (IsStopping holds meanwhile), waits for the workers
    // to be idle, runs what they queued for the user-interface thread and
    // unloads them. From a worker thread nothing is reloaded (it would wait
    // for itself): the count loaded stays and is returned.
    int LoadAllAction();
    int GetCount() const { return (int)m_plugins.size(); }
    void SetHandler(CActionHandler* handler) { m_handler = handler; }
    CActionHandler* GetHandler() const { return m_handler; }
    // The application's way to its instant player: the playback action
    // (type 2) hands its record there from inside DoAction, on the
    // user-interface thread; 0 when the instant player took the request.
    // Without one, playback fails.
    typedef std::function<int(const ACTION_PARAM&)> InstantPlayerFn;
    void SetInstantPlayer(InstantPlayerFn fn) { m_instantPlayer = std::move(fn); }
    const InstantPlayerFn& GetInstantPlayer() const { return m_instantPlayer; }
    // 0 when a plug-in accepted the action, else a failure code.
    int DoAction(ACTION_PARAM& param);
    // The modules of the folder that could not be used since the last LoadAllAction.
    const std::vector<std::string>& LoadFailures() const { return m_failures; }

    // The manager while it exists, for the plug-in modules (one pointer kept in
    // the manager's own module: each module would see a singleton of its own).
    static CActionMng* Running();
    // Runs task on one of the manager's worker threads.
    void Work(std::function<void()> task);
    // Runs task on the user-interface thread, after the reports and tasks
    // queued before it; false (task not kept) without a user-interface thread.
    bool Ui(std::function<void()> task);
    // True once the manager is going or reloading its plug-ins: long work (a
    // sound playing, a transfer) ends early.
    bool IsStopping() const { return m_bStopping.load(); }
    // Reports queued for the user-interface thread and not yet delivered (tests).
    size_t PendingUi() const;
    // Tasks queued for the workers and not yet started (tests).
    size_t PendingWork() const;
    static constexpr int kWorkers = 4;

private:
    CActionMng();
    ~CActionMng() override;
    void UnloadAll();
    void StopWorkers();
    // Ends the plug-ins' work before they are unloaded by a reload.
    void Quiesce();
    void WorkerLoop();
    static void Report(void* ctx, int result, ACTION_PARAM& param, void* info);

    struct Loaded {
        HMODULE module;
        IZyvActionPlugin* plugin;
    };
    std::vector<Loaded> m_plugins;
    std::vector<std::string> m_failures;
    CActionHandler* m_handler = nullptr;
    InstantPlayerFn m_instantPlayer;

    // The user-interface queue with the hidden window that drains it: shared
    // with every drain running, which may outlive the manager (see above).
    struct UiQueue;
    class CUiWnd;
    std::shared_ptr<UiQueue> m_q;
    // Runs the tasks queued when it began; bounded: stops once a task ends
    // after kUiRoundMs, the rest coming with the next wake, so that paints and
    // timers get their turn in a burst.
    static void DrainUi(const std::shared_ptr<UiQueue>& q, bool bounded = false);
    static constexpr int kUiRoundMs = 8;

    mutable std::mutex m_workLock;
    // One release for each task queued (and one for each worker at the
    // end). A semaphore: its release never waits, where a condition
    // variable's signal can hold up the caller (the user-interface thread)
    // until a worker that an earlier signal woke has run, however long that
    // worker waits for a core.
    std::counting_semaphore<> m_workSem{0};
    std::condition_variable m_idleCv;  // a worker finished a task
    std::deque<std::function<void()>> m_work;
    int m_busy = 0;          // tasks running on the workers (m_workLock)
    bool m_bStop = false;    // the workers end
    bool m_bPaused = false;  // a reload ends the plug-ins' work: no new task is taken
    std::atomic<bool> m_bStopping{false};
    std::vector<std::thread> m_workers;
};
