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

#include "demo/demo_description.h"
#include "parts/schedule.h"

std::string PartKindsText(const TPartRegistry& registry);
std::string PartKindsJson(const TPartRegistry& registry);

// With --demo FILE: the parameters the demo's parts have beyond their kind's (a shader
// part's uniforms), part by part, after the kinds: as text, or as the kinds' JSON
// document with a "parts" list ([{"id":…,"kind":…,"parameters":[…]}, …]).
std::string DemoPartsText(const TDemoDescription& demo);
std::string PartKindsJson(const TPartRegistry& registry, const TDemoDescription& demo);
