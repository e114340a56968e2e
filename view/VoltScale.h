#pragma once

// Volts to plot rows: +11 V on the top row, -11 V on the bottom row.

#include <cstdint>

#include "view/PlotGeometry.h"

namespace ktv {

inline constexpr double kPlotVoltLimit = 11.0;

struct VoltScale {
  double scale = 0.0;
  double offset = 0.0;
};

VoltScale MakeVoltScale(const PlotGeometry& geometry);

// Values beyond +-11 V are held on the edge rows. A NaN has no place on the
// scale; it is drawn on the top row so that it stays visible and the
// conversion to int stays defined.
inline int32_t VoltsToY(const VoltScale& volts, double v) {
  if (v < -kPlotVoltLimit) {
    v = -kPlotVoltLimit;
  } else if (!(v <= kPlotVoltLimit)) {
    v = kPlotVoltLimit;
  }
  return static_cast<int32_t>(v * volts.scale + volts.offset);
}

inline int32_t VoltsToY(const PlotGeometry& geometry, double v) {
  return VoltsToY(MakeVoltScale(geometry), v);
}

}  // namespace ktv
