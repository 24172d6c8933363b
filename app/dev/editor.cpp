/*
 * Draws an ImGui editor over the running demo: a timeline with ruler, waveform and part lanes, an
 * inspector for the selected part, and a box for jumping to a time. While it is visible, each
 * frame handles the key presses first and then draws the windows. An edit is a changed copy of a
 * part's description handed to Play, which records it in the document and has the host play the
 * result from the moment shown. Mutes and solos live outside the document, as sets of part ids.
 * Descriptions count time in centiseconds; the playhead and the view use seconds.
 */
#include "app/dev/editor.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "app/dev/editor_edits.h"
#include "app/dev/overlay_strip.h"
#include "app/run_settings.h"
#include "app/song_position_text.h"
#include "demo/demo_file.h"
#include "demo/sync_tracks.h"
#include "parts/demo_replay.h"
#include "platform/module_timing.h"
#include "platform/user_file.h"
#include "platform/window_ui.h"

namespace {

// Pixel sizes shared by the timeline's drawing methods. The label column lies left of the time
// axis, so the x handed to DrawRuler and DrawLanes is already LabelWidth in from the window's
// content edge.
constexpr float LabelWidth = 170, RulerHeight = 34, WaveHeight = 26, LaneHeight = 17;

// `format` must hold exactly one conversion for a double. Longer results are cut to 63 characters
// by snprintf.
std::string Format(const char* format, double a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

ImU32 Gray(int v, int alpha = 255) { return IM_COL32(v, v, v, alpha); }

}  // namespace

// Returns null with `error` filled when the UI cannot be created; the dev mode is then left
// untouched. It learns of the editor only once the object is complete.
std::unique_ptr<TWindowEditor> TWindowEditor::Start(TDevHost& form, TDevMode& dev, WsWindow& window,
                                                    std::string& error) {
  std::unique_ptr<WsUi> ui = WsUi::Create(window, error);
  if (!ui) return nullptr;
  auto editor = std::unique_ptr<TWindowEditor>(new TWindowEditor(form, dev, std::move(ui)));
  dev.AttachEditor(editor.get());
  return editor;
}

// Holds references to `form` and `dev`, so both must outlive the editor; the destructor still
// calls into `dev`.
TWindowEditor::TWindowEditor(TDevHost& form, TDevMode& dev, std::unique_ptr<WsUi> ui)
    : form_(form), dev_(dev), ui_(std::move(ui)) {
  OpenDocument();
}

// Takes back the raw pointer handed over in Start, so the dev mode is not left pointing at a
// destroyed editor.
TWindowEditor::~TWindowEditor() { dev_.AttachEditor(nullptr); }

// Opens the document on the demo the host has in its settings, along with the text of its file. A
// file that cannot be read does not stop the editor: the document opens with an empty path, so
// edits can still be played but have nowhere to be saved.
void TWindowEditor::OpenDocument() {
  const TRunSettings& settings = form_.Settings();
  std::string text, error;
  std::string path = settings.DemoFile;
  if (!path.empty() && !ReadUserFile(path, DemoFileLimit, "a demo file", text, error)) {
    Say(error + "; the edits cannot be saved");
    path.clear();
  }
  document_.Open(path, std::move(text), settings.Demo, form_.Registry());
  // The selection is an id, so it survives a reopening as long as a part still has that id.
  // Otherwise it falls to the first part listed, or to nothing in a demo without parts.
  if (!document_.Demo().Find(selected_)) selected_ = document_.Demo().Parts.empty() ? "" : document_.Demo().Parts[0].Id;
}

// Muted and soloed ids are kept across the reading and applied again to the parts that now exist.
void TWindowEditor::DemoFileRead() {
  OpenDocument();
  ApplyMutes();
}

// The go-to box needs its own test: its text is gathered in ActOnKeys and not in an ImGui field,
// so WantTextInput does not cover it. A hidden editor claims no typing.
bool TWindowEditor::TakesTyping() const { return visible_ && (goToOpen_ || ImGui::GetIO().WantTextInput); }

// The message stays in the timeline's status line until the next one replaces it, and also goes to
// the host's Notice when one is set.
void TWindowEditor::Say(const std::string& message) {
  status_ = message;
  if (form_.Settings().Notice) form_.Settings().Notice(message);
}

// ---- playing the edits ------------------------------------------------------------------

void TWindowEditor::Play(const std::string& what, const TPartDescription& after, bool merge) {
  document_.Edit(what, after, merge);
  PlayDocument();
}

// Plays the document as it stands, for new edits as well as undo and redo. The moment shown is
// read before the host changes anything, so the jump at the end returns to it.
void TWindowEditor::PlayDocument() {
  const double now = dev_.ShownSeconds();
  // RetimeDemo is tried first and ReplaceDemo runs only if it declines. If both refuse, the
  // document keeps the edit, while the mutes and the playhead are left alone.
  std::string error;
  // A move keeps the parts (and what they loaded); any other edit makes them again.
  if (!form_.RetimeDemo(document_.Demo()) && !form_.ReplaceDemo(document_.Demo(), error)) {
    Say("the edit does not play: " + error);
    return;
  }
  // Must follow the replacement: parts made again do not carry the Enabled switches set on the old
  // ones.
  ApplyMutes();
  dev_.JumpTo(now);
}

// A muted part, or with any part soloed every other one, is not drawn: the part's own
// switch, so nothing of the description (and of the file) changes.
void TWindowEditor::ApplyMutes() {
  const TDemoParts& parts = form_.DemoParts();
  for (size_t slot = 0; slot < parts.Parts.size(); ++slot) {
    // A slot can be empty; its description still holds the same index, so the two lists stay in
    // step.
    if (!parts.Parts[slot]) continue;
    const std::string& id = parts.Descriptions[slot].Id;
    // Mute wins over solo: a part in both sets is not drawn. DrawLanes repeats this rule to dim
    // its lanes, so a change here belongs there too.
    parts.Parts[slot]->Enabled = !muted_.count(id) && (soloed_.empty() || soloed_.count(id));
  }
}

// ---- keys -------------------------------------------------------------------------------

void TWindowEditor::ActOnKeys() {
  // Ctrl+G's time is typed here, from the window's own text events: nothing typed right
  // after Ctrl+G is lost while a field would still be taking the focus.
  if (goToOpen_) goToText_ += ui_->Typed();
  for (const WsUiPress& press : ui_->Presses()) {
    if (goToOpen_) {
      if (press.Key == WsUiKey::Backspace && !goToText_.empty()) goToText_.pop_back();
      // The time typed is taken on Enter from the presses themselves: a quick Enter is never lost.
      if (press.Key == WsUiKey::Enter) {
        goToOpen_ = false;
        GoTo(goToText_);
      }
      if (press.Key == WsUiKey::Escape) goToOpen_ = false;
      // While the box is open no press reaches the shortcuts below, so Delete or a bracket cannot
      // edit the demo. A press after Enter or Escape in the same frame is treated as a shortcut
      // again, because goToOpen_ is tested for each press.
      continue;
    }
    if (ImGui::GetIO().WantTextInput) continue;  // typing into a field of the inspector
    switch (press.Key) {
      case WsUiKey::Tab: SelectNext(press.Shift ? -1 : 1); break;
      case WsUiKey::LeftBracket: MoveSelected(-1, press.Shift); break;
      case WsUiKey::RightBracket: MoveSelected(1, press.Shift); break;
      case WsUiKey::Comma: StepFrame(-1); break;
      case WsUiKey::Period: StepFrame(1); break;
      case WsUiKey::M:
        if (!press.Ctrl) ToggleMark(muted_);
        break;
      // S alone toggles solo, Ctrl+S saves.
      case WsUiKey::S: press.Ctrl ? Save() : ToggleMark(soloed_); break;
      case WsUiKey::K:
        if (!press.Ctrl) KeyAtPlayhead(false);
        break;
      case WsUiKey::Delete: KeyAtPlayhead(true); break;
      case WsUiKey::Z:
        if (press.Ctrl) Undo(press.Shift);
        break;
      case WsUiKey::G:
        if (press.Ctrl) {
          goToOpen_ = true;
          goToText_.clear();
        }
        break;
      case WsUiKey::Enter:
      case WsUiKey::Escape:
      case WsUiKey::Backspace: break;
    }
  }
}

namespace {

// The parts in drawing order: by layer, those of one layer as the demo lists them.
std::vector<size_t> LaneOrder(const TDemoDescription& demo) {
  std::vector<size_t> order(demo.Parts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return demo.Parts[a].Layer < demo.Parts[b].Layer; });
  return order;
}

}  // namespace

