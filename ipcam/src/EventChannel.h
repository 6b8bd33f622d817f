// The camera's event channel: one long GET of "/cgi-bin/event.cgi" whose
// answer is an endless run of parts, each a 64-byte header and a body of up
// to four "action=event&..." lines, and the thread that turns them into the
// motion, sensor and alarm callbacks.
#pragma once

#include <win/types.h>

struct StreamSession;
#include "LongGet.h"

enum EventKind : int { EVENT_OTHER = 0, EVENT_KEEPALIVE = 1, EVENT_MOTION = 2, EVENT_SENSOR = 4, EVENT_ALARM = 8 };

struct CameraEventEntry {
    int kind;
    int number;
    int on;
    int area;
    int time;
};

constexpr int kEventHeaderSize = 64;
constexpr int kEventBodyBuffer = 1024;
constexpr int kMaxEventItems = 4;
constexpr int kMaxEventLine = 63;   // longer lines are dropped
constexpr int kMaxEventToken = 23;  // longer tokens leave their field 0
constexpr int kMaxEventWord = 15;   // longer keys or values leave their field 0

// The parsers of the wire format (pure functions over the bytes).
// The body length to read after the header, or -2 (no CR LF at the start),
// -3 (last byte neither CR nor LF), -4 (no "Length: " at byte 50), -5 (no CR
// after two or three digits). With three digits the length is one more (the
// header's last line feed falls into the body).
int ParseEventHeaderBytes(const char* header64);
// 0, or -2 (no body), -3 (shorter than 40 bytes), -4 (no line feed, or the
// first line is no event line).
int ParseEventBodyBytes(const char* body, int length, CameraEventEntry items[kMaxEventItems], int* count);
// 0, or -2 (no line), -3 (shorter than 38 characters or longer than 63),
// -4 (does not begin with "action=event&").
int ParseEventLineBytes(const char* line, int length, CameraEventEntry* entry);
// Key text and decimal value of "key=value": 0, or -2 (no token), -3 (no
// outputs), -4 (shorter than 4 characters, or longer than the limits), -5 (no "=").
int SplitKeyValueBytes(const char* token, int length, char* key, int keySize, int* value);

class CEventChannel {
public:
    CEventChannel() = default;
    ~CEventChannel();
    CEventChannel(const CEventChannel&) = delete;
    CEventChannel& operator=(const CEventChannel&) = delete;

    // Sends the GET under a session "evt_<index>"; false when it could not be sent.
    bool Open(const char* host, int port, const char* user, const char* password, const char* path, int sessionIndex);
    // Closes request, connection and session; a read blocked on another
    // thread then ends.
    bool Close();
    // Closes the handles only: a read blocked on another thread ends; the
    // objects stay until Close.
    void Abort();
    // Bytes read, 0 when no request is open, -1 when not open, -2 on a failed read.
    int Read(char* buffer, int count);
    // Reads until count bytes have come; fewer at the end of the answer.
    int ReadFull(char* buffer, int count);

    int ParseEventHeader(const char* header64) const;
    int ParseEventBody(const char* body, int length, CameraEventEntry items[kMaxEventItems], int* count);

    bool IsOpen() const { return m_bOpen != 0; }

private:
    CLongGet m_get;  // HTTP session, connection and request of the channel
    volatile LONG m_bOpen = 0;
    CameraEventEntry m_items[kMaxEventItems] = {};
    int m_nItems = 0;
};

// The event thread of a session (started by Play).
DWORD WINAPI EventThreadProc(LPVOID session);
