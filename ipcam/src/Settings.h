// The camera's settings page "/ini.htm" (key=value lines), the table it is
// read into, the keys applied to the session, and the one-shot HTTP GET the
// settings and alarm-output requests use.
#pragma once

#include <cstddef>
#include <vector>

struct StreamSession;

struct SettingsEntry {
    char name[32];
    int valueLength;
    const char* value;  // into the value area; none for an empty value
};

enum class SettingLookup { Found, EmptyOnly, NotFound };

class CSettingsTable {
public:
    static constexpr int kValueArea = 8192;
    static constexpr int kMaxLine = 255;   // a line or joined run; longer ones are dropped
    static constexpr int kMaxName = 31;    // longer names are dropped
    static constexpr int kMaxPage = 8191;  // characters of a page that are read

    CSettingsTable() = default;
    CSettingsTable(const CSettingsTable&) = delete;
    CSettingsTable& operator=(const CSettingsTable&) = delete;

    // Adds the entries of a page; values past the value area are dropped.
    void ParseSettings(const char* text, int length);
    // Names compared without case; the first matching entry with a value
    // answers. EmptyOnly: only entries without value matched.
    SettingLookup FindSetting(const char* name, const char** value, int* length) const;
    const std::vector<SettingsEntry>& Entries() const { return m_entries; }

private:
    void Store(const char* line, int length, int splitAt);
    std::vector<SettingsEntry> m_entries;
    char m_area[kValueArea] = {};
    int m_used = 0;
};

// Copies the known keys into the session (device name, codec names, size,
// rates, time zone, camera clock, enabled inputs and outputs, ports).
bool ApplyCameraSettings(StreamSession& session, const CSettingsTable& table, int streamSelection);

// Reads a number as the camera writes it: leading blanks skipped, decimal
// digits up to the first other character; 0 without digits.
int ReadCameraNumber(const char* text);

// One HTTP/1.1 GET with 4000-ms time-outs under a session named "Param_<index>";
// the HTTP status, the client's error number (12000 and up) when the request
// failed, or -1 when no buffer could be had. The body (at most size - 1
// bytes) lands in out, always terminated.
int HttpGetText(const char* host, int port, const char* user, const char* password, const char* path, char* out,
                int size, int sessionIndex);
