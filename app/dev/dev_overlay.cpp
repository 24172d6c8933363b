#include "app/dev/dev_overlay.h"

#include <algorithm>
#include <cctype>

#include "platform/gl_api.h"

namespace {

struct TGlyph {
  char Char;
  unsigned char Rows[7];
};

constexpr TGlyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    // What messages about files need: a list, quotes, names with underscores, a question.
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}}, {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
};
constexpr unsigned char kBlank[7] = {};

constexpr int kPixel = 2;                 // screen pixels per font pixel
constexpr int kAdvance = 6 * kPixel;      // glyph width plus one column of space
constexpr int kLineHeight = 9 * kPixel;
constexpr int kMargin = 8;
constexpr float kGraphHeight = 60.0f;     // pixels for 2 × the 60 Hz budget
constexpr float kBudgetMs = 1000.0f / 60.0f;
constexpr float kStripHeight = 32.0f;     // the soundtrack's strip under the graph
constexpr size_t kIndent = 2;             // a wrapped line's continuation

void Rect(float x0, float y0, float x1, float y1) {
  gl->Vertex2f(x0, y0);
  gl->Vertex2f(x1, y0);
  gl->Vertex2f(x1, y1);
  gl->Vertex2f(x0, y1);
}

// Text with its top-left corner at (x, y), y counted downwards from the top.
void DrawText(const std::string& text, float x, float y) {
  for (char c : text) {
    const unsigned char* rows = DevOverlayGlyph(c);
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (rows[r] & (0x10 >> col))
          Rect(x + float(col * kPixel), y + float(r * kPixel), x + float((col + 1) * kPixel),
               y + float((r + 1) * kPixel));
    x += kAdvance;
  }
}

// One line cut into pieces of at most `columns` characters, at the last space that
// fits; a word longer than a piece is cut where the piece ends.
void WrapLine(const std::string& line, size_t columns, std::vector<std::string>& out) {
  const size_t indent = columns > 2 * kIndent ? kIndent : 0;
  std::string rest = line;
  for (bool first = true; first || !rest.empty(); first = false) {
    const size_t room = first ? columns : columns - indent;
    const std::string prefix(first ? 0 : indent, ' ');
    if (rest.size() <= room) {
      out.push_back(prefix + rest);
      return;
    }
    size_t cut = rest.rfind(' ', room);
    size_t next = cut + 1;
    if (cut == std::string::npos || rest.find_first_not_of(' ') >= cut) cut = next = room;  // no word ends in it
    std::string piece = rest.substr(0, cut);
    piece.erase(piece.find_last_not_of(' ') + 1);
    out.push_back(prefix + piece);
    rest.erase(0, next);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
  }
}

}  // namespace

int DevOverlayColumns(int width) { return std::max(1, (width - 2 * kMargin) / kAdvance); }

std::vector<std::string> DevOverlayLayout(const std::vector<std::string>& lines, int width) {
  const size_t columns = size_t(DevOverlayColumns(width));
  std::vector<std::string> laidOut;
  for (const std::string& line : lines) WrapLine(line, columns, laidOut);
  return laidOut;
}

std::string DevBannerText(const std::string& text, int width) {
  const size_t columns = size_t(DevOverlayColumns(width));
  if (text.size() <= columns) return text;
  if (columns <= 3) return text.substr(0, columns);
  return text.substr(0, columns - 3) + "...";
}

const unsigned char* DevOverlayGlyph(char c) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TGlyph& glyph : kFont)
    if (glyph.Char == upper) return glyph.Rows;
  return kBlank;
}

namespace {

// Pixels counted from the top left, blending on, everything else that would change a
// flat quad off; every attribute and both matrices are saved.
void BeginPixelDrawing(int width, int height) {
  gl->PushAttrib(GL_ALL_ATTRIB_BITS);
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Ortho(0, width, height, 0, -1, 1);  // pixels, y downwards
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadIdentity();
  for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_FOG, GL_TEXTURE_GEN_S,
                            GL_TEXTURE_GEN_T, GL_ALPHA_TEST})
    gl->Disable(capability);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void EndPixelDrawing() {
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  gl->PopAttrib();
}

}  // namespace

void DrawDevOverlay(int width, int height, const std::vector<std::string>& given, const std::deque<float>& frameMs,
                    const TDevOverlayStrip& strip) {
  BeginPixelDrawing(width, height);
  const std::vector<std::string> lines = DevOverlayLayout(given, width);
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const float textBottom = float(kMargin + int(lines.size()) * kLineHeight);
  // The graph narrows with a picture narrower than its 2 pixels a frame.
  const float graphWidth = std::min(float(DevOverlayGraphFrames * 2), float(std::max(width - 2 * kMargin, 0)));
  const float boxRight = std::max(float(kMargin + int(longest) * kAdvance), kMargin + graphWidth) + kMargin;
  const float graphBottom = textBottom + kMargin + kGraphHeight;
  const float stripBottom = strip ? graphBottom + kMargin + kStripHeight : graphBottom;

  gl->Begin(GL_QUADS);
  gl->Color4f(0.0f, 0.0f, 0.0f, 0.6f);
  Rect(0, 0, boxRight, stripBottom + kMargin);
  gl->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
  for (size_t i = 0; i < lines.size(); ++i) DrawText(lines[i], kMargin, float(kMargin + int(i) * kLineHeight));
  // One bar per frame, green within the 60 Hz budget, red beyond; the budget as a line.
  const float barWidth = graphWidth / float(DevOverlayGraphFrames);
  float x = kMargin + graphWidth - barWidth * float(frameMs.size());
  for (float ms : frameMs) {
    const float h = std::min(kGraphHeight, ms / (2.0f * kBudgetMs) * kGraphHeight);
    if (ms <= kBudgetMs)
      gl->Color4f(0.3f, 1.0f, 0.3f, 0.9f);
    else
      gl->Color4f(1.0f, 0.3f, 0.3f, 0.9f);
    Rect(x, graphBottom - h, x + barWidth, graphBottom);
    x += barWidth;
  }
  gl->Color4f(1.0f, 1.0f, 0.0f, 0.8f);
  Rect(kMargin, graphBottom - kGraphHeight / 2 - 1, kMargin + graphWidth, graphBottom - kGraphHeight / 2);
  if (strip) strip(kMargin, graphBottom + kMargin, graphWidth, kStripHeight);
  gl->End();
  EndPixelDrawing();
}

void DrawDevBanner(int width, int height, const std::string& text) {
  BeginPixelDrawing(width, height);
  gl->Begin(GL_QUADS);
  gl->Color4f(0.5f, 0.0f, 0.0f, 0.75f);
  Rect(0, 0, float(width), float(kLineHeight + kMargin));
  gl->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
  DrawText(DevBannerText(text, width), kMargin, float(kMargin) / 2 + kPixel);
  gl->End();
  EndPixelDrawing();
}
