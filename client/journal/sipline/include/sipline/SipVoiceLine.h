// The voice board of the telephone senders as a SIP voice line: each channel
// of the board is one call the line may carry at a time. Going off hook takes
// a channel, the dialled text becomes the called address (the installation's
// address template), the first play or key reading after dialling places the
// call, plays send the voice files into the call's audio, keys come as
// RFC 4733 telephone events or in SIP INFO requests, and going on hook ends
// the call (BYE, or CANCEL while it rings).
//
// The SIP and RTP work is libre's, on one thread of the line's own; the
// board's calls, made on the senders' threads, hand it work and wait for its
// outcome, each wait bounded.
#pragma once

#include <clientdb/voiceline.h>
#include <journal/VoiceBoard.h>

#include <memory>
#include <string>

// The address a dialled text is called at: the template's "{number}"
// replaced by the text less its pauses (",") and visual separators (blanks,
// "-", ".", "(", ")"), "#" written "%23". False with the reason for a
// template that is not a "sip:" or "sips:" address with one "{number}", for
// a text with anything but digits, "*", "#", "A" to "D" and a leading "+",
// and for nothing dialled.
bool SipCallAddress(const std::string& uriTemplate, const std::string& dialled, std::string& uri, std::string& why);

// The key a SIP INFO request carries: "Signal=<key>" of an
// "application/dtmf-relay" body, or the first character of an
// "application/dtmf" body; 0 for anything else. Keys are "0" to "9", "*",
// "#" and "A" to "D" (upper case).
char SipInfoKey(const std::string& contentType, const std::string& body);

// What a termination table asks of a play or key reading: the keys that end
// it (0: keys do not end it) and its longest time in tenths of a second (0:
// no limit of its own).
struct VoiceTermLimits {
    unsigned maxKeys = 0;
    unsigned maxTenths = 0;
};
VoiceTermLimits ReadVoiceTermTable(const VoiceTermTable& table);

// Why the settings cannot make a line ("" when they can).
std::string SipLineSettingsProblem(const clientdb::VoiceLineSettings& settings);

class CSipVoiceLine : public CVoiceBoard {
public:
    // The settings as stored: the password stays sealed and is opened only
    // while a server's challenge is answered.
    explicit CSipVoiceLine(const clientdb::VoiceLineSettings& settings);
    // Close with its standard wait.
    ~CSipVoiceLine() override;
    CSipVoiceLine(const CSipVoiceLine&) = delete;
    CSipVoiceLine& operator=(const CSipVoiceLine&) = delete;

    // Starts the line's thread, binds its SIP socket and, with a registrar,
    // sends the first registration (its outcome comes later). False with the
    // reason (also traced) when the settings are unusable or the socket
    // cannot be bound.
    bool Start(std::string& why);
    // Ends every call (BYE, or CANCEL while ringing), withdraws the
    // registration, and waits up to ms for the far ends to answer that; then
    // the line's thread ends. Calls waiting on the line return at once.
    void Close(DWORD ms);
    // The SIP socket's "address:port"; "" before Start.
    std::string LocalAddress() const;

    // The wait for the registration's first outcome before a call
    // (EndCallSetup), in ms.
    static constexpr DWORD kRegistrationWaitMs = 40000;
    // Close's wait from the destructor.
    static constexpr DWORD kCloseWaitMs = 4000;

    // The channels are 0 to the setting "Channels" - 1; the device is
    // index + 1.
    int OpenChannel(int index) override;
    void CloseChannel(int device) override;
    // 1 idle, 2 while a play or key reading runs.
    int ChannelState(int device) override;
    DWORD TerminationReasons(int device) override;
    void ClearEvents(int device) override;
    // Off hook takes the channel for a call (clear of the last call's keys
    // and dialled text); on hook ends its call.
    int SetHook(int device, int state) override;
    void BeginCallSetup(int device) override {}
    // -1 when the account is not registered (the registrar refused it or did
    // not answer); waits for the registration's first outcome.
    int EndCallSetup(int device) override;
    // SIP reports a call's progress in its responses: tones are not needed.
    void DefineTone(int, int, int, int, int) override {}
    void SetToneTiming(int, int, int, int, int) override {}
    void SetToneRepeat(int, int) override {}
    // Plays the file into the call: to its end (kVoiceTermEndOfData), to the
    // keys the table asks for (kVoiceTermMaxKeys, the keys kept for the next
    // key reading), a stop (kVoiceTermHangUp) or the end of the call
    // (kVoiceTermLoopDrop). While the call rings the play waits for the
    // answer at most the file's length, then plays it whole. -1 for a device
    // or file that is not open.
    int Play(int device, int file, const VoiceTermTable& table) override;
    // Waits for the keys the table asks for, within its time
    // (kVoiceTermTimeout), a stop or the end of the call.
    int GetKeys(int device, const VoiceTermTable& table, char* keys) override;
    // Adds the text to what the channel's next call dials.
    void Dial(int device, const char* text) override;
    // Ends the play or key reading in progress, and every later one, until
    // the channel goes on hook; callable from any thread.
    void StopChannel(int device) override;
    // Reads a WAVE file (16-bit PCM, A-law or mu-law; mono or stereo; 8, 16,
    // 24, 32 or 48 kHz). For a ".vox" name that is no WAVE file, the WAVE
    // file of the same name with ".wav" is read instead (the case of the
    // extension aside).
    int OpenFile(const char* path) override;
    void CloseFile(int file) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The installation's voice line: made from the stored settings and started;
// null (and traced) when there are none or they do not start.
std::unique_ptr<CSipVoiceLine> OpenInstalledVoiceLine();