// Walks the lanes in the order they are drawn and wraps at both ends. An id that is not found
// counts as the first lane.
void TWindowEditor::SelectNext(int step) {
  const TDemoDescription& demo = document_.Demo();
  if (demo.Parts.empty()) return;
  const std::vector<size_t> order = LaneOrder(demo);
  size_t at = 0;
  for (size_t i = 0; i < order.size(); ++i)
    if (demo.Parts[order[i]].Id == selected_) at = i;
  const size_t n = order.size();
  // The remainder of a negative step is negative in C++, so n is added before the cast to an
  // unsigned type. With 3 lanes, at 0 and step -1: -1 + 3 = 2, then (0 + 3 + 2) % 3 = 2, the last
  // lane.
  selected_ = demo.Parts[order[(at + n + size_t(step % int(n) + int(n))) % n]].Id;
}

// Looked up by id on each call; null when nothing is selected. The pointer leads into the
// document, so it should not be kept across an edit.
const TPartDescription* TWindowEditor::Selected() const { return document_.Demo().Find(selected_); }

double TWindowEditor::RowsPerSecond() const {
  const TDemoDescription& demo = document_.Demo();
  return SyncRowsPerSecond(demo.Bpm, demo.RowsPerBeat);
}

// The time of a row before or after `seconds`, by the sign of `step`. A song position at that time
// means a module is playing, and its own grid is used; otherwise rows are evenly spaced by the
// demo's tempo.
double TWindowEditor::RowNear(double seconds, int step) const {
  if (!form_.RunSongPosition().At(seconds).empty()) {
    // A module's rows are its own (tempo and speed changes): the strip's walk of the song.
    std::vector<double> rows;
    // Only rows within 4 seconds either way are looked at. With none in the wanted direction the
    // time comes back unchanged. Here only the sign of `step` counts, not its size.
    for (const auto& [at, level] : form_.RunStrip().GridBetween(seconds - 4, seconds + 4)) rows.push_back(at);
    // Both searches below take the first match, which is the nearest row only if the times are in
    // order.
    std::sort(rows.begin(), rows.end());
    // A row within 1 ms of `seconds` counts as the one already stood on and is passed over. The
    // result is rounded to whole milliseconds.
    if (step > 0) {
      for (double r : rows)
        if (r > seconds + 1e-3) return std::round(r * 1000) / 1000;
    } else {
      for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        if (*r < seconds - 1e-3) return std::round(*r * 1000) / 1000;
    }
    return seconds;
  }
  const double rps = RowsPerSecond();
  const double row = seconds * rps;
  // From between two rows a step goes to the neighbouring row, and from on a row to the next one.
  // At 8 rows a second, 1.55 s is row 12.4: +1 gives 12 + 1 = 13 (1.625 s), -1 gives 13 - 1 = 12
  // (1.5 s). The 1e-6 absorbs rounding, so 11.9999999 counts as row 12.
  const double target = step > 0 ? std::floor(row + 1e-6) + step : std::ceil(row - 1e-6) + step;
  return target / rps;
}

