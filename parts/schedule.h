// The demo's timeline: which part class sits in which of the runner's 21 slots, with
// which times, and which parts hold references to others. The table is data (Schedule,
// ScheduleLinks); the classes are found by name in a TPartRegistry, so a slot whose
// class is not registered simply stays empty and the demo runs with the parts that exist.
// BuiltInDemo (demo/demo_description.h) turns the tables into the description the
// runner plays; links are parameters of the classes that hold them.
//
// Adding a part class: add one registration line to RegisterScheduleClasses in
// parts/schedule_classes.cpp. Nothing else in the runner changes.
//
// Use: TPartRegistry registry; RegisterScheduleClasses(registry);
//      TDemoParts parts = CreateDemoParts(registry, BuiltInDemo(), setup);
// Main thread only, once at start-up.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parts/demo_part.h"
#include "parts/part_params.h"

inline constexpr int PartSlotCount = 21;

// One row of the timeline. Times in centiseconds of demo time.
struct TScheduleEntry {
  int Slot;
  const char* ClassName;
  double StartTime;
  double EndTime;
  double TimeOrigin;   // 0 where the timeline gives none
  bool EnableAgain;    // set Enabled once more after the times (the palms)
};

// The timeline in creation order, which is also ascending slot order. Slots 7, 8, 18,
// 19 and 20 are empty.
inline constexpr std::array<TScheduleEntry, 16> Schedule = {{
    {0, "T8x8Clear", 0, 7268, 0, false},
    {1, "TStrand", 1000, 7268, 0, false},
    {2, "TTrumpets", 4000, 7268, 0, false},
    {3, "TSun", 1000, 7268, 3000, false},
    {4, "TCredits", 4900, 5900, 3000, false},
    {5, "TLogo", 1000, 4600, 3000, false},
    {6, "THula", 1000, 7500, 3000, false},
    {9, "TPalm", 1400, 7268, 2276, true},
    {10, "TBB", 0, 1300, 1200, false},
    {11, "TPlastcText", 250, 1000, 800, false},
    {12, "TPresentsText", 600, 1400, 0, false},
    {13, "TanText", 1100, 1700, 0, false},
    {14, "TOpenglText", 1400, 2700, 0, false},
    {15, "TBB2", 7238, 7268, 7238, false},
    {16, "T8x8Clear", 7268, 307268, 7328, false},
    {17, "TKub", 7268, 10800, 7268, false},
}};

// A cross-link, made once after every part exists and is initialised.
enum TLinkKind {
  lkPart,           // Holder's link field `Field` := the part in slot Target
  lkRenderTexture,  // Holder's texture number `Field` := the render texture of the part in Target
};

struct TScheduleLink {
  int Holder;
  TLinkKind Kind;
  int Field;
  int Target;
};

inline constexpr std::array<TScheduleLink, 6> ScheduleLinks = {{
    // the first feedback warp redraws strand, sun, palms and credits into its picture
    {0, lkPart, 0, 1},
    {0, lkPart, 1, 3},
    {0, lkPart, 2, 9},
    {0, lkPart, 3, 4},
    // the second feedback warp redraws the kub (second link field; the others stay empty)
    {16, lkPart, 1, 17},
    // the kub's second texture shows what the second warp rendered in the same frame
    {17, lkRenderTexture, 1, 16},
}};

// What the schedule knows about a part class: how to make one, its named parameters
// (links to other parts among them), and whether it renders a picture others can show.
struct TPartClass {
  std::string Name;
  std::function<std::unique_ptr<TDemoPart>()> Create;
  // The texture `self` renders into, for others to show (unset: the class renders none).
  std::function<T3dTexture*(TDemoPart& self)> RenderTexture;
  std::string Summary;              // one line: what the part shows
  std::vector<TParamDef> Params;    // from the class's DescribeParams, in its order
  // A kind whose parameters also come from a part's own file (a shader's uniforms): the
  // File parameter that names it, and the parameters beyond Params that the file at
  // `path` gives (false with "FILE:LINE: what is wrong"). Unset: Params are all.
  std::string OwnParamsFile;
  std::function<bool(const std::string& path, std::vector<TParamDef>& params, std::string& error)> OwnParams;
};

// A class entry that makes T with its default constructor, with T's parameters when it
// describes them (static void DescribeParams(TParamTable<T>&)) and its summary (a static
// constexpr const char* Summary); a RenderTexture hook is added by the caller.
template <class T>
TPartClass PartClass(std::string name) {
  TPartClass c;
  c.Name = std::move(name);
  c.Create = [] { return std::unique_ptr<TDemoPart>(new T); };
  if constexpr (requires { T::Summary; }) c.Summary = T::Summary;
  if constexpr (requires(TParamTable<T>& table) { T::DescribeParams(table); }) {
    TParamTable<T> table(c.Params);
    T::DescribeParams(table);
  }
  return c;
}

class TPartRegistry {
 public:
  // Registers (or replaces) a class under its name.
  void Add(TPartClass partClass);
  // Convenience for a class with no link hooks.
  template <class T>
  void Add(std::string name) {
    Add(PartClass<T>(std::move(name)));
  }
  const TPartClass* Find(std::string_view name) const;
  const std::vector<TPartClass>& Classes() const { return ClassList; }

 private:
  std::vector<TPartClass> ClassList;
};

// The registration point: every part class of the demo is added here.
void RegisterScheduleClasses(TPartRegistry& registry);
