// dwtool scene FILE [--object NAME]
//
// Loads FILE with TgrLoader (standard chunk kinds) on a headless GL context and prints
// what the loader made, as one JSON document:
//   {"lists": {"Nodes": n, "Meshes": n, "TextureMaps": n, "Maps": n, "MaterialNodes": n,
//              "Transforms": n, "AnimTransforms": n, "Tracks": n, "Lights": n,
//              "Skins": n, "Morphs": n, "Clips": n},
//    "clips": [{"Number": from 1, "Name", "Length": hundredths, "FileOwn": bool,
//               "Tracks": n}, ...]   (the file's animations; a file without CLIP
//               chunks lists its one animation, unnamed, when it has one)
//    "nodes": [every top-level node, file order],
//    "materials": [the children of MaterialList],
//    "object": the tree BuildObject(NAME) returns}            (with --object only)
// Each node is {"kind": class name, "Name", "ID", "ParentID", "AutoPost", the fields
// of its class, "children": [...]}. Class fields: mesh Format, Stride, VertexCount,
// IndexCount, FaceCount, Faces ([Mode, MaterialIndex, FirstIndex, IndexCount] rows);
// material colours ([r, g, b, a]), Shininess, Face, ShadeModel, PolygonMode,
// LineWidth; map Kind, TextureIndex; texture map Width, Height, BitsPerPixel,
// GLFormat, TexName (true when a texture object exists); texture Env ({"Mode"} or
// null) and Map ({"Name"} or null); blend SrcFactor, DstFactor; static transform
// TargetID, Position [x, y, z], Rotation [w, x, y, z]; camera FovY, ZNear, ZFar;
// light LightIndex, Position [x, y, z, w], Spot, SpotCutoff, SpotExponent, Attenuated,
// the three attenuations and its colours; animated transform TargetID,
// PositionTrack and RotationTrack ({"Interpolation": "aiTCB", "Keys": [[Time,
// values...], ...]} or null); skin TargetID, VertexCount, Joints (the joints' node
// IDs), Influences (the most joints one vertex follows); morph TargetID and Targets
// ([{"Name", "VertexCount", "Normals": true when it moves normals, "Keys": weight
// keys}]); clip FileOwn and Tracks (how many); deformer (under a deformed mesh in "object") Skin and Morph (their
// TargetID or null). GL enums are numbers; a float that is not finite is
// null. A file that does not load prints {"error": "<the loader's message>"} and
// exits 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "platform/gl_api.h"
#include "scene/anim_prs.h"
#include "scene/clip.h"
#include "scene/deformer.h"
#include "scene/scene.h"
#include "scene/skin.h"
#include "tools/dwtool/dwtool.h"

namespace {

// ---- a small JSON document ----------------------------------------------------------

// Objects print one member a line; arrays of scalars stay on one line.
class TJson {
 public:
  static TJson Null() { return TJson(kNull, "null"); }
  static TJson Bool(bool v) { return TJson(kScalar, v ? "true" : "false"); }
  static TJson Int(long long v) { return TJson(kScalar, std::to_string(v)); }
  static TJson Number(double v) {
    if (!std::isfinite(v)) return Null();
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return TJson(kScalar, text);
  }
  static TJson String(const std::string& v) { return TJson(kScalar, DwtoolJsonString(v)); }
  static TJson Array() { return TJson(kArray, ""); }
  static TJson Object() { return TJson(kObject, ""); }

  TJson& Add(TJson value) { return Set("", std::move(value)); }
  TJson& Set(const std::string& key, TJson value) {
    keys_.push_back(key);
    values_.push_back(std::move(value));
    return *this;
  }

  std::string Print(int indent = 0) const {
    if (kind_ == kScalar || kind_ == kNull) return text_;
    const bool object = kind_ == kObject;
    if (values_.empty()) return object ? "{}" : "[]";
    bool flat = !object;
    for (const TJson& value : values_) flat = flat && (value.kind_ == kScalar || value.kind_ == kNull);
    if (flat) {
      std::string out = "[";
      for (size_t i = 0; i < values_.size(); ++i) out += (i ? ", " : "") + values_[i].text_;
      return out + "]";
    }
    std::string pad(size_t(indent + 2), ' ');
    std::string out = object ? "{\n" : "[\n";
    for (size_t i = 0; i < values_.size(); ++i) {
      out += pad;
      if (object) out += DwtoolJsonString(keys_[i]) + ": ";
      out += values_[i].Print(indent + 2);
      out += i + 1 < values_.size() ? ",\n" : "\n";
    }
    return out + std::string(size_t(indent), ' ') + (object ? "}" : "]");
  }

