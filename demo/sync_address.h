// sync_address.h: where a sync editor listens, as --sync gives it ([HOST:]PORT; the
// editors listen on 1338 by default). Header only: the page, which has no editor's
// link, still reads the command line that names one. Any thread.
#pragma once

#include <cstdint>
#include <string>

struct TSyncAddress {
  std::string Host = "localhost";
  uint16_t Port = 1338;
  // "localhost:1338", "[::1]:1338"
  std::string Text() const {
    const bool v6 = Host.find(':') != std::string::npos;
    return (v6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
  }
};
