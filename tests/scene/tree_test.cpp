// The base node: painting protocol, lookup by name, class references, ownership and
// the common node head.
#include <gtest/gtest.h>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

TEST(TgrTreeAction, EmptyTreeIssuesNoGlCallAndReturnsTrue) {
  GlRecorder rec(/*forward=*/false);
  TgrTree tree;
  EXPECT_TRUE(tree.Action());
  EXPECT_TRUE(tree.PostAction());
  EXPECT_TRUE(rec.Calls().empty());
}

struct AutoPostCase {
  bool parentAutoPost;
  bool childAutoPost;
  std::vector<std::string> afterAction;      // log after parent.Action()
  std::vector<std::string> afterPostAction;  // log after a further parent.PostAction()
};

class TgrTreeAutoPost : public testing::TestWithParam<AutoPostCase> {};

TEST_P(TgrTreeAutoPost, DeferredUndoRunsWhereTheParentSays) {
  const AutoPostCase& c = GetParam();
  auto log = std::make_shared<ProbeLog>();
  auto parent = MakeProbe(log, "parent", c.parentAutoPost);
  parent->AddChild(MakeProbe(log, "child", c.childAutoPost));
  parent->AddChild(MakeProbe(log, "sibling", true));
  parent->Action();
  EXPECT_EQ(*log, c.afterAction);
  log->clear();
  parent->PostAction();
  EXPECT_EQ(*log, c.afterPostAction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TgrTreeAutoPost,
    testing::Values(
        // Both bracket their own subtree; a child with AutoPost true is never visited by
        // its parent's PostAction.
        AutoPostCase{true, true, {"A:parent", "A:child", "P:child", "A:sibling", "P:sibling", "P:parent"},
                     {"P:parent"}},
        // The child's undo waits for the end of the parent's Action, and runs once.
        AutoPostCase{true, false, {"A:parent", "A:child", "A:sibling", "P:sibling", "P:child", "P:parent"},
                     {"P:child", "P:parent"}},
        // With the parent's AutoPost false too, the child's undo waits for the parent's PostAction.
        AutoPostCase{false, false, {"A:parent", "A:child", "A:sibling", "P:sibling"}, {"P:child", "P:parent"}}));

TEST(TgrTreeChildren, ChildOutsideTheListIsNull) {
  TgrTree tree;
  auto a = tree.AddChild(std::make_shared<TgrTree>());
  auto b = tree.AddChild(std::make_shared<TgrPRS>());
  EXPECT_EQ(tree.Count(), 2);
  EXPECT_EQ(tree.Child(0), a.get());
  EXPECT_EQ(tree.Child(1), b.get());
  EXPECT_EQ(tree.Child(-1), nullptr);
  EXPECT_EQ(tree.Child(2), nullptr);
  EXPECT_EQ(tree.ChildPtr(2), nullptr);
}

// root
//  +- a "x" (TgrTree)           <- name matches, class does not
//  |   +- b "x" (TgrPrimitive)  <- deeper in the earlier branch: wins
//  +- c "x" (TgrPrimitive)
//  +- d "Trumpet" (TgrPrimitive)
//  +- e "y" (TgrPRS)
TEST(TgrTreeFindByName, PreOrderFirstMatchWithSubclassTest) {
  TgrTree root;
  auto named = [](std::shared_ptr<TgrTree> n, const char* name) {
    n->Name = name;
    return n;
  };
  auto a = root.AddChild(named(std::make_shared<TgrTree>(), "x"));
  auto b = a->AddChild(named(std::make_shared<TgrPrimitive>(), "x"));
  auto c = root.AddChild(named(std::make_shared<TgrPrimitive>(), "x"));
  auto d = root.AddChild(named(std::make_shared<TgrPrimitive>(), "Trumpet"));
  auto e = root.AddChild(named(std::make_shared<TgrPRS>(), "y"));

  EXPECT_EQ(root.FindByName("x", TgrClassOf<TgrPrimitive>()), b);
  EXPECT_EQ(root.FindByName("x", TgrClassOf<TgrTree>()), a);
  EXPECT_EQ(root.FindByName<TgrPrimitive>("x"), b);
  EXPECT_EQ(root.FindByName("trumpet", TgrClassOf<TgrPrimitive>()), nullptr);
  EXPECT_EQ(root.FindByName("Trumpet", TgrClassOf<TgrPrimitive>()), d);
  // The class test accepts subclasses: a TgrPRS is a TgrMatrixEdit and a TgrPositional.
  EXPECT_EQ(root.FindByName("y", TgrClassOf<TgrMatrixEdit>()), e);
  EXPECT_EQ(root.FindByName("y", TgrClassOf<TgrPositional>()), e);
  EXPECT_EQ(root.FindByName("y", TgrClassOf<TgrPrimitive>()), nullptr);
  // The node itself is not tested.
  root.Name = "root";
  EXPECT_EQ(root.FindByName("root", TgrClassOf<TgrTree>()), nullptr);
}

struct ClassCase {
  TgrNodeClass nodeClass;
  const char* name;
  std::vector<TgrNodeClass> ancestors;
};

TEST(TgrClassInfo, EveryNodeClassIsAFactoryWithItsLineage) {
  const TgrNodeClass tree = TgrClassOf<TgrTree>(), positional = TgrClassOf<TgrPositional>(),
                     matrixEdit = TgrClassOf<TgrMatrixEdit>(), texmap = TgrClassOf<TgrTexmap>(),
                     texEnv = TgrClassOf<TgrTexEnv>();
  const ClassCase cases[] = {
      {tree, "TgrTree", {tree}},
      {positional, "TgrPositional", {tree, positional}},
      {matrixEdit, "TgrMatrixEdit", {tree, positional, matrixEdit}},
      {TgrClassOf<TgrPRS>(), "TgrPRS", {tree, positional, matrixEdit}},
      {TgrClassOf<TgrBlend>(), "TgrBlend", {tree}},
      {TgrClassOf<TgrViewPort>(), "TgrViewPort", {tree}},
      {TgrClassOf<TgrPrimitive>(), "TgrPrimitive", {tree, positional}},
      {TgrClassOf<TgrMaterial>(), "TgrMaterial", {tree}},
      {TgrClassOf<TgrMap>(), "TgrMap", {tree}},
      {texmap, "TgrTexmap", {tree, texmap}},
      {TgrClassOf<TgrTexMap2d>(), "TgrTexMap2d", {tree, texmap}},
      {texEnv, "TgrTexEnv", {tree, texEnv}},
      {TgrClassOf<TgrTexEnvSimple>(), "TgrTexEnvSimple", {tree, texEnv}},
      {TgrClassOf<TgrTexture>(), "TgrTexture", {tree}},
      {TgrClassOf<TgrLight>(), "TgrLight", {tree, positional}},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.nodeClass->Name, c.name);
    TgrNodePtr node = c.nodeClass->Create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ClassType(), c.nodeClass);
    EXPECT_TRUE(node->IsA(c.nodeClass));
    for (TgrNodeClass ancestor : c.ancestors) EXPECT_TRUE(node->IsA(ancestor)) << ancestor->Name;
    // Never the other way round.
    if (c.nodeClass != tree) {
      EXPECT_FALSE(tree->InheritsFrom(c.nodeClass));
    }
    EXPECT_FALSE(c.nodeClass->InheritsFrom(TgrClassOf<TgrLight>()) && c.nodeClass != TgrClassOf<TgrLight>());
  }
}

