// form_sync_player.h: the run as a sync editor's session drives it (TSyncPlayer,
// demo/sync_session.h), on the form and its development mode: the editor's cursor
// jumps, its play and pause pause the demo and the music, new keys redraw a paused
// moment. The frame loop makes one for its form and hands it to the session each frame.
//
//   TFormSyncPlayer player(form);
//   sync.Poll(player);
//
// Main thread only; lives no longer than the form.
#pragma once

#include "demo/sync_session.h"

class TfrmMain;

class TFormSyncPlayer final : public TSyncPlayer {
 public:
  explicit TFormSyncPlayer(TfrmMain& form) : form_(form) {}

  double RowsPerSecond() const override;
  double NowSeconds() const override;
  double EndSeconds() const override;
  bool LastFramePastTheEnd() const override;
  bool Paused() const override;
  void TogglePause() override;
  void JumpTo(double seconds) override;
  void Redraw() override;
  void EndRun() override;

 private:
  TfrmMain& form_;
};
