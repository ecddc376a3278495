// Save files and the save job under a temporary documents folder, read
// through the file layer on the engine's null device.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <irrlicht.h>

#include "CSaveLoad.h"
#include "IrrFile.h"
#include "SaveCrc16.h"
#include "SaveFile.h"
#include "SaveFlags.h"
#include "steam/SavePath.h"
#include "support/savefile/sync_recorder.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "win32/message_box.h"

namespace {

namespace fs = std::filesystem;

// Takes ints so that values above 0x7F can be listed directly. The push_back loop keeps zero
// bytes, where building the string from a char pointer would stop at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A set, because directory iteration gives no fixed order. Temporary files are listed too, so
// comparing the whole set also shows that no write left one behind.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Waits for a job's thread to end, polling as the script does each frame.
void Finish(CSaveLoad& job) {
  // The count bounds the polling: a job that still answers true after 10000 calls lets the test go
  // on and fail in its checks instead of hanging.
  for (int i = 0; i < 10000 && job.wait(); ++i) {
  }
}

// Each test gets its own documents folder, working folder and null device. The flags, the save
// folder, the file layer and the message observer are program-wide, so SetUp and TearDown both
// have to put them in a known state.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = qdtest::MakeTempDir("save-docs");
    // Has to be set before InitializeSaveFolder, which is meant to find the documents folder
    // through it. SaveRoot is read only after that.
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    Steam::ResetSaveFolder();
    Steam::InitializeSaveFolder();
    root_ = Steam::SaveRoot();
    ASSERT_FALSE(root_.empty());
    // Kept for TearDown. Names starting with "data:/" are relative to the working folder, so that
    // folder is temporary as well.
    oldCwd_ = fs::current_path();
    fs::current_path(qdtest::MakeTempDir("save-cwd"));
    ResetSaveFlags();
    device_ = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48));
    ASSERT_NE(device_, nullptr);
    SysInstallFileLayer(device_->getFileSystem());
    // Records each box as "caption: text", so tests can compare both the wording and the number of
    // boxes. The lambda captures the fixture, so TearDown has to clear it before the fixture goes
    // away.
    compat::win32::SetMessageBoxObserver(
        [this](const char* text, const char* caption, UINT type) {
          boxes_.push_back(std::string(caption) + ": " + text);
          EXPECT_EQ(type, MB_ICONERROR);
        });
  }
  void TearDown() override {
    compat::win32::SetMessageBoxObserver({});
    // A failed ASSERT leaves a test early, possibly with a write limit still set. Lifting it here
    // keeps it from reaching the next test.
    save::testing::FailWritesAfter(-1);
    // Detached before the device is dropped, because the layer was given the device's own file
    // system.
    SysInstallFileLayer(nullptr);
    if (device_) device_->drop();
    ResetSaveFlags();
    Steam::ResetSaveFolder();
    fs::current_path(oldCwd_);
  }

  qdtest::ScopedEnv env_;
  std::string docs_, root_;
  fs::path oldCwd_;
  irr::IrrlichtDevice* device_ = nullptr;
  std::vector<std::string> boxes_;
};

// An empty input gives back the start value 0xFFFF, and "123456789" is the customary check input
// for CRCs. The single zero byte shows that the string's length counts, not a terminator.
TEST(SaveFormat, ChecksumIsCrc16CcittFalse) {
  EXPECT_EQ(SaveCrc16(""), 0xFFFF);
  EXPECT_EQ(SaveCrc16("123456789"), 0x29B1);
  EXPECT_EQ(SaveCrc16(std::string(1, '\0')), 0xE1F0);
}

TEST(SaveFormat, ReaderAnswersPayloadOrError) {
  // A save starts with four bytes: the checksum, low byte first, then two zero bytes. 0x29B1 is
  // therefore stored as B1 29 00 00, and the payload follows.
  const std::string crc = Bytes({0xB1, 0x29, 0, 0});
  const struct {
    const char* what;
    std::string file;
    // Payload and error come back through the same string: kSaveError stands in for the payload
    // when the header is short, its high half is not zero or the checksum differs.
    std::string answer;
  } cases[] = {
      {"empty payload", Bytes({0xFF, 0xFF, 0, 0}), ""},
      {"checked payload", crc + "123456789", "123456789"},
      {"binary payload", Bytes({0xF0, 0xE1, 0, 0, 0}), std::string(1, '\0')},
      {"empty file", "", kSaveError},
      {"one byte", Bytes({0xFF}), kSaveError},
      {"three bytes", Bytes({0xFF, 0xFF, 0}), kSaveError},
      {"high half not zero", Bytes({0xFF, 0xFF, 1, 0}), kSaveError},
      {"payload changed", crc + "123456788", kSaveError},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseSaveFile(c.file.data(), c.file.size()), c.answer) << c.what;
}

