// The file layer on the engine's null device: the data archive under the
// engine, mounted zip and pack archives over it, the save names, the
// stdio-shaped IrrFile and Lua's io library and loader on top.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <irrlicht.h>

#include "CLzoReader.h"
#include "MemoryReadFile.h"
#include "EngineFiles.h"
#include "IrrFile.h"
#include "SysFile.h"
#include "common/archive/ArchiveKeys.h"
#include "hooks/SysHooks.h"
#include "pack_writer.h"
#include "qd2/platform/archive/Archive.h"
#include "steam/SavePath.h"
#include "support/qd2files/zip_writer.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "tools/archive/ArchiveWriter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using irr::io::IReadFile;

// Checks that one file name finds the right bytes whichever way it is opened: through the engine's
// file system, the Sys functions, IrrFile or Lua. SetUp builds a data archive in a temporary
// folder, opens it, creates a null device and installs the file layer over both; TearDown undoes
// this with the layer first. Tests then mount zip and pack archives on top, place files on the
// disk, or damage them, and compare contents exactly. The Lua tests add an interpreter to the same
// set-up, and a few tests read from several threads at once.
std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// Every byte value, so sign and end-of-file mix-ups show.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(char(i));
  return s;
}

// Takes over the file: it is dropped here and must not be used afterwards. A null file gives a
// marker text, so a failed open shows as a readable mismatch and not as a crash. A short read
// would leave zero bytes at the end.
std::string ReadAll(IReadFile* file) {
  if (!file) return "<null>";
  std::string s(size_t(file->getSize()), '\0');
  if (!s.empty()) file->read(s.data(), irr::u32(s.size()));
  file->drop();
  return s;
}

// Sets a global as well as returning a value, so a test can see that the script ran in its own Lua
// state.
const std::string kZipScript = "result = 'from zip'\nreturn 'from zip'\n";
const std::string kArchiveScript = "return 'from data archive'\n";
// The unit is 16 characters long, so this is 1024 bytes of very repetitive text.
const std::string kCompText = Repeat("compressed text ", 64);

// The last member says whether the entry is compressed. The set covers a compressed text, plain
// binary data in a subfolder, an empty entry marked for compression, and a name with a capital
// letter for the tests of case handling.
std::vector<packtool::PackInput> PackEntries() {
  return {{"a.txt", Repeat("alpha ", 100), true},
          {"dir/b.bin", AllBytes(), false},
          {"c.txt", "", true},
          {"D.txt", "upper", false}};
}

