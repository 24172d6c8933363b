// tree.h: the base of every scene-graph node, and class references for making nodes
// by kind.
//
// A TgrTree is a group node: an ordered list of children plus a name and the two
// identifiers a scene file gives it. Painting is one depth-first pass: a node's
// Action applies its own OpenGL state, paints its children in order and, when
// AutoPost is true, undoes its state through PostAction. A node with AutoPost false
// leaves its state applied for the siblings painted after it; its parent's PostAction
// (or whoever painted it) undoes it later. Nothing is passed down the tree: parents
// talk to children only through the GL state they leave applied.
//
//   auto root = std::make_shared<TgrTree>();
//   auto prs = root->AddChild(std::make_shared<TgrPRS>());
//   prs->AddChild(mesh);
//   root->Action();                                 // every frame, context current
//   auto m = root->FindByName<TgrPrimitive>("Trumpet");
//
// Ownership: children are held by std::shared_ptr. A node may be the child of several
// parents (the loader shares texture maps between textures and hangs one material
// list under many meshes); it is freed exactly once, when its last holder lets go,
// and never while any parent still lists it. Keep trees acyclic: a node that is its
// own descendant would never be freed.
//
// Class references: every node class has a TgrClassInfo (TgrPRS::ClassInfo) naming
// it and its parent class; a TgrNodeClass is a pointer to one. Create() makes a node
// of that class with its defaults (the scene loader's registry works this way), and
// InheritsFrom is the class test that accepts subclasses.
//
// Rendering thread only, with the GL context current for Action/PostAction. Read
// makes GL calls only where a node's own description says so (lights, embedded
// texture images).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/stream.h"

class TgrTree;
using TgrNodePtr = std::shared_ptr<TgrTree>;

// Describes one node class: its name, its parent class and how to make one.
struct TgrClassInfo {
  const char* Name;
  const TgrClassInfo* Parent;  // null for TgrTree
  TgrNodePtr (*Factory)();

  // A new node of this class with the class's defaults, as its constructor sets them.
  TgrNodePtr Create() const { return Factory(); }
  // True when this class is `ancestor` or derives from it.
  bool InheritsFrom(const TgrClassInfo* ancestor) const;
};

// A class reference: the loader's registry maps chunk kinds to these.
using TgrNodeClass = const TgrClassInfo*;

// Declares the class reference of a node class; put it first in the class body.
#define DW_GR_NODE_CLASS()                 \
 public:                                   \
  static const TgrClassInfo ClassInfo;     \
  TgrNodeClass ClassType() const override { return &ClassInfo; }

// Defines the class reference of `Class`, derived from `Parent`, in the class's .cpp.
#define DW_GR_DEFINE_NODE_CLASS(Class, Parent) \
  constinit const TgrClassInfo Class::ClassInfo{#Class, &Parent::ClassInfo, &TgrMakeNode<Class>}

template <typename T>
TgrNodePtr TgrMakeNode() {
  return std::make_shared<T>();
}

// The class reference of a node type: TgrClassOf<TgrPrimitive>().
template <typename T>
TgrNodeClass TgrClassOf() {
  return &T::ClassInfo;
}

class TgrTree {
 public:
  static const TgrClassInfo ClassInfo;
  virtual TgrNodeClass ClassType() const { return &ClassInfo; }

  TgrTree() = default;
  // Frees the children in list order, each entry cleared as its child goes.
  virtual ~TgrTree();
  TgrTree(const TgrTree&) = delete;
  TgrTree& operator=(const TgrTree&) = delete;

  std::string Name;
  int32_t ID = 0;
  int32_t ParentID = 0;
  int32_t Reserved = 0;  // the node head's third word: kept, used by nothing
  bool AutoPost = true;

  // Opens `fileName`, runs Read on it and returns false (the result carries nothing).
  // A file that cannot be opened raises EStreamError and leaves the node unchanged.
  virtual bool ReadFromFile(const std::string& fileName, bool withHeader);
  // Reads the node's own payload of a scene-file chunk; with `withHeader` it first
  // skips the 20-byte chunk header. A plain TgrTree has no payload: raises EStreamError.
  // Counts the remaining bytes cannot hold raise EStreamError before anything is
  // allocated.
  virtual bool Read(TStream& stream, bool withHeader);
  // Scene files are never written by the demo; nodes return false.
  virtual bool Write(TStreamWriter& stream, bool withHeader);
  // Appends `node` after the last child and returns it (so the caller can go one level
  // deeper). No check is made that `node` is not a child elsewhere already.
  virtual TgrNodePtr AddChild(TgrNodePtr node);
  // Paints the node and its subtree; see the header comment. Returns true.
  virtual bool Action();
  // Undoes what Action left applied: first the PostAction of the children whose
  // AutoPost is false, then the node's own state. Returns true.
  virtual bool PostAction();

  // Typed AddChild: returns the node with its own type.
  template <typename T>
  std::shared_ptr<T> AddChild(std::shared_ptr<T> node) {
    AddChild(TgrNodePtr(node));
    return node;
  }

  // The child at `index` (0-based), or null when index is outside 0 .. Count() - 1.
  TgrTree* Child(int index) const;
  TgrNodePtr ChildPtr(int index) const;
  int Count() const { return static_cast<int>(children_.size()); }
  const std::vector<TgrNodePtr>& Children() const { return children_; }

  // True when this node's class is `nodeClass` or derives from it.
  bool IsA(TgrNodeClass nodeClass) const { return ClassType()->InheritsFrom(nodeClass); }

  // Depth-first, pre-order search below this node (the node itself is not tested):
  // the first descendant whose class is `nodeClass` or derives from it and whose Name
  // equals `name` exactly. A name match of the wrong class is skipped and its subtree
  // still searched. Null when nothing matches.
  TgrNodePtr FindByName(const std::string& name, TgrNodeClass nodeClass) const;
  template <typename T>
  std::shared_ptr<T> FindByName(const std::string& name) const {
    return std::static_pointer_cast<T>(FindByName(name, TgrClassOf<T>()));
  }

 protected:
  // Skips the 20-byte chunk header when `withHeader` is true.
  static void SkipChunkHeader(TStream& stream, bool withHeader);
  // Reads the common node head: ID, ParentID, the reserved word, the name length and
  // the name bytes (a zero byte ends the name early). A negative length or one the
  // stream cannot hold raises EStreamError.
  void ReadNodeHead(TStream& stream);

 private:
  std::vector<TgrNodePtr> children_;
};
