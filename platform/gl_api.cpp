#include "platform/gl_api.h"

#include "platform/gles2/gles2_renderer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace {

GlApi gDriver;
void* gGlLib = nullptr;
void* gGluLib = nullptr;

void ReleaseLibraries() {
  if (gGluLib) dlclose(gGluLib);
  if (gGlLib) dlclose(gGlLib);
  gGluLib = gGlLib = nullptr;
}

struct LibraryPair {
  std::string gl, glu;
};

std::vector<LibraryPair> CandidatePairs() {
  if (const char* env = std::getenv("DUSKWAVE_GL_LIBS"); env && *env) {
    std::string pair = env;
    auto colon = pair.find(':');
    if (colon == std::string::npos) return {{pair, "libGLU.so.1"}};
    return {{pair.substr(0, colon), pair.substr(colon + 1)}};
  }
  return {{"libOpenGL.so.0", "libGLU.so.1"}, {"libGL.so.1", "libGLU.so.1"}};
}

void LookUpCoreEntryPoints() {
#define DW_GL(ret, name, params, args) \
  gDriver.name = reinterpret_cast<ret(*) params>(dlsym(gGlLib, "gl" #name));
#define DW_GLU(ret, name, params, args) \
  gDriver.name = reinterpret_cast<ret(*) params>(dlsym(gGluLib, #name));
#define DW_GLEXT(ret, name, params, args)
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
}

}  // namespace

GlApi* gl = &gDriver;

GlApi& GlDriver() { return gDriver; }

namespace {
GlRenderer gRenderer = GlRenderer::OpenGL;
bool gEs2Installed = false;
}  // namespace

void GlSelectRenderer(GlRenderer renderer) { gRenderer = renderer; }

GlRenderer GlSelectedRenderer() { return gRenderer; }

bool GlLibrariesLoaded() { return gRenderer == GlRenderer::Gles2 ? gEs2Installed : gGlLib && gGluLib; }

bool GlLoadLibraries(std::string& error) {
  // A table of the other renderer is replaced; a recorder installed over ours is kept.
  if (gRenderer == GlRenderer::Gles2) {
    if (!gEs2Installed || gl == &gDriver) Es2InstallTable();
    gEs2Installed = true;
    return true;
  }
  if (gl == Es2Table()) gl = &gDriver;
  if (GlLibrariesLoaded()) return true;
  std::string failures;
  for (const LibraryPair& pair : CandidatePairs()) {
    ReleaseLibraries();
    gGlLib = dlopen(pair.gl.c_str(), RTLD_NOW | RTLD_GLOBAL);
    gGluLib = gGlLib ? dlopen(pair.glu.c_str(), RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (GlLibrariesLoaded()) {
      LookUpCoreEntryPoints();
      gl = &gDriver;
      return true;
    }
    if (!failures.empty()) failures += "; ";
    failures += gGlLib ? pair.glu : pair.gl;
    failures += ": ";
    const char* why = dlerror();
    failures += why ? why : "cannot be loaded";
  }
  ReleaseLibraries();
  error = "cannot load OpenGL and GLU (" + failures + ")";
  return false;
}

namespace {

GlApi gGluAlone;            // GLU's entry points only, under the GLES2 renderer
void* gGluAloneLib = nullptr;

void LookUpGluEntryPoints(void* library, GlApi& table) {
#define DW_GL(ret, name, params, args)
#define DW_GLU(ret, name, params, args) table.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
#define DW_GLEXT(ret, name, params, args)
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
}

}  // namespace

const GlApi* GlLoadGlu(std::string& error) {
  if (gRenderer == GlRenderer::OpenGL) return GlLoadLibraries(error) ? &gDriver : nullptr;
  if (gGluAloneLib) return &gGluAlone;
  std::string failures, tried;
  for (const LibraryPair& pair : CandidatePairs()) {
    if (pair.glu == tried) continue;  // the pairs share their GLU
    tried = pair.glu;
    // Local: the GL library GLU links must not stand in for the GLES2 one by name.
    gGluAloneLib = dlopen(pair.glu.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (gGluAloneLib) {
      LookUpGluEntryPoints(gGluAloneLib, gGluAlone);
      return &gGluAlone;
    }
    if (!failures.empty()) failures += "; ";
    const char* why = dlerror();
    failures += pair.glu + ": " + (why ? why : "cannot be loaded");
  }
  error = "cannot load GLU (" + failures + ")";
  return nullptr;
}

void GlLoadExtensions(GlProcLookup getProc) {
#define DW_GL(ret, name, params, args)
#define DW_GLU(ret, name, params, args)
#define DW_GLEXT(ret, name, params, args) \
  gDriver.name = reinterpret_cast<ret(*) params>(getProc("gl" #name));
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
}

bool GlExtensionListed(const char* extensions, const char* name) {
  return extensions && name && std::strstr(extensions, name) != nullptr;
}

// ---- recording table -------------------------------------------------------------

namespace {

std::vector<GlCall>* gRecording = nullptr;  // the log of the recorder installed now
bool gForwarding = false;
GlApi* gForwardTo = &gDriver;               // the table installed before the recorder

template <typename T>
std::string FormatArg(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return value ? "ptr" : "null";
  } else if constexpr (std::is_floating_point_v<T>) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
  } else {
    return std::to_string(value);
  }
}

// Recorder("glEnable")(cap) logs one call; it is spelled this way so that the
// argument list of the X-macro can follow it as is.
struct Recorder {
  const char* name;
  template <typename... Args>
  void operator()(Args... args) const {
    if (!gRecording) return;
    gRecording->push_back({name, {FormatArg(args)...}});
  }
};

#define DW_RECORD(ret, name, symbol, params, args)   \
  ret Record_##name params {                         \
    Recorder{symbol} args;                           \
    if (gForwarding && gForwardTo->name) return gForwardTo->name args; \
    using Result = ret;                              \
    return Result();                                 \
  }
#define DW_GL(ret, name, params, args) DW_RECORD(ret, name, "gl" #name, params, args)
#define DW_GLU(ret, name, params, args) DW_RECORD(ret, name, #name, params, args)
#define DW_GLEXT(ret, name, params, args) DW_RECORD(ret, name, "gl" #name, params, args)
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
#undef DW_RECORD

std::vector<GlCall> gRecorderLog;

}  // namespace

std::string GlCall::Text() const {
  std::string text = name + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
  return text + ")";
}

GlRecorder::GlRecorder(bool forward) : previous_(gl) {
#define DW_GL(ret, name, params, args) table_.name = &Record_##name;
#define DW_GLU DW_GL
#define DW_GLEXT(ret, name, params, args)
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
  // An extension the driver lacks stays absent in the recorder too, so code that
  // tests for it takes the same branch it would take without recording.
#define DW_GLEXT(ret, name, params, args) \
  table_.name = (forward && !previous_->name) ? nullptr : &Record_##name;
#define DW_GL(ret, name, params, args)
#define DW_GLU(ret, name, params, args)
#include "platform/gl_functions.inc"
#undef DW_GL
#undef DW_GLU
#undef DW_GLEXT
  gRecorderLog.clear();
  gRecording = &gRecorderLog;
  gForwarding = forward;
  gForwardTo = previous_;
  gl = &table_;
}

GlRecorder::~GlRecorder() {
  gl = previous_;
  gRecording = nullptr;
  gForwarding = false;
  gForwardTo = &gDriver;
}

const std::vector<GlCall>& GlRecorder::Calls() const { return gRecorderLog; }

std::vector<std::string> GlRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const GlCall& call : gRecorderLog) texts.push_back(call.Text());
  return texts;
}

std::vector<std::string> GlRecorder::Names() const {
  std::vector<std::string> names;
  for (const GlCall& call : gRecorderLog) names.push_back(call.name);
  return names;
}

int GlRecorder::Count(const std::string& name) const {
  int count = 0;
  for (const GlCall& call : gRecorderLog) count += call.name == name;
  return count;
}

void GlRecorder::Clear() { gRecorderLog.clear(); }