// Moves the whole part by a row, or only its end when `endOnly` is set (Shift held with a
// bracket).
void TWindowEditor::MoveSelected(int rows, bool endOnly) {
  const TPartDescription* part = Selected();
  if (!part) return;
  if (endOnly) {
    const double end = RowNear(CentisecondsToSeconds(part->EndTime), rows);
    // An empty result means the end was refused. Play is not called then, so no undo step is
    // recorded.
    if (auto moved = EndMovedTo(*part, SecondsToCentiseconds(end))) {
      Play("end of " + part->Id, *moved);
      Say(part->Id + " ends at " + FormatParamValue(TParamVector{end}, 1) + " s");
    }
    else
      Say("the end of " + part->Id + " stays after its start");
    return;
  }
  const double start = RowNear(CentisecondsToSeconds(part->StartTime), rows);
  // On the even grid a part at 0 s asked to go back gets row -1, a negative time, and stays where
  // it is.
  if (start < 0) return Say(part->Id + " starts at the demo's start already");
  const TPartDescription moved = MovedTo(*part, SecondsToCentiseconds(start));
  Play("move " + part->Id, moved);
  Say("moved " + part->Id + " to " + FormatParamValue(TParamVector{start}, 1) + " - " +
      FormatParamValue(TParamVector{CentisecondsToSeconds(moved.EndTime)}, 1) + " s");
}

// A frame is one of the frames a jump replays: the offline rate (--fps), or in real time
// LiveReplayFps. A step lands on that grid, so each shows a frame of the replayed run.
void TWindowEditor::StepFrame(int frames) {
  if (!dev_.Paused()) return Say("a frame step needs the demo paused (Space)");
  const TRunSettings& settings = form_.Settings();
  const double fps = settings.OfflineFps ? settings.OfflineFps->PerSecond() : LiveReplayFps;
  // The shown time is rounded to the nearest frame before stepping, so being slightly off the grid
  // does not add up over many steps. At 60 frames a second, 1.01 s is frame 60.6, taken as 61; one
  // step on is 62 / 60 = 1.033 s.
  const double frame = std::round(dev_.ShownSeconds() * fps) + frames;
  dev_.JumpTo(std::max(0.0, frame / fps));
}

