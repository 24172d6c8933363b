// test_data.h: the generated assets a test suite reads. The build writes them to
// build/data and CTest names that folder in DUSKWAVE_DATA.
//   const std::string dir = TestDataDir();   // "" when DUSKWAVE_DATA is not set
//   std::vector<uint8_t> bytes = ReadFileBytes(fs::path(dir) / "tst.jpg");
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string TestDataDir() {
  const char* dir = std::getenv("DUSKWAVE_DATA");
  return dir ? dir : "";
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
