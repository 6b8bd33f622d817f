// Sound buffers in the manner of DirectSound 8 on Linux.
//
// One playback device, the default one, over the same audio output as wave-out
// (ALSA's default device or the null device, chosen by ZYV_AUDIO; see
// win/mmsystem.h and win/nullaudio.h). Every secondary buffer plays through an
// output of its own that is opened with the buffer, and is mixed by the sound
// server or ALSA's mixer with whatever else plays.
//
// What is given:
// - DirectSoundCreate8 for the default playback device, SetCooperativeLevel
//   (a level must be set before a buffer plays), CreateSoundBuffer for
//   secondary PCM buffers in software. Primary buffers, 3D and effects are
//   not offered (DSERR_UNSUPPORTED).
// - Buffers: Lock/Unlock (two regions where the lock wraps around the end),
//   Play once or looping, Stop (the position stays), SetCurrentPosition,
//   GetCurrentPosition, GetStatus, GetCaps, GetFormat, SetVolume/GetVolume
//   with DSBCAPS_CTRLVOLUME (applied to the samples), Restore.
// - IDirectSoundNotify through QueryInterface on a buffer made with
//   DSBCAPS_CTRLPOSITIONNOTIFY: an event is set when the play cursor reaches
//   its offset (the frame holding it), and DSBPN_OFFSETSTOP events when
//   playback stops, by Stop or at the end of a buffer played once.
//
// A buffer hands its samples to the output in blocks of at most 10 ms that
// end at every notification offset. The play cursor is the start of the
// block the output is playing; the write cursor the end of that block. When
// a notification is set, everything before its offset has been taken by the
// output, so the part of the buffer just played may be written again.
// A buffer played once stops at its end and its position returns to 0.
// Blocks go to ALSA at the format's rate, at most 40 ms ahead, so the cursor
// follows what is heard; the null device keeps time itself (or none, with
// its pacing off, for tests that step it).
//
// Threads: every call may be made from any thread. Notification events are
// set from the buffer's own thread, which never calls back into the caller.
#pragma once

#include "win/mmsystem.h"
#include "win/unknwn.h"

#define DS_OK S_OK
#define DSERR_ALLOCATED ((HRESULT)0x8878000AL)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001EL)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032L)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046L)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096L)
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// Buffer capabilities.
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

#define DSBPLAY_LOOPING 0x00000001

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBPN_OFFSETSTOP 0xFFFFFFFFu

#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// Volume in hundredths of a decibel of attenuation.
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
typedef DSBCAPS* LPDSBCAPS;

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};
typedef DSBPOSITIONNOTIFY* LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

// Ids of the interfaces and devices of this layer (compared, never looked up).
inline constexpr IID IID_IDirectSound = {0x7A5E0001, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x01}};
inline constexpr IID IID_IDirectSound8 = {0x7A5E0002, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x02}};
inline constexpr IID IID_IDirectSoundBuffer = {
    0x7A5E0003, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x03}};
inline constexpr IID IID_IDirectSoundBuffer8 = {
    0x7A5E0004, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x04}};
inline constexpr IID IID_IDirectSoundNotify = {
    0x7A5E0005, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x05}};
// The default playback device (a null device id means the same).
inline constexpr GUID DSDEVID_DefaultPlayback = {
    0x7A5E0100, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x10}};
inline constexpr GUID DSDEVID_DefaultVoicePlayback = {
    0x7A5E0101, 0x5A11, 0x4D53, {0x9C, 0x01, 0x5A, 0x59, 0x56, 0x44, 0x53, 0x11}};

struct IDirectSoundBuffer : IUnknown {
    // DSERR_INVALIDPARAM for a null record or a wrong dwSize.
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) = 0;
    // Either pointer may be null.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
    // With a null format, *written receives the size the format needs.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD written) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) = 0;
    // Gives the buffer's memory from offset for bytes: the part up to the end
    // in (*audio1, *bytes1) and, when the lock wraps and audio2 is given, the
    // rest from the start in (*audio2, *bytes2). DSERR_INVALIDPARAM for an
    // offset at or past the end, 0 bytes or more than the buffer holds;
    // DSERR_BUFFERLOST while lost.
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                                           LPDWORD bytes2, DWORD flags) = 0;
    // reserved1 must be 0; priority is ignored (0 expected for software buffers).
    virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD newPosition) = 0;
    // DSBVOLUME_MIN .. DSBVOLUME_MAX; DSERR_CONTROLUNAVAIL without DSBCAPS_CTRLVOLUME.
    virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // Takes back what Lock gave; DSERR_INVALIDPARAM for pointers outside the buffer.
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) = 0;
    // Ends the lost state; the buffer's content must then be written again.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

// The version 8 buffer: the same operations here.
struct IDirectSoundBuffer8 : IDirectSoundBuffer {
protected:
    ~IDirectSoundBuffer8() = default;
};
typedef IDirectSoundBuffer8* LPDIRECTSOUNDBUFFER8;

struct IDirectSoundNotify : IUnknown {
    // Replaces the buffer's notification positions (0 clears them). Offsets lie
    // inside the buffer or are DSBPN_OFFSETSTOP, every event is given:
    // else DSERR_INVALIDPARAM. DSERR_INVALIDCALL while the buffer plays.
    virtual HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;

struct IDirectSound : IUnknown {
    // A secondary buffer of a PCM format the output takes (8 to 32 bits, 1 to 8
    // channels, consistent block alignment and byte rate: else
    // DSERR_BADFORMAT), DSBSIZE_MIN to DSBSIZE_MAX bytes in whole frames
    // (else DSERR_INVALIDPARAM). DSERR_ALLOCATED when no output can be opened.
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                        LPUNKNOWN outer) = 0;
    // The window must exist (DSERR_INVALIDPARAM otherwise), as must the level.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;

protected:
    ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;

struct IDirectSound8 : IDirectSound {
protected:
    ~IDirectSound8() = default;
};
typedef IDirectSound8* LPDIRECTSOUND8;

// device: null, DSDEVID_DefaultPlayback or DSDEVID_DefaultVoicePlayback
// (another id: DSERR_NODRIVER, as is a machine without an output).
HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, LPUNKNOWN outer);
HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);

namespace zyv::dsound {

// Every sound buffer of the process is lost, as when another program takes
// the device: playing buffers stop, Lock and Play answer DSERR_BUFFERLOST
// until Restore. For tests of the callers' recovery.
void LoseBuffers();

}  // namespace zyv::dsound