// `marks` is either muted_ or soloed_, and the message tells them apart by address, so a copy of a
// set must not be passed.
void TWindowEditor::ToggleMark(std::set<std::string>& marks) {
  if (selected_.empty()) return;
  // insert reports whether the id was new; if it was already there, this press takes the mark off.
  const bool marked = marks.insert(selected_).second;
  if (!marked) marks.erase(selected_);
  Say(selected_ + (marked ? "" : " no longer") + (&marks == &muted_ ? " muted" : " soloed") + " (this run only)");
  ApplyMutes();
  dev_.Redraw();  // a paused moment drawn again without (or with) it
}

// The playhead in the part's own time, which is what key times are measured in. It is negative
// before the part starts.
double TWindowEditor::PartSeconds(const TPartDescription& part) const {
  return dev_.ShownSeconds() - CentisecondsToSeconds(part.StartTime);
}

void TWindowEditor::KeyAtPlayhead(bool remove) {
  const TPartDescription* part = Selected();
  const TPartClass* kind = part ? form_.Registry().Find(part->Kind) : nullptr;
  // selectedParam_ is only a name and stays when another part is selected, so it is looked up
  // afresh for this part and may not exist there. A part whose kind is not registered ends in the
  // same message.
  const TParamDef* param = kind ? FindPartParam(*kind, *part, selectedParam_) : nullptr;
  if (!param) return Say("K and Delete act on the parameter selected in the inspector: click its name");
  const double at = PartSeconds(*part);
  if (remove) {
    if (auto edited = WithoutKeyAt(*part, *param, at)) {
      // The name is built before Play, which changes the document that `part` points into.
      const std::string name = part->Id + "." + param->Name;
      Play("delete a key of " + param->Name, *edited);
      Say(name + ": the key at " + Format("%.3f", at) + " s removed");
    }
    else
      Say(part->Id + "." + param->Name + " has no key at the playhead");
    return;
  }
  // The new key takes the value the parameter has at the playhead, so adding it pins the present
  // value instead of choosing another.
  std::optional<TParamVector> value = ValueAt(*part, *param);
  std::optional<TPartDescription> edited;
  if (value) edited = WithKeyAt(*part, *param, at, *value, RowsPerSecond());
  if (edited) {
    const std::string name = part->Id + "." + param->Name;
    Play("key " + param->Name, *edited);
    Say(name + ": a key at " + Format("%.3f", at) + " s");
  } else
    Say(part->Id + "." + param->Name + " takes no keys here (not a number, or it follows a track or the sound)");
}

// The outcome is reported before any reload, since reading the file again can bring messages of
// its own.
void TWindowEditor::Save() {
  std::string message;
  const TEditorDocument::TSaved saved = document_.Save(message);
  Say(message);
  if (saved == TEditorDocument::TSaved::ChangedOnDisk) dev_.ReloadDemoFile();
}

void TWindowEditor::Undo(bool redo) {
  // The name of the edit to undo must be read before Undo steps past it. After a redo, the redone
  // edit is the next to undo, so its name is read afterwards.
  const std::string what = redo ? "" : document_.UndoName();
  if (redo ? document_.Redo() : document_.Undo()) {
    PlayDocument();
    Say(redo ? "redone: " + document_.UndoName() : "undone: " + what);
  }
  else
    Say(redo ? "nothing to redo" : "nothing to undo");
}

// Tries ORDER:ROW first and plain seconds second. Text that is neither leaves the playhead where
// it is.
void TWindowEditor::GoTo(const std::string& text) {
  TSongPosition position;
  if (ParseSongPosition(text, position)) {
    const std::string& soundtrack = form_.Settings().Demo.Soundtrack;
    // The module is opened at the first ORDER:ROW jump, not at start. A failed opening resets
    // song_, so the next such jump tries again.
    if (!song_) {
      song_ = std::make_unique<TModuleTiming>();
      std::string error;
      if (soundtrack.empty() ||
          !song_->Open(DemoAssetPath(form_.Settings().DataFolder, form_.Settings().FallbackFolder, soundtrack), error))
        song_.reset();
    }
    const std::optional<double> at = song_ ? song_->SecondsAt(position) : std::nullopt;
    if (!at) return Say("Ctrl+G: the song never reaches " + text + (song_ ? "" : " (the soundtrack is no module)"));
    dev_.JumpTo(*at);
    return Say(Format("went to %.2f s", *at) + " (" + text + ")");
  }
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // strtod must use up the whole text: "12.5x" stops at the x and is refused. Empty text needs its
  // own test because strtod also ends at the terminator there, and isfinite refuses "inf" and
  // "nan", which strtod accepts. Negative times go to 0.
  if (text.empty() || *end != '\0' || !std::isfinite(seconds))
    return Say("Ctrl+G: \"" + text + "\" is neither seconds (12.5) nor ORDER:ROW (4:00)");
  dev_.JumpTo(std::max(0.0, seconds));
  Say(Format("went to %.2f s", std::max(0.0, seconds)));
}

