// part_params.h: the named parameters of part kinds, and the keys that animate them.
//
// Every part kind describes its parameters once, in a static DescribeParams that maps a
// name to a field of the part (TParamTable below). The numbers a part draws with live in
// those fields, initialised to the demo's own values, so a part made without settings
// is exactly the demo's. A demo file (demo/demo_file.h) gives settings by name; they are
// written into a new part before its Init, and links to other parts after every part
// exists (demo/demo_description.h).
//
// Numbers, vectors and colours may change over time: a TAnimated field holds either a
// constant or keys, and the part asks for its value in each frame:
//
//   Zoom.At(ParamTime(*this, t))     // t: the frame's demo time in centiseconds
//
// Keys are [time, value, interpolation], times in seconds since the part's start. Their
// interpolation is the one of the demoscene's sync editors: the key's own shapes the way
// to the next key (step holds it, linear, smooth t²(3−2t), ramp t²); before the first
// key the value is the first key's, from the last key on the last key's.
// Main thread only; parameter tables are built once and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class TDemoPart;
class T3dTexture;

enum TInterpolation : uint8_t { ipStep = 0, ipLinear = 1, ipSmooth = 2, ipRamp = 3 };

// "step", "linear", "smooth", "ramp"; ParseInterpolation returns false for any other word.
const char* InterpolationName(TInterpolation interpolation);
bool ParseInterpolation(std::string_view name, TInterpolation& interpolation);

// The way from a to b at t in [0, 1] under `interpolation`.
double Interpolate(double a, double b, double t, TInterpolation interpolation);

using TParamVector = std::array<double, 4>;

struct TParamKey {
  double Time = 0;          // seconds since the part's start (the demo's, for demo-wide values)
  TParamVector Value{};     // the first Width entries count
  TInterpolation Interpolation = ipStep;
};

// Keys of one value, ascending by time (equal times allowed: the later key wins there).
struct TKeyTrack {
  int Width = 1;            // 1 for a number, 2 or 3 for a vector or colour
  std::vector<TParamKey> Keys;
  // The keys' times in rows, one per key, when a demo file gave them so ({ rows = ... }):
  // written back the same way. Empty: the keys were given in seconds.
  std::vector<double> Rows;
  bool RowsOfSong = false;  // Rows count from the demo's start ({ song_rows = ... }), not the part's
  // The keys' song positions ("4:00"), one per key, when given so ({ song = ... }).
  std::vector<std::string> SongPositions;

  // The value at `seconds`; zero without keys.
  TParamVector ValueAt(double seconds) const;
};

// A value that depends on the moment: a sync editor's track (see TAnimated::Tracks).
class TValueSource {
 public:
  virtual ~TValueSource() = default;
  // The value at `demoSeconds` (seconds since the demo's start); none while the source
  // has no value to give (a track never loaded), and the parameter keeps its own.
  virtual std::optional<double> ValueAt(double demoSeconds) const = 0;
};

// Where a frame is, for a parameter.
struct TParamTime {
  double Part = 0;  // seconds since the part's start
  double Demo = 0;  // seconds since the demo's start
};

// The time of a frame at demo time t (centiseconds) for `part`.
TParamTime ParamTime(const TDemoPart& part, double t);

// Seconds to centiseconds and back by moving the decimal point of the shortest decimal
// form, so 72.68 s is exactly 7268 cs (72.68 × 100 is 7268.000000000001) and back.
double SecondsToCentiseconds(double seconds);
double CentisecondsToSeconds(double centiseconds);

// A number (N = 1) or a vector of N components that may change over time.
template <int N>
class TAnimated {
 public:
  using TValue = std::conditional_t<N == 1, double, std::array<double, N>>;

  TAnimated() = default;
  TAnimated(TValue value) : Value(value) {}  // NOLINT: a constant reads like the plain value

  TValue Value{};                               // the constant while there are no keys
  std::shared_ptr<const TKeyTrack> Keys;        // set: the value follows these keys
  // Set: component i follows Tracks[i] (a null entry keeps Value's component).
  std::array<std::shared_ptr<const TValueSource>, N> Tracks{};

  bool IsConstant() const { return !Keys && !HasTrack(); }
  bool HasTrack() const {
    for (const auto& track : Tracks)
      if (track) return true;
    return false;
  }

