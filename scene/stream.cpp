#include "scene/stream.h"

#include <fstream>
#include <iterator>

TStream TStream::FromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EStreamError("Cannot open file " + fileName, 0);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw EStreamError("Cannot open file " + fileName, 0);
  return TStream(std::move(bytes), fileName);
}

void TStream::Read(void* destination, size_t count) {
  if (count > Remaining()) Fail();
  if (count) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
}
