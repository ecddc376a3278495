/*
 * Exercises reading, writing and deleting save slots in a temporary documents folder, then the
 * CFile class on its own. SetUp points the environment at that folder before SaveFolderInit, and
 * the tests then compare what the slot functions report with what lies on disk. A write either
 * replaces the whole file or leaves the previous one intact with no temporary beside it. A read of
 * a missing or short file fails and zeroes the buffer, while a file that exists but cannot be read
 * leaves the buffer alone.
 */
#include "framework/savefile/save_slot_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/savefile/file.h"
#include "framework/system/save_folder.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// 172 units of 128 bytes make the 22016-byte file that the round trip test expects.
constexpr int kSlotUnits = 172;
constexpr uint32_t kSlotBytes = kSlotUnits * kSaveUnitBytes;

// The i * 7 term alone repeats every 256 bytes, so i >> 8 shifts each block by one and misplaced
// blocks show. With seed 3, byte 0 is 3 and byte 256 is 4.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

class SaveSlotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = qdtest::MakeTempDir("docs");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    ASSERT_TRUE(SaveFolderInit());
    dir_ = docs_ + "/My Games/Brindlecove/OSV/english/";
  }
  void TearDown() override { SaveFolderClear(); }

  // Names of the save folder's temporary files, space separated.
  std::string Temporaries() const {
    std::string names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".tmp") != std::string::npos) names += " " + e.path().filename().string();
    return names;
  }

  qdtest::ScopedEnv env_;
  std::string docs_, dir_;
};

TEST_F(SaveSlotFileTest, SlotNumbersNameTheFilesFromOne) {
  // Slots count from 0 and file numbers from 1, padded to two digits: slot 9 is file 10.
  const struct { int slot; const char* name; } names[] = {
      {0, "ZAVE_SaveData01.dat"}, {9, "ZAVE_SaveData10.dat"}, {29, "ZAVE_SaveData30.dat"}};
  for (const auto& n : names) EXPECT_EQ(SaveSlotFileName(n.slot), n.name);
}

TEST_F(SaveSlotFileTest, SlotImagesRoundTripWithTheirTime) {
  const auto image = Pattern(kSlotBytes, 3);
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(SaveSlotFileWrite(0, kSlotUnits, image.data(), 29));
  ASSERT_EQ(fs::file_size(dir_ + "ZAVE_SaveData30.dat"), 22016u);
  EXPECT_EQ(Temporaries(), "");

  std::vector<uint8_t> back(kSlotBytes, 0xEE);
  uint64_t time = 0;
  ASSERT_TRUE(SaveSlotFileRead(0, kSlotUnits, back.data(), 29, &time));
  EXPECT_EQ(back, image);
  // The time is local and in 100 ns ticks since 1601.
  std::tm local{};
  localtime_r(&before, &local);
  // tm_gmtoff moves UTC to local time, 11644473600 is the seconds from 1601 to 1970, and a second
  // has 10000000 ticks.
  const uint64_t expected = (uint64_t(before) + local.tm_gmtoff + 11644473600ull) * 10000000ull;
  // The file time may lie up to 2 seconds before the expected value and up to 60 seconds after it.
  EXPECT_GE(time + 20000000ull, expected);
  EXPECT_LE(time, expected + 600000000ull);

  // A part of the image: the unit arguments give only the length.
  std::vector<uint8_t> head(2 * kSaveUnitBytes);
  // Units 5 to 7 ask for 2 units, 256 bytes, and these come from the start of the file, not from
  // unit 5.
  ASSERT_TRUE(SaveSlotFileRead(5, 7, head.data(), 29, &time));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin()));
}