  TValue At(TParamTime time) const {
    if (IsConstant()) return Value;
    TParamVector v = Keys ? Keys->ValueAt(time.Part) : Widen(Value);
    for (int i = 0; i < N; ++i)
      if (Tracks[size_t(i)])
        if (const std::optional<double> tracked = Tracks[size_t(i)]->ValueAt(time.Demo)) v[size_t(i)] = *tracked;
    return Narrow(v);
  }

  static TParamVector Widen(const TValue& value) {
    TParamVector v{};
    if constexpr (N == 1)
      v[0] = value;
    else
      for (int i = 0; i < N; ++i) v[size_t(i)] = value[size_t(i)];
    return v;
  }
  static TValue Narrow(const TParamVector& v) {
    if constexpr (N == 1) {
      return v[0];
    } else {
      TValue value{};
      for (int i = 0; i < N; ++i) value[size_t(i)] = v[size_t(i)];
      return value;
    }
  }
};

using TNumberParam = TAnimated<1>;
using TVec2Param = TAnimated<2>;
using TVec3Param = TAnimated<3>;

// ---- parameter descriptions -----------------------------------------------------------

enum class TParamType {
  Number,    // a number that may have keys
  Vector,    // Width numbers that may have keys (positions, sizes, angles)
  Color,     // red, green, blue in 0 … 1, may have keys
  Integer,   // a whole number within Min … Max
  Boolean,
  Text,      // any string
  File,      // the name of an asset, found beside the demo file
  Choice,    // one of Choices
  Numbers,   // a list of numbers
  Texts,     // a list of strings
  Files,     // a list of asset names
  Part,      // the id of another part
  Parts,     // a list of ids of other parts
  Picture,   // the id of a part whose picture (render texture) this part shows
};

// What a File or Files parameter opens: a demo file's assets are checked by their
// content before the start (README "Demo files").
enum class TFileKind {
  Image,  // a picture the image decoders read (PNG, JPEG, TGA)
  Scene,  // a scene file (.y3d)
  Font,   // a TrueType or OpenType font
  Shader, // a fragment shader's text (parts/shader_part.h)
};

// The name of a type as --list-parts shows it ("number", "vector3", "color" …).
std::string ParamTypeName(TParamType type, int width);

// A sync editor's track bound to a value: the track's name for each component.
struct TTrackBinding {
  std::vector<std::string> Names;
};

// A number that follows the sound (parts/audio_envelope.h): a band of the soundtrack
// ("level", "bass", "mid", "treble") or, with a module, one channel's volume.
struct TAudioBinding {
  std::string Band;       // "" when a channel is followed
  int Channel = 0;        // 1-based, as trackers number them; 0 when a band is followed
  double Gain = 1;
  double Attack = 0.005;  // seconds
  double Release = 0.2;   // seconds
};

// A parameter's setting as a demo file gives it (or as a part's field holds it).
using TParamSetting = std::variant<TParamVector,                     // Number, Vector, Color (constant)
                                   std::shared_ptr<const TKeyTrack>,  // Number, Vector, Color (keys)
                                   TTrackBinding,                     // Number, Vector, Color (a track)
                                   int64_t,                           // Integer
                                   bool,                              // Boolean
                                   std::string,                       // Text, File, Choice, Part, Picture
                                   std::vector<double>,               // Numbers
                                   std::vector<std::string>,          // Texts, Files, Parts
                                   TAudioBinding>;                    // Number (following the sound)

struct TParamDef {
  std::string Name;
  TParamType Type = TParamType::Number;
  int Width = 1;                      // Number 1; Vector 2 or 3; Color 3
  std::string Unit;                   // "s", "degrees", "of the picture" …; "" when none
  std::string Meaning;                // one line
  std::vector<std::string> Choices;   // Choice
  TFileKind FileKind = TFileKind::Image;  // File, Files: what the file is
  int64_t Min = 0, Max = 0;           // Integer; Parts: Max ids at the most (0: any number)

  bool Keyable = false;               // may have keys or a track (numbers, vectors, colours)
  // Part: values that name no part: the kind's own words ("spectrum"), and with
  // ImagesToo an image file's name (ending .png, .jpg, .jpeg or .tga), checked as a file.
  std::vector<std::string> Words;
  bool ImagesToo = false;
  bool IsLink() const { return Type == TParamType::Part || Type == TParamType::Parts || Type == TParamType::Picture; }

