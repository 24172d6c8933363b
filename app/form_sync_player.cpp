#include "app/form_sync_player.h"

#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "demo/sync_tracks.h"
#include "device/opengl_device.h"

double TFormSyncPlayer::RowsPerSecond() const {
  const TDemoDescription& demo = form_.Settings().Demo;
  return SyncRowsPerSecond(demo.Bpm, demo.RowsPerBeat);
}

double TFormSyncPlayer::NowSeconds() const { return form_.Device->Timing->DemoTime() / 100.0; }

double TFormSyncPlayer::EndSeconds() const { return form_.Settings().EndSeconds; }

bool TFormSyncPlayer::LastFramePastTheEnd() const {
  return form_.LastFrameTime() > form_.Settings().EndSeconds * 100.0;
}

bool TFormSyncPlayer::Paused() const { return form_.Dev().Paused(); }

void TFormSyncPlayer::TogglePause() { form_.Dev().TogglePause(); }

void TFormSyncPlayer::JumpTo(double seconds) { form_.Dev().JumpTo(seconds); }

void TFormSyncPlayer::Redraw() { form_.Dev().Redraw(); }

void TFormSyncPlayer::EndRun() { form_.SetQuitRequested(true); }