TEST_F(SaveSlotFileTest, MissingAndShortFilesReadAsZerosAndFail) {
  std::vector<uint8_t> buffer(kSlotBytes, 0xAA);
  uint64_t time = 77;
  // Slot 4 has no file yet. The time keeps its 77, so callers cannot take it as set after a
  // failure.
  EXPECT_FALSE(SaveSlotFileRead(0, kSlotUnits, buffer.data(), 4, &time));
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSlotBytes, 0));
  EXPECT_EQ(time, 77u);

  qdtest::WriteFile(dir_ + "ZAVE_SaveData05.dat", std::string(1000, 'x'));
  std::fill(buffer.begin(), buffer.end(), 0xAA);
  EXPECT_FALSE(SaveSlotFileRead(0, kSlotUnits, buffer.data(), 4, &time));
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSlotBytes, 0)) << "no half-read image survives";

  std::vector<uint8_t> options(44, 0xAA);
  EXPECT_FALSE(SaveSlotRead("ZAVE_SystemSaveData.dat", options.data(), 44));
  EXPECT_EQ(options, std::vector<uint8_t>(44, 0));
  qdtest::WriteFile(dir_ + "ZAVE_SystemSaveData.dat", "OPT3");
  EXPECT_FALSE(SaveSlotRead("ZAVE_SystemSaveData.dat", options.data(), 44));
}

TEST_F(SaveSlotFileTest, NamedFilesRoundTrip) {
  const auto options = Pattern(44, 9);
  ASSERT_TRUE(SaveSlotWrite("ZAVE_SystemSaveData.dat", options.data(), 44));
  std::vector<uint8_t> back(44);
  ASSERT_TRUE(SaveSlotRead("ZAVE_SystemSaveData.dat", back.data(), 44));
  EXPECT_EQ(back, options);
  // A longer file gives its first bytes.
  std::vector<uint8_t> first(10);
  // Only a file shorter than the request fails; asking for 10 of 44 bytes succeeds.
  ASSERT_TRUE(SaveSlotRead("ZAVE_SystemSaveData.dat", first.data(), 10));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), options.begin()));
}

TEST_F(SaveSlotFileTest, UnreadableFileFailsWithoutTouchingTheBuffer) {
  fs::create_directory(dir_ + "ZAVE_SaveData03.dat");  // exists, cannot be read as a file
  std::vector<uint8_t> buffer(kSlotBytes, 0x5A);
  // The output is captured only to keep it out of the test log; its text is not checked.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveSlotFileRead(0, kSlotUnits, buffer.data(), 2, nullptr));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(buffer, std::vector<uint8_t>(kSlotBytes, 0x5A));
}

TEST_F(SaveSlotFileTest, FailedWritesKeepThePreviousSave) {
  const auto old = Pattern(kSlotBytes, 1);
  ASSERT_TRUE(SaveSlotFileWrite(0, kSlotUnits, old.data(), 0));
  const auto fresh = Pattern(kSlotBytes, 2);

  // 1. The disk fills up in the middle of the write.
  struct sigaction ignore {}, previous {};
  // SIGXFSZ ends the process by default. Ignored, it lets the write past the limit return an error
  // instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops, below the 22016 bytes of the image, so the saved value can be put
  // back without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool wrote = SaveSlotFileWrite(0, kSlotUnits, fresh.data(), 0);
  // Limit and signal handler are restored before the result is checked, so nothing that follows
  // runs under them.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(wrote);

  // 2. The file cannot be created at all (its folder is gone for a moment).
  const std::string away = docs_ + "/away";
  fs::rename(dir_, away);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveSlotFileWrite(0, kSlotUnits, fresh.data(), 0));
  const std::string printed = testing::internal::GetCapturedStdout();
  // The folder must be back before the read below, which needs the old save.
  fs::rename(away, dir_);
  EXPECT_EQ(printed, "Can not open \"" + dir_ + "ZAVE_SaveData01.dat\n");

  std::vector<uint8_t> back(kSlotBytes);
  ASSERT_TRUE(SaveSlotFileRead(0, kSlotUnits, back.data(), 0, nullptr));
  EXPECT_EQ(back, old);
  EXPECT_EQ(Temporaries(), "") << "no temporary file left";
}

