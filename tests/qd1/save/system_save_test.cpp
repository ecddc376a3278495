/*
 * Checks how the system options survive a trip through their save file. SystemSaveWrite stores the
 * live options, and SystemSaveLoad fills both the live and the stored copy; these outlast a single
 * call, so the fixture resets them before each test. The other tests build a file image from a
 * SystemOptions value, write it with WriteFile, load it and look at the result. An image with a
 * wrong CRC, tag, magic or length is refused whole, while single values out of range are pulled
 * into range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/savefile/save_slot_file.h"
#include "game/save/system_save.h"
#include "qd1/save/slot_fixture.h"
#include "support/gamestate/state_builders.h"

namespace {

class SystemSaveTest : public qdtest::SlotTest {
 protected:
  void SetUp() override {
    SlotTest::SetUp();
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
  }
  // An ASSERT in a helper returns only from the helper, so callers wrap this in
  // ASSERT_NO_FATAL_FAILURE to end the test too.
  void WriteFile(const std::string& bytes) {
    ASSERT_TRUE(SaveSlotWrite(kSystemSaveName, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  }
};

TEST_F(SystemSaveTest, RoundTrip) {
  LiveOptions().voiceLanguage = 0;
  LiveOptions().option2 = 0;
  LiveOptions().option3 = 2;  // the option screen's fastest pointer
  LiveOptions().levels[1] = 3;
  LiveOptions().switches[2] = 1;
  ASSERT_TRUE(SystemSaveWrite());
  const SystemOptions written = LiveOptions();
  // Both copies go back to the defaults, so a load that did nothing could not pass on the values
  // set above.
  LiveOptions() = StoredOptions() = DefaultSystemOptions();
  ASSERT_TRUE(SystemSaveLoad());
  for (const SystemOptions* o : {&LiveOptions(), &StoredOptions()}) {
    EXPECT_EQ(o->voiceLanguage, 0);
    EXPECT_EQ(o->option2, 0);
    EXPECT_EQ(o->option3, 2);
    EXPECT_EQ(o->levels[1], 3);
    EXPECT_EQ(o->switches[2], 1);
    EXPECT_EQ(std::memcmp(o->levels, written.levels, sizeof o->levels), 0);
  }
}

TEST_F(SystemSaveTest, BadFilesKeepTheDefaults) {
  SystemOptions o = DefaultSystemOptions();
  // Differs from the default level 8, so a refused file that still reached either copy would show.
  o.levels[0] = 2;
  const std::uint32_t wrongCrc = 0x1234;
  SystemOptions spanish = o;
  spanish.tag = 0x20207365;
  SystemOptions otherMagic = o;
  // The count of 4 leaves out the literal's terminating zero.
  std::memcpy(otherMagic.magic, "OPT2", 4);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad CRC", qdtest::SystemSaveBytes(o, &wrongCrc)},
      {"other language", qdtest::SystemSaveBytes(spanish)},
      {"other magic", qdtest::SystemSaveBytes(otherMagic)},
      {"short", qdtest::SystemSaveBytes(o).substr(0, 40)},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(WriteFile(c.bytes));
    EXPECT_FALSE(SystemSaveLoad()) << c.what;
    EXPECT_EQ(LiveOptions().levels[0], 8) << c.what;
    EXPECT_EQ(StoredOptions().levels[0], 8) << c.what;
  }
}

TEST_F(SystemSaveTest, ReservedBytesAreIgnored) {
  SystemOptions o = DefaultSystemOptions();
  // The file carries 77, yet the load succeeds and the live field reads -1 afterwards.
  o.reserved = 77;
  o.option3 = 0;
  ASSERT_NO_FATAL_FAILURE(WriteFile(qdtest::SystemSaveBytes(o)));
  ASSERT_TRUE(SystemSaveLoad());
  EXPECT_EQ(LiveOptions().option3, 0);
  EXPECT_EQ(LiveOptions().reserved, -1);
}

TEST_F(SystemSaveTest, OutOfRangeOptionsAreClamped) {
  struct Case {
    const char* what;
    // Plain function pointers, so the lambdas in the table must not capture anything.
    void (*set)(SystemOptions&);
    void (*check)(const SystemOptions&);
  } cases[] = {
      // The skip option is 0 or 1, the pointer speed 0 to 2, as the option screen sets them.
      {"skip option 2", [](SystemOptions& o) { o.option2 = 2; }, [](const SystemOptions& o) { EXPECT_EQ(o.option2, 1); }},
      {"negative skip option", [](SystemOptions& o) { o.option2 = -4; }, [](const SystemOptions& o) { EXPECT_EQ(o.option2, 0); }},
      {"speed 2 stays", [](SystemOptions& o) { o.option3 = 2; }, [](const SystemOptions& o) { EXPECT_EQ(o.option3, 2); }},
      {"speed above 2", [](SystemOptions& o) { o.option3 = 9; }, [](const SystemOptions& o) { EXPECT_EQ(o.option3, 2); }},
      {"negative speed", [](SystemOptions& o) { o.option3 = -1; }, [](const SystemOptions& o) { EXPECT_EQ(o.option3, 0); }},
      {"level above 10", [](SystemOptions& o) { o.levels[2] = 11; }, [](const SystemOptions& o) { EXPECT_EQ(o.levels[2], 10); }},
      {"negative level", [](SystemOptions& o) { o.levels[0] = -1; }, [](const SystemOptions& o) { EXPECT_EQ(o.levels[0], 0); }},
      {"voice language 7", [](SystemOptions& o) { o.voiceLanguage = 7; }, [](const SystemOptions& o) { EXPECT_EQ(o.voiceLanguage, 1); }},
      {"switch 200", [](SystemOptions& o) { o.switches[1] = 200; }, [](const SystemOptions& o) { EXPECT_EQ(o.switches[1], 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh defaults for each case keep one field under test at a time. A level of 11 must load as
    // 10 and a level of -1 as 0, without failing the load.
    SystemOptions o = DefaultSystemOptions();
    c.set(o);
    ASSERT_NO_FATAL_FAILURE(WriteFile(qdtest::SystemSaveBytes(o)));
    ASSERT_TRUE(SystemSaveLoad());
    c.check(LiveOptions());
    c.check(StoredOptions());
  }
}

}  // namespace
