/*
 * Turns the camera's settings text into a table of names and values, copies the known keys into
 * the session record, and makes the small HTTP requests that fetch such text. ParseSettings
 * gathers physical lines in a buffer and hands a finished line or joined run to Store, which keeps
 * the values in one area that the entries point into. ApplyCameraSettings reads the table through
 * Present and the number helpers, so a missing key and an empty one look the same to it.
 * HttpGetText is independent of the table and reports its outcome as a single integer.
 */
#include "Settings.h"

#include <mfc/afxinet.h>
#include <mfc/cstring.h>
#include <mfc/ctime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <strings.h>

#include "Session.h"

namespace {

// *last is left alone when there is no "=", so the caller sets it beforehand. For "a=b=" it ends
// as 3 and the count is 2.
int CountEquals(const char* s, int n, int* last) {
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (s[i] == '=') {
            ++count;
            if (last) *last = i;
        }
    return count;
}

// The line buffer has no terminator, so the length is tested before the bytes are compared. Unlike
// the lookup in FindSetting, the match depends on case.
bool StartsRun(const char* s, int n) {
    for (const char* prefix : {"schedule=", "user=", "authority="}) {
        const int k = static_cast<int>(std::strlen(prefix));
        if (n >= k && std::memcmp(s, prefix, static_cast<std::size_t>(k)) == 0) return true;
    }
    return false;
}

constexpr int kMaxJoins = 10;  // the tenth line without "=" ends a joined line or run

}  // namespace

// splitAt is the index of the "=": "title=Door" has length 10 and splitAt 5, which leaves a value
// of 4 characters.
void CSettingsTable::Store(const char* line, int length, int splitAt) {
    if (splitAt < 1 || splitAt > kMaxName) return;  // no name, or a name too long for its field
    // Zeroing the entry terminates the name, as at most 31 of its 32 bytes are copied, and leaves
    // value null for a line such as "title=". That entry is still added, which is what lets
    // FindSetting answer EmptyOnly.
    SettingsEntry e{};
    std::memcpy(e.name, line, static_cast<std::size_t>(splitAt));
    const int valueLength = length - splitAt - 1;
    if (valueLength > 0) {
        // The extra byte is the terminator that readers of the value rely on. Entries point into
        // m_area, so its used part must not be moved or overwritten while the table lives.
        if (m_used + valueLength + 1 > kValueArea) return;  // past the value area
        std::memcpy(m_area + m_used, line + splitAt + 1, static_cast<std::size_t>(valueLength));
        m_area[m_used + valueLength] = '\0';
        e.value = m_area + m_used;
        e.valueLength = valueLength;
        m_used += valueLength + 1;
    }
    m_entries.push_back(e);
}

// A physical line is judged when its newline arrives, by its count of "=". Outside a run, one
// stores it, none joins it to the next line with a ";", and two or more discard what was gathered.
// "abc" followed by "x=1" becomes "abc;x=1" and is stored under the name "abc;x".
void CSettingsTable::ParseSettings(const char* text, int length) {
    if (!text || length <= 0) return;
    length = std::min(length, kMaxPage);
    char line[kMaxLine + 1];
    int n = 0;
    bool overflow = false;
    bool run = false;  // a schedule, user or authority run
    int joins = 0;     // lines without "=" since the last line with one
    int segment = 0;   // where the physical line began in the buffer
    auto reset = [&] {
        n = 0;
        overflow = false;
        run = false;
        joins = 0;
        segment = 0;
    };
    auto join = [&] {
        if (n < kMaxLine) line[n++] = ';';
        else overflow = true;
        // A run counts the "=" of its newest physical line alone, so the start of that line has to
        // be remembered.
        segment = n;
    };
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\n') {
            // Characters past the limit are dropped, but the overflow is remembered so that a cut
            // line is not stored as if it were whole.
            if (n < kMaxLine) line[n++] = c;
            else overflow = true;
            continue;
        }
        int last = -1;
        if (run) {
            const int eq = CountEquals(line + segment, n - segment, nullptr);
            if (eq >= 2) {
                reset();
                continue;
            }
            // A line with one "=" does not end a run; it only restarts the count of lines without
            // one.
            if (eq == 1) {
                joins = 0;
            } else if (++joins >= kMaxJoins) {
                // The text of the tenth such line is already in the buffer, so it is stored with
                // the rest of the run.
                if (!overflow && CountEquals(line, n, &last) > 0) Store(line, n, last);
                reset();
                continue;
            }
            join();
            continue;
        }
        // After a join the buffer already holds a ";", so a blank line gets past this test and
        // counts towards the ten.
        if (n == 0) continue;  // an empty line
        const int eq = CountEquals(line, n, &last);
        if (eq >= 2) {
            reset();
        } else if (eq == 1) {
            if (StartsRun(line, n)) {
                run = true;
                joins = 0;
                join();
                continue;
            }
            if (!overflow) Store(line, n, last);
            reset();
        } else if (++joins >= kMaxJoins) {
            reset();  // ten lines without any "=": nothing to split at
        } else {
            join();
        }
    }
}

