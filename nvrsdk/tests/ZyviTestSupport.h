// Helpers of the library's tests: byte fixtures written from the protocol's
// tables, a handler that records what it receives, and a bounded message pump.
#pragma once

#include <gtest/gtest.h>

#include <win/message.h>
#include <win/sync.h>
#include <win/thread.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviSDK.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zyvitest {

using Bytes = std::vector<std::uint8_t>;

// "5A 51 4B 00" or "5A514B00": hex digits, blanks ignored.
inline Bytes Hex(const std::string& s) {
    Bytes out;
    // The first digit of a pair waits here, and -1 means none is waiting. An odd last digit is
    // dropped, so "5A5" gives the single byte 0x5A. Characters other than hex digits are skipped,
    // but the 0 of a "0x" prefix would count as a digit.
    int hi = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (hi < 0) hi = v;
        else {
            out.push_back((std::uint8_t)(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}
// A text field of a fixed width, NUL-padded (not terminated when it fills the field).
inline Bytes Text(const std::string& s, size_t width) {
    // With a width of 4, "AB" becomes 41 42 00 00, while "ABCDE" is cut to its first four letters.
    Bytes b(width, 0);
    memcpy(b.data(), s.data(), s.size() < width ? s.size() : width);
    return b;
}
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline std::string ToHex(const std::uint8_t* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// A packet as the recorder sends it: header fields written by hand.
inline Bytes Packet(std::uint32_t command, std::uint32_t status, const Bytes& payload, std::uint8_t continuation = 0) {
    // Length, command and status go out high byte first. A payload of 258 bytes gets the length
    // bytes 01 02; the field holds 16 bits, so payloads must stay below 65536 bytes for it to be
    // true.
    Bytes h = {0x5A,
               0x51,
               0x4B,
               0x00,
               0x00,
               continuation,
               (std::uint8_t)(payload.size() >> 8),
               (std::uint8_t)payload.size(),
               (std::uint8_t)(command >> 24),
               (std::uint8_t)(command >> 16),
               (std::uint8_t)(command >> 8),
               (std::uint8_t)command,
               (std::uint8_t)(status >> 24),
               (std::uint8_t)(status >> 16),
               (std::uint8_t)(status >> 8),
               (std::uint8_t)status};
    h.insert(h.end(), payload.begin(), payload.end());
    return h;
}

// One delivery as a handler saw it.
struct Delivery {
    int kind = 0;  // ZYVI_MSG_REPLY/ERROR (from OnZyviMessage: REPLY when result is 1), NOTIFY, STREAM
    int session = 0;
    std::uint32_t code = 0;
    int result = 0;
    // The pointer as it was passed, kept for null checks and for numbers carried in the pointer
    // itself. Contents are to be taken from copy, count and channels, which were filled during the
    // call.
    void* data = nullptr;
    DWORD thread = 0;
    Bytes copy;                           // the record's bytes, read during the call
    // The initial -1 means that no array was read, unlike 0 for an empty array.
    int count = -1;                       // element count of an array, read during the call
    std::vector<std::uint32_t> channels;  // first field of each element of an array
};

// Records every call; for the codes it knows it reads the data during the call.
class RecordingHandler : public CZyviMessageHandler {
public:
    // An auto-reset event, unset at first: one wait consumes the signal, and several deliveries
    // before a wait leave a single signal. Waiters therefore have to check the list and not count
    // wake-ups.
    RecordingHandler() { m_event = CreateEvent(nullptr, FALSE, FALSE, nullptr); }
    ~RecordingHandler() override { CloseHandle(m_event); }

    void OnZyviMessage(int session, int code, int result, void* data) override {
        Delivery d{result == 1 ? (int)ZYVI_MSG_REPLY : (int)ZYVI_MSG_ERROR, session, (std::uint32_t)code, result, data};
        Read(d);
        Add(d);
    }
    void OnZyviNotify(int session, int code, void* data) override {
        Delivery d{(int)ZYVI_MSG_NOTIFY, session, (std::uint32_t)code, 1, data};
        Read(d);
        Add(d);
    }
    void OnZyviStream(int session, int code, void* data) override {
        // Stream data is not read, so copy and channels stay empty and count stays -1.
        Add(Delivery{(int)ZYVI_MSG_STREAM, session, (std::uint32_t)code, 1, data});
    }

    std::vector<Delivery> All() {
        // The list is copied under the lock, so a caller can walk the result while another thread
        // adds deliveries.
        std::lock_guard<std::mutex> g(m_mutex);
        return m_list;
    }
    std::vector<Delivery> Of(std::uint32_t code) {
        std::vector<Delivery> r;
        for (auto& d : All())
            if (d.code == code) r.push_back(d);
        return r;
    }
    size_t CountOf(std::uint32_t code) { return Of(code).size(); }
    HANDLE Event() const { return m_event; }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_list.clear();
    }

private:
    static void Read(Delivery& d) {
        // Null data leaves count at -1. Tests that add up counts have to skip such deliveries.
        if (!d.data) return;
        switch (d.code) {
        case ZYVI_MSG_CONNECT:
            // The data is taken as login information only when the login succeeded; after a
            // refusal copy stays empty.
            if (d.result == 1) d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_LOGIN_INFO));
            break;
        case ZYVI_MSG_CAMERA_INFORMATION:
        case ZYVI_MSG_DIGITAL_INPUT_INFORMATION:
        case ZYVI_MSG_DIGITAL_OUTPUT_INFORMATION:
        case ZYVI_MSG_AUDIO_INPUT_INFORMATION:
        case ZYVI_MSG_AUDIO_OUTPUT_INFORMATION: {
            auto* a = (CZyviChannelInfoArray*)d.data;
            d.count = (int)a->GetSize();
            for (auto& e : *a) d.channels.push_back(e.dwChannel);
            break;
        }
        case ZYVI_MSG_DEVICE_INFORMATION: {
            auto* r = (ZYVI_DEVICE_INFORMATION*)d.data;
            CZyviChannelInfoArray* arrays[5] = {r->pCamera, r->pDigitalInput, r->pDigitalOutput, r->pAudioInput,
                                                r->pAudioOutput};
            // Here channels holds the five array sizes in the order above, not channel numbers. A
            // null array gives 0xFFFFFFFF, which keeps it apart from an empty one with size 0.
            for (auto* a : arrays) d.channels.push_back(a ? (std::uint32_t)a->GetSize() : 0xFFFFFFFFu);
            d.count = 5;
            break;
        }
        case ZYVI_MSG_LOG_SEARCH: {
            auto* a = (CZyviEventArray*)d.data;
            d.count = (int)a->GetSize();
            // For log entries the channels list holds event codes.
            for (auto& e : *a) d.channels.push_back(e.dwCode);
            break;
        }
        case ZYVI_MSG_TIMELINE_VIDEO_SEARCH: {
            auto* a = (CZyviSearchArray*)d.data;
            d.count = (int)a->GetSize();
            for (auto& e : *a) d.channels.push_back(e.GetChannel());
            break;
        }
        case ZYVI_MSG_TIMELINE_AUDIO_SEARCH: {
            auto* a = (CZyviSearchArray*)d.data;  // the first of 16
            d.count = 0;
            // The data is a plain C array with one search array per slot. count becomes the sum
            // over the slots, and channels keeps the size of each, empty slots included.
            for (int i = 0; i < ZYVI_AUDIO_SEARCH_SLOTS; ++i) {
                d.count += (int)a[i].GetSize();
                d.channels.push_back((std::uint32_t)a[i].GetSize());
            }
            break;
        }
        case ZYVI_MSG_EVENT: d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_EVENT_ENTRY)); break;
        case ZYVI_MSG_SERVER_TIME_INFORMATION:
            d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_SERVER_TIME));
            break;
        case ZYVI_MSG_RECORD_VIDEO_RANGE:
            d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_RECORD_RANGE));
            break;
        case ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH:
            d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_RECORD_MONTH));
            break;
        case ZYVI_MSG_RECORD_VIDEO_RANGE_DAY:
            d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_RECORD_DAY));
            break;
        case ZYVI_MSG_CAMERA_INFO_CHANGED:
            d.copy.assign((BYTE*)d.data, (BYTE*)d.data + sizeof(ZYVI_CHANNEL_INFO));
            break;
        default: break;
        }
    }
    void Add(Delivery d) {
        // Add runs inside the handler call, so this is the thread that made the delivery.
        d.thread = GetCurrentThreadId();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_list.push_back(d);
        }
        // Signalled after the entry is in the list and the lock is free, so a woken waiter finds
        // the delivery and does not block on the mutex.
        SetEvent(m_event);
    }

    std::mutex m_mutex;
    std::vector<Delivery> m_list;
    // Owned by the handler and closed in its destructor; Event only lends it, so the handler must
    // outlive a wait on it.
    HANDLE m_event;
};

// Runs the calling thread's messages until pred holds or the time is up;
// wakes on every posted message and on the handler's event.
inline bool PumpUntil(const std::function<bool()>& pred, HANDLE wake, DWORD timeoutMs = 30000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        // Checked after the messages have run and before the time is looked at, so even a timeout
        // of 0 dispatches what is queued and tests the condition once.
        if (pred()) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        DWORD n = wake ? 1 : 0;
        // The wait is cut into steps of at most 50 ms, because a condition may depend on something
        // that neither posts a message nor sets this event, such as a second handler's list.
        // Without a handle, messages alone wake it early.
        MsgWaitForMultipleObjects(n, wake ? &wake : nullptr, FALSE, (DWORD)(left < 50 ? left : 50), QS_ALLINPUT);
    }
}

}  // namespace zyvitest
