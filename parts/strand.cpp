#include "parts/strand.h"

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

void TStrand::DescribeParams(TParamTable<TStrand>& p) {
  p.File("image", &TStrand::Image, "the beach picture, with alpha");
  p.Color("color", &TStrand::Color, "the sunset colour: the edges of the texture bound before and the current colour");
  p.Number("height", &TStrand::Height, "units", "height of the strip's centre in the view");
  p.Vector("size", &TStrand::StripSize, "units", "width and height of the strip");
}

void TStrand::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  StrandTexture = LoadAssetTexture(setup, Image, sfRGBA, true);
}

// Unbinding only disables texturing: the texture object stays bound to unit 0, and it
// is that texture's border colour that changes.
void TStrand::SetSunsetColor(const TParamTime& time) {
  UnbindUnit0(*Device);
  const auto c = Color.At(time);
  const GLfloat border[4] = {float(c[0]), float(c[1]), float(c[2]), 1.0f};
  gl->TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  gl->Color3fv(border);
}

void TStrand::Draw() {
  TDemoPart::Draw();
  const TParamTime time = ParamTime(*this, Device->Timing->DemoTime());
  SetSunsetColor(time);
  gl->PushMatrix();
  gl->DepthMask(GL_FALSE);
  Device->Translate(0.0f, float(Height.At(time)), 0.0f);
  BindOnUnit0(*Device, StrandTexture, teReplace);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const auto size = StripSize.At(time);
  const float w = float(size[0] / 2), h = float(size[1] / 2);
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0, 1), gl->Vertex3f(-w, -h, 0);
  gl->TexCoord2f(1, 1), gl->Vertex3f(w, -h, 0);
  gl->TexCoord2f(1, 0), gl->Vertex3f(w, h, 0);
  gl->TexCoord2f(0, 0), gl->Vertex3f(-w, h, 0);
  gl->End();
  gl->Disable(GL_BLEND);
  UnbindUnit0(*Device);
  gl->PopMatrix();
  gl->DepthMask(GL_TRUE);
}