// Gives each test its own folder as the working directory, so relative names resolve there and
// tests leave nothing for each other. Set-up order matters: archive file, ArchiveInit, device,
// then the file layer.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qdtest::MakeTempDir("files");
    char cwd[4096];
    // Remembered because TearDown has to return there; the working directory belongs to the whole
    // process.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Set before the save folder is initialised, so that saves land in the temporary folder and
    // not in the user's documents.
    env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/docs");
    Steam::ResetSaveFolder();
    Steam::InitializeSaveFolder();

    ArchiveWriter writer(Qd2ArchiveOptions());
    std::string bad = packtool::WriteComp(kCompText);
    // Cuts off the last 5 bytes, which leaves a compressed file that begins properly but ends too
    // early.
    bad.resize(bad.size() - 5);
    ASSERT_TRUE(writer.Add("script/main.lua", kArchiveScript));
    ASSERT_TRUE(writer.Add("script.zip", qdtest::WriteStoredZip({{"script/main.lua", kZipScript},
                                                                  {"helper.lua", "return {name = 'helper'}\n"}})));
    // The prefix tells this entry from a disk file of the same name. Its 8 bytes and the 256
    // values make 264, a size that later tests count on.
    ASSERT_TRUE(writer.Add("image/a.png", "archive " + AllBytes()));
    ASSERT_TRUE(writer.Add("comp/text.txt", packtool::WriteComp(kCompText)));
    ASSERT_TRUE(writer.Add("comp/bad.txt", bad));
    ASSERT_TRUE(writer.Add("packs/mixed.pack", packtool::WritePack(PackEntries())));
    ASSERT_TRUE(writer.Add("packs/voice.packs", packtool::WritePack(PackEntries())));
    // The archive is written out completely before ArchiveInit opens it.
    ASSERT_TRUE(writer.WriteTo("qd2_data_en_us.bin"));
    ASSERT_TRUE(ArchiveInit("./qd2_data_en_us.bin", kQd2ArchiveKeyString));

    device_ = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48));
    ASSERT_NE(device_, nullptr);
    fs_ = device_->getFileSystem();
    // The pack loader has to be registered before a test mounts its first pack.
    irr::io::addPackArchiveLoader(fs_);
    SysInstallFileLayer(fs_);
  }

  void TearDown() override {
    // The layer refers to the device's file system, so it is taken out before the device is
    // dropped.
    SysInstallFileLayer(nullptr);
    if (device_) device_->drop();
    ArchiveTerm();
    Steam::ResetSaveFolder();
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // Reads in pieces of 100 bytes until a read returns 0, so longer files cross several calls and
  // test that the position carries on. Closes the file itself; a failed open gives the same marker
  // as ReadAll().
  std::string ReadIrr(const char* name, const char* mode = "rb") {
    IrrFile* f = IrrFileOpen(name, mode);
    if (!f) return "<null>";
    std::string s;
    char buf[100];
    size_t n;
    while ((n = IrrFileRead(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    IrrFileClose(f);
    return s;
  }

  qdtest::ScopedEnv env_;
  std::string dir_, oldCwd_;
  irr::IrrlichtDevice* device_ = nullptr;
  irr::io::IFileSystem* fs_ = nullptr;
};

TEST_F(FileLayerTest, RuntimeLevelSendsBinaryReadsOfWinfilesNamesToTheArchive) {
  const std::string winfiles = dir_ + "/work/winfiles/image/a.png";
  ASSERT_TRUE(SysMakeDirs(dir_ + "/work/winfiles/image"));
  qdtest::WriteFile(winfiles, "disk copy");
  // Everything up to and including the "winfiles" folder is cut off, and the rest keeps its
  // leading backslash.
  EXPECT_STREQ(SysArchiveLookupName("D:\\work\\winfiles\\image\\a.png"), "\\image\\a.png");
  // The Windows form of such a path finds the same entry.
  FILE* windows = SysOpenFile("D:\\work\\winfiles\\image\\a.png", "rb");
  ASSERT_NE(windows, nullptr);
  // Archive handles and disk files share the type FILE*; this call tells them apart.
  EXPECT_TRUE(ArchiveIsHandle(windows));
  SysCloseFile(windows);

  // The same path is opened twice and only the mode differs: "rb" goes to the archive, "r" to the
  // disk.
  struct {
    const char* mode;
    std::string want;
  } cases[] = {{"rb", "archive " + AllBytes()}, {"r", "disk copy"}};
  for (const auto& c : cases) {
    FILE* f = SysOpenFile(winfiles.c_str(), c.mode);
    ASSERT_NE(f, nullptr) << c.mode;
    // The std::string makes this a comparison of the text; two char pointers would compare
    // addresses.
    EXPECT_EQ(ArchiveIsHandle(f), c.mode == std::string("rb"));
    ASSERT_EQ(SysSeekFile(f, 0, SEEK_END), 0);
    const long size = SysTellFile(f);
    SysSeekFile(f, 0, SEEK_SET);
    std::string got(size_t(size), '\0');
    EXPECT_EQ(SysReadFile(got.data(), 1, got.size(), f), int(size));
    EXPECT_EQ(got, c.want) << c.mode;
    SysCloseFile(f);
  }
  // Three answers: 1 for a name in the archive, 0 for a file on the disk, -1 for neither.
  EXPECT_EQ(SysAccess("image/a.png", 0), 1);
  EXPECT_EQ(SysAccess("qd2_data_en_us.bin", 0), 0);
  EXPECT_EQ(SysAccess("missing.png", 0), -1);
}

TEST_F(FileLayerTest, EngineOpensArchiveEntriesWholeAndDecodesCompressedFiles) {
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("image/a.png")), "archive " + AllBytes());
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("comp/text.txt")), kCompText);
  // The entry exists, but its data ends early, so the open fails instead of handing out part of
  // the text.
  EXPECT_EQ(fs_->createAndOpenFile("comp/bad.txt"), nullptr);
  EXPECT_EQ(fs_->createAndOpenFile("missing.txt"), nullptr);
  // A folder is no file: nothing opens, whatever size its end reports.
  ASSERT_TRUE(SysMakeDirs(dir_ + "/folder"));
  EXPECT_EQ(fs_->createAndOpenFile("folder"), nullptr);
  EXPECT_EQ(IrrFileOpen("folder", "rb"), nullptr);
  // A compressed file on the disk decodes too; a short one beginning "COMP" stays raw.
  qdtest::WriteFile(dir_ + "/disk.txt", packtool::WriteComp("hello from disk"));
  qdtest::WriteFile(dir_ + "/short.txt", "COMP\x01\x02\x03");
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("disk.txt")), "hello from disk");
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("short.txt")), "COMP\x01\x02\x03");
  EXPECT_TRUE(fs_->existFile("image/a.png"));
  EXPECT_TRUE(fs_->existFile("disk.txt"));
  EXPECT_FALSE(fs_->existFile("missing.txt"));
}

