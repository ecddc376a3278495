// The render tree: CNode is the element (children in insertion order, a
// parent, visibility, draw order, alpha, size, position); the drawable nodes
// derive from it.  DrawTree sorts each child list by draw order (stable, so
// equal orders keep insertion order) and draws every visible child, then its
// children; an invisible node hides its whole subtree.
#pragma once

#include <cstdint>
#include <list>

// Common base of the render classes: one word that nothing reads.
class CObj {
 public:
  std::uint32_t objWord = 0;
};

class CNode : public CObj {
 public:
  CNode() = default;
  // Leaves the parent's list; the children are left without a parent.
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  virtual void DrawSelf() {}
  virtual void DrawTree();

  // Moves `child` here (out of its old parent's list, if any), at the end.
  // Throws std::length_error ("list<T> too long") beyond the list's limit.
  void AddChild(CNode* child);
  // Unlinks `child` from this node's list (nothing when it hangs nowhere).
  void RemoveChild(CNode* child);
  // Empties the list; children marked owned-by-parent are destroyed and
  // their storage goes back to the tagged pool.
  void ClearChildren();

  const std::list<CNode*>& children() const { return children_; }
  CNode* parent() const { return parent_; }

  std::uint8_t visible = 1;
  std::int32_t drawOrder = 250;
  float alpha = 1.0f;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  std::uint8_t ownedByParent = 0;

  static constexpr std::size_t kMaxChildren = 357913940;

 private:
  std::list<CNode*> children_;
  CNode* parent_ = nullptr;
};

// A node that maps the drawing of its subtree through a view rectangle (in
// its children's coordinates) onto the whole logical screen.  Cameras do not
// nest.
class CCamera : public CNode {
 public:
  void SetView(float left, float right, float bottom, float top) {
    viewLeft = left;
    viewRight = right;
    viewBottom = bottom;
    viewTop = top;
  }
  void DrawTree() override;

  float viewRight = 960.0f;
  float viewLeft = 0.0f;
  float viewBottom = 544.0f;
  float viewTop = 0.0f;
};

// The camera whose subtree is being drawn, or null.
const CCamera* CurrentCamera();
