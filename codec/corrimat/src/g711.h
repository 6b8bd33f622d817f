/*
 * Declares conversions between linear PCM and 8-bit A-law and mu-law codes.
 */
#pragma once
#include <cstdint>

namespace corrimat {
uint8_t LinearToAlaw(int pcm);
int AlawToLinear(uint8_t code);
uint8_t LinearToUlaw(int pcm);
int UlawToLinear(uint8_t code);
}  // namespace corrimat