TEST_F(FileLayerTest, MountedPackServesEntriesByNameByteExact) {
  // The pack is itself an entry of the data archive, so mounting it goes through the file layer
  // too.
  ASSERT_TRUE(fs_->addFileArchive("packs/mixed.pack"));
  for (const auto& e : PackEntries()) {
    EXPECT_EQ(ReadAll(fs_->createAndOpenFile(e.name.c_str())), e.data) << e.name;
  }
  // An entry file outlives the unmounted archive.
  IReadFile* kept = fs_->createAndOpenFile("dir/b.bin");
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(fs_->removeFileArchive(irr::u32(0)));
  EXPECT_EQ(ReadAll(kept), AllBytes());
  EXPECT_EQ(fs_->createAndOpenFile("a.txt"), nullptr);
}

// Uncompressed entries of a ".pack" are windows of the pack's one buffer,
// also for a pack stored uncompressed in another pack; compressed ones get
// their own bytes.
TEST_F(FileLayerTest, PackEntriesAreServedInPlace) {
  std::vector<packtool::PackInput> outer = PackEntries();
  // Added last and uncompressed, so its entries lie in the outer buffer behind those of the outer
  // pack. The offset comparison below relies on this.
  outer.push_back({"inner.pack", packtool::WritePack({{"inner.bin", AllBytes(), false}}), false});
  qdtest::WriteFile(dir_ + "/outer.pack", packtool::WritePack(outer));
  ASSERT_TRUE(fs_->addFileArchive("outer.pack"));
  // This name exists only inside outer.pack, so the outer pack has to be mounted first.
  ASSERT_TRUE(fs_->addFileArchive("inner.pack"));

  auto shared = [this](const char* name) {
    auto* file = dynamic_cast<irr::io::CSharedMemoryReadFile*>(fs_->createAndOpenFile(name));
    EXPECT_NE(file, nullptr) << name;
    return file;
  };
  irr::io::CSharedMemoryReadFile* b = shared("dir/b.bin");
  irr::io::CSharedMemoryReadFile* d = shared("D.txt");
  irr::io::CSharedMemoryReadFile* a = shared("a.txt");
  irr::io::CSharedMemoryReadFile* inner = shared("inner.bin");
  // An ASSERT cannot be used in a lambda that returns a value, so the null pointers it noted stop
  // the test here, before they are used.
  ASSERT_TRUE(b && d && a && inner);
  EXPECT_EQ(b->buffer(), d->buffer()) << "one buffer for the plain entries";
  EXPECT_EQ(inner->buffer(), b->buffer()) << "the inner pack's entries too";
  EXPECT_NE(a->buffer(), b->buffer()) << "a compressed entry is unpacked into its own";
  EXPECT_GT(b->offset(), 0u);
  EXPECT_GT(inner->offset(), b->offset());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner->data()), 256), AllBytes());
  // ReadAll() drops this file, which is why the data is looked at before and why the loop below
  // leaves it out.
  EXPECT_EQ(ReadAll(inner), AllBytes());
  for (IReadFile* f : {static_cast<IReadFile*>(b), static_cast<IReadFile*>(d), static_cast<IReadFile*>(a)})
    f->drop();
}

