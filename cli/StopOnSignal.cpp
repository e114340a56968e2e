#include "cli/StopOnSignal.h"

#include <cstdlib>

namespace ktv {

namespace {

// A signal handler reaches nothing but statics: the stop request of the command that is
// running (null otherwise), and the signal that came.
std::atomic<std::atomic<int32_t>*> stopTarget{nullptr};
std::atomic<int> receivedSignal{0};

void RequestStop(int signal) {
  receivedSignal.store(signal);
  if (std::atomic<int32_t>* stop = stopTarget.load())
    stop->store(1);
}

}  // namespace

StopOnSignal::StopOnSignal(std::atomic<int32_t>& stopRequest) {
  receivedSignal.store(0);
  stopTarget.store(&stopRequest);
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &oldStop_[i]);
    // Whoever started us asked not to be stopped by it: that holds for the recording too.
    if (oldStop_[i].sa_handler != SIG_IGN) {
      sigaction(kStopSignals[i], &action, nullptr);
    }
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe_);
}

StopOnSignal::~StopOnSignal() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &oldStop_[i], nullptr);
  }
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  stopTarget.store(nullptr);
}

int StopOnSignal::received() const {
  return receivedSignal.load();
}

void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  // Only if the signal is blocked: the status a shell gives a command it ended.
  std::_Exit(128 + signal);
}

}  // namespace ktv
