/*
 * Reads event messages from a camera connection and passes motion, sensor and alarm events to the
 * session's callbacks. EventThreadProc repeats one cycle: a header of fixed size, the body length
 * taken from it, the body, then one callback per event that has one registered. The functions
 * ending in Bytes do the parsing on plain buffers and keep no state; the channel's methods add the
 * check that it is open. Open must succeed before the thread can read, and Abort or Close clears
 * the flag that Read tests.
 */
#include "EventChannel.h"

#include <win/thread.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Session.h"
#include "LongGet.h"
#include "ThreadContext.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits up to the first other character; a value past the int
// range reads as the largest int.
int Number(const char* s, int n) {
    // Limiting v at each step also keeps the multiplication within long long: "5000000000" ends as
    // 2147483647. Text without a leading digit gives 0.
    long long v = 0;
    for (int i = 0; i < n && Digit(s[i]); ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    return static_cast<int>(v);
}

bool KeyStarts(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Works on fixed offsets and needs 64 readable bytes: "Length: " fills 50 to 57 and the digits
// start at 58. With two digits the closing blank line ends exactly at byte 63. A third digit
// pushes its last line feed into the body, so one more byte must be read: "Length: 120" returns
// 121. Any other digit count gives -5.
int ParseEventHeaderBytes(const char* h) {
    if (h[0] != '\r' || h[1] != '\n') return -2;
    if (h[63] != '\r' && h[63] != '\n') return -3;
    if (std::memcmp(h + 50, "Length: ", 8) != 0) return -4;
    if (Digit(h[58]) && Digit(h[59]) && h[60] == '\r') return Number(h + 58, 2);
    if (Digit(h[58]) && Digit(h[59]) && Digit(h[60]) && h[61] == '\r') return Number(h + 58, 3) + 1;
    return -5;
}

// The token is not null-terminated, so every search is bounded by length. The shortest accepted
// form is like "on=1", four characters; "motion=1" gives key "motion" and value 1.
int SplitKeyValueBytes(const char* token, int length, char* key, int keySize, int* value) {
    if (!token) return -2;
    if (!key || !value || keySize < 1) return -3;
    if (length < 4 || length > kMaxEventToken) return -4;
    const char* eq = static_cast<const char*>(std::memchr(token, '=', static_cast<std::size_t>(length)));
    if (!eq) return -5;
    const int keyLength = static_cast<int>(eq - token);
    const int valueLength = length - keyLength - 1;
    // Using >= for keySize leaves room for the terminator.
    if (keyLength > kMaxEventWord || keyLength >= keySize || valueLength > kMaxEventWord) return -4;
    std::memcpy(key, token, static_cast<std::size_t>(keyLength));
    key[keyLength] = '\0';
    *value = Number(eq + 1, valueLength);
    return 0;
}

// Tokens are read by position: "action=event&motion=1&time=100&area=2&on=1" gives kind
// EVENT_MOTION, number 1, time 100, area 2 and on 1.
int ParseEventLineBytes(const char* line, int length, CameraEventEntry* entry) {
    static constexpr char kPrefix[] = "action=event&";
    if (!line || !entry) return -2;
    if (length < 38 || length > kMaxEventLine) return -3;
    if (std::strncmp(line, kPrefix, sizeof kPrefix - 1) != 0) return -4;
    *entry = CameraEventEntry{};
    // The tokens after the prefix, split at "&".
    const char* tokens[8];
    int lengths[8];
    int n = 0;
    const char* p = line + sizeof kPrefix - 1;
    const char* end = line + length;
    // Tokens after the eighth are ignored, and a trailing "&" adds none.
    while (p < end && n < 8) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        const char* stop = amp ? amp : end;
        tokens[n] = p;
        lengths[n] = static_cast<int>(stop - p);
        ++n;
        p = amp ? amp + 1 : end;
    }
    char key[kMaxEventWord + 1];
    int value = 0;
    // A token that is absent, malformed or has another key leaves the field at its initial value;
    // the line is still accepted.
    auto field = [&](int i, const char* prefix, int* out) {
        if (i < n && SplitKeyValueBytes(tokens[i], lengths[i], key, sizeof key, &value) == 0 && KeyStarts(key, prefix))
            *out = value;
    };
    if (n > 0 && SplitKeyValueBytes(tokens[0], lengths[0], key, sizeof key, &value) == 0) {
        static const struct {
            const char* name;
            int kind;
        } kinds[] = {
            {"keepalive", EVENT_KEEPALIVE}, {"motion", EVENT_MOTION}, {"sensor", EVENT_SENSOR}, {"alarm", EVENT_ALARM}};
        // The event name must match in full, while the later fields need only start with theirs.
        for (const auto& k : kinds)
            if (std::strcmp(key, k.name) == 0) {
                entry->kind = k.kind;
                entry->number = value;
            }
    }
    field(1, "time", &entry->time);
    // Motion lines carry an area before the on value, so "on" moves from the third token to the
    // fourth.
    if (entry->kind == EVENT_MOTION) {
        field(2, "area", &entry->area);
        field(3, "on", &entry->on);
    } else {
        field(2, "on", &entry->on);
    }
    return 0;
}

int ParseEventBodyBytes(const char* body, int length, CameraEventEntry items[kMaxEventItems], int* count) {
    if (!body) return -2;
    if (length < 40) return -3;
    // Lines are collected here first, so the outputs stay unchanged when the body is refused.
    CameraEventEntry parsed[kMaxEventItems] = {};
    int lines = 0;
    // After a header with three length digits the read starts with that
    // header's last line feed.
    int start = body[0] == '\n' ? 1 : 0;
    while (lines < kMaxEventItems && start < length) {
        const char* lf =
            static_cast<const char*>(std::memchr(body + start, '\n', static_cast<std::size_t>(length - start)));
        if (!lf) {
            if (lines == 0) return -4;
            break;
        }
        int lineLength = static_cast<int>(lf - (body + start));
        // Later lines keep their CR. It does not disturb the last value, since Number stops at the
        // first character that is not a digit.
        if (lines == 0 && lineLength > 0) --lineLength;  // the first line without its CR
        // A bad first line rejects the body; a bad later one only ends the parsing and keeps the
        // lines before it.
        if (ParseEventLineBytes(body + start, lineLength, &parsed[lines]) != 0) {
            if (lines == 0) return -4;
            break;
        }
        ++lines;
        start = static_cast<int>(lf - body) + 1;
    }
    if (items) std::memcpy(items, parsed, sizeof parsed);
    if (count) *count = lines;
    return 0;
}

CEventChannel::~CEventChannel() { Close(); }

void CEventChannel::Abort() {
    // The flag is cleared before the connection is aborted, so a reader whose current read ends
    // gets -1 on its next one.
    InterlockedExchange(&m_bOpen, 0);
    m_get.Abort();
}

bool CEventChannel::Open(const char* host, int port, const char* user, const char* password, const char* path,
                         int sessionIndex) {
    Close();
    char agent[32];
    std::snprintf(agent, sizeof agent, "evt_%d", sessionIndex);
    if (!m_get.Open(agent, host, port, user, password, path)) return false;
    // Set only once the connection is open; a failed Open leaves the channel closed.
    InterlockedExchange(&m_bOpen, 1);
    return true;
}

bool CEventChannel::Close() {
    InterlockedExchange(&m_bOpen, 0);
    m_get.Close();
    return true;
}

int CEventChannel::Read(char* buffer, int count) {
    if (!m_bOpen) return -1;
    if (!m_get.IsOpen()) return 0;
    const int n = m_get.Read(buffer, count);
    return n < 0 ? -2 : n;
}

// One read may deliver only part of the data, so this repeats until count bytes are there. If the
// stream ends midway it returns what came: 40 bytes and then an end give 40 for a request of 64.
// Callers must therefore compare the result with count.
int CEventChannel::ReadFull(char* buffer, int count) {
    int got = 0;
    while (got < count) {
        const int n = Read(buffer + got, count - got);
        if (n <= 0) return got > 0 ? got : n;
        got += n;
    }
    return got;
}

int CEventChannel::ParseEventHeader(const char* header64) const {
    if (!m_bOpen) return -1;
    return ParseEventHeaderBytes(header64);
}

int CEventChannel::ParseEventBody(const char* body, int length, CameraEventEntry items[kMaxEventItems], int* count) {
    if (!m_bOpen) return -1;
    // Parsed into the members first; items and count, which must not be null, are filled only on
    // success.
    const int rc = ParseEventBodyBytes(body, length, m_items, &m_nItems);
    if (rc == 0) {
        std::memcpy(items, m_items, sizeof m_items);
        *count = m_nItems;
    }
    return rc;
}

DWORD WINAPI EventThreadProc(LPVOID param) {
    auto* ctx = static_cast<ThreadContext*>(param);
    StreamSession& s = *ctx->session;
    CEventChannel* channel = ctx->eventChannel;
    if (channel) {
        char header[kEventHeaderSize];
        char body[kEventBodyBuffer];
        while (s.streaming && !ctx->HandedOver()) {
            if (channel->ReadFull(header, kEventHeaderSize) < kEventHeaderSize) break;
            const int length = channel->ParseEventHeader(header);
            // Checked before the body is read, because length comes from the camera and body holds
            // only kEventBodyBuffer bytes. A header that does not parse is skipped.
            if (length < 1 || length > kEventBodyBuffer) continue;
            if (!s.streaming || ctx->HandedOver()) break;
            std::memset(body, 0, sizeof body);
            // A short read means the stream ended or failed, so the thread finishes; a body that
            // merely fails to parse is skipped.
            if (channel->ReadFull(body, length) < length) break;
            CameraEventEntry items[kMaxEventItems];
            int count = 0;
            if (channel->ParseEventBody(body, length, items, &count) != 0) continue;
            // A callback may disconnect or close its own session, so HandedOver is tested again
            // before each further event touches the session.
            for (int i = 0; i < count && !ctx->HandedOver(); ++i) {
                const SYSTEMTIME t = LocalSystemTime(items[i].time);
                // Motion passes its on value in the last argument, where the other two pass 0.
                // Keepalive events match no branch and trigger no callback.
                if (items[i].kind == EVENT_MOTION && s.motionCb)
                    s.motionCb(s.key, t, items[i].area, s.user, static_cast<unsigned long>(items[i].on));
                else if (items[i].kind == EVENT_SENSOR && s.sensorCb) s.sensorCb(s.key, t, items[i].on, s.user, 0);
                else if (items[i].kind == EVENT_ALARM && s.alarmCb) s.alarmCb(s.key, t, items[i].on, s.user, 0);
            }
            if (s.streaming && !ctx->HandedOver()) Sleep(50);
        }
    }
    // Reached on every way out of the loop and also without a channel, so the context is always
    // given to FinishThread; nothing uses it afterwards.
    FinishThread(ctx);
    return 0;
}
