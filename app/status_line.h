// The caption's status line, "Total:%f, songpos:%d, FPR:%f": demo time in centiseconds,
// song position in bytes (shown as a signed 32-bit number), frames per second. Each %f
// has exactly two digits after the point, and the point is "." whatever the process
// locale says: the numbers are formatted without consulting any locale.
#pragma once

#include <cstdint>
#include <string>

std::string FormatStatusLine(double total, int32_t songPosition, float framesPerSecond);

// One number as "%.2f" would print it in the C locale ("inf", "-inf", "nan" for those).
std::string FormatFixed2(double value);
