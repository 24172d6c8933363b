// part_list.h: what `duskwave --list-parts` prints: every kind of part a demo file may
// use, with its summary and its parameters (name, type, unit, default, whether it takes
// keys, meaning). As text for people, or (--json) as one JSON document:
//
//   {"kinds":[{"kind":"T8x8Clear","summary":"…","parameters":[{"name":"decay",
//     "type":"number","unit":"","default":0.99,"keys":true,"meaning":"…"}, …]}, …]}
//
// Defaults are written as a demo file writes them (times in seconds); a default no JSON
// number can hold is null. Any thread.
#pragma once

#include <string>

#include "parts/schedule.h"

std::string PartKindsText(const TPartRegistry& registry);
std::string PartKindsJson(const TPartRegistry& registry);
