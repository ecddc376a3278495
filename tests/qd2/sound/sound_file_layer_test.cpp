// Voices read through the program's file layer: from the data archive and
// from a mounted pack, heard on the loopback device.
#include "sound_rig.h"

#include <unistd.h>

#include "CLzoReader.h"
#include "common/archive/ArchiveKeys.h"
#include "pack_writer.h"
#include "qd2/platform/archive/Archive.h"
#include "sound_file_layer.h"
#include "tools/archive/ArchiveWriter.h"

namespace qd2sound_test {
namespace {

using qdtest::sound::ToneSteps;

// Checks that voices can be heard through the program's file layer with nothing on the disk under
// their names. The fixture moves the process into a fresh directory, so the relative names of the
// archive and the pack resolve there. The test writes both containers, opens the archive, installs
// the layer and mounts the pack before it builds the manager, then plays one voice from each in
// turn and tells them apart by pitch.
const std::vector<double> kTones = {300, 600, 900};

class FileLayerSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    dir_ = qdtest::MakeTempDir("qd2sound-layer");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ArchiveTerm();
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    SoundTest::TearDown();
  }

  std::string dir_, oldCwd_;
};

TEST_F(FileLayerSoundTest, VoicesPlayFromTheDataArchiveAndAMountedPack) {
  ArchiveWriter writer(Qd2ArchiveOptions());
  ASSERT_TRUE(writer.Add("sound/archive.ogg", qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {300}, 2.0))));
  ASSERT_TRUE(writer.WriteTo("qd2_data_en_us.bin"));
  ASSERT_TRUE(ArchiveInit("./qd2_data_en_us.bin", kQd2ArchiveKeyString));
  qdtest::WriteFile(dir_ + "/voice.pack",
                    packtool::WritePack({{"voice/line.ogg",
                                          qdtest::sound::BuildToneOgg(ToneSteps(kRate, 1, {900}, 2.0)),
                                          false}}));

  EngineFileLayer files;
  // Must come before addFileArchive, which tries the registered loaders on the file.
  irr::io::addPackArchiveLoader(files.fileSystem());
  ASSERT_TRUE(files.fileSystem()->addFileArchive("voice.pack"));
  // Neither file is on the disk under its name.
  ASSERT_NE(access("sound/archive.ogg", F_OK), 0);
  // If either were a plain file, the tones below would prove nothing about the containers.
  ASSERT_NE(access("voice/line.ogg", F_OK), 0);

  MakeManager(sound::FileLayerSoundFiles());
  sound::IVoice* fromArchive = StartVoice("sound/archive.ogg");
  RunSeconds(1.0);
  EXPECT_TRUE(fromArchive->playing());
  // Ends the 300 Hz voice, so the output from 1 s to 2 s holds only the pack's 900 Hz tone.
  fromArchive->stop();
  sound::IVoice* fromPack = StartVoice("voice/line.ogg");
  RunSeconds(1.0);
  EXPECT_TRUE(fromPack->playing());
  EXPECT_EQ(ToneIn(0.2, 0.9, kTones), 300);
  EXPECT_EQ(ToneIn(1.2, 1.9, kTones), 900);

  // A name the layer cannot find leaves the voice silent.
  sound::IVoice* missing = StartVoice("sound/missing.ogg");
  RunFrames(2);
  EXPECT_FALSE(missing->playing());
}

}  // namespace
}  // namespace qd2sound_test
