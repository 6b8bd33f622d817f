// Internals shared by the message queues, the windows and the transport
// between processes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/window.h"

#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif

namespace zyv::detail {

using Clock = std::chrono::steady_clock;

// ---- handle layout -------------------------------------------------------------
constexpr uint32_t kSlotBits = 9;
constexpr uint32_t kCounterBits = 22;
constexpr uint32_t kCounterMask = (1u << kCounterBits) - 1;
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;  // the last slot names pseudo handles
inline uint32_t SlotOf(HWND h) { return HwndToValue(h) >> kCounterBits; }

// Internal messages (above the 16-bit range Windows messages live in).
constexpr UINT kMsgShell = 0x7FFF0001u;  // wParam: ShowWindow command or -1 (front)

// ---- wire format between processes ----------------------------------------------
enum WireKind : uint32_t { kPost = 1, kSend = 2, kReply = 3, kQuery = 4, kNotify = 5 };
constexpr uint32_t kWireMagic = 0x4D56595Au;  // "ZYVM"
constexpr size_t kMaxCopyData = 256 * 1024;

struct Wire {
    uint32_t magic;
    uint32_t kind;
    uint64_t req;
    uint32_t hwnd;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
    uint64_t dwData;
    uint32_t cbData;  // bytes following the header
    uint32_t error;
    int64_t result;
};
static_assert(sizeof(Wire) == 64, "wire header");

// What a query about a window of another process answers.
struct WindowInfo {
    uint32_t valid;
    uint32_t tid;
    uint32_t pid;
    uint32_t flags;  // kTop* flags
    uint32_t style;
    uint32_t parent;
    char title[256];
    char cls[128];
};
constexpr uint32_t kTopInUse = 1, kTopVisible = 2, kTopIconic = 4, kTopZoomed = 8;

// ---- queues ----------------------------------------------------------------------
struct ThreadQueue;
struct Conn;

// A message sent to another thread (or from another process) waiting to be
// handled by the receiving thread.
struct SentMsg {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool notify = false;  // no one waits for the result
    // from another thread of this process
    std::shared_ptr<ThreadQueue> sender;
    // from another process
    std::shared_ptr<Conn> conn;
    uint64_t req = 0;
    DWORD senderPid = 0;
    std::vector<uint8_t> data;
    COPYDATASTRUCT cds{};
    // outcome (guarded by the sender's queue mutex for in-process sends)
    bool done = false;
    bool replied = false;
    LRESULT result = 0;
    DWORD error = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

struct ThreadQueue {
    DWORD tid = 0;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMsg>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    uint64_t wakeSerial = 0;  // bumped on every arrival
    zyv::PumpHooks hooks;
    std::vector<std::shared_ptr<SentMsg>> handling;  // sent messages being handled (innermost last)
    DWORD lastMessageTime = 0;
    // Extra wake-up for waits on kernel objects together with the queue
    // (MsgWaitForMultipleObjects): called with the object kept alive here.
    void (*extraWake)(void*) = nullptr;
    std::shared_ptr<void> extraWakeObj;
};

std::shared_ptr<ThreadQueue> CurrentQueue();
// Wakes the queue's thread (condition, pump hook, waits on the queue).
// Call with q->mu NOT held.
void WakeQueue(const std::shared_ptr<ThreadQueue>& q);

// A request to another process waiting for its reply.
struct Pending {
    std::shared_ptr<ThreadQueue> waiter;
    bool done = false;  // guarded by waiter->mu
    int64_t result = 0;
    uint32_t error = 0;
    std::vector<uint8_t> payload;
};

// ---- transport (ipc.cpp) ---------------------------------------------------------
// Claims this process's slot (and starts listening) on first use.
bool EnsureSlot();
uint32_t MySlot();  // kMaxSlots when no slot is claimed yet
HWND AllocateHwnd();
// Starts a request to the process in `slot`; the reply completes `p`.
// Returns false (last error set) when the process cannot be reached.
bool RemoteStart(uint32_t slot, Wire& hdr, const void* data, size_t n, const std::shared_ptr<Pending>& p,
                 std::shared_ptr<Conn>* connOut);
void RemoteForget(const std::shared_ptr<Conn>& conn, uint64_t req);
void RemoteReply(const std::shared_ptr<Conn>& conn, uint64_t req, int64_t result, uint32_t error,
                 const void* data = nullptr, size_t n = 0);
// A query answered by the owning process's transport thread.
bool RemoteQuery(HWND hwnd, WindowInfo* info);
DWORD SlotProcessId(uint32_t slot);  // 0 when the slot has no live process

// Table of top-level windows of this process, readable by the others.
int TableAdd(HWND h, DWORD tid, uint32_t flags, const std::string& title, const std::string& cls);
void TableUpdate(int index, HWND h, DWORD tid, uint32_t flags, const std::string& title, const std::string& cls);
void TableRemove(int index);
struct TopEntry {
    HWND hwnd;
    uint32_t flags;
    DWORD tid;
    DWORD pid;
    std::string title;
    std::string cls;
};
std::vector<TopEntry> TableReadAll();

// ---- receiving (queue.cpp) ---------------------------------------------------------
// Called on the transport thread for a request from another process.
void DeliverFromPeer(const std::shared_ptr<Conn>& conn, DWORD peerPid, const Wire& hdr, const uint8_t* data, size_t n);
bool LocalWindowInfo(HWND h, WindowInfo* info);

}  // namespace zyv::detail