TEST_F(FileLayerTest, StreamedPacksStayOnTheirFileAndDamagedPacksAreRefused) {
  qdtest::WriteFile(dir_ + "/voices.PACKS", packtool::WritePack(PackEntries()));
  irr::io::IFileArchive* archive = nullptr;
  // The last argument hands back the mounted archive, so the test can ask for its class and the
  // threads can open entries on it directly.
  ASSERT_TRUE(fs_->addFileArchive("voices.PACKS", true, true, irr::io::EFAT_UNKNOWN, "", &archive));
  auto* reader = dynamic_cast<irr::io::CLzoReader*>(archive);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->isStreaming());
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("a.txt")), Repeat("alpha ", 100));
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("d.txt")), "upper");  // names lower-cased

  // Two threads open entries of the one streamed pack at once.
  std::atomic<int> wrong{0};
  auto reader_thread = [&](const char* name, const std::string& want) {
    // The two threads want entries at different places of one file. If seek and read were not kept
    // together, one would get the other's bytes; 200 rounds give that a chance to happen.
    for (int i = 0; i < 200; ++i)
      if (ReadAll(archive->createAndOpenFile(name)) != want) ++wrong;
  };
  std::thread a(reader_thread, "a.txt", Repeat("alpha ", 100));
  std::thread b(reader_thread, "dir/b.bin", AllBytes());
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);

  std::string damaged = packtool::WritePack(PackEntries());
  // With its end missing, the pack is refused when it is mounted.
  damaged.resize(damaged.size() - 10);
  qdtest::WriteFile(dir_ + "/damaged.pack", damaged);
  EXPECT_FALSE(fs_->addFileArchive("damaged.pack"));
  std::string badEntry = packtool::WritePack({{"x.txt", Repeat("xyz", 50), true}});
  // Flips bits in a byte near the end, where the data of the only entry lies. The pack still
  // mounts, and only opening the entry fails.
  badEntry[badEntry.size() - 3] ^= 0x55;
  qdtest::WriteFile(dir_ + "/badentry.pack", badEntry);
  ASSERT_TRUE(fs_->addFileArchive("badentry.pack"));
  EXPECT_EQ(fs_->createAndOpenFile("x.txt"), nullptr);
}

TEST_F(FileLayerTest, StreamedPackInTheDataArchiveReadsThroughArchiveHandles) {
  IReadFile* raw = fs_->createAndOpenFile("packs/voice.packs");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(dynamic_cast<irr::io::CSysReadFile*>(raw) != nullptr, true);  // not read whole
  char byte;
  ASSERT_TRUE(raw->seek(raw->getSize()));
  // The seek to the size itself is allowed and leaves nothing to read.
  EXPECT_EQ(raw->read(&byte, 1), 0);  // the end reads nothing, never a negative count
  // Opened while the archive is still there; it is used again after the archive has ended.
  IReadFile* held = fs_->createAndOpenFile("packs/voice.packs");
  raw->drop();

  ASSERT_TRUE(fs_->addFileArchive("packs/voice.packs"));
  for (const auto& e : PackEntries()) {
    std::string name = e.name;
    // The detour through unsigned char is needed because tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadAll(fs_->createAndOpenFile(name.c_str())), e.data) << e.name;
  }
  // A file held past the archive's end reads nothing and closes cleanly.
  ArchiveTerm();
  // The test has ended the archive itself, and TearDown calls ArchiveTerm() once more, so a second
  // call has to do no harm.
  EXPECT_FALSE(held->seek(0));
  EXPECT_EQ(held->read(&byte, 1), 0);
  held->drop();
}

TEST_F(FileLayerTest, PackNotInMemoryIsCopiedIntoMemory) {
  // Handed over as an engine file that is not one of ours in memory.
  const std::string bytes = packtool::WritePack(PackEntries());
  // The final false leaves the memory with the std::string, so dropping the file does not free it.
  IReadFile* file = fs_->createMemoryReadFile(const_cast<char*>(bytes.data()), irr::s32(bytes.size()),
                                              "plain.pack", false);
  ASSERT_TRUE(fs_->addFileArchive(file));
  // The test gives up its reference before reading, so the mounted archive has to manage without
  // it.
  file->drop();
  EXPECT_EQ(ReadAll(fs_->createAndOpenFile("dir/b.bin")), AllBytes());
}

