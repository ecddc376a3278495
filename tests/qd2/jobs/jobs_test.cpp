// Worker jobs on the engine's null driver: the job thread, image preloading
// into the driver's textures and archive preloading into the mounted list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <irrlicht.h>

#include "CLzoReader.h"
#include "CPreload.h"
#include "CPreloadArchive.h"
#include "CThread.h"
#include "IrrFile.h"
#include "JobEngine.h"
#include "pack_writer.h"
#include "support/qd2files/dds_writer.h"
#include "support/qd2files/zip_writer.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Polls as a script does once per frame, with a bound.
template <class Job>
int FramesUntilDone(Job& job) {
  int frames = 0;
  while (job.wait()) {
    if (++frames > 20000) break;
  }
  return frames;
}

class SlowJob : public pod::CThread {
 public:
  explicit SlowJob(std::atomic<int>* finished) : Finished(finished) {}
  ~SlowJob() override { Join(); }
  void run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ++*Finished;
  }

 private:
  std::atomic<int>* Finished;
};

TEST(JobThread, PollFollowsTheThreadAndDestructionWaitsForIt) {
  std::atomic<int> finished{0};
  {
    SlowJob job(&finished);
    EXPECT_FALSE(job.Poll());  // nothing started
    job.Start();
    EXPECT_TRUE(job.Poll());
    while (job.Poll()) {
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(job.IsHeld());
    // A restart while the thread runs waits for it: one thread per object.
    job.Start();
    job.Start();
    EXPECT_EQ(finished, 2);
    // Destroyed while running: the destructor waits.
  }
  EXPECT_EQ(finished, 3);
}

TEST(PreloadNames, PngAndEtcNamesBecomeDds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.png", "a.dds"},
      {"bg/room.png", "bg/room.dds"},
      {"a.PNG", "a.PNG"},        // the search is case-sensitive
      {".png", ".png"},          // found only at position 0
      {"a.etc", "a.dds"},
      {"a.etc.png", "a.dds"},
      {".etc/b.png", "/b.dds"},  // ".etc" at 0 is skipped, ".png" found later: both go
      {"a.dds", "a.dds"},
      {"a.jpg", "a.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(CPreload::TextureNameFor(c.in), c.out) << c.in;
}

class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    dir_ = qdtest::MakeTempDir("jobs");
    fs::current_path(dir_);
    device_ = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48));
    ASSERT_NE(device_, nullptr);
    driver_ = device_->getVideoDriver();
    fs_ = device_->getFileSystem();
    irr::io::addPackArchiveLoader(fs_);
    SysInstallFileLayer(fs_);
    SetJobEngine(driver_, fs_);
  }
  void TearDown() override {
    SetJobEngine(nullptr, nullptr);
    SysInstallFileLayer(nullptr);
    if (device_) device_->drop();
    fs::current_path(oldCwd_);
  }

  void Write(const std::string& name, const std::string& bytes) {
    qdtest::WriteFile(dir_ + "/" + name, bytes);
  }

  fs::path oldCwd_;
  std::string dir_;
  irr::IrrlichtDevice* device_ = nullptr;
  irr::video::IVideoDriver* driver_ = nullptr;
  irr::io::IFileSystem* fs_ = nullptr;
};

TEST_F(JobsTest, PreloadedDdsBecomesADriverTextureWhenWaitEnds) {
  Write("a.dds", qdtest::WriteDxt1Dds(16, 8, 0xF800));
  CPreload job;
  EXPECT_FALSE(job.wait());  // before any load
  job.load("a.png");
  EXPECT_EQ(job.textureName(), "a.dds");
  EXPECT_EQ(driver_->findTexture("a.dds"), nullptr);  // not before wait has seen the end
  FramesUntilDone(job);
  irr::video::ITexture* texture = driver_->findTexture("a.dds");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getName().getPath(), "a.dds");
  EXPECT_EQ(driver_->getTextureCount(), 1u);
  EXPECT_FALSE(job.wait());

  // A texture the driver holds starts no thread: the first wait is false.
  job.load("a.png");
  EXPECT_FALSE(job.IsHeld());
  EXPECT_FALSE(job.wait());
  EXPECT_EQ(driver_->getTextureCount(), 1u);
}

