// load_scene_object.h: one named object of a scene file, the way every effect loads its
// models.
//
//   Model = LoadAssetObject(setup, "Trumpet.y3d", "trumpet");   // in Init, context current
//
// Loads the asset `fileName` of the setup's data folder with the standard chunk kinds
// and returns BuildObject(objectName); an empty name builds the file's first object.
// Image files its texture maps name are looked for beside it, where dwtool import
// writes them (for the demo's own files: in the data folder). A file that cannot be
// opened or read raises ELoadError (the start-up ends with it), and so does one that needs
// more memory than there is (named, with "out of memory"). A file that holds no
// object of that name gives an empty tree, as BuildObject does, and says so through
// setup.Warn: the part then draws nothing where the model should be. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "parts/demo_part.h"
#include "parts/scene_rig.h"
#include "scene/tree.h"

class TgrLoader;

// With `rig`: also the file's cameras and lights, placed by the object's nodes. With
// `clip` (a name, or a number from 1): that animation of the file plays instead of its
// first; one the file does not hold raises std::runtime_error naming the clips it has.
std::shared_ptr<TgrTree> LoadAssetObject(const TDemoSetup& setup, const std::string& fileName,
                                         const std::string& objectName, TSceneRig* rig = nullptr,
                                         const std::string& clip = "");

// "walk, run" or "1 (unnamed)": the clips of a loaded file, for messages and listings.
std::string ClipList(const TgrLoader& loader);
