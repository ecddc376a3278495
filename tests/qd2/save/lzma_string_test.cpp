// The LZMA string container: round trips, a container around a stream made
// by an independent encoder (liblzma's LZMA1 "alone" format), and damaged
// input.
#include <gtest/gtest.h>
#include <lzma.h>

#include <ostream>
#include <random>
#include <string>

#include "LzmaString.h"

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string ScriptLike(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i)
    s += "save.flag[" + std::to_string(i % 97) + "] = { name = \"room" + std::to_string(i % 13) +
         "\", seen = true }\n";
  s.resize(n);
  return s;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Our container around liblzma's LZMA1 encoding of `s`: its 13-byte header
// holds the 5 property bytes and an unknown size (so an end marker follows
// the data).
std::string ContainerFromLiblzma(const std::string& s) {
  lzma_options_lzma options;
  EXPECT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = 1 << 16;
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
  std::string out(s.size() + s.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const uint8_t*>(s.data());
  stream.avail_in = s.size();
  stream.next_out = reinterpret_cast<uint8_t*>(out.data());
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(stream.total_out);
  lzma_end(&stream);
  return Le32(static_cast<uint32_t>(s.size())) + out.substr(0, 5) + out.substr(13);
}

struct RoundTrip {
  const char* name;
  std::string data;
};

// Test names show the case's name, not its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class LzmaRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LzmaRoundTrip, DecompressGivesBackTheString) {
  const std::string& s = GetParam().data;
  const std::string packed = DataCompress(s);
  ASSERT_GE(packed.size(), kLzmaHeaderSize);
  EXPECT_EQ(packed.substr(0, 4), Le32(static_cast<uint32_t>(s.size())));
  // Dictionary of 16 KiB in the property bytes.
  EXPECT_EQ(packed.substr(5, 4), Le32(16384));
  EXPECT_EQ(DataDecompress(packed), s);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, LzmaRoundTrip,
    ::testing::Values(RoundTrip{"Empty", ""}, RoundTrip{"NulBytes", std::string(300, '\0')},
                      RoundTrip{"MixedNul", std::string("a\0b\0\0c", 6)},
                      RoundTrip{"Over16KiB", ScriptLike(100000)},
                      RoundTrip{"Random", RandomBytes(50000, 7)}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(LzmaContainer, StreamOfAnIndependentEncoderDecodes) {
  for (const std::string& s : {std::string("x"), ScriptLike(40000), RandomBytes(3000, 3)}) {
    EXPECT_EQ(DataDecompress(ContainerFromLiblzma(s)), s);
  }
}

TEST(LzmaContainer, DamagedInputGivesWhatWasDecoded) {
  const std::string s = ScriptLike(60000);
  const std::string packed = DataCompress(s);

  EXPECT_EQ(DataDecompress(""), "");
  EXPECT_EQ(DataDecompress(packed.substr(0, 8)), "");
  // Only the header: no stream bytes, nothing decoded.
  EXPECT_EQ(DataDecompress(packed.substr(0, 9)), "");

  // A cut stream gives a prefix of the string.
  for (size_t cut : {packed.size() / 4, packed.size() / 2, packed.size() * 3 / 4}) {
    const std::string got = DataDecompress(packed.substr(0, cut));
    EXPECT_LT(got.size(), s.size()) << cut;
    EXPECT_EQ(got, s.substr(0, got.size())) << cut;
  }

  // The stored length bounds the output; a length beyond the data costs
  // nothing: the decoder stops at its end code.
  EXPECT_EQ(DataDecompress(Le32(1000) + packed.substr(4)), s.substr(0, 1000));
  EXPECT_EQ(DataDecompress(Le32(0xFFFFFFFFu) + packed.substr(4)), s);

  // Impossible properties: nothing.
  std::string badProps = packed;
  badProps[4] = static_cast<char>(225);
  EXPECT_EQ(DataDecompress(badProps), "");

  // A flipped byte in the middle: whatever came before the damage, never
  // more than the stored length.
  std::string flipped = packed;
  flipped[packed.size() / 2] ^= 0x5A;
  const std::string got = DataDecompress(flipped);
  EXPECT_LE(got.size(), s.size());
  EXPECT_EQ(got.substr(0, 1000), s.substr(0, 1000));
}

}  // namespace
