/*
 * Loads or builds one word of lettering and paints it as a reflecting surface that drifts and
 * rocks. Init fills the texture, tree and light that Draw hands to DrawChromeLettering, so it has
 * to run first. The position and the angle are computed anew from the demo time at each Draw and
 * not accumulated, so a jump in time needs no catching up.
 */
#include "parts/chrome_text.h"

#include <cmath>

#include "math/color.h"
#include "parts/load_image_texture.h"
#include "parts/load_lettering.h"
#include "parts/load_scene_object.h"
#include "platform/font.h"
#include "platform/gl_api.h"
#include "scene/light.h"

void TChromeText::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  // The reflection is seen shrunk over most of the word's curved surface: mipmaps
  // keep it from sparkling.
  Texture = LoadAssetTexture(setup, Chrome, sfRGB, /*repeat=*/true, /*mipmapped=*/true);

  if (Text.empty()) {
    Scene = LoadAssetObject(setup, SceneFileName.empty() ? SceneFile() : SceneFileName, Object);
  } else if (std::unique_ptr<TFontFace> font = OpenLetteringFont(setup, "", Text, "\"" + Text + "\" is not drawn")) {
    Scene = BuildChromeWord(*font, Text).Object;
  }

  Light = std::make_shared<TgrLight>();
  Light->Diffuse = TColor::Make(1, 1, 1, 0);
  Light->Specular = TColor::Make(1, 1, 1, 0);
  Light->AutoPost = false;
}

// At t = 157 the sine's argument is 1.57, about a quarter period, so the word stands almost at its
// full `degrees`.
double TChromeText::RockAngle(double t, double degrees) { return degrees * std::sin(t * 0.01); }

void DrawChromeLettering(T3dDevice& device, T3dTexture* chrome, TgrTree* lettering, TgrLight& light,
                         const std::function<void()>& place) {
  gl->Enable(GL_LIGHTING);
  gl->Enable(GL_LIGHT0);
  light.Action();  // at the eye: the light stays with the camera, not the word

  place();

  device.SetTexture(0, chrome);
  device.SetTextureEnv(0, teModulate);
  device.SetTexGen(0, tcS, tgSphereMap);
  device.SetTexGen(0, tcT, tgSphereMap);
  device.ApplyTextures();

  if (lettering) lettering->Action();

  light.PostAction();
  gl->Disable(GL_LIGHTING);
  device.SetTexture(0, nullptr);
  device.SetTexGen(0, tcS, tgOff);
  device.SetTexGen(0, tcT, tgOff);
  device.ApplyTextures();
}

void TChromeText::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  DrawChromeLettering(*Device, Texture, Scene.get(), *Light, [&] {
    const TVec3 offset = Offset(t);
    Device->Translate(offset.x, offset.y, offset.z);
    // The model stands z-up; a quarter turn about x sets it upright, facing the viewer.
    Device->Rotate(-90, 1, 0, 0);
    // Matrix calls act on the vertices in reverse order: this rock turns the model about its own z
    // first, then come the quarter turn and the offset. With the two rotations swapped, the word
    // would roll in the plane of the view.
    Device->Rotate(static_cast<float>(RockAngle(t, Rock.At(ParamTime(*this, t)))), 0, 0, 1);
  });
  gl->PopMatrix();
}

TVec3 TPresentsText::Offset(double t) const {
  return {0.0f, static_cast<float>(t / 3 - 300), -100.0f};
}

// y passes 0 at t = 1500, where z is 1500 / 12 - 200 = -75.
TVec3 TanText::Offset(double t) const {
  return {0.0f, static_cast<float>(500 - t / 3), static_cast<float>(t / 12 - 200)};
}

TVec3 TOpenglText::Offset(double t) const {
  return {static_cast<float>(900 - t / 2), 40.0f, -100.0f};
}