TEST_F(SaveTest, WrittenSavesReadBackThroughTheJobAndDataRead) {
  // The explicit length 4 keeps the embedded zero byte and the 0xFF. With the 70000 letters the
  // payload is 70004 bytes, more than a 16-bit length could hold.
  const std::string binary = std::string("a\0b\xff", 4) + std::string(70000, 'x');
  for (const std::string& payload : {std::string("123456789"), binary, std::string()}) {
    CSaveLoad job;
    ASSERT_TRUE(job.write("savedata0:notes.dat", payload));
    Finish(job);
    EXPECT_EQ(job.read("savedata0:notes.dat"), payload);
    EXPECT_EQ(DataRead("savedata0:notes.dat"), payload);
  }
  // The empty payload comes last in the loop, so the file now holds just the header: checksum
  // 0xFFFF and two zero bytes.
  EXPECT_EQ(qdtest::ReadFile(root_ + "notes.dat"), Bytes({0xFF, 0xFF, 0, 0}));
  // Permissions of any new file, not those of the temporary one.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the second call puts the old value back. With a mask
  // of 022 the expected permissions are 0644.
  umask(mask);
  EXPECT_EQ(fs::status(root_ + "notes.dat").permissions(), fs::perms(0666 & ~mask));

  // "data:/" names live under "savedata/" in the working folder.
  fs::create_directories("savedata");
  CSaveLoad data;
  ASSERT_TRUE(data.write("data:/opt.dat", "options"));
  Finish(data);
  EXPECT_EQ(DataRead("data:/opt.dat"), "options");
  // substr(4) skips the checksum header and leaves the payload.
  EXPECT_EQ(qdtest::ReadFile("savedata/opt.dat").substr(4), "options");

  CSaveLoad reader;
  EXPECT_EQ(reader.read("savedata0:missing.dat"), kSaveNone);
  // Two bytes are too few for the header, so this file answers kSaveError, while a file that does
  // not exist answers kSaveNone.
  qdtest::WriteFile(root_ + "short.dat", "ab");
  EXPECT_EQ(reader.read("savedata0:short.dat"), kSaveError);
  EXPECT_TRUE(DataRemove("savedata0:short.dat"));
  EXPECT_EQ(DataRead("savedata0:short.dat"), kSaveNone);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(FolderNames(root_), (std::set<std::string>{"notes.dat"}));
}

// Every create and delete in a folder, in order, as "+name" and "-name".
class FolderWatch {
 public:
  // Only events after this point are seen, so the watch has to exist before the job starts.
  // IN_MOVED_TO is needed because a temporary file renamed to its final name raises no IN_CREATE.
  // IN_NONBLOCK lets Events() stop at an empty queue instead of waiting.
  explicit FolderWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO), 0);
  }
  ~FolderWatch() { close(fd_); }
  // Drains the queue, so a second call gives only newer events. Call it after Finish, or events of
  // the running job may be missing.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        const std::string name = e->len ? e->name : "";
        if (name.find(".dat.") == std::string::npos)  // temporary files aside
          events.push_back(((e->mask & IN_DELETE) ? "-" : "+") + name);
        // Events vary in length: e->len counts the name with its zero padding, and is 0 when there
        // is no name.
        p += sizeof(inotify_event) + e->len;
      }
    }
    return events;
  }

 private:
  int fd_ = -1;
};