TEST_F(FileLayerTest, SaveAndDataNamesMapAsTheyOpen) {
  // With this region, "savedata0:" names are looked up in the "english" folder under the save
  // root.
  Steam::SetSaveRegion(2);
  const std::string root = Steam::SaveRoot();
  qdtest::WriteFile(root + "english/slot.dat", "saved");
  ASSERT_TRUE(SysMakeDirs(dir_ + "/savedata"));
  // "data:/" stands for the "savedata" folder in the working directory, which is the temporary
  // folder here.
  qdtest::WriteFile("savedata/opt.dat", "options");

  EXPECT_EQ(ReadIrr("savedata0:slot.dat", "r"), "saved");
  EXPECT_EQ(ReadIrr("data:/opt.dat", "rb"), "options");
  // The path would lead back to the existing slot.dat, so the null shows that names climbing out
  // with ".." are refused.
  EXPECT_EQ(ReadIrr("savedata0:../english/slot.dat", "r"), "<null>");

  // Writing maps "data:/" only: a save name is mapped by the save code first.
  IrrFile* w = IrrFileOpen("data:/new.dat", "wb");
  ASSERT_NE(w, nullptr);
  // Writing returns whole items, 3 of 4 bytes each, whereas reading returns bytes.
  EXPECT_EQ(IrrFileWrite("abcdefghijkl", 4, 3, w), 3u);
  IrrFileClose(w);
  EXPECT_EQ(qdtest::ReadFile("savedata/new.dat"), "abcdefghijkl");
  w = IrrFileOpen("savedata0:raw.dat", "w");
  ASSERT_NE(w, nullptr);
  IrrFileClose(w);
  // The prefix was not mapped: the disk now has a file with the colon in its name.
  EXPECT_EQ(access("savedata0:raw.dat", F_OK), 0);

  EXPECT_TRUE(SysDeleteFile("savedata0:slot.dat"));
  EXPECT_EQ(access((root + "english/slot.dat").c_str(), F_OK), -1);
  EXPECT_TRUE(SysDeleteFile("savedata0:slot.dat"));  // nothing left: still true
}