TEST_F(SaveSlotFileTest, TemporariesOfACrashedWriteGoWithTheNextWrite) {
  // What a write cut short by a crash leaves beside each file.
  for (const char* name : {"ZAVE_SaveData02.dat.tmp-x1Y2z3", "ZAVE_SystemSaveData.dat.tmp-000000"})
    qdtest::WriteFile(dir_ + name, "");
  const auto image = Pattern(kSlotBytes, 6);
  ASSERT_TRUE(SaveSlotFileWrite(0, kSlotUnits, image.data(), 1));
  // Writing slot 1 clears the leftovers of ZAVE_SaveData02.dat alone; the system file's stay until
  // that file is written.
  EXPECT_EQ(Temporaries(), " ZAVE_SystemSaveData.dat.tmp-000000") << "only the written file's";
  ASSERT_TRUE(SaveSlotWrite("ZAVE_SystemSaveData.dat", image.data(), 44));
  EXPECT_EQ(Temporaries(), "");
}

TEST_F(SaveSlotFileTest, DeleteRemovesTheFileAndAcceptsAMissingOne) {
  const auto image = Pattern(kSlotBytes, 4);
  ASSERT_TRUE(SaveSlotFileWrite(0, kSlotUnits, image.data(), 6));
  EXPECT_TRUE(SaveSlotDelete(6));
  EXPECT_FALSE(fs::exists(dir_ + "ZAVE_SaveData07.dat"));
  // Deleting is repeatable: a slot whose file is already gone, or was never written, also counts
  // as success.
  EXPECT_TRUE(SaveSlotDelete(6));
  EXPECT_TRUE(SaveSlotDelete(20));
}

TEST_F(SaveSlotFileTest, WithoutASaveRootFilesGoBelowTheWorkingDirectory) {
  SaveFolderClear();
  // The folder made in SetUp has to go first, because a plain file then takes its name and makes
  // SaveFolderInit fail.
  fs::remove_all(docs_ + "/My Games");
  qdtest::WriteFile(docs_ + "/My Games", "blocks the save root");
  EXPECT_FALSE(SaveFolderInit());
  const std::string work = qdtest::MakeTempDir("cwd");
  fs::create_directory(work + "/english");
  const auto cwd = fs::current_path();
  fs::current_path(work);
  const auto image = Pattern(256, 5);
  const bool ok = SaveSlotFileWrite(0, 2, image.data(), 1);
  // The working directory belongs to the whole process, so it is restored before the checks, which
  // use the path in work instead.
  fs::current_path(cwd);
  EXPECT_TRUE(ok);
  EXPECT_EQ(fs::file_size(work + "/english/ZAVE_SaveData02.dat"), 256u);
}

TEST(CFileTest, OpenModesAndUnsupportedCalls) {
  const std::string dir = qdtest::MakeTempDir("cfile");
  CFile file;
  testing::internal::CaptureStdout();
  EXPECT_EQ(file.Open(dir + "\\missing.dat", CFile::kModeRead), CFile::kFailure);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not open \"" + dir + "/missing.dat\n");
  EXPECT_EQ(file.Open(dir + "\\made.dat", CFile::kModeWrite), 0) << "backslashes become '/'";
  EXPECT_EQ(file.path(), dir + "/made.dat");
  // Reopen fails even on an open file, but leaves it usable: the write below still succeeds.
  EXPECT_EQ(file.Reopen(), CFile::kFailure);
  uint32_t n = 0;
  EXPECT_TRUE(file.Write("abc", 3, &n));
  EXPECT_EQ(n, 3u);
  uint64_t time = 0;
  EXPECT_TRUE(file.GetLastWriteTime(&time));
  EXPECT_TRUE(file.Close());
  // Once closed, the object refuses both a time query and a second Close.
  EXPECT_FALSE(file.GetLastWriteTime(&time));
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(qdtest::ReadFile(dir + "/made.dat"), "abc");
}

}  // namespace
