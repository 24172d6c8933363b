/*
 * Keeps the child list of a scene node and walks it to paint, undo state, search and free. Action
 * and PostAction are virtual, so the walk enters each child's override, which handles its own
 * state and comes back to the TgrTree version for the children below it.
 */
#include "scene/tree.h"

#include <cstring>

constinit const TgrClassInfo TgrTree::ClassInfo{"TgrTree", nullptr, &TgrMakeNode<TgrTree>};

bool TgrClassInfo::InheritsFrom(const TgrClassInfo* ancestor) const {
  for (const TgrClassInfo* c = this; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

TgrTree::~TgrTree() {
  for (TgrNodePtr& child : children_) child.reset();
}

bool TgrTree::ReadFromFile(const std::string& fileName, bool withHeader) {
  TStream stream = TStream::FromFile(fileName);
  Read(stream, withHeader);
  return false;
}

bool TgrTree::Read(TStream& stream, bool /*withHeader*/) {
  throw EStreamError(std::string(ClassType()->Name) + " has no scene-file payload", stream.Position());
}

bool TgrTree::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

TgrNodePtr TgrTree::AddChild(TgrNodePtr node) {
  children_.push_back(node);
  return node;
}

bool TgrTree::Action() {
  for (const TgrNodePtr& child : children_) child->Action();
  // The call is virtual, so a derived node's own undo step, such as a matrix pop, runs here, after
  // the last child is painted.
  if (AutoPost) PostAction();
  return true;
}

bool TgrTree::PostAction() {
  for (const TgrNodePtr& child : children_)
    if (!child->AutoPost) child->PostAction();
  return true;
}

TgrTree* TgrTree::Child(int index) const { return ChildPtr(index).get(); }

TgrNodePtr TgrTree::ChildPtr(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[size_t(index)];
}

TgrNodePtr TgrTree::FindByName(const std::string& name, TgrNodeClass nodeClass) const {
  for (const TgrNodePtr& child : children_) {
    if (child->IsA(nodeClass) && child->Name == name) return child;
    if (TgrNodePtr found = child->FindByName(name, nodeClass)) return found;
  }
  return nullptr;
}

void TgrTree::SkipChunkHeader(TStream& stream, bool withHeader) {
  constexpr size_t kChunkHeaderSize = 20;
  if (!withHeader) return;
  // With 19 bytes left this calls Fail; exactly 20 is enough, and the Seek then lands on the end.
  if (stream.Remaining() < kChunkHeaderSize) stream.Fail();
  stream.Seek(stream.Position() + kChunkHeaderSize);
}

void TgrTree::ReadNodeHead(TStream& stream) {
  int32_t id = stream.ReadInt32();
  int32_t parentID = stream.ReadInt32();
  int32_t reserved = stream.ReadInt32();
  size_t lengthAt = stream.Position();
  int32_t length = stream.ReadInt32();
  if (length < 0) throw EStreamError("negative node name length " + std::to_string(length), lengthAt);
  if (size_t(length) > stream.Remaining())
    throw EStreamError("node name length " + std::to_string(length) + " runs past the end", lengthAt);
  std::string name(size_t(length), '\0');
  stream.Read(name.data(), name.size());
  // c_str guarantees a zero after the last byte, so strlen stops inside the buffer even when the
  // name holds none; eight bytes starting K, u, b, 0 give a length of 3.
  name.resize(std::strlen(name.c_str()));  // a zero byte ends the name early
  // The fields are set only after the reads and checks above, so an exception there leaves the old
  // head in place.
  ID = id;
  ParentID = parentID;
  Reserved = reserved;
  Name = std::move(name);
}
