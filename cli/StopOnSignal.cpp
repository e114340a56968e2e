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
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

StopOnSignal::~StopOnSignal() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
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
