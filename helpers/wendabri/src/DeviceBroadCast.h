// The broadcast socket and its receive thread, and the recorder search on top.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <mfc/cobject.h>
#include <win/types.h>

#include "wendabri/Wendabri.h"

namespace wendabri {

constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 80;
constexpr DWORD kSearchRequest = 0x07010001;
constexpr DWORD kSearchReply = 0x07020001;
constexpr int kReceiveBufferSize = 65536;
// The longest packet the header can announce.
constexpr size_t kMaxPacket = kHeaderSize + 0xFFFF;
// The unread bytes never exceed one whole packet and one datagram: anything
// older that still has not become a packet is dropped.
constexpr size_t kMaxUnread = kMaxPacket + kReceiveBufferSize;
constexpr WORD kDestinationPort = 12345;
constexpr WORD kLocalPort = 12346;
constexpr DWORD kCompletionDelayMs = 30000;
constexpr DWORD kReceiveStopWaitMs = 1000;

// The 16-byte discovery request.
void BuildSearchRequest(BYTE out[kHeaderSize]);
// Fills a zeroed record from a reply payload; bytes beyond payloadLen count as 0.
void FillRecorderInfo(const BYTE* payload, size_t payloadLen, tagLanRecorderInfo* info);

// Waits for a handle while handling the messages sent to the calling thread,
// so a thread that is delivering to this thread's window can finish.
bool WaitHandlingSent(HANDLE h, DWORD timeoutMs);

}  // namespace wendabri

class CDeviceBroadCast : public CObject {
    DECLARE_DYNAMIC(CDeviceBroadCast)
public:
    CDeviceBroadCast();
    ~CDeviceBroadCast() override;

    // Reopens: closes what is open, then socket, options, event selection,
    // binding and the receive thread. TRUE when ready.
    BOOL Open();
    // Stops the receive thread and closes the socket (any thread).
    void Close();
    BOOL IsOpen() const;
    // Closes only when the socket open now is the one of that opening.
    void CloseIfOpening(DWORD opening);
    DWORD Opening() const { return m_opening.load(); }

    // Sends the request once to the destination; FALSE when it did not leave.
    BOOL SendSearchRequest();

    // Appends a datagram to the unread bytes and hands on every whole packet.
    void OnReceive(const BYTE* data, int len);
    // One complete packet at the start of the unread bytes.
    virtual void OnPacket(const BYTE* packet, size_t unread) = 0;

    bool SetDestination(const char* address, WORD port, WORD localPort);
    // The local port the open socket is bound to (0 when closed).
    WORD BoundPort() const;
    // The unread bytes kept for the next datagram.
    size_t Unread() const;

    struct Session;

protected:
    BOOL StartReceiveThread(Session* s);
    void StopReceiveThread(Session* s);
    void OnReceive(DWORD opening, const BYTE* data, int len);
    // Joins sessions left to end after their delivery; all: every one.
    void ReapRetired(bool all);

private:
    static DWORD WINAPI ReceiveThread(LPVOID param);
    void Finish(std::unique_ptr<Session> s);

    mutable std::mutex m_lock;  // the open session and the destination
    std::unique_ptr<Session> m_session;
    std::vector<std::unique_ptr<Session>> m_retired;
    std::atomic<DWORD> m_opening{0};
    DWORD m_destAddress;  // network order
    WORD m_destPort;
    WORD m_localPort;

    // Accumulation of the unread bytes; only a receive thread scans.
    mutable std::mutex m_scanLock;
    std::vector<BYTE> m_accum;
    size_t m_read = 0;
    size_t m_write = 0;
    DWORD m_accumOpening = 0;
};

class CRecorderSearch : public CDeviceBroadCast {
    DECLARE_DYNAMIC(CRecorderSearch)
public:
    explicit CRecorderSearch(HWND hParent);
    ~CRecorderSearch() override;

    void SetParent(HWND hParent) { m_hParent.store(HwndToValue(hParent)); }
    void SetCompletionDelay(DWORD ms) { m_completionDelay.store(ms ? ms : 1); }

    void StartSearch();
    void StopSearch();
    void OnPacket(const BYTE* packet, size_t unread) override;
    void OnReply(const BYTE* packet, size_t packetLen);

    struct Completion;

private:
    static DWORD WINAPI CompletionThread(LPVOID param);
    void EndCompletion();
    void JoinRetired(bool all);
    void Deliver(UINT msg, WPARAM wParam, LPARAM lParam);

    std::atomic<DWORD> m_hParent;
    std::atomic<bool> m_stop{false};
    std::atomic<DWORD> m_completionDelay{wendabri::kCompletionDelayMs};
    std::mutex m_completionLock;
    std::shared_ptr<Completion> m_completion;
    std::vector<std::shared_ptr<Completion>> m_retired;
};
