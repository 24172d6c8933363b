// The caption's status line: two decimals and "." whatever the locale says.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>

#include "app/status_line.h"
#include "tests/support/temp_dir.h"

namespace {

// Switches the process to a locale whose decimal separator is a comma, building one
// with localedef in a temporary folder when the system has none generated.
class CommaLocale {
 public:
  CommaLocale() {
    // The name is copied into a string because a later setlocale call may overwrite the storage it
    // returned.
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
      if (Switch(name)) return;
    // Compiled into the test program's scratch folder, which goes when the program ends.
    const std::filesystem::path dir = ScratchDir().Path() / "locales";
    std::filesystem::create_directories(dir);
    const std::filesystem::path compiled = dir / "de_DE.UTF-8";
    const std::string command = "localedef -i de_DE -f UTF-8 '" + compiled.string() + "' >/dev/null 2>&1";
    // A failed localedef run still passes this test, since system is negative only when no process
    // could be started; Switch then decides whether the locale works.
    if (std::filesystem::exists(compiled / "LC_NUMERIC") || std::system(command.c_str()) >= 0) {
      // Must be set before the next setlocale call, which searches this folder for the compiled
      // locale.
      setenv("LOCPATH", dir.c_str(), 1);
      Switch("de_DE.UTF-8");
    }
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    std::locale::global(std::locale::classic());
  }
  bool Ok() const { return ok_; }

 private:
  // Accepts a locale by its effect: printing 1.5 must give "1,50", so one that loads but keeps the
  // point is refused and ok_ stays false.
  bool Switch(const char* name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    if (std::string(text) != "1,50") return false;
    // setlocale covers the printf family; this also gives the comma to C++ streams created from
    // now on.
    std::locale::global(std::locale(name));
    ok_ = true;
    return true;
  }
  std::string saved_;
  bool ok_ = false;
};

}  // namespace

TEST(StatusLine, FormatsTimeSongPositionAndFrameRate) {
  struct Case {
    double total;
    int32_t songpos;
    float fpr;
    const char* line;
  };
  // Rounding is pinned from both sides: 1234.5649 goes down to 1234.56, 59.999 carries up to
  // 60.00, and 0.005 gives 0.01 because the nearest double lies just above it.
  const Case cases[] = {
      {1234.5649, 2177764, 75.314f, "Total:1234.56, songpos:2177764, FPR:75.31"},
      {0, 0, 0, "Total:0.00, songpos:0, FPR:0.00"},
      {7268, 12820752, 3840.0f, "Total:7268.00, songpos:12820752, FPR:3840.00"},
      {0.005, 1, 59.999f, "Total:0.01, songpos:1, FPR:60.00"},
      {2434788.6, -1, std::numeric_limits<float>::infinity(), "Total:2434788.60, songpos:-1, FPR:inf"},
      {-3.25, std::numeric_limits<int32_t>::min(), 1e9f,
       "Total:-3.25, songpos:-2147483648, FPR:1000000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStatusLine(c.total, c.songpos, c.fpr), c.line);
}

TEST(StatusLine, KeepsThePointUnderACommaLocale) {
  // Stays in scope through both checks; its destructor restores the locale, also when the test
  // skips.
  CommaLocale locale;
  if (!locale.Ok()) GTEST_SKIP() << "no comma-decimal locale can be made here (install 'locales')";
  EXPECT_EQ(FormatStatusLine(1234.5649, 2177764, 75.314f), "Total:1234.56, songpos:2177764, FPR:75.31");
  EXPECT_EQ(FormatStatusLine(1e6, 1000000, 1234.5f), "Total:1000000.00, songpos:1000000, FPR:1234.50")
      << "no thousands grouping either";
}
