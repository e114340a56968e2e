#pragma once

#include "device/Clock.h"
#include "device/Ftd2xx.h"

namespace ktv {

// What every device-link and engine function works through: the driver
// backend and the clock its waits run on. Both outlive the call.
struct Driver {
  Ftd2xx& ft;
  Clock& clock;
};

}  // namespace ktv
