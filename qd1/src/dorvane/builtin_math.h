// The powers of "?Math" "pow": a to the power b (1 for b <= 0) with the bits
// repeated multiplication leaves in 32 or 64 bits, in log2(b) steps.
#pragma once

#include <cstdint>

std::uint32_t PowWrapped32(std::uint32_t a, std::int32_t b);
std::uint64_t PowWrapped64(std::int64_t a, std::int32_t b);
