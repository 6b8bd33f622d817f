// The null audio device: what tests read back of the sound the system played,
// and what they give its inputs to record.
//
// With ZYV_AUDIO=null (or when no sound card can be opened) every audio output
// of the process plays into the null device. It consumes each block at the
// rate of its format (or at once with pacing off) and appends the samples to
// one record that tests read and clear. While held, it consumes nothing, so a
// test can fill a device's queue deterministically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/types.h"

namespace zyv::nullaudio {

// True when outputs opened from now on play into the null device.
bool Active();

// Clears the played record, releases a hold and turns pacing on again.
void Reset();

// While held, open null devices consume nothing; releasing lets them go on.
void Hold(bool on);

// While held, lets `bytes` more bytes through: a block is played once the
// bytes allowed so far cover it whole, and is taken from them. Hold and
// Reset forget what was allowed.
void Allow(size_t bytes);

// Pacing on (the default): a block takes as long to play as it would on a
// sound card. Off: blocks are consumed as soon as they arrive.
void SetPacing(bool on);

// Every byte played so far since the last Reset, in playing order.
std::vector<uint8_t> Played();

// Waits until at least `bytes` bytes were played; false after `timeoutMs`.
bool WaitPlayed(size_t bytes, DWORD timeoutMs);

// How many null devices are open now, and the format and volume
// (waveOutSetVolume's value) of the last one opened.
int OpenDevices();
struct DeviceState {
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    WORD bitsPerSample = 0;
    DWORD volume = 0xFFFFFFFFu;
};
DeviceState LastDevice();

// The null input: open capture devices record the bytes fed here, in order,
// and nothing else (a capture waits while nothing is fed). Reset forgets
// what was fed and not yet recorded.
void Feed(const uint8_t* data, size_t bytes);
// Bytes fed and not yet recorded, and how many null inputs are open now.
size_t FedPending();
int OpenInputs();

}  // namespace zyv::nullaudio
