// WAV files of the engine's sound: 44,100 Hz, stereo, 16-bit PCM.
#pragma once
#include <cstdint>
#include <cstdio>

// The 44-byte RIFF/WAVE header for d bytes of samples; true when written.
bool wav_header(std::FILE* f, uint32_t data_bytes);
// The same header as bytes.
void wav_header_bytes(uint8_t out[44], uint32_t data_bytes);
