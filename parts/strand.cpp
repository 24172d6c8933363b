#include "parts/strand.h"

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

void TStrand::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  StrandTexture = LoadAssetTexture(setup, "Strand.tga", sfRGBA, true);
}

// Unbinding only disables texturing: the texture object stays bound to unit 0, and it
// is that texture's border colour that changes.
void TStrand::SetSunsetColor() {
  UnbindUnit0(*Device);
  const TColor3f c = SunsetColor();
  const GLfloat border[4] = {c.r, c.g, c.b, 1.0f};
  gl->TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  gl->Color3fv(border);
}

void TStrand::Draw() {
  TDemoPart::Draw();
  SetSunsetColor();
  gl->PushMatrix();
  gl->DepthMask(GL_FALSE);
  Device->Translate(0.0f, -19.2f, 0.0f);
  BindOnUnit0(*Device, StrandTexture, teReplace);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0, 1), gl->Vertex3f(-32, -9, 0);
  gl->TexCoord2f(1, 1), gl->Vertex3f(32, -9, 0);
  gl->TexCoord2f(1, 0), gl->Vertex3f(32, 9, 0);
  gl->TexCoord2f(0, 0), gl->Vertex3f(-32, 9, 0);
  gl->End();
  gl->Disable(GL_BLEND);
  UnbindUnit0(*Device);
  gl->PopMatrix();
  gl->DepthMask(GL_TRUE);
}