// The engine reads DDS files as they are stored: DXT1 blocks stay blocks, in
// the file's byte order, so a preloaded picture reaches the driver unchanged.
TEST_F(JobsTest, DdsLoaderKeepsTheFilesDxt1Blocks) {
  const std::string file = qdtest::WriteDxt1Dds(16, 8, 0xF800);
  Write("red.dds", file);
  irr::video::IImage* image = driver_->createImageFromFile("red.dds");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getDimension(), irr::core::dimension2d<irr::u32>(16, 8));
  EXPECT_EQ(image->getColorFormat(), irr::video::ECF_DXT1);
  const std::string blocks = file.substr(128);
  ASSERT_GE(image->getImageDataSizeInBytes(), blocks.size());
  EXPECT_EQ(std::string(static_cast<const char*>(image->lock()), blocks.size()), blocks);
  image->unlock();
  image->drop();
}

// Log lines of worker threads (a decoder's complaint) never reach the
// device's event receiver, which belongs to the main thread.
TEST_F(JobsTest, WorkerLogLinesStayOutOfTheEventReceiver) {
  struct Receiver : irr::IEventReceiver {
    std::atomic<int> mainLines{0}, otherLines{0};
    std::thread::id main = std::this_thread::get_id();
    bool OnEvent(const irr::SEvent& event) override {
      if (event.EventType == irr::EET_LOG_TEXT_EVENT)
        ++(std::this_thread::get_id() == main ? mainLines : otherLines);
      return true;
    }
  } receiver;
  device_->setEventReceiver(&receiver);
  device_->getLogger()->log("main line", irr::ELL_ERROR);
  std::thread worker([&] { device_->getLogger()->log("worker line", irr::ELL_ERROR); });
  worker.join();
  device_->setEventReceiver(nullptr);
  EXPECT_EQ(receiver.mainLines, 1);
  EXPECT_EQ(receiver.otherLines, 0);
}

TEST_F(JobsTest, MissingOrDamagedImagesGiveNoTexture) {
  std::string truncated = qdtest::WriteDxt1Dds(64, 64, 0x07E0);
  truncated.resize(200);
  std::string huge = qdtest::WriteDxt1Dds(4, 4, 0x001F);
  qdtest::PutLe32(huge, 12, 0x40000000);  // height
  Write("truncated.dds", truncated);
  Write("huge.dds", huge);
  Write("header.dds", truncated.substr(0, 100));
  for (const char* name : {"missing.png", "truncated.png", "huge.png", "header.png"}) {
    CPreload job;
    job.load(name);
    EXPECT_TRUE(job.IsHeld()) << name;
    FramesUntilDone(job);
    EXPECT_EQ(driver_->findTexture(CPreload::TextureNameFor(name).c_str()), nullptr) << name;
  }
  EXPECT_EQ(driver_->getTextureCount(), 0u);
}

TEST_F(JobsTest, DestroyingARunningPreloadWaitsAndDropsItsImage) {
  Write("big.dds", qdtest::WriteDxt1Dds(1024, 1024, 0xFFFF));
  for (int i = 0; i < 3; ++i) {
    auto* job = new CPreload;
    job->load("big.png");
    delete job;  // waits for the decoder; the image it made is dropped
  }
  EXPECT_EQ(driver_->findTexture("big.dds"), nullptr);
}