  // The part's current setting (a fresh part's: the default).
  std::function<TParamSetting(const TDemoPart&)> Get;
  // Writes a setting of the right form into a part, before its Init. Links are not set here.
  std::function<void(TDemoPart&, const TParamSetting&)> Set;
  // Part, Parts: the parts the ids name, in order, once every part exists.
  std::function<void(TDemoPart&, std::span<TDemoPart* const>)> Link;
  // Picture: the picture of the part the id names.
  std::function<void(TDemoPart&, T3dTexture*)> ShowPicture;
  // Part: what the linked part must be, from its kind and its settings; "" when it will do.
  std::function<std::string(std::string_view kind,
                            const std::function<const TParamSetting*(std::string_view name)>& setting)>
      CheckTarget;
  // Binds a track to a Number/Vector/Color field (component i to sources[i], null keeps it).
  std::function<void(TDemoPart&, std::span<const std::shared_ptr<const TValueSource>>)> BindTracks;
};

// Builds a part class's parameter list from its fields:
//
//   static void DescribeParams(TParamTable<TSun>& p) {
//     p.Vector("centre", &TSun::Centre, "units", "where the spiral ends, in the view");
//   }
template <class P>
class TParamTable {
 public:
  explicit TParamTable(std::vector<TParamDef>& params) : params_(params) {}

  // The parameter described last, for settings beyond the common ones (a link's Words).
  TParamDef& Last() { return params_.back(); }

  // `toField` turns a value as the file writes it into the field's unit, `fromField` back.
  using TConvert = double (*)(double);
  static double Same(double v) { return v; }

