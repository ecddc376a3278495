// The shared save writer: whole replacement, permissions, what a failed
// write leaves, and which temporaries the next write removes.
#include "common/savefile/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/savefile/sync_recorder.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

using atomicfile::ReplaceFile;
using atomicfile::WriteResult;

// A directory is listed in no fixed order; the set sorts the names so that they can be compared
// with a literal.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Wraps the single-buffer form of ReplaceFile, with a default mode for tests that do not look at
// permissions.
WriteResult Write(const std::string& path, const std::string& bytes, mode_t mode = 0640) {
  return ReplaceFile(path, bytes.data(), bytes.size(), mode);
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheGivenModeFromPieces) {
  const std::string dir = qdtest::MakeTempDir("atomic_pieces");
  const std::string path = dir + "/save.dat";
  // Much longer than the 8 bytes that follow, so writing over the old file without replacing it
  // would leave a tail of 'a'.
  ASSERT_EQ(Write(path, std::string(5000, 'a')), WriteResult::kWritten);
  // The empty piece in the middle must add nothing and must not end the write early.
  const atomicfile::Piece pieces[] = {{"head", 4}, {"", 0}, {"tail", 4}};
  ASSERT_EQ(ReplaceFile(path, pieces, 3, 0604), WriteResult::kWritten);
  EXPECT_EQ(qdtest::ReadFile(path), "headtail");
  // 0604 differs from the 0640 of the first write, so the mode must come from this call and not
  // from the file it replaces.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"save.dat"}));
  // A bare name is a file of the working folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  // Not a fatal check, so the working folder, which the whole process shares, is put back even if
  // the write fails.
  EXPECT_EQ(Write("bare.dat", "x"), WriteResult::kWritten);
  fs::current_path(cwd);
  EXPECT_EQ(qdtest::ReadFile(dir + "/bare.dat"), "x");
}

TEST(AtomicFile, SyncsTheTemporaryBeforeTheRenameAndTheFolderAfter) {
  // The recorded paths are compared with this one as text, so symbolic links in the temporary
  // folder's path are resolved first.
  const std::string dir = fs::canonical(qdtest::MakeTempDir("atomic_sync")).string();
  const std::string path = dir + "/save.dat";
  ASSERT_EQ(Write(path, "old"), WriteResult::kWritten);
  // Created after the first write, so the two syncs counted below belong to the replacement.
  qdtest::SyncRecorder recorder(path);
  ASSERT_EQ(Write(path, "new"), WriteResult::kWritten);
  const std::vector<qdtest::SyncRecorder::Sync> syncs = recorder.Syncs();
  ASSERT_EQ(syncs.size(), 2u);
  // rfind with position 0 tests for a prefix; the ending of the temporary's name changes from
  // write to write.
  EXPECT_EQ(syncs[0].path.rfind(path + ".tmp-", 0), 0u) << syncs[0].path;
  EXPECT_EQ(syncs[0].target, "old") << "the new bytes are on the disk before they replace the old ones";
  EXPECT_EQ(syncs[1].path, dir);
  EXPECT_EQ(syncs[1].target, "new") << "the folder is synced once the new name is in it";
}

TEST(AtomicFile, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
  const std::string dir = qdtest::MakeTempDir("atomic_fail");
  const std::string path = dir + "/save.dat";
  ASSERT_EQ(Write(path, "old"), WriteResult::kWritten);
  // Fails before the first byte, after one byte and in the middle of the 10000 bytes.
  for (long failAt : {0L, 1L, 4096L}) {
    atomicfile::testing::FailWritesAfter(failAt);
    const WriteResult r = Write(path, std::string(10000, 'n'));
    // Switched off before the checks, so that a failed check cannot leave later writes failing.
    atomicfile::testing::FailWritesAfter(-1);
    EXPECT_EQ(r, WriteResult::kFailed) << failAt;
    EXPECT_EQ(qdtest::ReadFile(path), "old") << failAt;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"save.dat"})) << failAt;
  }
  // The target is a folder: the rename fails, the folder stays.
  fs::create_directory(dir + "/folder.dat");
  EXPECT_EQ(Write(dir + "/folder.dat", "x"), WriteResult::kFailed);
  EXPECT_TRUE(fs::is_directory(dir + "/folder.dat"));
  // No folder to write into.
  EXPECT_EQ(Write(dir + "/missing/save.dat", "x"), WriteResult::kCannotCreate);
  // Neither failure leaves a temporary behind, and the missing folder has not been created.
  EXPECT_EQ(Names(dir), (std::set<std::string>{"save.dat", "folder.dat"}));
}

// A temporary is the target's name, ".tmp-" and six characters. The lock, not the age or the
// content, tells whether its writer is alive.
TEST(AtomicFile, NextWriteRemovesTemporariesOfDeadWritersOfTheSameFileOnly) {
  const std::string dir = qdtest::MakeTempDir("atomic_stale");
  const std::string path = dir + "/save.dat";
  // What a write that died leaves: a temporary nobody holds.
  qdtest::WriteFile(dir + "/save.dat.tmp-Ab12Cd", "");
  qdtest::WriteFile(dir + "/save.dat.tmp-zzzzzz", "half a sa");
  // A writer at work holds its temporary locked; other names are not ours.
  const std::string live = dir + "/save.dat.tmp-LIVE00";
  qdtest::WriteFile(live, "busy");
  // A flock lock belongs to the open file, not to the process, so it also holds off the writer
  // running in this same test.
  const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Near misses that must stay: another target's temporary, seven characters instead of six, no
  // ending at all, and a different suffix.
  for (const char* other : {"other.dat.tmp-Ab12Cd", "save.dat.tmp-toolong", "save.dat.tmp", "save.dat.bak"})
    qdtest::WriteFile(dir + "/" + other, "keep");

  ASSERT_EQ(Write(path, "new"), WriteResult::kWritten);
  ::close(fd);
  EXPECT_EQ(qdtest::ReadFile(path), "new");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"save.dat", "save.dat.tmp-LIVE00", "other.dat.tmp-Ab12Cd",
                                               "save.dat.tmp-toolong", "save.dat.tmp", "save.dat.bak"}));
  // Once its writer is gone, the next write removes it too.
  ASSERT_EQ(Write(path, "newer"), WriteResult::kWritten);
  // Closing the descriptor dropped the lock, so the leftover now counts as dead.
  EXPECT_FALSE(fs::exists(live));
}

}  // namespace
