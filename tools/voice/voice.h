// Spoken voice lines for the qd1 data: raw speech samples (16-bit signed,
// little-endian, mono, as sox writes them from a speech synthesizer's WAV)
// and the lip-sync bytes the message box reads beside a voice: one byte per
// 1/30 s of the line, its loudness from 0 (silence) to 255, where the box
// opens a mouth above 20 and closes it below 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdvoice {

// The samples of raw 16-bit little-endian bytes, scaled to -1 .. 1 (a last
// odd byte is not a sample).
std::vector<float> SamplesFromS16(const std::string& bytes);

// One loudness byte per 1/30 s window (the last window may be shorter): the
// window's RMS level times 512, at most 255.  Empty for a rate below 30.
std::vector<std::uint8_t> LipSyncBytes(const std::vector<float>& samples, int rate);

}  // namespace qdvoice