  template <int N>
  TParamTable& Vector(std::string name, TAnimated<N> P::*field, std::string unit, std::string meaning) {
    return Animated(TParamType::Vector, std::move(name), field, std::move(unit), std::move(meaning));
  }
  TParamTable& Number(std::string name, TNumberParam P::*field, std::string unit, std::string meaning) {
    return Animated(TParamType::Number, std::move(name), field, std::move(unit), std::move(meaning));
  }
  TParamTable& Color(std::string name, TVec3Param P::*field, std::string meaning) {
    return Animated(TParamType::Color, std::move(name), field, "", std::move(meaning));
  }
  // A time in seconds that the part keeps in centiseconds, like the demo's clock.
  TParamTable& Seconds(std::string name, TNumberParam P::*field, std::string meaning) {
    return Animated(TParamType::Number, std::move(name), field, "s", std::move(meaning), &SecondsToCentiseconds,
                    &CentisecondsToSeconds);
  }
  // A number fixed for the whole part (it shapes what Init builds): no keys.
  TParamTable& Constant(std::string name, double P::*field, std::string unit, std::string meaning) {
    TParamDef& s = Add(TParamType::Number, std::move(name), std::move(unit), std::move(meaning));
    s.Get = [field](const TDemoPart& part) { return TParamSetting(TParamVector{Self(part).*field}); };
    s.Set = [field](TDemoPart& part, const TParamSetting& v) { Self(part).*field = std::get<TParamVector>(v)[0]; };
    return *this;
  }
  TParamTable& Integer(std::string name, int P::*field, int64_t min, int64_t max, std::string unit,
                       std::string meaning) {
    TParamDef& s = Add(TParamType::Integer, std::move(name), std::move(unit), std::move(meaning));
    s.Min = min;
    s.Max = max;
    s.Get = [field](const TDemoPart& part) { return TParamSetting(int64_t(Self(part).*field)); };
    s.Set = [field](TDemoPart& part, const TParamSetting& v) { Self(part).*field = int(std::get<int64_t>(v)); };
    return *this;
  }
  TParamTable& Boolean(std::string name, bool P::*field, std::string meaning) {
    TParamDef& s = Add(TParamType::Boolean, std::move(name), "", std::move(meaning));
    s.Get = [field](const TDemoPart& part) { return TParamSetting(Self(part).*field); };
    s.Set = [field](TDemoPart& part, const TParamSetting& v) { Self(part).*field = std::get<bool>(v); };
    return *this;
  }
  TParamTable& Text(std::string name, std::string P::*field, std::string meaning) {
    String(TParamType::Text, std::move(name), field, std::move(meaning));
    return *this;
  }
  TParamTable& File(std::string name, std::string P::*field, std::string meaning,
                    TFileKind kind = TFileKind::Image) {
    String(TParamType::File, std::move(name), field, std::move(meaning));
    params_.back().FileKind = kind;
    return *this;
  }
  TParamTable& Choice(std::string name, std::string P::*field, std::vector<std::string> choices,
                      std::string meaning) {
    String(TParamType::Choice, std::move(name), field, std::move(meaning));
    params_.back().Choices = std::move(choices);
    return *this;
  }
  TParamTable& Numbers(std::string name, std::vector<double> P::*field, std::string unit, std::string meaning,
                       TConvert toField = &Same, TConvert fromField = &Same) {
    TParamDef& s = Add(TParamType::Numbers, std::move(name), std::move(unit), std::move(meaning));
    s.Get = [field, fromField](const TDemoPart& part) {
      std::vector<double> values = Self(part).*field;
      for (double& v : values) v = fromField(v);
      return TParamSetting(std::move(values));
    };
    s.Set = [field, toField](TDemoPart& part, const TParamSetting& v) {
      std::vector<double> values = std::get<std::vector<double>>(v);
      for (double& value : values) value = toField(value);
      Self(part).*field = std::move(values);
    };
    return *this;
  }
  // Times in seconds that the part keeps in centiseconds.
  TParamTable& SecondsList(std::string name, std::vector<double> P::*field, std::string meaning) {
    return Numbers(std::move(name), field, "s", std::move(meaning), &SecondsToCentiseconds, &CentisecondsToSeconds);
  }
  TParamTable& Texts(std::string name, std::vector<std::string> P::*field, std::string meaning,
                     TParamType type = TParamType::Texts) {
    TParamDef& s = Add(type, std::move(name), "", std::move(meaning));
    s.Get = [field](const TDemoPart& part) { return TParamSetting(Self(part).*field); };
    s.Set = [field](TDemoPart& part, const TParamSetting& v) {
      Self(part).*field = std::get<std::vector<std::string>>(v);
    };
    return *this;
  }
  TParamTable& Files(std::string name, std::vector<std::string> P::*field, std::string meaning) {
    return Texts(std::move(name), field, std::move(meaning), TParamType::Files);
  }
  // A link to one part: the id is kept in `idField`, the part in `partField`.
  TParamTable& Part(std::string name, std::string P::*idField, TDemoPart* P::*partField, std::string meaning) {
    TParamDef& s = String(TParamType::Part, std::move(name), idField, std::move(meaning));
    s.Link = [partField](TDemoPart& part, std::span<TDemoPart* const> targets) {
      Self(part).*partField = targets.empty() ? nullptr : targets[0];
    };
    return *this;
  }
  TParamTable& Parts(std::string name, std::vector<std::string> P::*idField, std::vector<TDemoPart*> P::*partField,
                     std::string meaning) {
    TParamDef& s = Add(TParamType::Parts, std::move(name), "", std::move(meaning));
    s.Get = [idField](const TDemoPart& part) { return TParamSetting(Self(part).*idField); };
    s.Set = [idField](TDemoPart& part, const TParamSetting& v) {
      Self(part).*idField = std::get<std::vector<std::string>>(v);
    };
    s.Link = [partField](TDemoPart& part, std::span<TDemoPart* const> targets) {
      Self(part).*partField = std::vector<TDemoPart*>(targets.begin(), targets.end());
    };
    return *this;
  }
  // Links kept in a fixed array of link fields: at most N ids, the rest stay empty.
  template <size_t N>
  TParamTable& Parts(std::string name, std::vector<std::string> P::*idField, std::array<TDemoPart*, N> P::*partField,
                     std::string meaning) {
    TParamDef& s = Add(TParamType::Parts, std::move(name), "", std::move(meaning));
    s.Max = int64_t(N);
    s.Get = [idField](const TDemoPart& part) { return TParamSetting(Self(part).*idField); };
    s.Set = [idField](TDemoPart& part, const TParamSetting& v) {
      Self(part).*idField = std::get<std::vector<std::string>>(v);
    };
    s.Link = [partField](TDemoPart& part, std::span<TDemoPart* const> targets) {
      std::array<TDemoPart*, N>& fields = Self(part).*partField;
      fields = {};
      for (size_t i = 0; i < N && i < targets.size(); ++i) fields[i] = targets[i];
    };
    return *this;
  }
  // The id of a part whose picture `show` hands to this part.
  TParamTable& Picture(std::string name, std::string P::*idField, void (*show)(P&, T3dTexture*),
                       std::string meaning) {
    TParamDef& s = String(TParamType::Picture, std::move(name), idField, std::move(meaning));
    s.ShowPicture = [show](TDemoPart& part, T3dTexture* texture) { show(Self(part), texture); };
    return *this;
  }

