#pragma once

// One recording from the instrument into the sample store: Start and Stop,
// the run thread that opens the instrument, commits the settings, runs the
// acquisition procedure and draws the final image, and the report of failures.

#include <string>
#include <thread>

#include "acquisition/AcquisitionRunHost.h"
#include "acquisition/AcquisitionRunState.h"
#include "device/Driver.h"

namespace ktv {

// The Start click, on the user-interface thread: running, stopRequest, the busy
// controls, then the run thread in runThread. A finished earlier run thread is
// joined first. False, doing nothing, while a run is active. The caller keeps
// runThread and joins it before state, driver and host go away.
bool StartRun(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host,
              std::thread& runThread);

// The Stop click: the procedure sees it at its next poll.
void RequestStop(AcquisitionRunState& state);

// The run thread's body: the run, its message if it failed, then running false
// and the idle controls as the very last step. Returns 0.
int RunThread(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host);

// The run itself. True for a recording or an empty (stopped) run; false with
// the user's message in error. Samples stored before a link failure are kept
// as the recording, and the failure is still reported.
bool RunAcquisition(AcquisitionRunState& state, const Driver& driver, AcquisitionRunHost& host,
                    std::string& error);

// What the banner's tooltip says while the run waits for its trigger (TriggerWaitText
// with the range seen so far); empty at any other time. Any thread.
std::string TriggerWaitTip(const AcquisitionRunState& state);

}  // namespace ktv
