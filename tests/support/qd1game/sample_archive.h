// A fixture over the built sample archive (QD1_SAMPLE_ARCHIVE, defined by the
// test program's CMake rule) with the tagged pool started, for tests that read
// the sample's tables through the game's own readers.
#pragma once

#include <gtest/gtest.h>

#include "framework/archive/Archive.h"
#include "ruz/tagged_heap.h"

namespace qdtest {

class SampleArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    ASSERT_TRUE(ArchiveOpen(QD1_SAMPLE_ARCHIVE));
  }
  void TearDown() override { ArchiveClose(); }
};

}  // namespace qdtest