// An empty entry does not end the search, since a later one of the same name may hold a value. The
// outputs are written only for Found, and the pointer lies in the table's own area, so it is valid
// no longer than the table.
SettingLookup CSettingsTable::FindSetting(const char* name, const char** value, int* length) const {
    if (!name) return SettingLookup::NotFound;
    bool empty = false;
    for (const auto& e : m_entries) {
        if (strcasecmp(e.name, name) != 0) continue;
        if (!e.value) {
            empty = true;
            continue;
        }
        if (value) *value = e.value;
        if (length) *length = e.valueLength;
        return SettingLookup::Found;
    }
    return empty ? SettingLookup::EmptyOnly : SettingLookup::NotFound;
}

int ReadCameraNumber(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    // The limit is tested before each digit, so the result stays below 1,000,000,000 and fits an
    // int: "1234567890" reads 123456789. A minus sign is not a digit, so "-5" reads 0.
    long v = 0;
    while (*text >= '0' && *text <= '9' && v < 100000000) v = v * 10 + (*text++ - '0');
    return static_cast<int>(v);
}

namespace {

const char* Present(const CSettingsTable& t, const char* key) {
    const char* v = nullptr;
    int n = 0;
    return t.FindSetting(key, &v, &n) == SettingLookup::Found && n > 0 ? v : nullptr;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// 0 stands for "no usable port": 70000 becomes 0, while 554 is kept.
int Port(int v) { return v >= 1 && v <= 65535 ? v : 0; }

// ok is only cleared here, not set, so one flag can gather the outcome of several calls. The
// caller must make sure that from + count characters exist.
int Digits(const char* s, int from, int count, bool* ok) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

// No key is mandatory, so the result is true whatever the page held. Device name, audio codec,
// size, rates and ports keep their earlier value when the key is missing; the time zone falls back
// to -1 and the three enable flags to 0.
bool ApplyCameraSettings(StreamSession& s, const CSettingsTable& t, int streamSelection) {
    if (const char* v = Present(t, "title")) zyv::Utf8CopyToField(s.deviceName, v);
    if (const char* v = Present(t, "audioenable"))
        zyv::Utf8CopyToField(s.audioCodec, ReadCameraNumber(v) == 1 ? "G.711U" : "None");
    zyv::Utf8CopyToField(s.videoCodec, streamSelection == 1 ? "MPEG4" : "JPEG");
    if (const char* v = Present(t, "mpeg4xsize")) s.width = ReadCameraNumber(v);
    if (const char* v = Present(t, "mpeg4ysize")) s.height = ReadCameraNumber(v);
    if (const char* v = Present(t, "mp4framerate")) s.frameRate = Clamp(ReadCameraNumber(v), 1, 30);
    if (const char* v = Present(t, "mjpegframerate")) s.dualFrameRate = Clamp(ReadCameraNumber(v), 1, 30);
    const char* zone = Present(t, "sntptimezone");
    s.timeZone = zone ? ReadCameraNumber(zone) : -1;
    // The local clock is the fallback, replaced below if the camera sent a readable date and time.
    s.frameTime = NowSeconds();
    const char* date = Present(t, "date");
    const char* time = Present(t, "time");
    // The two lengths cover the last characters that Digits reads, index 9 of the date and 7 of
    // the time. Fields are taken by position and the separators between them are not checked.
    if (date && time && std::strlen(date) >= 10 && std::strlen(time) >= 8) {
        bool ok = true;
        const int year = Digits(date, 0, 4, &ok), month = Digits(date, 5, 2, &ok), day = Digits(date, 8, 2, &ok);
        const int hour = Digits(time, 0, 2, &ok), minute = Digits(time, 3, 2, &ok), second = Digits(time, 6, 2, &ok);
        const long clock = ok ? static_cast<long>(CTime(year, month, day, hour, minute, second).GetTime()) : -1;
        if (clock > 0) {
            s.cameraClock = clock;
            s.frameTime = clock;
            s.lastReceiveTime = 0;
        }
    }
    s.firstRtpTime = 0;
    const char* v = nullptr;
    s.alarmOutEnabled = (v = Present(t, "giooutenable")) ? ReadCameraNumber(v) > 0 : 0;
    s.sensorInEnabled = (v = Present(t, "gioinenable")) ? ReadCameraNumber(v) > 0 : 0;
    s.motionEnabled = (v = Present(t, "motionenable")) ? ReadCameraNumber(v) > 0 : 0;
    if ((v = Present(t, "imagesource"))) {
        int source = ReadCameraNumber(v);
        // Any source other than 1 is stored as format 1; source 1 is stored as format 2.
        if (source < 0 || source > 1) source = 0;
        s.videoSourceFormat = source == 1 ? 2 : 1;
    }
    if ((v = Present(t, "ftpport"))) s.ftpPort = Port(ReadCameraNumber(v));
    if ((v = Present(t, "rtspport1st"))) s.rtspPort = Port(ReadCameraNumber(v));
    if ((v = Present(t, "rtspport2nd"))) s.rtspDualPort = Port(ReadCameraNumber(v));
    return true;
}

int HttpGetText(const char* host, int port, const char* user, const char* password, const char* path, char* out,
                int size, int sessionIndex) {
    if (!out || size < 1) return -1;
    // The zeroed buffer supplies the terminator, because the read loop fills at most size - 1
    // bytes.
    std::unique_ptr<char[]> work(new (std::nothrow) char[static_cast<std::size_t>(size)]());
    if (!work) return -1;
    char agent[32];
    std::snprintf(agent, sizeof agent, "Param_%d", sessionIndex);
    int result = 0;
    CHttpConnection* connection = nullptr;
    CHttpFile* file = nullptr;
    try {
        CInternetSession session(agent, 1, PRE_CONFIG_INTERNET_ACCESS);
        session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 4000);
        session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, 4000);
        session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 4000);
        // Request errors are caught inside the session's scope, so the clean-up below runs after a
        // failed request as well.
        try {
            connection = session.GetHttpConnection(host, static_cast<INTERNET_PORT>(port), user, password);
            file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, path, nullptr, 1, nullptr, "HTTP/1.1",
                                           INTERNET_FLAG_EXISTING_CONNECT);
            file->SendRequest();
            DWORD status = 0;
            file->QueryInfoStatusCode(status);
            result = static_cast<int>(status);
            // The body up to the buffer less one byte: read until it ends or fills.
            int got = 0;
            while (got < size - 1) {
                const UINT n = file->Read(work.get() + got, static_cast<UINT>(size - 1 - got));
                if (n == 0) break;
                got += static_cast<int>(n);
            }
            // out is written only here, once the read has succeeded. A request that throws leaves
            // it as it was passed, so a caller that reads it after a failure must have initialised
            // it.
            std::memcpy(out, work.get(), static_cast<std::size_t>(size));
        } catch (CInternetException* e) {
            result = static_cast<int>(e->m_dwError);
            e->Delete();
        }
        // Either pointer is still null if the request failed early. The file goes before its
        // connection, and the connection before the session it came from.
        if (file) file->Close();
        delete file;
        if (connection) connection->Close();
        delete connection;
        session.Close();
    } catch (CInternetException* e) {
        result = static_cast<int>(e->m_dwError);
        e->Delete();
    }
    return result;
}
