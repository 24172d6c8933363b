// gles2_renderer.h: OpenGL 1.x drawn through OpenGL ES 2.0 (and so WebGL 1).
//
// A second implementation of the dispatch table (platform/gl_api.h): every entry point
// the engine calls is a function of ours that keeps the fixed-function state (matrix
// stacks, lights and materials, texture units and environments, blending, depth, the
// attribute stacks) in plain structures, gathers immediate-mode and vertex-array
// batches, and draws them through a few small GLSL ES 1.00 programs. Display lists are
// recorded commands with their vertices kept in buffer objects; GLU's calls are ours too.
// The device, the scene graph and the parts do not know which table they talk to.
//
// The window system (window_system_egl.cpp, or the browser's) owns the one real GLES
// context (ES 3.0 where the driver has it, for shader parts' programs, which pass
// through to it: gles2_maker_programs.cpp) and maps its own objects onto this module:
//  - every rendering context it hands out is an Es2Context: a GL 1.x state of its own,
//    as every context of the classic path has its own state; objects are shared;
//  - an off-screen buffer is an Es2Framebuffer (a framebuffer object with a colour
//    texture and a depth buffer), drawn into when its context is made current on it.
//
//   GlSelectRenderer(GlRenderer::Gles2);   // before the first window: the rest follows
//
// What is left out: one texture unit is drawn (the others keep their state only), no
// fog, no stencil, no 1D/3D textures, no accumulation buffer (no part uses it).
// Main thread only, like the GL context it stands for.
#pragma once

#include <string>

struct Es2Context;
struct GlApi;

// A framebuffer object standing for an off-screen buffer.
struct Es2Framebuffer {
  unsigned Framebuffer = 0;
  unsigned ColorTexture = 0;
  unsigned DepthBuffer = 0;
  int Width = 0;
  int Height = 0;
};

// Points `gl` at the emulation's table. Needs no context.
void Es2InstallTable();
GlApi* Es2Table();

// A fresh GL 1.x state (OpenGL's initial values); its viewport and scissor box take the
// size of the first target it is made current on.
Es2Context* Es2CreateContext();
void Es2DeleteContext(Es2Context* context);

// Makes `context` the one the table draws with, into framebuffer `framebuffer` (0: the
// window's) of this size; the real GLES2 context must be current. Null: none.
void Es2MakeCurrent(Es2Context* context, unsigned framebuffer, int width, int height);
Es2Context* Es2CurrentContext();

// A framebuffer object of this size with an RGBA colour texture and a depth buffer,
// made on the current GLES2 context. False with the reason in `error`.
bool Es2CreateFramebuffer(int width, int height, Es2Framebuffer& framebuffer, std::string& error);
void Es2DestroyFramebuffer(Es2Framebuffer& framebuffer);

// Forgets the GLES2 objects of the real context (programs, buffers, texture records),
// for when that context is destroyed; the next draw makes them anew.
void Es2ForgetObjects();