TEST_F(FileLayerTest, IrrFileCountsAndCharacters) {
  // The entry exists and opens with "rb", so the mode alone is the reason for the null.
  EXPECT_EQ(IrrFileOpen("image/a.png", "a"), nullptr);
  EXPECT_EQ(IrrFileOpen("image/a.png", "r+"), nullptr);
  EXPECT_EQ(ReadIrr("./image/a.png"), ReadIrr("image/a.png"));

  IrrFile* f = IrrFileOpen("image/a.png", "rb");
  ASSERT_NE(f, nullptr);
  char four[4];
  EXPECT_EQ(IrrFileRead(four, 4, 1, f), 4u);  // bytes, not items
  EXPECT_EQ(std::string(four, 4), "arch");
  EXPECT_EQ(IrrFileSeek(f, -1, SEEK_END), 0);
  // The last byte is 0xFF. It has to come back as 255 and not as -1, which is EOF.
  EXPECT_EQ(IrrFileGetc(f), 255);
  // True as soon as the position reaches the end; stdio would first need a read that fails.
  EXPECT_TRUE(IrrFileEof(f));
  EXPECT_EQ(IrrFileGetc(f), EOF);
  EXPECT_EQ(IrrFileUngetc(EOF, f), EOF);  // pushing back the end moves nothing
  EXPECT_EQ(IrrFileTell(f), long(8 + 256));
  // Pushing back only moves the position one byte back and stores nothing: the next character is
  // the file's own 255, not 'x'.
  EXPECT_EQ(IrrFileUngetc('x', f), 'x');
  EXPECT_EQ(IrrFileGetc(f), 255);
  EXPECT_EQ(IrrFileSeek(f, 0, 7), 0);  // unknown origin: nothing moves
  EXPECT_EQ(IrrFileTell(f), long(8 + 256));
  // One byte past the end is refused, and the position stays where it was.
  EXPECT_EQ(IrrFileSeek(f, 1, SEEK_END), -1);
  // Offsets far out are refused without wrapping around.
  EXPECT_EQ(IrrFileSeek(f, LONG_MAX, SEEK_END), -1);
  EXPECT_EQ(IrrFileSeek(f, LONG_MAX, SEEK_CUR), -1);
  EXPECT_EQ(IrrFileSeek(f, LONG_MIN, SEEK_CUR), -1);
  EXPECT_EQ(IrrFileTell(f), long(8 + 256));
  IrrFileClose(f);

  IrrFile* w = IrrFileOpen("out.txt", "w");
  ASSERT_NE(w, nullptr);
  // Items of size 0 count as nothing written.
  EXPECT_EQ(IrrFileWrite("x", 0, 5, w), 0u);
  // 2 + 1 + 3 + 1 + 500 makes 507 characters; the long string checks that the output is not cut at
  // a small buffer.
  EXPECT_EQ(IrrFilePrintf(w, "%d %.1f %s", 42, 2.5, Repeat("long ", 100).c_str()), 2 + 1 + 3 + 1 + 500);
  EXPECT_EQ(IrrFilePutc('!', w), '!');
  EXPECT_EQ(IrrFilePuts("\nline two\n", w), 0);
  // Reading from a file opened for writing gives 0, and the text checked below shows that it adds
  // nothing to the file.
  EXPECT_EQ(IrrFileGetc(w), 0);
  IrrFileClose(w);
  EXPECT_EQ(qdtest::ReadFile("out.txt"), "42 2.5 " + Repeat("long ", 100) + "!\nline two\n");

  f = IrrFileOpen("out.txt", "r");
  char line[16];
  // A buffer of 16 takes 15 characters and the closing zero, so the line stops in the middle of a
  // word.
  ASSERT_NE(IrrFileGets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "42 2.5 long lon");
  double number = 0;
  IrrFileSeek(f, 0, SEEK_SET);
  EXPECT_EQ(IrrFileScanNumber(f, &number), 1);
  EXPECT_EQ(number, 42);
  // The scan begins on the space after "42", skips it, reads 2.5 and stops on the next space,
  // which the following call returns.
  EXPECT_EQ(IrrFileScanNumber(f, &number), 1);
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(IrrFileGetc(f), ' ');
  // At "long" there is no number: the result is 0 and the 'l' is still there to be read.
  EXPECT_EQ(IrrFileScanNumber(f, &number), 0);
  EXPECT_EQ(IrrFileGetc(f), 'l');
  IrrFileClose(f);
}

// Adds a Lua state on top of the file layer. The layer is installed before the libraries are
// opened.
class LuaFileTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    L_ = luaL_newstate();
    luaL_openlibs(L_);
  }
  void TearDown() override {
    // The layer goes first: a file the state still holds closes all the same.
    FileLayerTest::TearDown();
    lua_close(L_);
    // The hooks come out last, after lua_close has closed the files that the state still held.
    RemoveLuaFileHooks();
  }
  // Runs a chunk; returns its first result as a string, or the error.
  std::string Run(const std::string& code) {
    // A chunk that fails to load is not called, as || stops there. In either case the error text
    // is on top of the stack.
    if (luaL_loadstring(L_, code.c_str()) || lua_pcall(L_, 0, 1, 0)) {
      std::string error = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return "error: " + error;
    }
    // lua_tostring gives null for booleans and tables, so chunks passed to Run() return a string,
    // a number or nil. The pop afterwards keeps the stack level over many calls.
    std::string result = lua_isnil(L_, -1) ? "nil" : lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return result;
  }
  lua_State* L_ = nullptr;
};

TEST_F(LuaFileTest, ZipMountedOverTheDataArchiveServesTheMainScript) {
  EXPECT_EQ(Run("return dofile('script/main.lua')"), "from data archive");
  ASSERT_TRUE(fs_->addFileArchive("script.zip"));
  EXPECT_EQ(Run("return dofile('script/main.lua')"), "from zip");
  // Only the zip's script sets this global, and it is still there in a later chunk.
  EXPECT_EQ(Run("return result"), "from zip");
  EXPECT_EQ(Run("local f = io.open('./script/main.lua', 'r') local s = f:read('*a') f:close() return s"),
            kZipScript);
  EXPECT_EQ(Run("return (loadfile('missing.lua')) == nil and 'absent' or 'present'"), "absent");
  // require's searcher finds modules through the same layer.
  EXPECT_EQ(Run("package.path = './?.lua' return require('helper').name"), "helper");
}

