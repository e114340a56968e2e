#pragma once

// The live trace of a run: each plot column built and drawn as soon as its
// samples are stored, and the banner switched from "Waiting" to "Acquisition"
// with the first sample.

#include "acquisition/AcquisitionRunHost.h"
#include "acquisition/AcquisitionRunState.h"
#include "view/render/PlotScene.h"

namespace ktv {

// The monitor thread's body. Ends once acquisitionDone is seen, setting
// monitorDone as its last step; it never draws after that. Returns 0.
int ProgressMonitorThread(AcquisitionRunState& state, AcquisitionRunHost& host, PlotScene scene);

}  // namespace ktv
