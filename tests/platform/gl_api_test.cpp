/*
 * Checks the table of GL entry points behind the global gl pointer: that the libraries load and
 * fill it, how an extension list is searched, and how a recorder stands in for it. While a
 * GlRecorder lives, gl points to its logging table; its destructor puts the former table back.
 * Without forwarding it needs no context, with forwarding the calls also reach the driver.
 */
#include "platform/gl_api.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(GlApi, LoadsTheLibrariesAndLooksUpEveryCoreEntryPoint) {
  std::string error;
  ASSERT_TRUE(GlLoadLibraries(error)) << error;
  EXPECT_NE(GlDriver().Clear, nullptr);
  EXPECT_NE(GlDriver().DrawElements, nullptr);
  EXPECT_NE(GlDriver().gluPerspective, nullptr);
  EXPECT_NE(GlDriver().gluBuild2DMipmaps, nullptr);
  EXPECT_TRUE(GlLoadLibraries(error));  // a second call changes nothing
}

TEST(GlApi, ExtensionTestIsAPlainSubstringTest) {
  const char* list = "GL_ARB_multitexture GL_EXT_texture_env_add";
  EXPECT_TRUE(GlExtensionListed(list, "GL_ARB_multitexture"));
  EXPECT_TRUE(GlExtensionListed(list, "GL_ARB_multi"));  // substring, as drivers are read
  EXPECT_FALSE(GlExtensionListed(list, "GL_NV_vertex_array_range"));
  EXPECT_FALSE(GlExtensionListed(nullptr, "GL_ARB_multitexture"));
}

TEST(GlRecorder, LogsCallsWithArgumentsAndRestoresTheTable) {
  GlApi* before = gl;
  {
    GlRecorder recorder(/*forward=*/false);
    EXPECT_NE(gl, before);
    gl->Enable(GL_DEPTH_TEST);
    gl->Translatef(0, 0, -40);
    gl->gluPerspective(60, 4.0 / 3.0, 1, 1000);
    gl->End();
    const GLfloat m[16] = {};
    gl->LoadMatrixf(m);
    // Numbers are logged with six significant digits, so 4/3 reads 1.33333, and a pointer is
    // logged as ptr, without its address.
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"glEnable(2929)", "glTranslatef(0, 0, -40)",
                                        "gluPerspective(60, 1.33333, 1, 1000)", "glEnd()",
                                        "glLoadMatrixf(ptr)"}));
    EXPECT_EQ(recorder.Count("glEnable"), 1);
    EXPECT_EQ(gl->GenLists(1), 0u);  // without forwarding, results are zero
    recorder.Clear();
    EXPECT_TRUE(recorder.Calls().empty());
  }
  EXPECT_EQ(gl, before);
}

#include "tests/support/gl_test_context.h"

TEST(GlRecorder, ForwardsToTheDriverWhenAsked) {
  HeadlessGl context(8, 8);
  DW_REQUIRE_GL(context);
  GlRecorder recorder(/*forward=*/true);
  gl->ClearColor(1, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  GLint viewport[4] = {};
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 8);
  EXPECT_EQ(context.Pixel(3, 3), 0xFF0000FFu);
  // The context's own pixel read above is not in the log.
  EXPECT_EQ(recorder.Names(),
            (std::vector<std::string>{"glClearColor", "glClear", "glGetIntegerv"}));
}