// ---- values -----------------------------------------------------------------------------

std::optional<TParamVector> TWindowEditor::ValueAt(const TPartDescription& part, const TParamDef& param) const {
  const TParamSetting* setting = part.Setting(param.Name);
  TParamSetting live;
  if (!setting) {
    const int slot = form_.DemoParts().IndexOf(part.Id);
    if (slot < 0 || !form_.DemoParts().Parts[size_t(slot)] || !param.Get) return std::nullopt;
    live = param.Get(*form_.DemoParts().Parts[size_t(slot)]);
    // Points at a local, which is fine only because the results below are returned by value.
    setting = &live;
  }
  if (const auto* v = std::get_if<TParamVector>(setting)) return *v;
  if (const auto* keys = std::get_if<std::shared_ptr<const TKeyTrack>>(setting))
    return (*keys)->ValueAt(PartSeconds(part));
  return std::nullopt;
}

// ---- drawing ----------------------------------------------------------------------------

void TWindowEditor::DrawEditor() {
  if (!muted_.empty() || !soloed_.empty()) ApplyMutes();  // parts made again (a reload) are muted again
  if (!visible_) return ui_->Forget();
  ui_->NewFrame();
  ActOnKeys();
  DrawTimeline();
  DrawInspector();
  DrawGoTo();
  ui_->Render();
}

// Maps a time to a pixel on an axis starting at `x`; SecondsAt is its inverse. With the view from
// 10 to 20 s, x 170 and width 500, 15 s lies at 170 + 0.5 * 500 = 420. Neither clamps, so times
// outside the view give pixels outside the axis. The view must not be empty, which DrawTimeline
// sees to before anything is drawn.
float TWindowEditor::XOf(double seconds, float x, float width) const {
  return x + float((seconds - viewFrom_) / (viewTo_ - viewFrom_)) * width;
}

double TWindowEditor::SecondsAt(float px, float x, float width) const {
  return viewFrom_ + double((px - x) / width) * (viewTo_ - viewFrom_);
}

