// A scene node that reports its destruction, for tests of who holds nodes.
#pragma once

#include <irrlicht.h>

struct WatchedNode : public irr::scene::ISceneNode {
  WatchedNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* mgr, bool* gone)
      : ISceneNode(parent, mgr, -1), Gone(gone) {}
  ~WatchedNode() override { *Gone = true; }
  void render() override {}
  const irr::core::aabbox3df& getBoundingBox() const override { return Box; }
  irr::core::aabbox3df Box;
  bool* Gone;
};
