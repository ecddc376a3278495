// The sample game's "etc/sysmes.dat" holds every key the screens ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "game/screen/save_list.h"
#include "game/screen/system_messages.h"
#include "ruz/tagged_heap.h"

namespace {

// Gathers the keys from fixed names and from the functions the screens use, then checks that each
// has a message with lines and a width.
TEST(SampleMessagesTest, EveryKeyIsThere) {
  TaggedHeapStartUp();
  ASSERT_TRUE(ArchiveOpen(QD1_SAMPLE_ARCHIVE));
  {
    // The inner block ends the file object's life before the archive is closed.
    SystemMessageFile file;
    ASSERT_TRUE(file.Load());
    std::vector<std::string> keys = {"DELETE_DONE", "DELETE_ALL_DONE", "DELETE_FAIL", "END_GAME3"};
    // Both ends count, giving 38 kinds; a key named twice is just looked up twice.
    for (int kind = 10; kind <= 47; ++kind) keys.push_back(SaveScreenMessageOfKind(kind));
    for (int mode = 0; mode < 6; ++mode) {
      keys.push_back(KeysOfList(mode).header);
      keys.push_back(KeysOfList(mode).confirmation);
    }
    for (const std::string& k : keys) {
      const SystemMessage m = file.Find(k.c_str());
      EXPECT_TRUE(m.found) << k;
      EXPECT_GT(m.lineCount, 0) << k;
      EXPECT_GT(m.width, 0) << k;
    }
  }
  ArchiveClose();
}

}  // namespace
