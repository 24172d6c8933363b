// Ctrl+C (SIGINT) and SIGTERM caught for as long as a TInterruptHandler lives, so a long
// job (the frame loop, a join of videos) ends in order: the job asks Interrupted()
// between its steps, stops, and says where. A second signal ends the program at once
// (the handler is given back after the first), so a job that hangs can still be
// stopped. One at a time; main thread only.
//
//   TInterruptHandler interrupt;
//   while (work() && !interrupt.Interrupted()) {}
//   if (interrupt.Interrupted()) return 128 + interrupt.Signal();
#pragma once

class TInterruptHandler {
 public:
  TInterruptHandler();   // from here on SIGINT and SIGTERM are caught
  ~TInterruptHandler();  // the previous handlers are back
  TInterruptHandler(const TInterruptHandler&) = delete;
  TInterruptHandler& operator=(const TInterruptHandler&) = delete;

  bool Interrupted() const;
  // The signal that came, 0 if none.
  int Signal() const;

 private:
  void (*previousInt_)(int);
  void (*previousTerm_)(int);
};
