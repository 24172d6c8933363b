// chrome_text.h: the three chrome title words of the opening — "presents", "an" and
// "OpenGL" — each a lettering model from a scene file, lit by one light of its own and
// wrapped in a sphere-mapped reflection of "chrome.jpg" modulated by the lit colour.
//
// The three parts share everything but their scene file and the path the word drifts
// along; TChromeText holds the shared behaviour and each member gives its Offset.
// They read the absolute demo time, not TimeOrigin. Given a `text`, a part builds that
// word at Init in the generator's lettering (parts/load_lettering.h) instead of loading its
// scene file.
//
//   TPresentsText text; text.Init(setup);   // chrome.jpg, presents.y3d (object "Text01")
//   text.Draw();                            // each frame, after the runner's camera is set
//
// Draw paints inside its own saved matrix. It switches lighting off again, unbinds the
// texture and stops coordinate generation; it leaves GL_LIGHT0 enabled and unit 0's
// environment at modulate. Init raises the loader's error (naming the file) when the
// scene file cannot be read; an unreadable "chrome.jpg" leaves the word untextured, and
// a font that cannot be read leaves a `text` undrawn (both are warned about).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "math/geometry.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "scene/tree.h"

class T3dTexture;
class TgrLight;

// Paints `lettering` in chrome: lights GL_LIGHT0 with `light` at the eye, calls `place`
// (which moves the lettering into place on the modelview matrix), wraps the lettering in
// the sphere-mapped reflection `chrome` modulated by the lit colour, and paints it.
// Afterwards lighting is off, the texture unbound and coordinate generation stopped;
// GL_LIGHT0 stays enabled and unit 0's environment at modulate.
void DrawChromeLettering(T3dDevice& device, T3dTexture* chrome, TgrTree* lettering, TgrLight& light,
                         const std::function<void()>& place);

class TChromeText : public TDemoPart {
 public:
  std::string Text;                   // given: this word, built at Init, instead of the scene file
  std::string SceneFileName;          // the scene file the lettering is loaded from ("": SceneFile())
  std::string Object = "Text01";      // the object of the scene file drawn
  std::string Chrome = "chrome.jpg";  // the reflection, as a sphere map
  TNumberParam Rock = 30.0;           // degrees the word rocks either way

  T3dTexture* Texture = nullptr;    // reflection texture from Chrome, mipmapped, repeating
  std::shared_ptr<TgrTree> Scene;   // the object "Text01" of the part's scene file; owned
  std::shared_ptr<TgrLight> Light;  // white diffuse and specular, AutoPost off

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The scene file the lettering is built from.
  virtual const char* SceneFile() const = 0;
  // Where the word stands at demo time t (centiseconds), in front of the frame's camera:
  // computed in double precision, handed over as floats.
  virtual TVec3 Offset(double t) const = 0;
  // Degrees the word rocks about its own upright axis at t: ±degrees with a period of 2π s.
  static double RockAngle(double t, double degrees = 30.0);

  template <class P>
  static void DescribeParams(TParamTable<P>& p) {
    p.Text("text", &P::Text, "a word of one's own in the same chrome lettering (default: the scene file's)");
    p.File("file", &P::SceneFileName, "the scene file of the lettering", TFileKind::Scene);
    p.Text("object", &P::Object, "the object of the scene file drawn");
    p.File("chrome", &P::Chrome, "the reflection on the chrome, as a sphere map");
    p.Number("rock", &P::Rock, "degrees", "how far the word rocks about its upright axis either way");
  }
};

// "presents" rises through the view: y from −100 at 6 s to about 166.7 at 14 s.
class TPresentsText final : public TChromeText {
 public:
  static constexpr const char* Summary = "the chrome word \"presents\" rising through the view";
  TPresentsText() { SceneFileName = SceneFile(); }
  const char* SceneFile() const override { return "presents.y3d"; }
  TVec3 Offset(double t) const override;
};

// "an" sinks and comes closer: y from about 133.3 to −66.7, z from −108.3 to −58.3.
class TanText final : public TChromeText {
 public:
  static constexpr const char* Summary = "the chrome word \"an\" sinking and coming closer";
  TanText() { SceneFileName = SceneFile(); }
  const char* SceneFile() const override { return "an.y3d"; }
  TVec3 Offset(double t) const override;
};

// "OpenGL" slides from right to left: x from 200 at 14 s to −450 at 27 s.
class TOpenglText final : public TChromeText {
 public:
  static constexpr const char* Summary = "the chrome word \"OpenGL\" sliding from right to left";
  TOpenglText() { SceneFileName = SceneFile(); }
  const char* SceneFile() const override { return "OpenGL.y3d"; }
  TVec3 Offset(double t) const override;
};