void TWindowEditor::DrawTimeline() {
  const ImGuiIO& io = ImGui::GetIO();
  // At least one second, so the zoom's lower limit of 0.25 s never exceeds its upper limit, as
  // std::clamp requires.
  const double demoEnd = std::max(1.0, document_.Demo().EndTime / 100.0);
  // An empty view, as before the first drawing, becomes the whole demo.
  if (!(viewTo_ > viewFrom_)) viewFrom_ = 0, viewTo_ = demoEnd;
  ImGui::SetNextWindowPos({0, io.DisplaySize.y * 0.58f}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize({io.DisplaySize.x, io.DisplaySize.y * 0.42f}, ImGuiCond_FirstUseEver);
  // The wheel is kept from scrolling the window because it zooms the view further down.
  ImGui::Begin("Timeline", nullptr, ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse);
  const double now = dev_.ShownSeconds();
  const std::string row = form_.RunSongPosition().At(now);
  ImGui::Text("%.2f s  row %.0f%s%s%s  %s", now, std::floor(now * RowsPerSecond() + 1e-6), row.empty() ? "" : "  ",
              row.c_str(), dev_.Paused() ? "  PAUSED" : "", document_.Modified() ? "  modified (Ctrl+S saves)" : "");
  if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The floor of 10 pixels keeps a very narrow window from giving SecondsAt a zero or negative
  // width to divide by.
  const float x = origin.x + LabelWidth, width = std::max(10.0f, ImGui::GetContentRegionAvail().x - LabelWidth);
  DrawRuler(x, origin.y, width, RulerHeight + WaveHeight);
  DrawLanes(x, origin.y + RulerHeight + WaveHeight + 2, width);
  // The playhead over ruler and lanes.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Drawn last to lie on top. Its lower end is the cursor position DrawLanes leaves below the
  // final lane.
  const float head = XOf(now, x, width);
  if (head >= x && head <= x + width)
    draw->AddLine({head, origin.y}, {head, ImGui::GetCursorScreenPos().y}, IM_COL32(255, 220, 60, 255), 2);
  // The wheel zooms around the pointer.
  if (ImGui::IsWindowHovered() && io.MouseWheel != 0 && io.MousePos.x >= x) {
    const double pointer = SecondsAt(io.MousePos.x, x, width);
    const double span = std::clamp((viewTo_ - viewFrom_) * std::pow(0.8, io.MouseWheel), 0.25, demoEnd);
    // The pointer's share of the view is kept, so the time under it stays put. With the view 0 to
    // 10 s and the pointer at 2.5 s, one notch in gives a span of 8 s and a start of 2.5 - 0.25 *
    // 8 = 0.5 s. Near the demo's ends the clamp wins, and the time under the pointer shifts.
    const double share = (pointer - viewFrom_) / (viewTo_ - viewFrom_);
    viewFrom_ = std::clamp(pointer - share * span, 0.0, demoEnd - span);
    viewTo_ = viewFrom_ + span;
  }
  ImGui::End();
}

// `height` covers ruler and waveform together, so the background and the scrubbing area span both.
void TWindowEditor::DrawRuler(float x, float y, float width, float height) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled({x, y}, {x + width, y + height}, Gray(28));
  const double span = viewTo_ - viewFrom_, perSecond = width / span;
  // Seconds, labelled at least 60 pixels apart.
  static const double kSteps[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  // Starts from the largest step in case none is wide enough. A view of 60 s over 1000 pixels has
  // 16.7 pixels a second: 2 s would be 33 pixels and 5 s is 83, so 5 is taken.
  double step = kSteps[std::size(kSteps) - 1];
  for (double s : kSteps)
    if (s * perSecond >= 60) {
      step = s;
      break;
    }
  // Begins at the first multiple of the step inside the view: from 7 s with a step of 5, at 10.
  for (double t = std::ceil(viewFrom_ / step) * step; t <= viewTo_; t += step) {
    const float px = XOf(t, x, width);
    draw->AddLine({px, y}, {px, y + 10}, Gray(200));
    draw->AddText({px + 2, y}, Gray(200), Format(step < 1 ? "%.2fs" : "%.0fs", t).c_str());
  }
  // Rows: a module's patterns by ORDER:ROW, else beats by their first row.
  TOverlayStrip& strip = form_.RunStrip();
  const bool module = !form_.RunSongPosition().At(viewFrom_).empty();
  if (module) {
    float lastLabel = -1e9f;
    for (const auto& [t, level] : strip.GridBetween(viewFrom_, viewTo_)) {
      const float px = XOf(t, x, width);
      // Below 60 pixels a second only the level 2 lines remain; the finer ones would run together.
      if (level < 2 && perSecond * 0.05 < 3) continue;
      draw->AddLine({px, y + 22}, {px, y + RulerHeight}, Gray(level == 2 ? 180 : 90));
      if (level == 2 && px - lastLabel > 44) {
        // Asked just after the line's time, so rounding cannot give the position of the row
        // before.
        draw->AddText({px + 2, y + 14}, Gray(160), form_.RunSongPosition().At(t + 1e-4).c_str());
        lastLabel = px;
      }
    }
  } else {
    const double rps = RowsPerSecond(), perBeat = document_.Demo().RowsPerBeat;
    const double rowPx = perSecond / rps;
    // Labels are spread by doubling until they are at least 44 pixels apart. With 4 rows to a beat
    // and 2 pixels to a row, 4, 8 and 16 rows are too tight and 32 rows (64 pixels) will do.
    double labelEvery = perBeat;
    while (labelEvery * rowPx < 44) labelEvery *= 2;
    // Every row gets a line from 6 pixels a row up. Below that the spacing is a whole number of
    // beats, so only beat lines are left.
    const double lineEvery = rowPx >= 6 ? 1 : perBeat * std::ceil(6 / (perBeat * rowPx));
    for (double r = std::ceil(viewFrom_ * rps / lineEvery) * lineEvery; r <= viewTo_ * rps; r += lineEvery) {
      const float px = XOf(r / rps, x, width);
      const bool beat = std::fmod(r, perBeat) == 0;
      draw->AddLine({px, y + (beat ? 22 : 28)}, {px, y + RulerHeight}, Gray(beat ? 160 : 90));
      if (std::fmod(r, labelEvery) == 0) draw->AddText({px + 2, y + 14}, Gray(160), Format("%.0f", r).c_str());
    }
  }
  // The soundtrack's waveform: each column the loudest sample within it.
  const float mid = y + RulerHeight + WaveHeight / 2;
  for (float px = 0; px < width; px += 1) {
    // The peak is taken over the time this one column covers, so a short loud sound still shows
    // when zoomed far out.
    const float peak = strip.PeakBetween(SecondsAt(x + px, x, width), SecondsAt(x + px + 1, x, width));
    if (peak > 0) draw->AddLine({x + px, mid - peak * WaveHeight / 2}, {x + px, mid + peak * WaveHeight / 2}, IM_COL32(90, 150, 220, 255));
  }
  // A click or a drag here scrubs.
  ImGui::SetCursorScreenPos({x, y});
  ImGui::InvisibleButton("ruler", {width, height});
  if (ImGui::IsItemActive()) {
    const double to = std::clamp(SecondsAt(ImGui::GetIO().MousePos.x, x, width), 0.0, document_.Demo().EndTime / 100.0);
    // A jump where the pointer is, once: held still, the demo plays on from there.
    if (!scrubbing_ || to != scrubTo_) dev_.JumpTo(to);
    scrubTo_ = to;
    scrubbing_ = true;
  } else {
    scrubbing_ = false;
  }
}

// One lane for each part, lowest layer at the top, in the order SelectNext walks.
void TWindowEditor::DrawLanes(float x, float y, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const TDemoDescription& demo = document_.Demo();
  float laneY = y;
  for (size_t index : LaneOrder(demo)) {
    const TPartDescription& part = demo.Parts[index];
    const bool selected = part.Id == selected_;
    const bool muted = muted_.count(part.Id) > 0, soloed = soloed_.count(part.Id) > 0;
    const bool heard = !muted && (soloed_.empty() || soloed);
    ImGui::SetCursorScreenPos({x - LabelWidth, laneY});
    // All the buttons are called "lane"; the part's id makes them distinct to ImGui.
    ImGui::PushID(part.Id.c_str());
    if (ImGui::InvisibleButton("lane", {LabelWidth + width, LaneHeight - 1})) selected_ = part.Id;
    ImGui::PopID();
    if (selected) draw->AddRectFilled({x - LabelWidth, laneY}, {x + width, laneY + LaneHeight - 1}, Gray(60, 160));
    const std::string label = std::string(muted ? "M " : soloed ? "S " : "  ") + part.Id + " (" + part.Kind + ")";
    draw->PushClipRect({x - LabelWidth, laneY}, {x - 4, laneY + LaneHeight}, true);
    draw->AddText({x - LabelWidth + 2, laneY + 1}, heard ? Gray(230) : Gray(110), label.c_str());
    draw->PopClipRect();
    // A part or key outside the view has its x outside the axis; the clip keeps it from being
    // drawn over the labels.
    draw->PushClipRect({x, laneY}, {x + width, laneY + LaneHeight}, true);
    const float from = XOf(part.StartTime / 100.0, x, width), to = XOf(part.EndTime / 100.0, x, width);
    const ImU32 bar = !heard ? IM_COL32(70, 70, 80, 255) : selected ? IM_COL32(110, 200, 120, 255) : IM_COL32(70, 140, 90, 255);
    // At least one pixel wide, so a very short part stays visible at any zoom.
    draw->AddRectFilled({from, laneY + 2}, {std::max(to, from + 1), laneY + LaneHeight - 3}, bar, 2);
    for (const TPartSetting& setting : part.Settings)
      if (const auto* keys = std::get_if<std::shared_ptr<const TKeyTrack>>(&setting.Value))
        for (const TParamKey& key : (*keys)->Keys) {
          // Key times count from the part's start, so moving the part moves its marks along.
          const float kx = XOf(part.StartTime / 100.0 + key.Time, x, width);
          draw->AddLine({kx, laneY + 2}, {kx, laneY + LaneHeight - 3}, IM_COL32(250, 250, 250, 220), 1.5f);
        }
    draw->PopClipRect();
    laneY += LaneHeight;
  }
  ImGui::SetCursorScreenPos({x - LabelWidth, laneY});
  // Makes ImGui count the lanes in the window's content height and leaves the cursor below them
  // for the playhead.
  ImGui::Dummy({1, 1});
}

void TWindowEditor::DrawInspector() {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({io.DisplaySize.x * 0.64f, 0}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize({io.DisplaySize.x * 0.36f, io.DisplaySize.y * 0.57f}, ImGuiCond_FirstUseEver);
  ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoCollapse);
  const TPartDescription* part = Selected();
  const TPartClass* kind = part ? form_.Registry().Find(part->Kind) : nullptr;
  if (!part || !kind) {
    ImGui::TextUnformatted("no part selected (Tab)");
    ImGui::End();
    return;
  }
  ImGui::Text("%s (%s)  %.3f - %.3f s  layer %d", part->Id.c_str(), part->Kind.c_str(), part->StartTime / 100.0,
              part->EndTime / 100.0, part->Layer);
  // The kind's parameters first, then those this one part adds. They are pointers into the
  // registry and the description, not copies.
  std::vector<const TParamDef*> params;
  for (const TParamDef& p : kind->Params) params.push_back(&p);
  if (part->OwnParams)
    for (const TParamDef& p : *part->OwnParams) params.push_back(&p);
  for (const TParamDef* param : params) {
    // Every row reuses hidden labels such as "##v"; the parameter's name keeps the fields apart.
    ImGui::PushID(param->Name.c_str());
    const TParamSetting* setting = part->Setting(param->Name);
    const bool keyed = setting && std::holds_alternative<std::shared_ptr<const TKeyTrack>>(*setting);
    const std::string name = (keyed ? "* " : "  ") + param->Name;
    if (ImGui::Selectable(name.c_str(), selectedParam_ == param->Name, 0, {120, 0})) selectedParam_ = param->Name;
    ImGui::SameLine(130);
    ImGui::SetNextItemWidth(-1);
    const bool number = param->Type == TParamType::Number || param->Type == TParamType::Vector ||
                        param->Type == TParamType::Color;
    // Empty for a number that follows a track or the sound, which then drops through to the
    // read-only text at the end.
    const std::optional<TParamVector> value = number ? ValueAt(*part, *param) : std::nullopt;
    if (value) {
      // Doubles rounded to the shown three decimals, so the file gets "0.7", not a float's 0.699999988.
      double v[4] = {(*value)[0], (*value)[1], (*value)[2], (*value)[3]};
      if (ImGui::DragScalarN("##v", ImGuiDataType_Double, v, param->Width, 0.01f, nullptr, nullptr, "%.3f")) {
        const TParamVector changed{v[0], v[1], v[2], v[3]};
        selectedParam_ = param->Name;
        // One drag is one edit: a keyed value sets the key at the playhead.
        std::optional<TPartDescription> edited =
            keyed ? WithKeyAt(*part, *param, PartSeconds(*part), changed, RowsPerSecond())
                  : std::optional<TPartDescription>(WithSetting(*part, param->Name, changed));
        // WithKeyAt can decline, and then nothing is played or recorded.
        if (edited) Play("set " + param->Name, *edited, !ImGui::IsItemActivated());
      }
      if (keyed) {
        const TKeyTrack& track = *std::get<std::shared_ptr<const TKeyTrack>>(*setting);
        std::string keys = "    keys at";
        for (const TParamKey& k : track.Keys) keys += Format(" %.3g", k.Time);
        ImGui::TextDisabled("%s s", keys.c_str());
      }
    } else if (param->Type == TParamType::Integer && (!setting || std::holds_alternative<int64_t>(*setting))) {
      int v = setting ? int(std::get<int64_t>(*setting)) : 0;
      // Without a setting, the field shows what the running part uses.
      if (!setting && param->Get) {
        const int slot = form_.DemoParts().IndexOf(part->Id);
        if (slot >= 0 && form_.DemoParts().Parts[size_t(slot)]) {
          const TParamSetting live = param->Get(*form_.DemoParts().Parts[size_t(slot)]);
          if (const auto* i = std::get_if<int64_t>(&live)) v = int(*i);
        }
      }
      if (ImGui::InputInt("##i", &v)) {
        // Limits apply only when Max is above Min; equal bounds mean the value is free.
        const int64_t clamped = param->Max > param->Min ? std::clamp<int64_t>(v, param->Min, param->Max) : v;
        Play("set " + param->Name, WithSetting(*part, param->Name, clamped));
      }
    } else if (param->Type == TParamType::Boolean && (!setting || std::holds_alternative<bool>(*setting))) {
      bool v = setting && std::get<bool>(*setting);
      if (ImGui::Checkbox("##b", &v)) Play("set " + param->Name, WithSetting(*part, param->Name, v));
    } else if (param->Type == TParamType::Choice && (!setting || std::holds_alternative<std::string>(*setting))) {
      const std::string current = setting ? std::get<std::string>(*setting) : "";
      if (ImGui::BeginCombo("##c", current.empty() ? "(default)" : current.c_str())) {
        for (const std::string& choice : param->Choices)
          if (ImGui::Selectable(choice.c_str(), choice == current))
            Play("set " + param->Name, WithSetting(*part, param->Name, choice));
        ImGui::EndCombo();
      }
    } else if (param->Type == TParamType::Text && (!setting || std::holds_alternative<std::string>(*setting))) {
      std::string text = setting ? std::get<std::string>(*setting) : "";
      // Taken on Enter only, so half-typed text is never played or recorded as an edit.
      if (ImGui::InputText("##t", &text, ImGuiInputTextFlags_EnterReturnsTrue))
        Play("set " + param->Name, WithSetting(*part, param->Name, text));
    } else {
      // Files, lists, links, tracks and the sound are shown as the file writes them.
      ImGui::TextDisabled("%s", setting ? FormatParamValue(*setting, param->Width).c_str() : "(default)");
    }
    ImGui::PopID();
  }
  ImGui::End();
}

// Only shows the text; ActOnKeys gathers and acts on it. The window's close button clears
// goToOpen_ itself, with the same effect as Escape.
void TWindowEditor::DrawGoTo() {
  if (!goToOpen_) return;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.3f}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::Begin("Go to", &goToOpen_, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
  ImGui::TextUnformatted("seconds (12.5) or ORDER:ROW (4:00), then Enter");
  ImGui::Text("> %s_", goToText_.c_str());
  ImGui::End();
}
