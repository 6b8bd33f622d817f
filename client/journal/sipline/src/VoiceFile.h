// The voice files the line plays: WAVE files read into 8 kHz mono samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The longest file the line plays: ten minutes.
constexpr size_t kVoiceFileMaxSamples = 8000 * 600;

// The file's samples at 8 kHz, mono. False with the reason for a file that is
// missing, is no WAVE file of 16-bit PCM, A-law or mu-law, has a rate other
// than 8, 16, 24, 32 or 48 kHz, or is longer than the longest. For a ".vox"
// name that is no WAVE file, the ".wav" file of the same name (the case of
// the extension aside) is read instead.
bool ReadVoiceFile(const std::string& path, std::vector<int16_t>& samples, std::string& why);
