// The pack and compressed-file containers, read against the writer in
// tools/pack and against hand-made bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pack_format.h"
#include "pack_writer.h"

namespace {

// A pack source that owns its bytes.
struct StringSource : std::string, pack::MemorySource {
  // Bases are built in declaration order, so the string already owns its bytes when MemorySource
  // is given their address and size.
  explicit StringSource(std::string s)
      : std::string(std::move(s)), pack::MemorySource(data(), size()) {}
};

// Lowest byte first: 40 becomes 28 00 00 00 in hex.
std::string LE32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
  return s;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string Repeated(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

// Reads every entry of a pack back through the directory.
std::vector<std::pair<std::string, std::string>> ReadAll(const std::string& packBytes) {
  // Goes through the directory as a reader of a pack would: take the offset and stored size, read
  // those bytes, then unpack them according to the entry's flag. The checks are EXPECTs because a
  // function that returns a value cannot use ASSERT.
  StringSource source(packBytes);
  std::vector<pack::PackEntry> entries;
  EXPECT_TRUE(pack::ReadPackDirectory(source, entries));
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : entries) {
    std::vector<uint8_t> stored(e.storedSize), content;
    EXPECT_TRUE(source.ReadAt(e.offset, stored.data(), e.storedSize));
    EXPECT_TRUE(pack::UnpackEntry(stored.data(), stored.size(), e.compressed, content)) << e.name;
    out.emplace_back(e.name, Bytes(content));
  }
  return out;
}

TEST(PackFormat, WriterMadePackWithMixedEntriesReadsBackByteExact) {
  std::string binary;
  // Spreads the values so that compression gains little. For i = 1, 7919 >> 3 is 989, or 0x3DD,
  // and the cast keeps 0xDD.
  for (int i = 0; i < 3000; ++i) binary.push_back(char((i * 7919) >> 3));
  std::vector<packtool::PackInput> inputs = {
      {"script/main.lua", Repeated("print('hello')\n", 40), true},
      {"image/a.png", binary, false},
      {"empty.txt", "", true},
      {"empty_plain.txt", "", false},
      {"", "unnamed", false},  // an empty name is kept empty
      {"noise.bin", binary, true},  // does not shrink, still stored compressed
  };
  // Entries must come back in the order written, since the loop below compares them by index and
  // one of the names is empty.
  auto got = ReadAll(packtool::WritePack(inputs));
  ASSERT_EQ(got.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(got[i].first, inputs[i].name);
    EXPECT_EQ(got[i].second, inputs[i].data) << inputs[i].name;
  }
}

TEST(PackFormat, HandMadePackOffsetsFollowTheDirectory) {
  // H = 40: magic, H, count 3, records of 10, 20 and 5 stored bytes; the third entry's data start at 40 + 10 + 20 = 70.
  std::string dir = LE32(3) + LE32(10) + char(0) + char(3) + "abc" + LE32(20) + char(0) + char(6) +
                    "de.txt" + LE32(5) + char(0) + char(1) + "f";
  // The directory is 4 bytes of count plus records of 9, 12 and 7 bytes, 32 in total; with the 8
  // bytes of magic and size that makes 40.
  std::string bytes = "PACC" + LE32(8 + uint32_t(dir.size())) + dir;
  ASSERT_EQ(bytes.size(), 40u);
  bytes += std::string(10, 'x') + std::string(20, 'y') + "hello";
  StringSource source(bytes);
  std::vector<pack::PackEntry> entries;
  ASSERT_TRUE(pack::ReadPackDirectory(source, entries));
  ASSERT_EQ(entries.size(), 3u);
  // Offsets are not stored. Each is the header size plus the stored sizes of the entries before
  // it: 40, 40 + 10, 50 + 20.
  EXPECT_EQ(entries[0].offset, 40u);
  EXPECT_EQ(entries[1].offset, 50u);
  EXPECT_EQ(entries[2].offset, 70u);
  EXPECT_EQ(entries[1].name, "de.txt");
  EXPECT_EQ(entries[2].name, "f");
  EXPECT_EQ(entries[2].storedSize, 5u);
}

TEST(PackFormat, EmptyPackIsAValidArchive) {
  // The smallest header: magic, size and a count of zero, 12 bytes together.
  StringSource source("PACC" + LE32(12) + LE32(0));
  // The old entry must be gone afterwards, so the reader has to clear its output rather than
  // append to it.
  std::vector<pack::PackEntry> entries{{"stale", 1, 1, false}};
  EXPECT_TRUE(pack::ReadPackDirectory(source, entries));
  EXPECT_TRUE(entries.empty());
}

TEST(PackFormat, DamagedPacksAreRefused) {
  const std::string good =
      packtool::WritePack({{"a.txt", Repeated("abc", 50), true}, {"b.txt", "plain", false}});
  // Directory of `good`: count at 8, record "a.txt" at 12 (S 12..15, flag 16, n 17,
  // name 18..22), record "b.txt" at 23 (S 23..26, flag 27, n 28, name 29..33).
  const uint32_t header = 8 + 4 + (6 + 5) * 2;
  // Guards the patch positions used below: if the writer's layout changed, the cases would damage
  // the wrong fields.
  ASSERT_EQ(pack::ReadLE32(reinterpret_cast<const uint8_t*>(good.data()) + 4), header);
  // Overwrites bytes in place without changing the length, so each patched case differs from the
  // good pack in a single field.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // The wrapping case matters for 32-bit sums: 34 + 0xFFFFFFFF wraps to 33, which would look like
  // an offset inside the file. The name length 0x30 claims 48 bytes where the directory has 5
  // left.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"magic only", "PACC"},
      {"wrong magic", patched(0, "PACK")},
      {"header size past the end", patched(4, LE32(uint32_t(good.size()) + 1))},
      {"header size without a count", patched(4, LE32(8))},
      {"header size below the records", patched(4, LE32(header - 3))},
      {"count larger than the directory holds", patched(8, LE32(3))},
      {"huge count", patched(8, LE32(0xFFFFFFFFu))},
      {"name runs past the directory", patched(28, "\x30")},
      {"stored size past the end", patched(23, LE32(0x7FFFFFFF))},
      {"stored size wraps", patched(12, LE32(0xFFFFFFFFu))},
      {"truncated data", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    StringSource source(c.bytes);
    std::vector<pack::PackEntry> entries;
    EXPECT_FALSE(pack::ReadPackDirectory(source, entries)) << c.what;
    // A refused pack must leave no entries behind, even when the first record was read before the
    // damage was met.
    EXPECT_TRUE(entries.empty()) << c.what;
  }
}

TEST(PackFormat, DamagedCompressedEntriesAreRefused) {
  const std::string text = Repeated("the quick brown fox ", 20);
  // A compressed entry is its unpacked size in 4 bytes followed by the LZF data. Here the text is
  // 400 bytes long.
  std::string stored = LE32(uint32_t(text.size())) + packtool::LzfCompress(text);
  auto unpack = [](const std::string& s, bool compressed) {
    std::vector<uint8_t> out;
    bool ok = pack::UnpackEntry(reinterpret_cast<const uint8_t*>(s.data()), s.size(), compressed, out);
    return std::make_pair(ok, Bytes(out));
  };
  EXPECT_EQ(unpack(stored, true), std::make_pair(true, text));

  std::string longer = stored, shorter = stored, truncated = stored, huge = stored;
  // The stated size must match the decoded one exactly, so 401 and 399 are both refused although
  // the LZF data itself is intact.
  longer.replace(0, 4, LE32(uint32_t(text.size() + 1)));
  shorter.replace(0, 4, LE32(uint32_t(text.size() - 1)));
  truncated.resize(stored.size() - 3);
  // Claims nearly 4 GiB from a few bytes of input, which has to end in a refusal like the other
  // cases.
  huge.replace(0, 4, LE32(0xFFFFFFF0u));
  for (const std::string* s : {&longer, &shorter, &truncated, &huge}) {
    auto r = unpack(*s, true);
    EXPECT_FALSE(r.first);
    // Output from a partly decoded entry must not reach the caller.
    EXPECT_TRUE(r.second.empty());
  }
  EXPECT_FALSE(unpack("abc", true).first);  // no room for the unpacked size
}

TEST(CompFile, DecodesWriterMadeAndHandMadeFiles) {
  auto decode = [](const std::string& s, std::string* content) {
    std::vector<uint8_t> out;
    auto r = pack::DecodeComp(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
    *content = Bytes(out);
    return r;
  };
  std::string content;
  // 200 decoded bytes from a far shorter file.
  const std::string zeros(200, '\0');
  std::string file = packtool::WriteComp(zeros);
  // Bytes 4 to 7 hold the decoded size, lowest byte first: 200 is 0xC8.
  ASSERT_EQ(file.substr(4, 4), std::string("\xC8\0\0\0", 4));
  ASSERT_LT(file.size(), 200u);
  EXPECT_EQ(decode(file, &content), pack::CompResult::Decoded);
  EXPECT_EQ(content, zeros);

  // Hand-made: literal run "a", then a back reference copying 8 bytes from one back.
  std::string hand = std::string("COMP") + LE32(9) + std::string("\x00" "a" "\xC0\x00", 4);
  // Control byte 0x00 is a run of one literal. In 0xC0 the top three bits are 6, which means 6 + 2
  // = 8 bytes, and offset 0 means one back. The copy overlaps its own output, so it repeats the a
  // and gives 1 + 8 = 9 bytes.
  EXPECT_EQ(decode(hand, &content), pack::CompResult::Decoded);
  EXPECT_EQ(content, "aaaaaaaaa");

  // An empty file is still a compressed file: it decodes to nothing and is not reported as raw.
  EXPECT_EQ(decode(packtool::WriteComp(""), &content), pack::CompResult::Decoded);
  EXPECT_EQ(content, "");
}

TEST(CompFile, ShortOrForeignFilesStayRawAndDamagedOnesAreRefused) {
  std::vector<uint8_t> out;
  auto decode = [&](const std::string& s) {
    return pack::DecodeComp(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
  };
  EXPECT_EQ(decode("COMP\x01\0\0"), pack::CompResult::NotComp);  // 7 bytes
  EXPECT_EQ(decode("comp0000abcdef"), pack::CompResult::NotComp);
  EXPECT_EQ(decode(""), pack::CompResult::NotComp);

  std::string good = packtool::WriteComp(Repeated("0123456789", 30));
  std::string wrongSize = good, cut = good, badRef = std::string("COMP") + LE32(9) + "\x00" "a" "\xC0\x05";
  // The content is 300 bytes, so the header now claims one byte more than the data decode to.
  wrongSize.replace(4, 4, LE32(301));
  cut.resize(good.size() - 2);
  for (const std::string& s : {wrongSize, cut, badRef, std::string("COMP") + LE32(0xFFFFFFFFu) + "xyz",
                               std::string("COMP") + LE32(0) + "junk"}) {
    // These begin with the COMP magic, so they count as damaged compressed files and are not
    // passed on as raw data.
    EXPECT_EQ(decode(s), pack::CompResult::Damaged);
    EXPECT_TRUE(out.empty());
  }
}

// The last extension decides, in either case: a.packs.bak is no pack. A name ending in a bare dot
// counts as a streamed pack, while pack with no dot is not one.
TEST(PackNames, StreamedAndPackExtensions) {
  struct {
    const char* name;
    bool pack, streamed;
  } cases[] = {
      {"a.pack", true, false},   {"a.PACKS", true, true},      {"dir.x/a.packs", true, true},
      {"a.packs.bak", false, false}, {"a.", true, true},       {"pack", false, false},
      {"a.pak", false, false},   {"voice.Pack", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack::IsPackName(c.name), c.pack) << c.name;
    // In these cases a streamed name is also a pack name, but a plain .pack is not streamed.
    EXPECT_EQ(pack::IsStreamedPackName(c.name), c.streamed) << c.name;
  }
}

}  // namespace
