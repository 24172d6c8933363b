#include "parts/kub.h"

#include <algorithm>
#include <cmath>

#include "parts/artwork/lettered_pictures.h"
#include "parts/load_image_texture.h"
#include "parts/load_lettering.h"
#include "parts/part_state.h"
#include "parts/load_scene_object.h"
#include "platform/font.h"
#include "platform/gl_api.h"

namespace {

// A panel spans the face's width and a third of its height, 0.1 in front of it.
constexpr float kPanelHalfHeight = KubHalfSize / 3.0f;
constexpr float kPanelLift = 0.1f;

// Quarter turns of the cube since KubPanelEpoch; a greeting row is due once per turn.
constexpr double kQuarterTurn = 90.0;
// The first two quarter turns after the epoch pass without a greeting.
constexpr double kTurnsBeforeGreetings = 2.0;

// What a kub's frames leave behind: the panels' rows, and the culling of the main context.
struct TKubFramesLeft {
  std::array<int32_t, KubPanelCount> PanelRows;
  bool CullingLeftOn;
  bool operator==(const TKubFramesLeft&) const = default;
};

}  // namespace

void TKub::Rewind() {
  PanelRows = {-1, -1, -1, -1};
  LeaveCulling(false);
}

void TKub::AdvanceDraw() {
  UpdatePanelRows(Device->Timing->DemoTime());
  LeaveCulling(true);
}

std::shared_ptr<const TPartState> TKub::KeepState() {
  return std::make_shared<TValueState<TKubFramesLeft>>(TKubFramesLeft{PanelRows, CullingLeftOn});
}

void TKub::RestoreState(const TPartState& state) {
  const auto* kept = dynamic_cast<const TValueState<TKubFramesLeft>*>(&state);
  if (!kept) return;
  PanelRows = kept->Value.PanelRows;
  LeaveCulling(kept->Value.CullingLeftOn);
}

void TKub::LeaveCulling(bool on) {
  CullingLeftOn = on;
  if (!Device || Device->CurrentContext != Device->MainContext) return;
  if (on)
    gl->Enable(GL_CULL_FACE);
  else
    gl->Disable(GL_CULL_FACE);
}

void TKub::DescribeParams(TParamTable<TKub>& p) {
  p.File("greets", &TKub::Greets, "sixteen rows of greetings, top to bottom, shown one after another on the panels");
  p.Texts("lines", &TKub::Lines,
          "up to sixteen greetings lettered at start instead of the picture (the first in the regular face, as a "
          "heading)");
  p.File("faces", &TKub::Faces, "the faces' picture while no part's picture is shown on them");
  p.Picture("faces_from", &TKub::FacesFrom, [](TKub& kub, T3dTexture* texture) { kub.SetTexture(1, texture); },
            "the part whose picture the faces show (a feedback warp)");
  p.File("model", &TKub::Model, "a scene file held with the part (its object \"obj\"), not drawn",
         TFileKind::Scene);
  p.Color("tint", &TKub::Tint, "the colour added to the faces' picture");
}

void TKub::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  PanelRows = {-1, -1, -1, -1};  // the GL state is the runner's until the first frame
  GreetsTexture = Lines.empty() ? LoadAssetTexture(setup, Greets, sfLuminance, /*repeat=*/false) : LetterGreetings(setup);
  CubeTexture = LoadAssetTexture(setup, Faces, sfRGB, /*repeat=*/true);
  ObjTree = LoadAssetObject(setup, Model, "obj");
}

T3dTexture* TKub::LetterGreetings(const TDemoSetup& setup) const {
  if (Lines.size() > size_t(KubGreetingRows))
    setup.Warn("kub: " + std::to_string(Lines.size()) + " greetings given, the first " +
               std::to_string(KubGreetingRows) + " are shown");
  std::string all;
  for (const std::string& line : Lines) all += line;
  const std::unique_ptr<TFontFace> bold = OpenLetteringFont(setup, "", all, "the greetings are not drawn");
  std::unique_ptr<TFontFace> regular;
  try {
    regular = std::make_unique<TFontFace>(art::DefaultRegularFont());
  } catch (const EFontError& e) {
    setup.Warn(std::string(e.what()) + "; the first greeting is set in bold");
  }
  if (!bold) return PixelTexture(Device, 0, 0, sfLuminance, nullptr, 1, /*repeat=*/false);
  return PicturedTexture(setup, art::GreetingsPixels(Lines, regular ? *regular : *bold, *bold), /*repeat=*/false,
                         /*mipmapped=*/false);
}

