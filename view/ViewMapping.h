#pragma once

// Sample positions to plot columns and back, for the stretch in view.
// Column k of the plot is x = plotRect.left + k; position viewStart + len, the
// right end of the last visible sample, maps to plotRect.right + 1 (the frame).

#include <cstddef>
#include <cstdint>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {

uint64_t ColumnToSample(const PlotGeometry& geometry, const ZoomState& zoom, int32_t x);

// Positions after the view's end give plotRect.right + 2, positions before its
// start plotRect.left - 2: both columns just outside the frame.
int32_t SampleToColumn(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t i);

int32_t ClampToPlotX(const PlotGeometry& geometry, int32_t x);

// The left column belongs to the view only when the view starts at sample 0,
// the frame column right of the plot only when it ends at the recording's end.
bool IsColumnInView(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                    int32_t x);
bool IsSampleInView(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                    uint64_t i);

// Sample i, or the last sample for the end position and beyond; 0.0 when there
// is no sample at all.
double SampleAt(const double* samples, uint64_t sampleCount, uint64_t i);
// The same, read from the recording itself; false with the read's error.
bool SampleAt(const SampleSource& source, uint64_t sampleCount, uint64_t i, double& value,
              FileError& error);

// Time of position i in nanoseconds for an internal clock (divider x 20 us).
int64_t SampleTimeNs(int32_t clockDivider, uint64_t i);
// Time of position i on any clock with a time axis (SampleClockTimeNs).
int64_t SampleTimeNs(const SampleClock& clock, uint64_t i);

// Time-grid spacing in samples for a view of len samples: 1, 2 or 5 times a power of ten.
uint64_t TimeGridSpacing(uint64_t len);

}  // namespace ktv
