#pragma once

// The module's arguments read with the tool's rules: a clock or trigger by its list text in
// any letter case, a count from 1, a threshold of volts where a level or slope trigger needs
// one (and nowhere else), a duration in the tool's forms. A value of the wrong kind raises
// TypeError, a value outside the rules ValueError, each naming the argument.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

#include "device/AcquisitionEngine.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "files/SampleWriter.h"

namespace ktv::python {

namespace py = pybind11;

// A clock list text ("50kHz" ... "1Hz", "Edge-On", "Edge-Off", in any letter case) as its
// divider.
int32_t ReadClock(const py::handle& clock);

// A whole number from 1 to INT64_MAX (an int or anything with __index__, never a bool).
int64_t ReadCount(const py::handle& count, const char* name);
// The same from 0.
int64_t ReadIndex(const py::handle& index, const char* name);

// The trigger list text (None: no trigger) and its threshold, for a recording with the
// clock of clockDivider.
TriggerSettings ReadTrigger(int32_t clockDivider, const py::handle& trigger,
                            const py::handle& threshold);

// "90s", "1h30m" ... as the tool reads them, a number of seconds, or a datetime.timedelta;
// in nanoseconds, at least 1.
int64_t ReadDuration(const py::handle& duration);

// None or False: real USB; True: the default simulated instrument; a text: the setup
// that --simulate=SETUP takes.
std::optional<SimulationSetup> ReadSimulate(const py::handle& simulate);

// None: the first instrument listed; a serial number as an int or its decimal text,
// given back as the text the driver is asked for ("007" asks for "7").
std::optional<std::string> ReadSerial(const py::handle& serial);

// A str, bytes or os.PathLike, as the bytes the system takes.
std::string ReadPath(const py::handle& path);

// The format a file's name gives by its extension, as the tool reads it; ValueError naming the
// extensions (`extensions`, such as ".csv .wav .zdw") for any other name, so nothing is written
// in a format the name does not say.
SampleFileKind ReadFileKind(const std::string& path, const char* extensions);

// A positive, finite number of seconds.
double ReadSeconds(const py::handle& seconds, const char* name);

}  // namespace ktv::python
