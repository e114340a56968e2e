/*
 * Derives the linear factors VoltsToY applies; scale is negative because rows grow downwards.
 */
#include "view/VoltScale.h"

namespace ktv {

VoltScale MakeVoltScale(const PlotGeometry& geometry) {
  const int32_t h = geometry.height();
  return VoltScale{h * -0.5 / kPlotVoltLimit, geometry.plotRect.top + h * 0.5 + 0.5};
}

}  // namespace ktv
