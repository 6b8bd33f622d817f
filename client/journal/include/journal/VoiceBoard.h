// The voice board of the telephone senders, as an interface of our own: one
// call for each role the senders give the board's library (hook, dial, play,
// key reading, termination reasons, tones, voice files). No board library
// exists here, so the process's board by default opens no channel and fails
// every call; the installation's SIP voice line (sipline/SipVoiceLine.h)
// takes its place when the installation has one, and tests put scripted
// boards there.
#pragma once

#include <win/types.h>

#include <cstdint>
#include <vector>

// The line state of a channel whose far end is gone.
constexpr int kVoiceLineGone = -123;

// Termination reasons of the last play or key reading (a bit set).
enum VoiceTermination : DWORD {
    kVoiceTermMaxKeys = 0x1,       // the keys the table asks for came
    kVoiceTermLoopDrop = 0x8,      // far end gone (play and key reading)
    kVoiceTermTimeout = 0x20,      // the key reading timed out
    kVoiceTermHangUp = 0x100,      // far end gone (play); also a play or key reading that StopChannel ended
    kVoiceTermEndOfData = 0x200,   // the file played to its end
    kVoiceTermToneDrop = 0x2000,   // far end gone (play and key reading)
};

// One entry of a termination table: four 16-bit words; the second names the
// condition, the third is its value.
struct VoiceTermEntry {
    uint16_t w[4];
};
enum VoiceTermCondition : uint16_t {
    kVoiceTermCondKeys = 1,  // ends after this many keys
    kVoiceTermCondTime = 6,  // ends after this many tenths of a second
};
using VoiceTermTable = std::vector<VoiceTermEntry>;

// One channel of the process's table; entry i belongs to telephone sender i.
struct tagVoiceChannel {
    int hDevice;     // the open channel; 0 when none is open
    int nUnused;
    int nLineState;  // kVoiceLineGone once the far end went
    char szKeys[64];
    char szFilePath[256];
    BYTE Unused[100];
};
static_assert(sizeof(tagVoiceChannel) == 432, "tagVoiceChannel size");

constexpr int kVoiceChannelCount = 32;
extern tagVoiceChannel g_VoiceChannels[kVoiceChannelCount];

class CVoiceBoard {
public:
    virtual ~CVoiceBoard() = default;
    // Opens channel index of the board: the device handle (above 0), or -1.
    virtual int OpenChannel(int index) { return -1; }
    virtual void CloseChannel(int device) {}
    // The channel's state; 1 idle.
    virtual int ChannelState(int device) { return -1; }
    // VoiceTermination bits of the last play or key reading.
    virtual DWORD TerminationReasons(int device) { return 0; }
    // Clears the channel's pending events (before each play).
    virtual void ClearEvents(int device) {}
    // 1 off hook, 0 on hook; -1 on failure.
    virtual int SetHook(int device, int state) { return -1; }
    // The first and the last step of preparing a call (the last -1 on failure).
    virtual void BeginCallSetup(int device) {}
    virtual int EndCallSetup(int device) { return -1; }
    // Tone definition, timing and repeat count.
    virtual void DefineTone(int tone, int a, int b, int c, int d) {}
    virtual void SetToneTiming(int tone, int a, int b, int c, int d) {}
    virtual void SetToneRepeat(int tone, int count) {}
    // Plays an open voice file until its end or a termination; -1 on failure.
    virtual int Play(int device, int file, const VoiceTermTable& table) { return -1; }
    // Reads keys into keys (NUL-terminated, at most 63); -1 on failure.
    virtual int GetKeys(int device, const VoiceTermTable& table, char* keys) { return -1; }
    virtual void Dial(int device, const char* text) {}
    // The first step of hanging up (stops what the channel does).
    virtual void StopChannel(int device) {}
    // Opens a voice file for playing: the file handle, or -1.
    virtual int OpenFile(const char* path) { return -1; }
    virtual void CloseFile(int file) {}
};

// The process's board (an absent one unless a test set its own; null puts
// the absent one back).
CVoiceBoard* GetVoiceBoard();
void SetVoiceBoard(CVoiceBoard* board);
// True while a board of its own was set.
bool HasVoiceBoard();

// Opens channels 0 to count-1 into the table, clearing their line state;
// returns how many opened (the first failure ends the opening).
int OpenVoiceChannels(int count);
void CloseVoiceChannels();