 private:
  static P& Self(TDemoPart& part) { return static_cast<P&>(part); }
  static const P& Self(const TDemoPart& part) { return static_cast<const P&>(part); }

  TParamDef& Add(TParamType type, std::string name, std::string unit, std::string meaning) {
    TParamDef& s = params_.emplace_back();
    s.Name = std::move(name);
    s.Type = type;
    s.Unit = std::move(unit);
    s.Meaning = std::move(meaning);
    return s;
  }

  TParamDef& String(TParamType type, std::string name, std::string P::*field, std::string meaning) {
    TParamDef& s = Add(type, std::move(name), "", std::move(meaning));
    s.Get = [field](const TDemoPart& part) { return TParamSetting(Self(part).*field); };
    s.Set = [field](TDemoPart& part, const TParamSetting& v) { Self(part).*field = std::get<std::string>(v); };
    return s;
  }

  // A track read in the file's unit, handed to the field in its own.
  class TConvertedSource : public TValueSource {
   public:
    TConvertedSource(std::shared_ptr<const TValueSource> source, TConvert convert)
        : source_(std::move(source)), convert_(convert) {}
    std::optional<double> ValueAt(double demoSeconds) const override {
      const std::optional<double> value = source_->ValueAt(demoSeconds);
      return value ? std::optional<double>(convert_(*value)) : std::nullopt;
    }

   private:
    std::shared_ptr<const TValueSource> source_;
    TConvert convert_;
  };

  static TParamVector Converted(TParamVector v, int width, TConvert convert) {
    for (int i = 0; i < width; ++i) v[size_t(i)] = convert(v[size_t(i)]);
    return v;
  }
  static std::shared_ptr<const TKeyTrack> Converted(const TKeyTrack& keys, TConvert convert) {
    auto converted = std::make_shared<TKeyTrack>(keys);
    for (TParamKey& key : converted->Keys) key.Value = Converted(key.Value, keys.Width, convert);
    return converted;
  }

  template <int N>
  TParamTable& Animated(TParamType type, std::string name, TAnimated<N> P::*field, std::string unit,
                        std::string meaning, TConvert toField = &Same, TConvert fromField = &Same) {
    TParamDef& s = Add(type, std::move(name), std::move(unit), std::move(meaning));
    s.Width = N;
    s.Keyable = true;
    s.Get = [field, fromField](const TDemoPart& part) -> TParamSetting {
      const TAnimated<N>& value = Self(part).*field;
      if (value.Keys) return fromField == &Same ? value.Keys : Converted(*value.Keys, fromField);
      return Converted(TAnimated<N>::Widen(value.Value), N, fromField);
    };
    s.Set = [field, toField](TDemoPart& part, const TParamSetting& v) {
      TAnimated<N>& value = Self(part).*field;
      if (const auto* keys = std::get_if<std::shared_ptr<const TKeyTrack>>(&v)) {
        value.Keys = toField == &Same ? *keys : Converted(**keys, toField);
        value.Value = TAnimated<N>::Narrow(value.Keys->ValueAt(0));
      } else if (const auto* constant = std::get_if<TParamVector>(&v)) {
        value.Keys = nullptr;
        value.Value = TAnimated<N>::Narrow(Converted(*constant, N, toField));
      }
    };
    s.BindTracks = [field, toField](TDemoPart& part, std::span<const std::shared_ptr<const TValueSource>> sources) {
      TAnimated<N>& value = Self(part).*field;
      for (size_t i = 0; i < sources.size() && i < size_t(N); ++i)
        value.Tracks[i] = toField == &Same || !sources[i] ? sources[i] : std::make_shared<TConvertedSource>(sources[i], toField);
    };
    return *this;
  }

  std::vector<TParamDef>& params_;
};

// Whether `value` names an image file by its ending (.png, .jpg, .jpeg, .tga, any case):
// how a Part parameter with ImagesToo tells a file from a part's id.
bool NamesImageFile(std::string_view value);

// The parameter of `params` named `name`, or null.
const TParamDef* FindParam(std::span<const TParamDef> params, std::string_view name);