TEST_F(JobsTest, PreloadedPackMountsAtTheEndAndOnlyOnce) {
  Write("first.pack", packtool::WritePack({{"shared.txt", "from first", true}}));
  Write("second.pack", packtool::WritePack({{"shared.txt", "from second", true},
                                                        {"only.txt", "only second", false}}));
  ASSERT_TRUE(fs_->addFileArchive("first.pack"));

  CPreloadArchive job;
  EXPECT_FALSE(fs_->isArchiveMounted("second.pack"));
  ASSERT_TRUE(job.load("second.pack", true));
  EXPECT_EQ(job.get(), nullptr);
  FramesUntilDone(job);
  ASSERT_NE(job.get(), nullptr);
  ASSERT_EQ(fs_->getFileArchiveCount(), 2u);
  EXPECT_EQ(fs_->getFileArchive(1), job.get());
  EXPECT_TRUE(fs_->isArchiveMounted("second.pack"));
  EXPECT_FALSE(fs_->isArchiveMounted("./second.pack"));

  auto read = [&](const char* name) {
    irr::io::IReadFile* f = fs_->createAndOpenFile(name);
    if (!f) return std::string("<null>");
    std::string s(size_t(f->getSize()), '\0');
    f->read(s.data(), irr::u32(s.size()));
    f->drop();
    return s;
  };
  // Archives mounted earlier are asked first.
  EXPECT_EQ(read("shared.txt"), "from first");
  EXPECT_EQ(read("only.txt"), "only second");

  CPreloadArchive again;
  EXPECT_FALSE(again.load("second.pack", true));
  EXPECT_FALSE(again.wait());
  EXPECT_EQ(again.get(), nullptr);
  EXPECT_EQ(fs_->getFileArchiveCount(), 2u);

  // A name no loader takes, or a missing pack: nothing is mounted.
  Write("notes.txt", "plain");
  for (const char* name : {"notes.txt", "missing.pack"}) {
    CPreloadArchive none;
    ASSERT_TRUE(none.load(name, true));
    FramesUntilDone(none);
    EXPECT_EQ(none.get(), nullptr) << name;
  }
  EXPECT_EQ(fs_->getFileArchiveCount(), 2u);
}

// The file system's archive creation without mounting: by name for an
// unknown type (no look at the content), by content for a given type.
TEST_F(JobsTest, CreateArchiveAsksLoadersByNameOrByContent) {
  const std::string zip = qdtest::WriteStoredZip({{"inside.txt", "zipped"}});
  Write("plain.zip", zip);
  Write("zip.bin", zip);
  Write("one.pack", packtool::WritePack({{"p.txt", "packed", true}}));

  struct Case {
    const char* name;
    irr::io::E_FILE_ARCHIVE_TYPE type;
    const char* entry;  // null: no archive
  } cases[] = {
      {"plain.zip", irr::io::EFAT_UNKNOWN, "inside.txt"},
      {"one.pack", irr::io::EFAT_UNKNOWN, "p.txt"},
      {"zip.bin", irr::io::EFAT_UNKNOWN, nullptr},      // no loader takes the name
      {"zip.bin", irr::io::EFAT_ZIP, "inside.txt"},     // the zip loader takes the content
      {"one.pack", irr::io::EFAT_ZIP, nullptr},         // a pack is no zip
      {"missing.zip", irr::io::EFAT_ZIP, nullptr},
  };
  for (const Case& c : cases) {
    irr::io::IFileArchive* archive = fs_->createArchive(c.name, true, false, c.type);
    if (!c.entry) {
      EXPECT_EQ(archive, nullptr) << c.name << " " << c.type;
      if (archive) archive->drop();
      continue;
    }
    ASSERT_NE(archive, nullptr) << c.name << " " << c.type;
    EXPECT_GE(archive->getFileList()->findFile(c.entry), 0) << c.name;
    EXPECT_EQ(archive->getReferenceCount(), 1) << c.name;
    archive->drop();
  }
  EXPECT_EQ(fs_->getFileArchiveCount(), 0u);  // nothing was mounted
}

}  // namespace