 private:
  enum TKind { kNull, kScalar, kArray, kObject };
  TJson(TKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  TKind kind_;
  std::string text_;
  std::vector<std::string> keys_;  // empty for array items
  std::vector<TJson> values_;
};

TJson Numbers(std::initializer_list<double> values) {
  TJson array = TJson::Array();
  for (double v : values) array.Add(TJson::Number(v));
  return array;
}

TJson Color(const TColor4f& c) { return Numbers({c.r, c.g, c.b, c.a}); }

// ---- nodes --------------------------------------------------------------------------

TJson Track(const std::unique_ptr<TAnim>& track) {
  if (!track) return TJson::Null();
  TJson keys = TJson::Array();
  for (int32_t k = 0; k < track->Keys.Count(); ++k) {
    const TAnimKey& key = *track->Keys[k];
    TJson row = TJson::Array();
    row.Add(TJson::Number(key.Time));
    for (const TAnimValue& v : key.Values) row.Add(TJson::Number(v.Value));
    keys.Add(std::move(row));
  }
  TJson json = TJson::Object();
  json.Set("Interpolation", TJson::String(AnimInterpolationName(track->Interpolation)));
  json.Set("Keys", std::move(keys));
  return json;
}

void AddMeshFields(TJson& json, const TgrPrimitive& mesh) {
  json.Set("Format", TJson::Int(mesh.Format()))
      .Set("Stride", TJson::Int(mesh.Stride()))
      .Set("VertexCount", TJson::Int(mesh.VertexCount()))
      .Set("IndexCount", TJson::Int(mesh.IndexCount()))
      .Set("FaceCount", TJson::Int(mesh.FaceCount()));
  TJson faces = TJson::Array();
  for (const TgrFaceGroup& g : mesh.Faces) {
    TJson row = TJson::Array();
    row.Add(TJson::Int(g.Mode)).Add(TJson::Int(g.MaterialIndex));
    row.Add(TJson::Int(g.FirstIndex)).Add(TJson::Int(g.IndexCount));
    faces.Add(std::move(row));
  }
  json.Set("Faces", std::move(faces));
}

void AddMaterialFields(TJson& json, const TgrMaterial& m) {
  json.Set("Ambient", Color(m.Ambient))
      .Set("Diffuse", Color(m.Diffuse))
      .Set("Specular", Color(m.Specular))
      .Set("Emission", Color(m.Emission))
      .Set("Shininess", TJson::Number(m.Shininess))
      .Set("Face", TJson::Int(m.Face))
      .Set("ShadeModel", TJson::Int(m.ShadeModel))
      .Set("PolygonMode", TJson::Int(m.PolygonMode))
      .Set("LineWidth", TJson::Number(m.LineWidth));
}

void AddLightFields(TJson& json, const TgrLight& l) {
  json.Set("LightIndex", TJson::Int(l.LightIndex))
      .Set("Position", Numbers({l.Position.x, l.Position.y, l.Position.z, l.Position.w}))
      .Set("Spot", TJson::Bool(l.Spot))
      .Set("SpotCutoff", TJson::Number(l.SpotCutoff))
      .Set("SpotExponent", TJson::Number(l.SpotExponent))
      .Set("Attenuated", TJson::Bool(l.Attenuated))
      .Set("ConstantAttenuation", TJson::Number(l.ConstantAttenuation))
      .Set("LinearAttenuation", TJson::Number(l.LinearAttenuation))
      .Set("QuadraticAttenuation", TJson::Number(l.QuadraticAttenuation))
      .Set("Ambient", Color(l.Ambient))
      .Set("Diffuse", Color(l.Diffuse))
      .Set("Specular", Color(l.Specular));
}

void AddSkinFields(TJson& json, const TgrSkin& skin) {
  TJson joints = TJson::Array();
  for (int32_t id : skin.JointIDs) joints.Add(TJson::Int(id));
  json.Set("TargetID", TJson::Int(skin.TargetID))
      .Set("VertexCount", TJson::Int(static_cast<long long>(skin.Influences.size())))
      .Set("Joints", std::move(joints))
      .Set("Influences", TJson::Int(skin.MaxInfluences()));
}

void AddMorphFields(TJson& json, const TgrMorph& morph) {
  TJson targets = TJson::Array();
  for (const TgrMorphTarget& t : morph.Targets)
    targets.Add(std::move(TJson::Object()
                              .Set("Name", TJson::String(t.Name))
                              .Set("VertexCount", TJson::Int(t.VertexCount()))
                              .Set("Normals", TJson::Bool(!t.NormalOffsets.empty()))
                              .Set("Keys", TJson::Int(t.WeightTrack ? t.WeightTrack->Keys.Count() : 0))));
  json.Set("TargetID", TJson::Int(morph.TargetID)).Set("Targets", std::move(targets));
}

// The fields of the node's class (the most derived one this tool knows).
void AddClassFields(TJson& json, const TgrTree& node) {
  if (auto* clip = dynamic_cast<const TgrClip*>(&node)) {
    json.Set("FileOwn", TJson::Bool(clip->FileOwn)).Set("Tracks", TJson::Int(static_cast<long long>(clip->Tracks.size())));
    return;
  }
  if (auto* skin = dynamic_cast<const TgrSkin*>(&node)) return AddSkinFields(json, *skin);
  if (auto* morph = dynamic_cast<const TgrMorph*>(&node)) return AddMorphFields(json, *morph);
  if (auto* deformer = dynamic_cast<const TgrDeformer*>(&node)) {
    json.Set("Skin", deformer->Skin ? TJson::Int(deformer->Skin->TargetID) : TJson::Null())
        .Set("Morph", deformer->Morph ? TJson::Int(deformer->Morph->TargetID) : TJson::Null());
    return;
  }
  if (auto* mesh = dynamic_cast<const TgrPrimitive*>(&node)) return AddMeshFields(json, *mesh);
  if (auto* material = dynamic_cast<const TgrMaterial*>(&node)) return AddMaterialFields(json, *material);
  if (auto* light = dynamic_cast<const TgrLight*>(&node)) return AddLightFields(json, *light);
  if (auto* map = dynamic_cast<const TgrMap*>(&node)) {
    json.Set("Kind", TJson::Int(map->Kind)).Set("TextureIndex", TJson::Int(map->TextureIndex));
  } else if (auto* image = dynamic_cast<const TgrTexMap2d*>(&node)) {
    json.Set("Width", TJson::Int(image->Width))
        .Set("Height", TJson::Int(image->Height))
        .Set("BitsPerPixel", TJson::Int(image->BitsPerPixel))
        .Set("GLFormat", TJson::Int(image->GLFormat))
        .Set("TexName", TJson::Bool(image->TexName != 0));
  } else if (auto* texture = dynamic_cast<const TgrTexture*>(&node)) {
    TJson env = TJson::Null(), map = TJson::Null();
    if (texture->Env) env = std::move(TJson::Object().Set("Mode", TJson::Int(texture->Env->Mode)));
    if (texture->Map) map = std::move(TJson::Object().Set("Name", TJson::String(texture->Map->Name)));
    json.Set("Env", std::move(env)).Set("Map", std::move(map));
  } else if (auto* blend = dynamic_cast<const TgrBlend*>(&node)) {
    json.Set("SrcFactor", TJson::Int(blend->SrcFactor)).Set("DstFactor", TJson::Int(blend->DstFactor));
  } else if (auto* prs = dynamic_cast<const TgrPRS*>(&node)) {
    json.Set("TargetID", TJson::Int(prs->TargetID))
        .Set("Position", Numbers({prs->Position.x, prs->Position.y, prs->Position.z}))
        .Set("Rotation", Numbers({prs->Rotation.w, prs->Rotation.x, prs->Rotation.y, prs->Rotation.z}));
  } else if (auto* anim = dynamic_cast<const TgrAnimPRS*>(&node)) {
    json.Set("TargetID", TJson::Int(anim->TargetID))
        .Set("PositionTrack", Track(anim->PositionTrack))
        .Set("RotationTrack", Track(anim->RotationTrack));
  } else if (auto* camera = dynamic_cast<const TgrViewPort*>(&node)) {
    json.Set("FovY", TJson::Number(camera->FovY))
        .Set("ZNear", TJson::Number(camera->ZNear))
        .Set("ZFar", TJson::Number(camera->ZFar));
  }
}

TJson Node(const TgrTree& node) {
  TJson json = TJson::Object();
  json.Set("kind", TJson::String(node.ClassType()->Name))
      .Set("Name", TJson::String(node.Name))
      .Set("ID", TJson::Int(node.ID))
      .Set("ParentID", TJson::Int(node.ParentID))
      .Set("AutoPost", TJson::Bool(node.AutoPost));
  AddClassFields(json, node);
  TJson children = TJson::Array();
  for (const TgrNodePtr& child : node.Children()) children.Add(Node(*child));
  json.Set("children", std::move(children));
  return json;
}

TJson ChildrenOf(const std::shared_ptr<TgrTree>& list) {
  TJson array = TJson::Array();
  if (list)
    for (const TgrNodePtr& node : list->Children()) array.Add(Node(*node));
  return array;
}

TJson Lists(const TgrLoader& loader) {
  auto count = [](const std::shared_ptr<TgrTree>& list) { return TJson::Int(list ? list->Count() : 0); };
  TJson json = TJson::Object();
  json.Set("Nodes", count(loader.Nodes))
      .Set("Meshes", count(loader.Meshes))
      .Set("TextureMaps", count(loader.TextureMaps))
      .Set("Maps", count(loader.Maps))
      .Set("MaterialNodes", count(loader.MaterialNodes))
      .Set("Transforms", count(loader.Transforms))
      .Set("AnimTransforms", count(loader.AnimTransforms))
      .Set("Tracks", TJson::Int(static_cast<long long>(loader.Tracks.size())))
      .Set("Lights", count(loader.Lights))
      .Set("Skins", count(loader.Skins))
      .Set("Morphs", count(loader.Morphs))
      .Set("Clips", count(loader.Clips));
  return json;
}

// The file's animations, as a model part's clip names or numbers them.
TJson Clips(const TgrLoader& loader) {
  auto entry = [](int number, const std::string& name, double length, bool fileOwn, size_t tracks) {
    TJson json = TJson::Object();
    json.Set("Number", TJson::Int(number))
        .Set("Name", TJson::String(name))
        .Set("Length", TJson::Number(length))
        .Set("FileOwn", TJson::Bool(fileOwn))
        .Set("Tracks", TJson::Int(static_cast<long long>(tracks)));
    return json;
  };
  const double ownLength = loader.AnimTransforms ? ModelClipLength(*loader.AnimTransforms) : 0;
  const size_t ownTracks = loader.AnimTransforms ? size_t(loader.AnimTransforms->Count()) : 0;
  TJson array = TJson::Array();
  if (!loader.Clips || loader.Clips->Count() == 0) {
    if (ownTracks > 0) array.Add(entry(1, "", ownLength, true, ownTracks));
    return array;
  }
  for (int i = 0; i < loader.Clips->Count(); ++i) {
    const auto& clip = static_cast<const TgrClip&>(*loader.Clips->Child(i));
    double length = ownLength;
    if (!clip.FileOwn) {
      length = 0;
      for (const auto& track : clip.Tracks) length = std::max(length, ModelClipLength(*track));
    }
    array.Add(entry(i + 1, clip.Name, length, clip.FileOwn, clip.FileOwn ? ownTracks : clip.Tracks.size()));
  }
  return array;
}

int PrintError(const std::string& message) {
  std::printf("%s\n", TJson::Object().Set("error", TJson::String(message)).Print().c_str());
  return 1;
}

int RunScene(const std::vector<std::string>& args) {
  std::string file, object;
  bool wantObject = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--object") {
      if (i + 1 >= args.size()) return DwtoolUsageError("scene", "--object needs a NAME");
      object = args[++i];
      wantObject = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return DwtoolUsageError("scene", "unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return DwtoolUsageError("scene", "more than one FILE");
    }
  }
  if (file.empty()) return DwtoolUsageError("scene", "no FILE given");

  std::unique_ptr<DwtoolHeadlessContext> context;
  try {
    context = std::make_unique<DwtoolHeadlessContext>(64, 64);
  } catch (const std::exception& e) {
    return PrintError(e.what());
  }
  TgrLoader loader;
  loader.RegisterStandardChunks();
  try {
    loader.LoadFromFile(file);
  } catch (const std::exception& e) {
    return PrintError(e.what());
  }

  TJson document = TJson::Object();
  document.Set("lists", Lists(loader));
  document.Set("clips", Clips(loader));
  document.Set("nodes", ChildrenOf(loader.Nodes));
  document.Set("materials", ChildrenOf(loader.MaterialList));
  if (wantObject) document.Set("object", Node(*loader.BuildObject(object)));
  std::printf("%s\n", document.Print().c_str());
  return 0;
}

}  // namespace

DWTOOL_COMMAND("scene", "FILE [--object NAME]", RunScene);
