// The line's pure rules: the called address, the keys of INFO requests, the
// termination tables, the settings' checks.
#include <sipline/SipVoiceLine.h>

#include "SipText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The search for this mark is exact in case, although the scheme before it is matched in any case.
const char kNumberMark[] = "{number}";

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    // A text of blanks alone ends here; otherwise substr would be given npos as its start and
    // throw.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// True for a text that may stand in a SIP header as an address: no blanks,
// controls, quotes or angle brackets.
bool IsPlainAddressText(const std::string& s) {
    // Read as unsigned, the bytes of UTF-8 letters lie above 0x7F and pass; as signed chars they
    // would count as controls.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"') return false;
    return true;
}

// A "sip:" address with something after the scheme.
bool IsSipAddress(const std::string& s) { return StartsWithNoCase(s, "sip:") && s.size() > 4 && IsPlainAddressText(s); }

}  // namespace

// The text between the scheme and the first "@": "sip:100@pbx" has its "@" at 7, so three
// characters from 4 give "100". An address without "@" has no user and gives "".
std::string SipAddressUser(const std::string& address) {
    if (!StartsWithNoCase(address, "sip:")) return "";
    const size_t at = address.find('@');
    if (at == std::string::npos) return "";
    return address.substr(4, at - 4);
}

std::string SipAddressTemplateProblem(const std::string& t) {
    if (!IsSipAddress(t)) return "the address template must be a \"sip:\" address without blanks, quotes or brackets";
    const size_t at = t.find(kNumberMark);
    if (at == std::string::npos || t.find(kNumberMark, at + 1) != std::string::npos)
        return "the address template must hold \"{number}\" once";
    return "";
}

bool SipCallAddress(const std::string& uriTemplate, const std::string& dialled, std::string& uri, std::string& why) {
    why = SipAddressTemplateProblem(uriTemplate);
    if (!why.empty()) return false;
    std::string number;
    for (const char c : dialled) {
        if (std::strchr(",-.() ", c)) continue;  // pauses and visual separators
        // A plus counts as leading even after separators, since those add nothing to number; after
        // a digit it falls through to the refusal below.
        if (c == '+' && number.empty()) {
            number += c;
        } else if ((c >= '0' && c <= '9') || c == '*' || (c >= 'A' && c <= 'D')) {
            number += c;
        } else if (c >= 'a' && c <= 'd') {
            number += static_cast<char>(c - 'a' + 'A');
        } else if (c == '#') {
            // A bare "#" may not stand in the user part of a SIP address, so it goes in escaped.
            number += "%23";
        } else {
            // Refusing the whole text, rather than dropping the character, keeps "@", ";" or "<"
            // from reshaping the address and avoids calling a different number.
            why = "the number holds a character that cannot be dialled";
            return false;
        }
    }
    if (number.empty() || number == "+") {
        why = "nothing was dialled";
        return false;
    }
    uri = uriTemplate;
    // The template check proved that the mark is there, so find cannot return npos.
    uri.replace(uri.find(kNumberMark), std::strlen(kNumberMark), number);
    return true;
}

namespace {

char KeyOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t == "10") return '*';  // the numeric form of some gateways
    if (t == "11") return '#';
    if (t.size() != 1) return 0;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    // strchr also matches its terminating NUL, but then c is 0 and the result is still "no key".
    return std::strchr("0123456789*#ABCD", c) ? c : 0;
}

}  // namespace

char SipInfoKey(const std::string& contentType, const std::string& body) {
    std::string type = Lower(Trim(contentType));
    const size_t semicolon = type.find(';');
    // Parameters after the type are cut off, so "application/dtmf-relay; x=1" still matches.
    if (semicolon != std::string::npos) type = Trim(type.substr(0, semicolon));
    // The whole trimmed body must be one key: "5\r\n" gives "5", while "55" gives 0.
    if (type == "application/dtmf") return KeyOf(body);
    if (type != "application/dtmf-relay") return 0;
    size_t at = 0;
    while (at < body.size()) {
        const size_t end = body.find('\n', at);
        const std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? body.size() : end + 1;
        const size_t eq = line.find('=');
        // The first signal line decides, even when its value is no key. In
        // "Signal=5\r\nDuration=160" the value is "5\r", whose CR KeyOf trims.
        if (eq != std::string::npos && Lower(Trim(line.substr(0, eq))) == "signal") return KeyOf(line.substr(eq + 1));
    }
    return 0;
}

// Entries with other conditions are skipped, and a later entry replaces an earlier one of the same
// condition. Third words of 4 for keys and 50 for time mean four keys or five seconds.
VoiceTermLimits ReadVoiceTermTable(const VoiceTermTable& table) {
    VoiceTermLimits limits;
    for (const VoiceTermEntry& e : table) {
        if (e.w[1] == kVoiceTermCondKeys) limits.maxKeys = e.w[2];
        if (e.w[1] == kVoiceTermCondTime) limits.maxTenths = e.w[2];
    }
    return limits;
}

std::vector<std::string> SipCodecList(const std::string& codecs) {
    std::vector<std::string> out;
    size_t at = 0;
    // After a trailing comma at equals the size, where substr still gives an empty name, which is
    // skipped: "pcma, PCMU," yields PCMA and PCMU in that order.
    while (at <= codecs.size()) {
        const size_t comma = codecs.find(',', at);
        std::string name = Trim(codecs.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!name.empty()) out.push_back(name);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// The first problem found is returned. Account, registrar, proxy, authentication name, display
// name and local address may be empty.
std::string SipLineSettingsProblem(const clientdb::VoiceLineSettings& s) {
    std::string why = SipAddressTemplateProblem(s.uri);
    if (!why.empty()) return why;
    if (!s.account.empty() && (!IsSipAddress(s.account) || SipAddressUser(s.account).empty()))
        return "the account must be a \"sip:\" address with a user (sip:user@host)";
    if (!s.registrar.empty() && !IsSipAddress(s.registrar)) return "the registrar must be a \"sip:\" address";
    if (!s.proxy.empty() && !IsSipAddress(s.proxy)) return "the proxy must be a \"sip:\" address";
    if (!s.authUser.empty() && !IsPlainAddressText(s.authUser)) return "the authentication name holds blanks or quotes";
    // Blanks are allowed here, but a quote or backslash would break a quoted display name.
    for (unsigned char c : s.displayName)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return "the display name holds quotes or controls";
    if (!IsPlainAddressText(s.localAddress)) return "the local address holds blanks";
    const std::vector<std::string> codecs = SipCodecList(s.codecs);
    if (codecs.empty()) return "no codec is set";
    for (const std::string& c : codecs)
        if (c != "PCMU" && c != "PCMA") return "the codec " + c + " is not offered (PCMU and PCMA are)";
    // The bound is the size of the channel table; the message spells the number out and must
    // change with it.
    if (s.channels < 1 || s.channels > kVoiceChannelCount) return "the channel count must be from 1 to 32";
    // The range must span at least two ports beyond the first: 10000 to 10002 passes, 10000 to
    // 10001 does not.
    if (s.rtpPortMin < 1024 || s.rtpPortMax > 65535 || s.rtpPortMin + 2 > s.rtpPortMax)
        return "the audio port range is not usable";
    return "";
}