void TKub::SetTexture(int index, T3dTexture* texture) {
  if (index == 0) GreetsTexture = texture;
  if (index == 1) CubeTexture = texture;
}

double TKub::SwingAmplitude(double t) { return std::max(16.0, (t - 10000.0) / 10.0); }

void TKub::UpdatePanelRows(double t) {
  const double q = (t - KubPanelEpoch) * KubTurnRate / kQuarterTurn;
  // Far outside the demo's times the counts no longer fit a row number: leave the rows.
  if (!(std::fabs(q) < 1e9)) return;
  const double k = std::trunc(q - kTurnsBeforeGreetings);
  const double m = std::fmod(k, KubPanelCount);  // takes the sign of k
  if (m >= 0) PanelRows[static_cast<int>(m)] = static_cast<int32_t>(std::trunc(q) - kTurnsBeforeGreetings);
}

void TKub::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  DrawCube(t);
  DrawPanels(t);
  gl->PopMatrix();
  gl->Disable(GL_BLEND);
}

// The cube in the warp's picture plus the green of the current colour. Culling stays
// on after the draw.
void TKub::DrawCube(double t) {
  const auto tint = Tint.At(ParamTime(*this, t));
  gl->Color3f(float(tint[0]), float(tint[1]), float(tint[2]));
  gl->Enable(GL_CULL_FACE);
  CullingLeftOn = true;
  Device->Translate(static_cast<float>(SwingAmplitude(t) * std::sin(0.008 * t)), 0.0f, 0.0f);
  Device->Rotate(static_cast<float>(30.0 * std::sin(0.04 * t)), 0.0f, 0.0f, 1.0f);
  Device->Rotate(static_cast<float>(KubTurnRate * t - 180.0), 0.0f, -1.0f, 0.0f);
  Device->SetTexture(0, CubeTexture);
  Device->SetTextureEnv(0, teAdd);
  Device->ApplyTextures();
  gl->LineWidth(6.0f);
  gl->Begin(GL_QUADS);
  for (const TKubVertex& v : KubVertices) {
    gl->TexCoord2f(v.U, v.V);
    gl->Vertex3f(v.X, v.Y, v.Z);
  }
  gl->End();
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Four greeting panels, one before each side face, spinning in the face's plane and
// added onto the picture. Depth testing stays as the caller has it, so the cube hides
// the panels it is in front of.
void TKub::DrawPanels(double t) {
  Device->SetTexture(0, GreetsTexture);
  Device->SetTextureEnv(0, teReplace);
  Device->ApplyTextures();
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_ONE, GL_ONE);
  UpdatePanelRows(t);
  for (int i = 0; i < KubPanelCount; ++i) {
    gl->PushMatrix();
    Device->Rotate(90.0f * static_cast<float>(i), 0.0f, 1.0f, 0.0f);
    Device->Translate(0.0f, 0.0f, KubHalfSize);
    Device->Rotate(static_cast<float>(2.0 * t + 35.0 * i), 0.0f, 0.0f, 1.0f);
    gl->Color3f(1.0f, 1.0f, 1.0f);
    // The row's band of the texture: rowStart at its top edge in the image.
    const float rowStart = static_cast<float>(PanelRows[i]) / KubGreetingRows;
    const float rowEnd = rowStart + 1.0f / KubGreetingRows;
    gl->Begin(GL_QUADS);
    gl->TexCoord2f(0.0f, rowEnd);
    gl->Vertex3f(KubHalfSize, kPanelHalfHeight, kPanelLift);
    gl->TexCoord2f(1.0f, rowEnd);
    gl->Vertex3f(-KubHalfSize, kPanelHalfHeight, kPanelLift);
    gl->TexCoord2f(1.0f, rowStart);
    gl->Vertex3f(-KubHalfSize, -kPanelHalfHeight, kPanelLift);
    gl->TexCoord2f(0.0f, rowStart);
    gl->Vertex3f(KubHalfSize, -kPanelHalfHeight, kPanelLift);
    gl->End();
    gl->PopMatrix();
  }
}
