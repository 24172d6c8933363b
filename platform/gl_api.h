// gl_api.h: the one door to OpenGL and GLU (its tessellator included: platform/tessellator.h).
//
// The GL and GLU libraries are loaded at run time by name (GlLoadLibraries) and every
// entry point is looked up into one dispatch table, GlApi. All engine code calls
// OpenGL through the global `gl`:  gl->Clear(GL_COLOR_BUFFER_BIT);  gl->gluPerspective(...).
// Extension entry points (GlLoadExtensions) are looked up through the window system
// once a context is current; missing ones stay null, so test before calling them.
//
// Tests can install a recording table (GlRecorder) that logs every call with its
// arguments and, optionally, forwards it to the real driver.
//
// Main thread only: the table is global, like the GL context it talks to.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <string>
#include <vector>

struct GlApi {
#define DW_GL(ret, name, params, args) ret (*name) params = nullptr;
#define DW_GLU DW_GL
#define DW_GLEXT DW_GL
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
};

// Which implementation stands behind the table: the system's OpenGL and GLU (the
// default), or our own renderer on OpenGL ES 2.0 (platform/gles2/gles2_renderer.h). Chosen
// once, before the first window is made; the window system makes its contexts for it.
enum class GlRenderer { OpenGL, Gles2 };
void GlSelectRenderer(GlRenderer renderer);
GlRenderer GlSelectedRenderer();

// The table every call goes through. Points at the loaded driver's table once
// GlLoadLibraries has succeeded; tests may point it at a recorder.
extern GlApi* gl;

// The table filled from the loaded libraries (whatever `gl` currently points at).
GlApi& GlDriver();

// Loads OpenGL and GLU by name: first ("libOpenGL.so.0", "libGLU.so.1"), then
// ("libGL.so.1", "libGLU.so.1"). Libraries from an earlier attempt are released first.
// An attempt succeeds only when both libraries of the pair load; then every core and
// GLU entry point is looked up and `gl` points at the driver table. Does nothing when
// already loaded. On failure returns false and `error` names what could not be loaded.
// The environment variable DUSKWAVE_GL_LIBS="libA.so:libB.so" replaces the pairs with
// one pair of its own (for testing the failure path and for unusual systems).
bool GlLoadLibraries(std::string& error);
bool GlLibrariesLoaded();

// A table whose GLU entry points are the GLU library's own, for its tessellator
// (platform/tessellator.h), which needs no context and draws nothing, so it is the same
// under either renderer. Under OpenGL this is the driver table (GlLoadLibraries);
// under the GLES2 renderer, whose table stands in for GLU's drawing calls only, the GLU
// library of the pairs above is loaded alone (with the OpenGL library it links, never
// made current) into a table of its own whose other entries stay null. Null on
// failure, with `error` naming the library that could not be loaded.
const GlApi* GlLoadGlu(std::string& error);

// Looks every extension entry point up through `getProc` (eglGetProcAddress); those
// the driver lacks stay null. Call with a context current.
using GlProcLookup = void* (*)(const char* name);
void GlLoadExtensions(GlProcLookup getProc);

// Plain substring test of `name` in an extension string, as drivers list them.
bool GlExtensionListed(const char* extensions, const char* name);

// A recording dispatch table: every call through it is logged as a GlCall. With
// `forward` the call then goes on to the table installed before it (queries get real answers);
// without it, calls return zero values. Installing it makes it the `gl` table until
// the recorder is destroyed, which restores the previous table.
struct GlCall {
  std::string name;               // "glEnable", "gluPerspective"
  std::vector<std::string> args;  // integers in decimal, floats %g, pointers "ptr"
  std::string Text() const;       // "glEnable(2929)"
};

class GlRecorder {
 public:
  explicit GlRecorder(bool forward = true);
  ~GlRecorder();
  GlRecorder(const GlRecorder&) = delete;
  GlRecorder& operator=(const GlRecorder&) = delete;

  const std::vector<GlCall>& Calls() const;
  std::vector<std::string> Texts() const;    // every call's Text(), in order
  std::vector<std::string> Names() const;    // every call's name, in order
  int Count(const std::string& name) const;  // how often `name` was called
  void Clear();

 private:
  GlApi table_;
  GlApi* previous_;
};
