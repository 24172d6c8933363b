// part_state.h: what a part keeps of its own state for a replay to start from (TPartState),
// the forms the parts' states take, and the GL steps that copy a picture out of a texture
// and back.
//
// A replay (parts/demo_replay.h) rebuilds a moment by running every frame before it; a
// checkpoint (parts/replay_checkpoints.h) keeps instead what those frames left in the
// parts: each part's KeepState at a frame, handed back through RestoreState to the same
// part, or to one made again from the same description. What a state holds never points
// into the part, so a state outlives the part it came from.
//
//   std::shared_ptr<const TPartState> kept = credits.KeepState();
//   ... frames later, or after the parts were made again ...
//   credits.RestoreState(*kept);
//
// Main thread only (the pictures are read and written with the device's contexts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TPartState {
 public:
  virtual ~TPartState() = default;
  // The memory the state holds, in bytes (what a checkpoint's budget counts).
  virtual size_t Bytes() const = 0;
  // The same state as `other`: two checkpoints then share one copy.
  virtual bool Equals(const TPartState& other) const = 0;
};

// A state of plain values compared with ==.
template <class T>
class TValueState final : public TPartState {
 public:
  explicit TValueState(T value) : Value(std::move(value)) {}
  T Value;
  size_t Bytes() const override { return sizeof(T); }
  bool Equals(const TPartState& other) const override {
    const auto* same = dynamic_cast<const TValueState*>(&other);
    return same && same->Value == Value;
  }
};

// Level 0 of a 2D texture as GL gives it back: Format and Type say how (GL_RGB and
// GL_UNSIGNED_BYTE for an 8-bit picture, GL_RGBA and GL_FLOAT for a floating one). With
// it the texture's border colour, which sampling under GL_CLAMP weighs in at the edges
// and which other parts' drawing changes (the strand sets it on the texture bound when
// it draws: inside the first warp, that warp's picture), so it is history as the
// pixels are.
struct TKeptPicture {
  int Width = 0, Height = 0;
  unsigned Format = 0, Type = 0;
  std::vector<uint8_t> Pixels;
  std::array<float, 4> Border{};
  bool operator==(const TKeptPicture&) const = default;
};

// The pictures of a part and a few plain numbers beside them (a shader part's frame
// counters), compared byte for byte.
class TPicturesState final : public TPartState {
 public:
  std::vector<TKeptPicture> Pictures;
  std::vector<double> Numbers;
  size_t Bytes() const override;
  bool Equals(const TPartState& other) const override;
};

// Texture `name`'s level 0, `width` × `height`, read as `format`/`type`, and its border
// colour. The texture binding of the active unit and the pack alignment are left as
// they were.
TKeptPicture KeepTexturePicture(unsigned name, int width, int height, unsigned format, unsigned type);
// Writes `picture` and its border colour back into texture `name` (of the picture's
// size); bindings and the unpack alignment are left as they were.
void RestoreTexturePicture(unsigned name, const TKeptPicture& picture);
