// scene.h: every scene-graph node class in one include, for code that works with all
// of them (the scene loader's registry, tools).
#pragma once

#include "scene/debug.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/primitive.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "scene/tree.h"
#include "scene/viewport.h"
