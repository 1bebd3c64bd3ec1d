#include "app/stop_signals.h"

#include <csignal>
#include <cstdio>

namespace gs::app {

namespace {

// Holds the signal that came (0 none): written by the handler, read by the
// work.
volatile std::sig_atomic_t g_requested = 0;

void note_request(int sig) { g_requested = sig; }

}  // namespace

StopSignals::StopSignals() {
  g_requested = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    struct sigaction before {};
    if (::sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction noted {};
    noted.sa_handler = note_request;
    sigemptyset(&noted.sa_mask);
    // Reads and writes that a signal interrupts go on where they were.
    noted.sa_flags = SA_RESTART;
    installed_[i] = ::sigaction(kSignals[i], &noted, &previous_[i]) == 0;
  }
}

StopSignals::~StopSignals() { restore(); }

bool StopSignals::requested() { return g_requested != 0; }

void StopSignals::restore() {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    installed_[i] = false;
  }
}

void StopSignals::end() {
  restore();
  const int sig = g_requested;
  if (sig == 0) return;
  // The program ends by the signal next: a stream that cannot be flushed,
  // or a signal that is not delivered, leaves nothing else to do.
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  (void)std::raise(sig);
}

}  // namespace gs::app