// Saving part 01 first creates and deletes each of the five parts, none of which existed before.
// The last "+" is the real save, so the list has eleven events.
TEST_F(SaveTest, FirstSlotSaveProbesAllFivePartsAndLeavesOnlyTheFirst) {
  FolderWatch watch(root_);
  CSaveLoad job;
  ASSERT_TRUE(job.write("savedata0:game_SaveData_01.dat", "slot one"));
  Finish(job);
  EXPECT_EQ(watch.Events(),
            (std::vector<std::string>{"+game_SaveData_01.dat", "-game_SaveData_01.dat",
                                      "+game_SaveData_02.dat", "-game_SaveData_02.dat",
                                      "+game_SaveData_03.dat", "-game_SaveData_03.dat",
                                      "+game_SaveData_04.dat", "-game_SaveData_04.dat",
                                      "+game_SaveData_05.dat", "-game_SaveData_05.dat",
                                      "+game_SaveData_01.dat"}));
  EXPECT_EQ(FolderNames(root_), (std::set<std::string>{"game_SaveData_01.dat"}));
  EXPECT_EQ(job.read("savedata0:game_SaveData_01.dat"), "slot one");
}

TEST_F(SaveTest, ProbeKeepsWhatThePartsHold) {
  CSaveLoad first;
  ASSERT_TRUE(first.write("savedata0:game_SaveData_03.dat", "part three"));
  Finish(first);
  // The bytes "dama" are read as the header. Its high half "ma" is not zero, so the reader answers
  // kSaveError for this part.
  qdtest::WriteFile(root_ + "game_SaveData_04.dat", "damaged");

  CSaveLoad job;
  ASSERT_TRUE(job.write("savedata0:game_SaveData_01.dat", "new slot"));
  Finish(job);
  EXPECT_EQ(job.read("savedata0:game_SaveData_01.dat"), "new slot");
  EXPECT_EQ(job.read("savedata0:game_SaveData_03.dat"), "part three");
  // A damaged part is re-written with the reader's answer as its payload.
  EXPECT_EQ(job.read("savedata0:game_SaveData_04.dat"), kSaveError);
  // Parts 02 and 05 did not exist before the probe, so they are gone again after it.
  EXPECT_EQ(FolderNames(root_),
            (std::set<std::string>{"game_SaveData_01.dat", "game_SaveData_03.dat",
                                   "game_SaveData_04.dat"}));
}

TEST_F(SaveTest, UnwritableFolderShowsTheMessageOnceAndBlocksLaterProbes) {
  // A plain file where the region folder should be: nothing below it can be
  // made, even for root.
  qdtest::WriteFile(root_ + "english", "not a folder");
  Steam::SetSaveRegion(2);

  CSaveLoad first;
  // The probe runs inside write(), so the failure is known at once: write answers false and no
  // thread is left to wait for.
  EXPECT_FALSE(first.write("savedata0:game_SystemSaveData.dat", "system"));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Error: Could not write data."}));
  EXPECT_TRUE(IsSaveBlocked());
  EXPECT_TRUE(first.HasError());
  EXPECT_FALSE(first.wait());
  // The job in error refuses every later write, without a second message.
  EXPECT_FALSE(first.write("savedata0:other.dat", "x"));

  // Other jobs skip the probe; their thread then fails without a word.
  CSaveLoad second;
  // True means only that the job started. The blocked flag skips the probe, and the failure shows
  // later, as a save that cannot be read.
  EXPECT_TRUE(second.write("savedata0:game_SystemSaveData.dat", "system"));
  Finish(second);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(second.read("savedata0:game_SystemSaveData.dat"), kSaveNone);

  // A slot save probes its parts and fails the same way.
  CSaveLoad slot;
  EXPECT_FALSE(slot.write("savedata0:game_SaveData_01.dat", "slot"));
  // The second box comes from the slot's own probe, which the blocked flag does not hold back.
  EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(SaveTest, FailedWriteLeavesThePreviousSaveAndNoTemporaryFile) {
  CSaveLoad job;
  ASSERT_TRUE(job.write("savedata0:game_SystemSaveData.dat", "old options"));
  Finish(job);

  // With the probe out of the way, the job's own write is the one that fails.
  SetSaveBlocked();
  // Measured against the four-byte header, the limits fall before it, inside it, right at its end
  // and within the payload.
  for (long failAt : {0L, 3L, 4L, 10L}) {
    save::testing::FailWritesAfter(failAt);
    CSaveLoad again;
    ASSERT_TRUE(again.write("savedata0:game_SystemSaveData.dat", std::string(5000, 'n')));
    Finish(again);
    // Lifted only after Finish, since the job's thread does the writing.
    save::testing::FailWritesAfter(-1);
    EXPECT_EQ(again.read("savedata0:game_SystemSaveData.dat"), "old options") << failAt;
    EXPECT_EQ(FolderNames(root_), (std::set<std::string>{"game_SystemSaveData.dat"})) << failAt;
  }
}

TEST_F(SaveTest, TheJobSyncsTheSaveBeforeItReplacesTheOldOneAndThenItsFolder) {
  SetSaveBlocked();
  CSaveLoad first;
  ASSERT_TRUE(first.write("savedata0:notes.dat", "old"));
  Finish(first);
  // The canonical path has no symbolic links, so it can be compared with the recorded ones. It
  // needs an existing file, hence the first save.
  const std::string path = fs::canonical(root_ + "notes.dat").string();
  qdtest::SyncRecorder recorder(path);
  CSaveLoad job;
  ASSERT_TRUE(job.write("savedata0:notes.dat", "new"));
  Finish(job);
  const std::vector<qdtest::SyncRecorder::Sync> syncs = recorder.Syncs();
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].path.rfind(path + ".tmp-", 0), 0u) << syncs[0].path;
  // The target is what the save held at the moment of the sync. Still "old" here, so the new data
  // was synced before it took the save's name; by the folder sync the target is "new".
  EXPECT_EQ(syncs[0].target.substr(4), "old");
  EXPECT_EQ(syncs[1].path, fs::path(path).parent_path().string());
  EXPECT_EQ(syncs[1].target.substr(4), "new");
}

