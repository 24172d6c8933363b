// Development mode on the form (tests/app/form_fixture.h): its keys, screenshots and
// reloading changed assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dev_mode.h"
#include "app/main_window.h"
#include "platform/image_encode.h"
#include "tests/app/form_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
class DevModeTest : public FormTest {};
}  // namespace

TEST_F(DevModeTest, DevKeysPauseJumpAndShootAndDoNothingWithoutDev) {
  TTempDir shots("dw_shots");
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.OfflineFps = 100;
  settings.StartSeconds = 10;
  settings.ShotsDir = (shots.Path() / "new").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev ? "--dev" : "plain");
    settings.Dev = dev;
    TfrmMain& form = Start(std::nullopt, settings);
    auto time = [&] { return form.Device->Timing->DemoTime(); };
    auto press = [&](WsKey key) {
      window_->InjectKey(key);
      form.ProcessMessages();
    };
    form.DrawFrame();
    EXPECT_NEAR(time(), 1001, 1e-6);
    press(WsKey::Right);
    EXPECT_NEAR(time(), dev ? 1501 : 1001, 1e-6);
    press(WsKey::Space);
    EXPECT_EQ(form.Dev().Paused(), dev);
    for (int i = 0; i < 3; ++i) form.DrawFrame();
    EXPECT_NEAR(time(), dev ? 1501 : 1004, 1e-6) << "paused, the moment holds";
    press(WsKey::F12);
    form.DrawFrame();
    EXPECT_EQ(std::filesystem::exists(shots.Path() / "new" / "duskwave-015.01s.png"), dev);
    press(WsKey::Space);
    form.DrawFrame();
    EXPECT_NEAR(time(), dev ? 1502 : 1006, 1e-6) << "resumed, the clock moves again";
    press(WsKey::Home);
    EXPECT_NEAR(time(), dev ? 1000 : 1006, 1e-6);
    press(WsKey::PageDown);
    EXPECT_NEAR(time(), dev ? 0 : 1006, 1e-6) << "a jump stops at the beginning";
    form_.reset();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("screenshot " + (shots.Path() / "new" / "duskwave-015.01s.png").string()), std::string::npos)
      << notices[0];
}

TEST_F(DevModeTest, AScreenshotIntoAnUnwritableFolderSaysWhyAndTheRunGoesOn) {
  TTempDir dir("dw_blocked");
  std::ofstream(dir.Path() / "file") << "x";
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.Dev = true;
  settings.ShotsDir = (dir.Path() / "file" / "shots").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  TfrmMain& form = Start(std::nullopt, settings);
  window_->InjectKey(WsKey::F12);
  form.ProcessMessages();
  form.DrawFrame();
  form.DrawFrame();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("no screenshot: cannot make the screenshot folder", 0), 0u) << notices[0];
  EXPECT_FALSE(form.QuitRequested);
}

TEST_F(DevModeTest, AChangedPictureRebuildsThePartsUnlessItNoLongerLoads) {
  TTempDir data("dw_reload");
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.DataFolder = data.Path().string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  TfrmMain& form = Start(std::nullopt, settings);
  form.DrawFrame();
  TDemoPart* before = form.Parts[0];

  std::ofstream(data.Path() / "tst.jpg", std::ios::binary) << "not a picture";
  form.Dev().ReloadAssets({"tst.jpg", "notes.txt"});
  EXPECT_EQ(form.Parts[0], before) << "the previous parts stay";
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("tst.jpg changed but does not load, the previous one stays: "), std::string::npos)
      << notices[0];

  const uint8_t grey[4] = {1, 2, 3, 4};
  std::string error;
  ASSERT_TRUE(ImageWritePng((data.Path() / "tst.png").string(), 2, 2, 1, grey, error)) << error;
  const double t = form.Device->Timing->DemoTime();
  form.Dev().ReloadAssets({"tst.png"});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find("tst.png changed: reloaded"), std::string::npos) << notices[1];
  EXPECT_NE(form.Parts[0], before) << "made again";
  EXPECT_EQ(form.Device->Timing->DemoTime(), t) << "at the same moment";
}
