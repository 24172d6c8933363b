#include "formats/chunk.h"

#include <string>

TChunkHeader ReadChunkHeader(TStream& stream) {
  uint32_t words[5];
  stream.ReadArray(words, 5);
  return {words[0], words[1], words[2], words[3], words[4]};
}

void WriteChunkHeader(TStreamWriter& writer, const TChunkHeader& header) {
  writer.Write(header.Magic);
  writer.Write(header.ChunkType);
  writer.Write(header.Version);
  writer.Write(header.Reserved);
  writer.Write(header.Size);
}

std::string ChunkIdText(uint32_t id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((id >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

void TChunkReader::ReadChunks(TStream& stream, TgrTree& root) {
  // Every ReadChunk consumes at least the 20-byte header or raises, so this ends.
  while (stream.Position() + kChunkHeaderSize < stream.Size()) ReadChunk(stream, root, 0);
}

// Rejections, each an EStreamError at the offset named:
// - "chunk nested more than 32 deep" (chunk start): deeper nesting is no scene file
//   and would recurse without bound.
// - "chunk size N is smaller than the 20-byte header" (the Size word): skipping by
//   such a size would move backwards and re-read the same bytes forever.
// - "Stream read error" (end of the header): an unknown chunk whose Size runs past
//   the end of the file, i.e. the file ends inside the chunk, as for any short read.
// - "XXXX chunk size N runs past the end of the file (F bytes)" (the Size word): a
//   known chunk claiming more than the file holds would take the chunk after it in
//   as its nested chunk.
// - "XXXX chunk payload ends at byte E, past the chunk's size of N bytes" (chunk
//   start): the Size points before the end of the data the node read, so the framing
//   and the payload disagree.
// - "chunk nested in XXXX ends at byte E, past the outer chunk's size of N bytes"
//   (nested chunk start): the nested chunk does not fit inside its parent.
void TChunkReader::ReadChunk(TStream& stream, TgrTree& parent, int depth) {
  size_t start = stream.Position();
  if (depth > kMaxChunkNesting)
    throw EStreamError("chunk nested more than " + std::to_string(kMaxChunkNesting) + " deep", start);
  TChunkHeader header = ReadChunkHeader(stream);
  TgrNodeClass nodeClass = ChunkClass(header.Magic, header.ChunkType);
  if (header.Size == 0) return;
  if (header.Size < kChunkHeaderSize)
    throw EStreamError("chunk size " + std::to_string(header.Size) + " is smaller than the 20-byte header",
                       start + 16);
  size_t end = start + header.Size;

  if (!nodeClass) {
    if (end > stream.Size()) throw EStreamError("Stream read error", stream.Position());
    stream.Seek(end);
    return;
  }
  if (end > stream.Size())
    throw EStreamError(ChunkIdText(header.ChunkType) + " chunk size " + std::to_string(header.Size) +
                           " runs past the end of the file (" + std::to_string(stream.Size()) + " bytes)",
                       start + 16);

  TgrNodePtr node = nodeClass->Create();
  NodeMade(*node);
  node->Read(stream, false);
  if (stream.Position() > end)
    throw EStreamError(ChunkIdText(header.ChunkType) + " chunk payload ends at byte " +
                           std::to_string(stream.Position()) + ", past the chunk's size of " +
                           std::to_string(header.Size) + " bytes",
                       start);
  PayloadRead(*node, header, stream, end);
  parent.AddChild(node);
  if (stream.Position() < end) {
    size_t nestedStart = stream.Position();
    ReadChunk(stream, *node, depth + 1);
    if (stream.Position() > end)
      throw EStreamError("chunk nested in " + ChunkIdText(header.ChunkType) + " ends at byte " +
                             std::to_string(stream.Position()) + ", past the outer chunk's size of " +
                             std::to_string(header.Size) + " bytes",
                         nestedStart);
  }
}