TEST_F(SaveTest, TheNextWriteRemovesWhatACrashedWriteLeft) {
  // A write cut short by a crash leaves an empty temporary beside the save.
  qdtest::WriteFile(root_ + "game_SystemSaveData.dat.tmp-k3Jq9Z", "");
  // The temporary of another save has to survive: a write clears leftovers of its own name only.
  qdtest::WriteFile(root_ + "other.dat.tmp-k3Jq9Z", "");
  SetSaveBlocked();
  CSaveLoad job;
  ASSERT_TRUE(job.write("savedata0:game_SystemSaveData.dat", "options"));
  Finish(job);
  EXPECT_EQ(job.read("savedata0:game_SystemSaveData.dat"), "options");
  EXPECT_EQ(FolderNames(root_), (std::set<std::string>{"game_SystemSaveData.dat", "other.dat.tmp-k3Jq9Z"}));
}

TEST_F(SaveTest, WriteOnARunningJobWaitsForItsThread) {
  // 8 MiB, so that the first thread is probably still busy when the second write comes. There is
  // no Finish between the two writes.
  const std::string big(8 << 20, 'b');
  CSaveLoad job;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(job.write("savedata0:first.dat", big));
    ASSERT_TRUE(job.write("savedata0:second.dat", "small"));
    Finish(job);
    EXPECT_EQ(job.read("savedata0:first.dat"), big);
    EXPECT_EQ(job.read("savedata0:second.dat"), "small");
  }
  // Erase mode deletes nothing on this platform.
  EXPECT_TRUE(job.erase());
  Finish(job);
  EXPECT_EQ(FolderNames(root_), (std::set<std::string>{"first.dat", "second.dat"}));
}

// A slot name needs both "SaveData" and "_01", in either order, so part 02 does not count as one.
// The lower-case "d" in "Savedata" is enough to fail the system name.
TEST(SaveNames, ClassesTestAnywhereAndCaseSensitively) {
  EXPECT_TRUE(IsSaveDataName("savedata0:game_SaveData_01.dat"));
  EXPECT_TRUE(IsSaveDataName("_01_SaveData"));
  EXPECT_FALSE(IsSaveDataName("savedata0:game_SaveData_02.dat"));
  EXPECT_FALSE(IsSaveDataName("savedata0:game_savedata_01.dat"));
  EXPECT_TRUE(IsSystemSaveDataName("x_SystemSaveData"));
  EXPECT_FALSE(IsSystemSaveDataName("x_SystemSavedata"));
}

}  // namespace
