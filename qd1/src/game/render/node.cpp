/*
 * Keeps the render tree's parent and child links consistent and draws it depth first. AddChild,
 * RemoveChild and the destructor update both sides of a link together. A camera publishes itself
 * through g_camera while its subtree is drawn, and clears it afterwards.
 */
#include "game/render/node.h"

#include <stdexcept>

#include "ruz/tagged_heap.h"

namespace {
const CCamera* g_camera = nullptr;
}  // namespace

CNode::~CNode() {
  if (parent_) parent_->RemoveChild(this);
  for (CNode* child : children_) child->parent_ = nullptr;
  children_.clear();
}

void CNode::AddChild(CNode* child) {
  if (child->parent_) child->parent_->RemoveChild(child);
  if (children_.size() >= kMaxChildren) throw std::length_error("list<T> too long");
  children_.push_back(child);
  child->parent_ = this;
}

void CNode::RemoveChild(CNode* child) {
  if (!child->parent_) return;
  children_.remove(child);
  child->parent_ = nullptr;
}

void CNode::ClearChildren() {
  // The list is emptied and each parent link cut before a child is destroyed, so its destructor
  // does not come back to change the list being walked.
  std::list<CNode*> old;
  old.swap(children_);
  for (CNode* child : old) {
    child->parent_ = nullptr;
    if (child->ownedByParent) {
      // The block's start is fetched while the object is still alive, since its dynamic type is
      // gone after the destructor.
      void* block = TaggedHeapMostDerived(child);
      child->~CNode();
      TaggedHeapFree(block);
    }
  }
}

void CNode::DrawTree() {
  children_.sort([](const CNode* a, const CNode* b) { return a->drawOrder < b->drawOrder; });
  for (CNode* child : children_) {
    if (!child->visible) continue;
    child->DrawSelf();
    child->DrawTree();
  }
}

void CCamera::DrawTree() {
  g_camera = this;
  CNode::DrawTree();
  g_camera = nullptr;
}

const CCamera* CurrentCamera() { return g_camera; }
