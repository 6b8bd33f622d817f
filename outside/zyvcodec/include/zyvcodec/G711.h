// G.711 (ZYV_CODEC_PCM_MULAW and ZYV_CODEC_PCM_ALAW): one code byte to a
// 16-bit sample and back, the tables of the standard.
#pragma once

#include <cstdint>

int ZyvMuLawToPcm(uint8_t code);
int ZyvALawToPcm(uint8_t code);
// Samples beyond the code's range give its largest code of the sign.
uint8_t ZyvPcmToMuLaw(int pcm);
uint8_t ZyvPcmToALaw(int pcm);
