// Writes the seed corpus of sync_messages_fuzz into the folder given: what editors send,
// byte for byte from the protocol (greeting, then big-endian messages), behind the two
// bytes the target reads first (tracks asked for, size of the pieces).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

void U32(TBytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

TBytes Greeting(uint8_t tracks, uint8_t piece) {
  const std::string hello = "hello, demo!";
  TBytes b{tracks, piece};
  b.insert(b.end(), hello.begin(), hello.end());
  return b;
}

void SetKey(TBytes& b, uint32_t track, uint32_t row, float value, uint8_t interpolation) {
  b.push_back(0);
  U32(b, track);
  U32(b, row);
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  U32(b, bits);
  b.push_back(interpolation);
}

void Save(const std::string& dir, const char* name, const TBytes& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sync_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  Save(dir, "greeting", Greeting(0, 31));

  // What an editor sends on connecting and for two tracks' requests.
  TBytes session = Greeting(2, 3);
  session.insert(session.end(), {4, 1, 3});
  U32(session, 64);
  SetKey(session, 0, 0, 1.0f, 1);
  SetKey(session, 0, 32, -2.5f, 2);
  SetKey(session, 1, 16, 0.25f, 3);
  session.push_back(1);
  U32(session, 0);
  U32(session, 32);
  session.insert(session.end(), {4, 0, 5});
  Save(dir, "session", session);

  TBytes edits = Greeting(1, 0);
  for (uint32_t row = 0; row < 40; row += 4) SetKey(edits, 0, row, float(row) * 0.5f, uint8_t(row % 4));
  for (uint32_t row = 8; row < 24; row += 4) {
    edits.push_back(1);
    U32(edits, 0);
    U32(edits, row);
  }
  Save(dir, "edits", edits);
  return 0;
}