TEST(TgrClassInfo, CreateSetsTheClassDefaults) {
  TgrNodePtr node = TgrClassOf<TgrViewPort>()->Create();
  auto* viewport = static_cast<TgrViewPort*>(node.get());
  EXPECT_EQ(viewport->FovY, 60.0f);
  EXPECT_TRUE(viewport->AutoPost);
  EXPECT_EQ(viewport->ID, 0);
  EXPECT_TRUE(viewport->Name.empty());
}

TEST(TgrTreeOwnership, SharedNodeIsFreedOnceWhenTheLastParentGoes) {
  auto log = std::make_shared<ProbeLog>();
  std::weak_ptr<ProbeNode> watch;
  {
    auto first = std::make_shared<TgrTree>();
    auto second = std::make_shared<TgrTree>();
    {
      auto shared = MakeProbe(log, "shared");
      watch = shared;
      first->AddChild(shared);
      second->AddChild(shared);
    }
    first.reset();
    EXPECT_FALSE(watch.expired()) << "freed while another parent still lists it";
    EXPECT_TRUE(log->empty());
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(*log, ProbeLog{"D:shared"});
}

TEST(TgrTreeOwnership, DestructionFreesChildrenInListOrderDepthFirst) {
  auto log = std::make_shared<ProbeLog>();
  {
    auto root = std::make_shared<TgrTree>();
    auto a = root->AddChild(MakeProbe(log, "a"));
    a->AddChild(MakeProbe(log, "a1"));
    root->AddChild(MakeProbe(log, "b"));
  }
  // A probe logs when its own destructor starts, before its children go.
  EXPECT_EQ(*log, (ProbeLog{"D:a", "D:a1", "D:b"}));
}

TEST(TgrTreeRead, PlainTreeHasNoPayloadAndWriteDoesNothing) {
  TStream stream(std::vector<uint8_t>(64, 0));
  TgrTree tree;
  EXPECT_THROW(tree.Read(stream, false), EStreamError);
  TStreamWriter writer;
  EXPECT_FALSE(tree.Write(writer, false));
  EXPECT_EQ(writer.Size(), 0u);
}

// The common node head, read through a camera (head + four floats).
struct HeadCase {
  const char* what;
  std::vector<uint8_t> nameBytes;
  int32_t nameLength;  // as written in the file
  bool throws;
  std::string name;
};

TEST(TgrTreeRead, NodeHead) {
  const HeadCase cases[] = {
      {"plain name", {'c', 'a', 'm'}, 3, false, "cam"},
      {"empty name", {}, 0, false, ""},
      {"zero byte ends the name early", {'a', 'b', 0, 'c'}, 4, false, "ab"},
      {"negative length", {}, -1, true, ""},
      {"length beyond the end", {'a'}, 1000000, true, ""},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    PayloadBuilder p;
    p.I(7).I(3).I(99).I(c.nameLength);
    p.w.WriteBytes(c.nameBytes.data(), c.nameBytes.size());
    p.F(90).F(500).F(2).F(0);
    TStream stream = p.Stream();
    TgrViewPort node;
    if (c.throws) {
      EXPECT_THROW(node.Read(stream, false), EStreamError);
      EXPECT_EQ(node.ID, 0) << "a refused head leaves the node as it was";
      continue;
    }
    ASSERT_NO_THROW(node.Read(stream, false));
    EXPECT_EQ(node.ID, 7);
    EXPECT_EQ(node.ParentID, 3);
    EXPECT_EQ(node.Reserved, 99);
    EXPECT_EQ(node.Name, c.name);
    EXPECT_EQ(stream.Remaining(), 0u) << "exactly the payload is consumed";
  }
}

TEST(TgrTreeRead, WithHeaderSkipsTheChunkHeader) {
  PayloadBuilder p;
  for (int i = 0; i < 5; ++i) p.I(-1);  // 20 bytes of chunk header
  p.Head(5, 0, "c").F(45).F(100).F(1).F(0);
  TStream stream = p.Stream();
  TgrViewPort node;
  node.Read(stream, true);
  EXPECT_EQ(node.ID, 5);
  EXPECT_EQ(node.Name, "c");
  EXPECT_FLOAT_EQ(node.FovY, 35);
}

TEST(TgrTreeRead, ReadFromFileOfAMissingFileRaisesAndLeavesTheNode) {
  TgrViewPort node;
  node.Name = "before";
  EXPECT_THROW(node.ReadFromFile("no/such/file.y3d", false), EStreamError);
  EXPECT_EQ(node.Name, "before");
}

TEST(TgrDebugHooks, CheckGLErrorReturnsZeroAndCheckpointReachesTheSink) {
  static std::vector<std::string> seen;
  seen.clear();
  TCheckpointSink previous = SetCheckpointSink([](std::string_view label) { seen.emplace_back(label); });
  Checkpoint("DrawFrame Start");
  EXPECT_EQ(CheckGLError("hej"), 0);
  SetCheckpointSink(previous);
  Checkpoint("not seen");
  EXPECT_EQ(seen, (std::vector<std::string>{"DrawFrame Start", "hej"}));
}

}  // namespace
