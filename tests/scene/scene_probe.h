// scene_probe.h: a node that writes "A:<name>" / "P:<name>" into a shared log when
// painted, so tests can see the order in which the tree visits its nodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "math/geometry.h"
#include "scene/tree.h"

using ProbeLog = std::vector<std::string>;

class ProbeNode : public TgrTree {
 public:
  ProbeNode(std::shared_ptr<ProbeLog> log, std::string name, bool autoPost = true) : log_(std::move(log)) {
    Name = std::move(name);
    AutoPost = autoPost;
  }
  ~ProbeNode() override {
    if (log_) log_->push_back("D:" + Name);
  }
  bool Action() override {
    log_->push_back("A:" + Name);
    return TgrTree::Action();
  }
  bool PostAction() override {
    TgrTree::PostAction();
    log_->push_back("P:" + Name);
    return true;
  }

 private:
  std::shared_ptr<ProbeLog> log_;
};

inline std::shared_ptr<ProbeNode> MakeProbe(const std::shared_ptr<ProbeLog>& log, const std::string& name,
                                            bool autoPost = true) {
  return std::make_shared<ProbeNode>(log, name, autoPost);
}

// Little-endian payload builder for Read tests.
struct PayloadBuilder {
  TStreamWriter w;
  PayloadBuilder& I(int32_t v) { return w.Write(v), *this; }
  PayloadBuilder& F(float v) { return w.Write(v), *this; }
  PayloadBuilder& U(uint32_t v) { return w.Write(v), *this; }
  PayloadBuilder& Bytes(const std::string& s) { return w.WriteBytes(s.data(), s.size()), *this; }
  // The common node head: ID, ParentID, reserved word, name length, name bytes.
  PayloadBuilder& Head(int32_t id, int32_t parent, const std::string& name) {
    return I(id).I(parent).I(0).I(int32_t(name.size())).Bytes(name);
  }
  TStream Stream() { return TStream(w.Bytes(), "payload"); }
};

// A node whose Action fills the viewport with one colour (then paints its children):
// enough geometry to see what the state above it does to the pixels.
class QuadNode : public TgrTree {
 public:
  QuadNode(float r, float g, float b, float a) : r_(r), g_(g), b_(b), a_(a) {}
  bool Action() override;

 private:
  float r_, g_, b_, a_;
};

// Identity projection and modelview, black opaque clear, depth test off.
void ResetGlState();
// Current modelview matrix / stack depth.
TMat4 ModelviewMatrix();
int ModelviewDepth();
// 0xRRGGBBAA compared channel by channel within `tolerance`.
::testing::AssertionResult PixelNear(uint32_t actual, uint32_t expected, int tolerance = 2);
