// The voice line of the telephone senders: a SIP account through which the
// alarm calls are placed. Installation settings, kept beside the database
// settings; without them the installation has no voice line and telephone
// actions are not available.
#pragma once

#include <string>

namespace clientdb {

// Where they are kept: HKEY_LOCAL_MACHINE (under the install root)
// "SOFTWARE\Weskomar\Weskomar CMS\VoiceLine", one text value per setting,
// named as the fields' comments say.
extern const char kVoiceLineSettingsKey[];

struct VoiceLineSettings {
    // "Uri": the address a dialled number is called at, with "{number}"
    // where the number goes ("sip:{number}@gateway.example"). Empty: no line.
    std::string uri;
    // "Account": the line's own address, the From of its calls and the
    // address it registers ("sip:alarm@pbx.example"); "DisplayName" is shown
    // with it.
    std::string account;
    std::string displayName;
    // "Registrar": where the account is registered ("sip:pbx.example");
    // empty: the line does not register.
    std::string registrar;
    // "Proxy": the outbound proxy every request goes through; empty: none.
    std::string proxy;
    // "AuthUser": the name the account authenticates with (empty: the
    // account's user part). "Password": its password, sealed
    // (credentials.h); Load gives it sealed, as stored.
    std::string authUser;
    std::string password;
    // "Codecs": the audio codecs offered, in order of preference ("PCMU",
    // "PCMA"), separated by commas.
    std::string codecs = "PCMU,PCMA";
    // "Channels": the calls the line may carry at once (1 to 32).
    int channels = 1;
    // "LocalAddress" and "LocalPort": the address and port the line's SIP
    // socket is bound to (empty: the address of the default route; 0: a free
    // port). "RtpPorts": the range its calls' audio ports are taken from.
    std::string localAddress;
    int localPort = 0;
    int rtpPortMin = 16384;
    int rtpPortMax = 32767;
    // "RegisterExpires": the registration's lifetime asked for, in seconds.
    int registerExpires = 600;
};

// The installation's settings; a missing value keeps its default, a number
// that does not read keeps its default too.
VoiceLineSettings LoadVoiceLineSettings();

// Replaces the installation's settings with these; the password is given in
// the clear and stored sealed (an empty one stores none). False with the
// reason when the key cannot be written or the password cannot be sealed.
bool StoreVoiceLineSettings(const VoiceLineSettings& settings, const std::string& plainPassword, std::string& why);

// Reads "Name=Value" lines (the names of the fields' comments; "RtpPorts" as
// "min-max"; blank lines and lines starting with "#" are skipped) into
// settings, the password into plainPassword. False with the reason, naming
// the line but never its value, for an unknown name, a line without "=", or
// a number out of its range.
bool ParseVoiceLineLines(const std::string& text, VoiceLineSettings& settings, std::string& plainPassword,
                         std::string& why);

}  // namespace clientdb