TEST_F(LuaFileTest, IoWritesNumbersAndReadsLinesThroughIrrFile) {
  ASSERT_TRUE(SysMakeDirs(dir_ + "/savedata"));
  // The doubled backslash leaves \n for Lua to turn into a line end. Numbers are written as text,
  // so 1.5 takes three characters.
  EXPECT_EQ(Run("local f = io.open('data:/n.txt', 'w') f:write('a', 1.5, '\\n', 42, '\\nlast') f:close()"
                " return 'ok'"),
            "ok");
  EXPECT_EQ(qdtest::ReadFile("savedata/n.txt"), "a1.5\n42\nlast");
  EXPECT_EQ(Run("local t = {} for l in io.lines('data:/n.txt') do t[#t + 1] = l end"
                " return table.concat(t, '|')"),
            "a1.5|42|last");
  // Reads past the first line and then takes 42 as a number; adding 1 shows that it arrived with
  // its value.
  EXPECT_EQ(Run("local f = io.open('data:/n.txt') f:read('*l') local n = f:read('*n') f:close()"
                " return n + 1"),
            "43");
  EXPECT_EQ(Run("return io.open('data:/n.txt', 'a') == nil and 'refused' or 'opened'"), "refused");
  // A precompiled chunk is reopened in binary mode and loads.
  EXPECT_EQ(Run("local f = io.open('data:/c.luac', 'wb')"
                " f:write(string.dump(function() return 'compiled' end)) f:close()"
                " return dofile('data:/c.luac')"),
            "compiled");
}

TEST_F(LuaFileTest, FilesLeftOpenByAStateCloseWithIt) {
  // The file stays open in a global. TearDown removes the layer, device and archive first, and
  // lua_close then closes it.
  EXPECT_EQ(Run("held = io.open('image/a.png', 'rb') return held:read(4)"), "arch");
}

TEST_F(LuaFileTest, PrintGoesToTheDebugOutput) {
  std::vector<std::string> debugger;
  SysSetDebugOutputSink([&](const char* text) { debugger.emplace_back(text); });
  testing::internal::CaptureStdout();
  Run("print('hello', 7)");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\t7\n");
  // The sink refers to a local vector, so it is removed before that vector goes out of scope.
  SysSetDebugOutputSink({});
  std::string joined;
  // The pieces are joined because only the whole text matters, not how many calls delivered it.
  for (const auto& s : debugger) joined += s;
  EXPECT_EQ(joined, "hello\t7\n");
}

TEST_F(FileLayerTest, WorkersOpenFilesWhileTheMainThreadMountsArchives) {
  qdtest::WriteFile(dir_ + "/extra.pack", packtool::WritePack({{"extra.txt", "extra", false}}));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, reads{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    // The workers only count mismatches; the main thread checks the totals after they have ended.
    workers.emplace_back([&] {
      while (!stop) {
        if (ReadAll(fs_->createAndOpenFile("image/a.png")) != "archive " + AllBytes()) ++wrong;
        // The result is ignored, since the pack that holds this name comes and goes. The call is
        // there to search the list of archives while it changes.
        fs_->existFile("extra.txt");
        ++reads;
      }
    });
  }
  // Mount and unmount until the workers have read a good many times.
  for (int i = 0; (i < 200 || reads < 300) && i < 200000; ++i) {
    ASSERT_TRUE(fs_->addFileArchive("extra.pack"));
    ASSERT_TRUE(fs_->addFileArchive("packs/mixed.pack"));
    // Takes one archive from the end of the list and the other from its front, so both kinds of
    // removal meet the readers.
    ASSERT_TRUE(fs_->removeFileArchive(fs_->getFileArchiveCount() - 1));
    ASSERT_TRUE(fs_->removeFileArchive(irr::u32(0)));
  }
  // Has to be set before the joins, as the workers run until they see it.
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  // The mount loop runs at least 200 times and goes on until there are 300 reads, but gives up
  // after 200000 rounds. This check reports the case where it gave up.
  EXPECT_GE(reads.load(), 300);
}

}  // namespace
