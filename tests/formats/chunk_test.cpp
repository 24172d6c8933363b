// The chunk walk on its own: a reader that knows two chunk kinds, both read as
// material maps (a fixed 24-byte payload, no GL), so only the framing is under test.
// Designated initialisers name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "formats/chunk.h"

#include <gtest/gtest.h>

#include "formats/y3d_writer.h"
#include "scene/material.h"

namespace {

constexpr uint32_t kOther = 0x4F544852;  // "OTHR": a known kind besides MMAP
constexpr uint32_t kUnknown = 0x554E4B4E;  // "UNKN"

class TTestReader : public TChunkReader {
 protected:
  TgrNodeClass ChunkClass(uint32_t magic, uint32_t chunkType) const override {
    if (magic != GOAT) return nullptr;
    if (chunkType == MMAP || chunkType == kOther) return TgrClassOf<TgrMap>();
    return nullptr;
  }
};

// A map whose Kind tells the nodes apart.
void AddMap(TY3dWriter& w, int32_t kind, uint32_t type = MMAP) {
  size_t start = w.Open(type);
  WriteMapPayload(w.Raw(), TY3dMap{.Kind = kind});
  w.Close(start);
}

struct TWalk {
  TgrTree root;
  size_t endPosition = 0;
};

std::unique_ptr<TWalk> Walk(const std::vector<uint8_t>& bytes) {
  auto walk = std::make_unique<TWalk>();
  TStream stream(bytes);
  TTestReader reader;
  reader.ReadChunks(stream, walk->root);
  walk->endPosition = stream.Position();
  return walk;
}

int32_t KindOf(const TgrTree* node) { return static_cast<const TgrMap*>(node)->Kind; }

std::string WalkError(const std::vector<uint8_t>& bytes, size_t* offset = nullptr) {
  try {
    Walk(bytes);
  } catch (const EStreamError& e) {
    if (offset) *offset = e.Offset();
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ChunkIdentifiers, AreWholeWordsStoredLittleEndian) {
  struct Case {
    uint32_t id;
    const char* text;
  };
  for (Case c : {Case{GOAT, "GOAT"}, {MESH, "MESH"}, {MTRL, "MTRL"}, {TXTR, "TXTR"}, {MMAP, "MMAP"},
                 {IPRS, "IPRS"}, {CAMR, "CAMR"}, {CTRL, "CTRL"}, {LGHT, "LGHT"}}) {
    EXPECT_EQ(ChunkIdText(c.id), c.text);
    TStreamWriter w;
    w.Write(c.id);
    // The letters appear reversed in the file.
    std::string stored(w.Bytes().begin(), w.Bytes().end());
    std::string text = c.text;
    EXPECT_EQ(stored, std::string(text.rbegin(), text.rend()));
  }
  EXPECT_EQ(GOAT, 0x474F4154u);
  EXPECT_EQ(ChunkIdText(0x00414243), "?ABC");
}

TEST(ChunkWalk, OneChunkWhoseSizeIsHeaderPlusPayloadGivesOneNodeWithoutChild) {
  TY3dWriter w;
  AddMap(w, 7);
  ASSERT_EQ(w.Bytes().size(), 20u + 24u);
  auto walk = Walk(w.Bytes());
  ASSERT_EQ(walk->root.Count(), 1);
  EXPECT_EQ(KindOf(walk->root.Child(0)), 7);
  EXPECT_EQ(walk->root.Child(0)->Count(), 0);
}

TEST(ChunkWalk, OneNestedChunkBecomesTheChildAndAThirdIsReadAtTopLevel) {
  TY3dWriter w;
  size_t outer = w.Open(MMAP);
  WriteMapPayload(w.Raw(), TY3dMap{.Kind = 1});
  AddMap(w, 2, kOther);
  AddMap(w, 3);
  w.Close(outer);
  AddMap(w, 4);
  auto walk = Walk(w.Bytes());
  ASSERT_EQ(walk->root.Count(), 3);
  EXPECT_EQ(KindOf(walk->root.Child(0)), 1);
  ASSERT_EQ(walk->root.Child(0)->Count(), 1);
  EXPECT_EQ(KindOf(walk->root.Child(0)->Child(0)), 2);
  // No re-synchronisation to the outer chunk's end: the third chunk follows as a
  // top-level chunk.
  EXPECT_EQ(KindOf(walk->root.Child(1)), 3);
  EXPECT_EQ(KindOf(walk->root.Child(2)), 4);
}

TEST(ChunkWalk, UnknownChunksAreSkippedWithTheirNestedContent) {
  for (uint32_t magic : {GOAT, 0x54414F47u /* the letters in the wrong order */}) {
    TY3dWriter w;
    AddMap(w, 1);
    size_t unknown = w.Open(magic == GOAT ? kUnknown : MMAP, magic);
    w.Raw().Write(int32_t(99));
    AddMap(w, 50);  // a known chunk nested in the unknown one is skipped with it
    w.Close(unknown);
    AddMap(w, 2);
    auto walk = Walk(w.Bytes());
    ASSERT_EQ(walk->root.Count(), 2) << std::hex << magic;
    EXPECT_EQ(KindOf(walk->root.Child(0)), 1);
    EXPECT_EQ(KindOf(walk->root.Child(1)), 2);
    EXPECT_EQ(walk->root.Child(0)->Count(), 0);
  }
}

TEST(ChunkWalk, BareHeaderConsumesTwentyBytesAndMakesNoNode) {
  TY3dWriter w;
  w.AddBareHeader(MMAP);  // known kind, Size 0: no node, no payload read
  AddMap(w, 5);
  auto walk = Walk(w.Bytes());
  ASSERT_EQ(walk->root.Count(), 1);
  EXPECT_EQ(KindOf(walk->root.Child(0)), 5);
}

TEST(ChunkWalk, EndsWhenTwentyOrFewerBytesRemain) {
  // A trailing bare header is never read: 20 bytes remain.
  TY3dWriter tail;
  AddMap(tail, 1);
  std::vector<uint8_t> bytes = tail.Bytes();
  TStreamWriter header;
  WriteChunkHeader(header, {GOAT, MMAP, 0, 0, 44});
  bytes.insert(bytes.end(), header.Bytes().begin(), header.Bytes().end());
  auto walk = Walk(bytes);
  EXPECT_EQ(walk->root.Count(), 1);
  EXPECT_EQ(walk->endPosition, 44u);

  // A file of exactly 20 bytes loads nothing, even a header announcing a payload;
  // one more byte starts the walk, and the chunk then runs past the end.
  EXPECT_EQ(Walk(header.Bytes())->root.Count(), 0);
  std::vector<uint8_t> longer = header.Bytes();
  longer.push_back(0);
  EXPECT_EQ(WalkError(longer), "MMAP chunk size 44 runs past the end of the file (21 bytes)");
}

TEST(ChunkWalk, MalformedFramingIsRejectedWithItsOffset) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
    size_t offset;
  };
  auto header = [](uint32_t type, uint32_t size) {
    TStreamWriter w;
    WriteChunkHeader(w, {GOAT, type, 0, 0, size});
    return w.Bytes();
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  TY3dWriter map;
  AddMap(map, 1);
  std::vector<uint8_t> mapBytes = map.Bytes();
  std::vector<uint8_t> padding(24, 0);

  // A nested unknown chunk claiming more than the outer chunk holds.
  TY3dWriter overrun;
  size_t outer = overrun.Open(MMAP);
  WriteMapPayload(overrun.Raw(), {});
  overrun.Raw().WriteBytes(header(kUnknown, 40).data(), 20);
  overrun.Close(outer);
  std::vector<uint8_t> overrunBytes = cat(overrun.Bytes(), std::vector<uint8_t>(20, 0));

  // Chunks nested 40 deep.
  TY3dWriter deep;
  std::vector<size_t> opened;
  for (int i = 0; i < 40; ++i) {
    opened.push_back(deep.Open(MMAP));
    WriteMapPayload(deep.Raw(), {});
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) deep.Close(*it);

  std::vector<Case> cases = {
      {"size below the header", cat(cat(mapBytes, header(kUnknown, 12)), padding),
       "chunk size 12 is smaller than the 20-byte header", 44 + 16},
      {"known chunk whose size ends before its payload", cat(header(MMAP, 20), padding),
       "MMAP chunk payload ends at byte 44, past the chunk's size of 20 bytes", 0},
      {"unknown chunk running past the end", cat(header(kUnknown, 400), padding), "Stream read error", 20},
      {"known chunk cut short", std::vector<uint8_t>(mapBytes.begin(), mapBytes.end() - 3),
       "MMAP chunk size 44 runs past the end of the file (41 bytes)", 16},
      {"nested chunk larger than its parent", overrunBytes,
       "chunk nested in MMAP ends at byte 84, past the outer chunk's size of 64 bytes", 44},
      {"nesting too deep", deep.Bytes(), "chunk nested more than 32 deep", 33 * 44},
  };
  for (const Case& c : cases) {
    size_t offset = 0;
    EXPECT_EQ(WalkError(c.bytes, &offset), c.message) << c.what;
    EXPECT_EQ(offset, c.offset) << c.what;
  }
}
