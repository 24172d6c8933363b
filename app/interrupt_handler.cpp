/*
 * Records an arriving SIGINT or SIGTERM in one global number that the running job polls between
 * its steps.
 */
#include "app/interrupt_handler.h"

#include <csignal>

namespace {

// The type a signal handler may portably write; 0 stands for no signal.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int signal) {
  g_interrupted = signal;
  std::signal(signal, SIG_DFL);
}

}  // namespace

TInterruptHandler::TInterruptHandler() {
  g_interrupted = 0;
  previousInt_ = std::signal(SIGINT, OnInterrupt);
  previousTerm_ = std::signal(SIGTERM, OnInterrupt);
}

TInterruptHandler::~TInterruptHandler() {
  std::signal(SIGINT, previousInt_);
  std::signal(SIGTERM, previousTerm_);
}

bool TInterruptHandler::Interrupted() const { return g_interrupted != 0; }

int TInterruptHandler::Signal() const { return g_interrupted; }
