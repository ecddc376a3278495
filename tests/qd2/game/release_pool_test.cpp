/*
 * Checks the release pool against an Irrlicht null-driver device, so reference counts and the
 * driver's texture list can be read without a window. Textures and mesh buffers pass to the pool,
 * which holds a reference until Update decides what to let go; the tests read the counts on both
 * sides of that call. The remaining tests cover the debug object's named values and counters, and
 * the frame prefix on printed text. The installed pool, the counters and the frame number are
 * global state.
 */
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <string>

#include "CDebug.h"
#include "CReleasePool.h"
#include "FrameCounter.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

class ReleasePool : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    driver = device->getVideoDriver();
    // CSafeMesh is never given a pool by these tests, so one must be installed before a mesh is
    // rebuilt or destroyed.
    CReleasePool::Install(new CReleasePool());
    pool = CReleasePool::Instance();
  }
  void TearDown() override {
    // Textures may still be held here (the captures test leaves three), so the pool is uninstalled
    // while the device is alive.
    CReleasePool::Install(nullptr);
    device->drop();
  }
  irr::video::ITexture* Texture(const char* name) {
    // The driver owns the reference behind the returned pointer; callers must grab before they may
    // drop.
    return driver->addTexture(irr::core::dimension2du(4, 4), name);
  }
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  CReleasePool* pool = nullptr;
};

TEST_F(ReleasePool, TexturesLeaveTheDriverOnlyWhenTheCacheIsTheLastHolder) {
  irr::video::ITexture* alone = Texture("image_a");
  irr::video::ITexture* shared = Texture("image_b");
  shared->grab();  // still used by another sprite
  pool->AddTexture(alone);
  pool->AddTexture(shared);
  EXPECT_EQ(alone->getReferenceCount(), 2);
  pool->Update(driver);
  EXPECT_EQ(pool->TextureCount(), 0u);
  EXPECT_EQ(driver->findTexture("image_a"), nullptr);
  EXPECT_EQ(driver->findTexture("image_b"), shared);
  // Driver, grab and pool made 3; Update gave back the pool's one.
  EXPECT_EQ(shared->getReferenceCount(), 2);
  shared->drop();
}

TEST_F(ReleasePool, CapturesAndRenderTargetsStayHeld) {
  // "rtx" stays without an underscore, while "art" goes although it contains "rt": the match is at
  // the start of the name.
  for (const char* name : {"capture0", "rt_screen", "rtx"}) pool->AddTexture(Texture(name));
  pool->AddTexture(Texture("art"));
  pool->Update(driver);
  EXPECT_EQ(pool->TextureCount(), 3u);
  EXPECT_NE(driver->findTexture("capture0"), nullptr);
  EXPECT_EQ(driver->findTexture("art"), nullptr);
}

TEST_F(ReleasePool, RebuiltMeshIsDroppedOneUpdateLater) {
  CSafeMesh* holder = new CSafeMesh();
  CSafeMesh::Buffer* first = holder->Rebuild(4, 6);
  first->grab();  // a draw in flight
  EXPECT_EQ(first->getReferenceCount(), 2);
  CSafeMesh::Buffer* second = holder->Rebuild(8, 12);
  EXPECT_NE(first, second);
  EXPECT_EQ(holder->GetMeshBuffer(), second);
  // The holder's reference moves to the pool, so the count stays 2 until Update leaves only the
  // test's.
  EXPECT_EQ(pool->ObjectCount(), 1u);
  EXPECT_EQ(first->getReferenceCount(), 2) << "the pool holds the old buffer until the next frame";
  EXPECT_GE(second->Vertices.allocated_size(), 8u);
  EXPECT_EQ(second->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
  pool->Update(driver);
  EXPECT_EQ(pool->ObjectCount(), 0u);
  EXPECT_EQ(first->getReferenceCount(), 1);
  first->drop();
  // The holder's own end hands its buffer to the pool too.
  second->grab();
  holder->drop();
  EXPECT_EQ(pool->ObjectCount(), 1u);
  pool->Update(driver);
  // Only the extra grab keeps the buffer alive to be read here.
  EXPECT_EQ(second->getReferenceCount(), 1);
  second->drop();
}

TEST_F(ReleasePool, TouchCountsVertexAndIndexData) {
  // A local holder ends before TearDown, while the pool is still installed to receive its buffer.
  CSafeMesh holder;
  CSafeMesh::Buffer* b = holder.Rebuild(1, 1);
  b->Vertices.push_back(irr::video::S3DVertex());
  b->Indices.push_back(0);
  const long before = SysDevTouchCount();
  TouchMeshBuffer(b);
  // One touch for the vertices and one for the indices.
  EXPECT_EQ(SysDevTouchCount() - before, 2);
}

TEST(DebugObject, NamedValuesAndCounters) {
  CDebug* debug = new CDebug();
  EXPECT_EQ(CDebug::Current(), debug);
  EXPECT_EQ(debug->GetValue("x"), 0);
  debug->SetValue("x", 42);
  debug->SetValue("y", -3);
  EXPECT_EQ(debug->GetValue("x"), 42);
  EXPECT_EQ(debug->GetValue("y"), -3);
  EXPECT_FALSE(debug->IsBusy());
  void* block = SysMemAlloc(64);
  EXPECT_EQ(debug->GetCounter(1), SysMemAllocCount());
  SysMemFree(block);
  EXPECT_EQ(debug->GetCounter(3), SysDevTouchCount());
  for (int index : {-1, 2, 4, 1000}) EXPECT_EQ(debug->GetCounter(index), 0) << index;
  // Setting a counter starts it again at 0 whatever the value; it goes on
  // counting from there.  Other indices change nothing.
  SysDevTouch(nullptr);
  debug->SetCounter(3, 99);
  EXPECT_EQ(debug->GetCounter(3), 0);
  SysDevTouch(nullptr);
  EXPECT_EQ(debug->GetCounter(3), 1);
  debug->SetCounter(1, 99);
  EXPECT_EQ(debug->GetCounter(1), 0);
  block = SysMemAlloc(64);
  EXPECT_EQ(debug->GetCounter(1), 1);
  SysMemFree(block);
  const long touches = SysDevTouchCount();
  for (int index : {-1, 2, 4, 1000}) debug->SetCounter(index, 5);
  EXPECT_EQ(SysDevTouchCount(), touches);
  EXPECT_EQ(debug->GetCounter(2), 0);
  // A newer object takes over; the older one's end clears the pointer.
  CDebug* newer = new CDebug();
  EXPECT_EQ(CDebug::Current(), newer);
  debug->drop();
  EXPECT_EQ(CDebug::Current(), nullptr);
  newer->drop();
}

TEST(DebugOutput, PrintfPrefixesTheFrameAndTakesNoFormat) {
  g_FrameCounter = 17;
  testing::internal::CaptureStdout();
  // Used as a format string, "% d" would be read as a conversion with a missing argument.
  DebugPrintText("100% done\n");
  DebugPrintText("caf\xC3\xA9");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[17] 100% done\n[17] caf\xC3\xA9");
  g_FrameCounter = 0;
}

}  // namespace
