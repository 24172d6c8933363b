// The page's GLES2 table without the passthrough for a maker's programs: its WebGL 1
// context takes no `#version 300 es`, so a shader part is refused at its load there
// (parts/shader_program.cpp says so) rather than failing to compile.
#include "platform/gles2/gles2_state.h"

void Es2AddMakerPrograms(GlApi&) {}
