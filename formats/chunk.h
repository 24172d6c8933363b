// chunk.h: the chunk framing of scene files, and the walk that turns chunks into nodes.
//
// Every chunk starts with a 20-byte header of five little-endian 32-bit words:
// Magic (always GOAT), ChunkType, Version, Reserved and Size, the total length of the
// chunk from its first header byte to its end, nested chunk included. The payload
// follows the header, then optionally one nested chunk, itself complete with header.
// Identifiers are whole 32-bit words whose hex value spells four letters; they are
// compared as words, never as text.
//
// TChunkReader walks a stream of chunks and makes one node per known chunk:
//
//   class TMyReader : public TChunkReader {
//     TgrNodeClass ChunkClass(uint32_t magic, uint32_t type) const override {...}
//   };
//   TMyReader reader;  TgrTree root;
//   reader.ReadChunks(stream, root);   // every top-level node becomes a child of root
//
// The walk follows the file as written: a known chunk's node reads its own payload,
// then at most one nested chunk inside it becomes the node's child, and the next read
// starts where those reads left the stream (no re-synchronisation to the chunk's end).
// Unknown chunks are skipped by Size; a Size of 0 is a bare header; the walk stops
// when 20 or fewer bytes remain. Every chunk, known or not, must end within the file.
//
// Malformed framing raises EStreamError carrying the offset of the fault (the loader
// adds the file name). Each rejection guards against a hang or a runaway: see
// ReadChunk in chunk.cpp for the messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scene/stream.h"
#include "scene/tree.h"

// The chunk identifiers. Stored little-endian, so GOAT is the bytes 54 41 4F 47.
inline constexpr uint32_t GOAT = 0x474F4154;  // magic of every chunk
inline constexpr uint32_t MESH = 0x4D455348;  // mesh
inline constexpr uint32_t MTRL = 0x4D54524C;  // material
inline constexpr uint32_t TXTR = 0x54585452;  // texture map
inline constexpr uint32_t MMAP = 0x4D4D4150;  // material map
inline constexpr uint32_t IPRS = 0x49505253;  // static transform
inline constexpr uint32_t CAMR = 0x43414D52;  // camera
inline constexpr uint32_t CTRL = 0x4354524C;  // animated transform
inline constexpr uint32_t LGHT = 0x4C474854;  // light
inline constexpr uint32_t SKIN = 0x534B494E;  // skin: a mesh's vertices bound to joints
inline constexpr uint32_t MRPH = 0x4D525048;  // morph targets of a mesh
inline constexpr uint32_t CLIP = 0x434C4950;  // a named animation: the file's own or another

inline constexpr uint32_t kChunkHeaderSize = 20;
// How deep chunks may nest. Files nest one level (a material's map); the limit keeps
// a file of chunks nested inside each other from exhausting the stack while reading,
// painting or freeing the tree.
inline constexpr int kMaxChunkNesting = 32;

struct TChunkHeader {
  uint32_t Magic = GOAT;
  uint32_t ChunkType = 0;
  uint32_t Version = 0;   // ignored when reading
  uint32_t Reserved = 0;  // ignored when reading
  uint32_t Size = 0;      // whole chunk, header and nested chunk included; 0 = bare header
};

// Reads the five header words; a short stream raises "Stream read error".
TChunkHeader ReadChunkHeader(TStream& stream);
void WriteChunkHeader(TStreamWriter& writer, const TChunkHeader& header);

// The four letters an identifier spells ("MESH"); bytes outside printable ASCII are
// shown as '?'.
std::string ChunkIdText(uint32_t id);

class TChunkReader {
 public:
  virtual ~TChunkReader() = default;

  // Reads the chunk at the stream's position, and at most one chunk nested in it,
  // appending the node it makes (if any) to `parent`.
  void ReadChunk(TStream& stream, TgrTree& parent) { ReadChunk(stream, parent, 0); }
  // The file walk: reads chunks into `root` while more than 20 bytes remain.
  void ReadChunks(TStream& stream, TgrTree& root);

 protected:
  // The node class for a (magic, type) pair, or null for an unknown chunk.
  virtual TgrNodeClass ChunkClass(uint32_t magic, uint32_t chunkType) const = 0;
  // Called for a node just made for a chunk, before it reads its payload: the place
  // to hand it what its Read needs beyond the bytes.
  virtual void NodeMade(TgrTree& node) { (void)node; }
  // Called after a node has read its payload and before its nested chunk is looked
  // at. `chunkEnd` is the offset where the chunk ends by its Size. May raise
  // EStreamError to reject the node, or move the stream up to `chunkEnd` (a node
  // that left part of its payload unread can be skipped past it this way).
  virtual void PayloadRead(TgrTree& node, const TChunkHeader& header, TStream& stream,
                           size_t chunkEnd) {
    (void)node, (void)header, (void)stream, (void)chunkEnd;
  }

 private:
  void ReadChunk(TStream& stream, TgrTree& parent, int depth);
};
