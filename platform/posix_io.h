// posix_io.h: writing to a file descriptor without losing bytes. A write(2) may take
// fewer bytes than asked (pipes, signals), so every caller that hands over a buffer
// loops; this is that loop, once.
//
//   if (!WriteAll(fd, bytes.data(), bytes.size())) fail(std::strerror(errno));
#pragma once

#include <cstddef>

// Writes all `size` bytes, retrying after interruptions. False on the first failing
// write, with errno as it left it (EPIPE once a pipe's reader has gone).
bool WriteAll(int fd, const void* data, size_t size);
