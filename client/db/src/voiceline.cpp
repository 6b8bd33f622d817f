/*
 * Keeps the voice line's settings in the registry and reads them from "Name=value" text. Two
 * tables tie each setting's name to its struct member, and loading, storing and parsing all walk
 * these same tables, so the names are the same in the text and in the registry. The password and
 * the RTP port range stand outside the tables because they need handling of their own.
 * ParseVoiceLineLines() yields the password in plain form beside the settings,
 * StoreVoiceLineSettings() seals it before writing, and LoadVoiceLineSettings() returns it as it
 * was stored.
 */
#include <clientdb/voiceline.h>

#include <clientdb/credentials.h>

#include "regtext.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace clientdb {

// Lies under HKEY_LOCAL_MACHINE, where writing normally needs administrator rights. Storing
// deletes the whole tree below this key, so nothing else should be kept there.
const char kVoiceLineSettingsKey[] = "SOFTWARE\\Weskomar\\Weskomar CMS\\VoiceLine";

namespace {

// A value name and the member it fills. A row added to kTextFields is loaded, stored and parsed
// with no further code.
struct TextField {
    const char* name;
    std::string VoiceLineSettings::*field;
};

const TextField kTextFields[] = {
    {"Uri", &VoiceLineSettings::uri},           {"Account", &VoiceLineSettings::account},
    {"DisplayName", &VoiceLineSettings::displayName}, {"Registrar", &VoiceLineSettings::registrar},
    {"Proxy", &VoiceLineSettings::proxy},       {"AuthUser", &VoiceLineSettings::authUser},
    {"Codecs", &VoiceLineSettings::codecs},     {"LocalAddress", &VoiceLineSettings::localAddress},
};

// Like TextField, with the inclusive bounds that both loading and parsing apply. The bounds must
// fit an int, since ReadNumber() narrows the checked value to one.
struct NumberField {
    const char* name;
    int VoiceLineSettings::*field;
    long min, max;
};

const NumberField kNumberFields[] = {
    {"Channels", &VoiceLineSettings::channels, 1, 32},
    {"LocalPort", &VoiceLineSettings::localPort, 0, 65535},
    {"RegisterExpires", &VoiceLineSettings::registerExpires, 60, 86400},
};

// Accepts a whole decimal number within the bounds and leaves out untouched on failure, which is
// how a loaded setting keeps its default.
bool ReadNumber(const std::string& text, long min, long max, int& out) {
    // For empty text strtol returns 0 with end at the terminator, which would pass as a valid 0
    // for LocalPort.
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A character left over after the digits fails the test, so "5060x" and "5060 " are both
    // refused. Leading blanks pass, because strtol skips them.
    if (errno != 0 || *end != 0 || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// "min-max": two ports from 1024 to 65535 that hold at least one RTP and RTCP pair.
bool ReadPortRange(const std::string& text, int& min, int& max) {
    const size_t dash = text.find('-');
    // Both ends are read into locals first, so a bad second port does not leave the range half
    // changed. The distance of two leaves room for an even port and the next one even if the lower
    // end is odd: 10001-10003 holds 10002 and 10003, while 10000-10001 is refused.
    int a = 0, b = 0;
    if (dash == std::string::npos || !ReadNumber(text.substr(0, dash), 1024, 65535, a) ||
        !ReadNumber(text.substr(dash + 1), 1024, 65535, b) || a + 2 > b)
        return false;
    min = a;
    max = b;
    return true;
}

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

// Begins with the struct's own defaults and returns them unchanged if the key cannot be opened.
// The password comes back in the sealed form the store wrote, not as plain text.
VoiceLineSettings LoadVoiceLineSettings() {
    VoiceLineSettings s;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVoiceLineSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    for (const TextField& f : kTextFields) ReadRegistryText(key, f.name, s.*f.field);
    ReadRegistryText(key, "Password", s.password);
    for (const NumberField& f : kNumberFields) {
        std::string text;
        // A number that is missing, malformed or out of bounds is passed over without an error,
        // and the default stays.
        if (ReadRegistryText(key, f.name, text)) ReadNumber(text, f.min, f.max, s.*f.field);
    }
    std::string ports;
    if (ReadRegistryText(key, "RtpPorts", ports)) ReadPortRange(ports, s.rtpPortMin, s.rtpPortMax);
    RegCloseKey(key);
    return s;
}

// The password to store is plainPassword; s.password is not looked at. On failure the result is
// false and why holds the reason; on success why is left alone.
bool StoreVoiceLineSettings(const VoiceLineSettings& s, const std::string& plainPassword, std::string& why) {
    std::string sealed;
    try {
        // Sealing comes before the old key is deleted, so if it fails the stored settings are
        // still there.
        sealed = SealCredential(plainPassword);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    // The key is made anew: values of an earlier setting do not linger.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVoiceLineSettingsKey);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVoiceLineSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        why = "the installation's registry cannot be written";
        return false;
    }
    bool ok = true;
    // The write stands before "&& ok" so that it runs even after an earlier one has failed; the
    // other way round, the first failure would skip the rest.
    for (const TextField& f : kTextFields) ok = WriteRegistryText(key, f.name, s.*f.field) && ok;
    ok = WriteRegistryText(key, "Password", sealed) && ok;
    for (const NumberField& f : kNumberFields) ok = WriteRegistryText(key, f.name, std::to_string(s.*f.field)) && ok;
    // Written in the form ReadPortRange() takes apart again, for example "10000-10020".
    ok = WriteRegistryText(key, "RtpPorts", std::to_string(s.rtpPortMin) + "-" + std::to_string(s.rtpPortMax)) && ok;
    RegCloseKey(key);
    if (!ok) why = "the installation's registry cannot be written";
    return ok;
}

// Changes s line by line: settings not named keep their values, and a name given twice takes the
// last one. When it returns false, the lines before the bad one have already been applied, so the
// caller should drop s.
bool ParseVoiceLineLines(const std::string& text, VoiceLineSettings& s, std::string& plainPassword,
                         std::string& why) {
    size_t at = 0;
    int lineNumber = 0;
    // The "<=" together with size() + 1 as the end mark lets a last line without a newline be
    // read. Text ending in a newline, or empty text, gives one more empty line, which is skipped.
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Only the first "=" separates, so a value may contain more of them: "Password=a=b" gives
        // "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            why = "line " + std::to_string(lineNumber) + " has no \"=\"";
            return false;
        }
        const std::string name = Trimmed(line.substr(0, eq));
        // The value is taken as it stands but for a trailing CR: a password may
        // begin or end with blanks.
        std::string value = line.substr(eq + 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        bool known = false;
        for (const TextField& f : kTextFields)
            if (name == f.name) {
                s.*f.field = Trimmed(value);
                known = true;
            }
        for (const NumberField& f : kNumberFields)
            if (name == f.name) {
                known = true;
                if (!ReadNumber(Trimmed(value), f.min, f.max, s.*f.field)) {
                    why = name + " (line " + std::to_string(lineNumber) + ") must be a number from " +
                          std::to_string(f.min) + " to " + std::to_string(f.max);
                    return false;
                }
            }
        if (name == "RtpPorts") {
            known = true;
            if (!ReadPortRange(Trimmed(value), s.rtpPortMin, s.rtpPortMax)) {
                why = "RtpPorts (line " + std::to_string(lineNumber) + ") must be two ports \"min-max\"";
                return false;
            }
        }
        if (name == "Password") {
            known = true;
            // Kept untrimmed, unlike the other values, and put beside s, because s.password holds
            // the sealed form when loaded.
            plainPassword = value;
        }
        // An unknown name ends the parse, so a misspelt setting is reported instead of being
        // dropped. Names are compared with case.
        if (!known) {
            why = "line " + std::to_string(lineNumber) + " names no setting";
            return false;
        }
    }
    return true;
}

}  // namespace clientdb
