/*
 * Checks Python objects by kind first and by value second, then hands back plain C++ values that
 * need no Python object any more. Names are looked up in the clock and trigger lists, whole
 * numbers go through ReadWhole, and texts for durations, setups and serial numbers go to the
 * parsers the tool uses. ReadTrigger depends on an earlier ReadClock, because the divider decides
 * which triggers are allowed. The functions that take handles call into the interpreter, so their
 * caller must hold the GIL.
 */
#include "python/Arguments.h"

#include <cmath>
#include <limits>

#include "cli/OptionParser.h"
#include "files/SettingsText.h"
#include "numtext/DurationText.h"

namespace ktv::python {

namespace {

// An object of Python's kept for the interpreter's life: never released after it is gone.
py::handle Kept(const char* module, const char* name) {
  return py::object(py::module_::import(module).attr(name)).release();
}

// What str() shows of a value.
std::string Shown(const py::handle& value) {
  return py::str(value).cast<std::string>();
}

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

[[noreturn]] void WrongType(const char* name, const char* wanted, const py::handle& value) {
  throw py::type_error(std::string(name) + " must be " + wanted + ", not " + TypeName(value));
}

// Every item of a list, for the message that refuses a text outside it.
std::string Items(const char* (*item)(int), int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    items += (i == 0 ? "" : ", ") + std::string(item(i));
  }
  return items;
}

bool IsReal(const py::handle& value) {
  static const py::handle real = Kept("numbers", "Real");
  // Python's bool is a subclass of int and so counts as a Real; without the first test True would
  // be read as 1 volt or 1 second.
  return !py::isinstance<py::bool_>(value) && py::isinstance(value, real);
}

bool NeedsThreshold(uint8_t mode) {
  // Relies on the order of the mode constants: the values from kTriggerLevelHigh to
  // kTriggerSlopeFalling must be the level and slope modes and no others.
  return mode >= kTriggerLevelHigh && mode <= kTriggerSlopeFalling;
}

}  // namespace

int32_t ReadClock(const py::handle& clock) {
  if (!py::isinstance<py::str>(clock)) {
    WrongType("clock", "a clock name such as \"50kHz\"", clock);
  }
  const std::string text = clock.cast<std::string>();
  const int index = FindClockItem(text);
  if (index < 0) {
    throw py::value_error("clock '" + text + "' is none of " +
                          Items(ClockItemText, kClockItemCount) + " (any letter case)");
  }
  return ClockDividerFromIndex(index);
}

namespace {

int64_t ReadWhole(const py::handle& value, const char* name, int64_t least) {
  if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr())) {
    WrongType(name, "a whole number", value);
  }
  // PyNumber_Index returns a new reference, which steal takes over, or null with a Python error
  // set when __index__ raises; that error is passed on as it is.
  const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!whole) {
    throw py::error_already_set();
  }
  int overflow = 0;
  // Beyond 64 bits the call sets overflow to 1 or -1 and returns -1 without raising, so the sign
  // picks the message: 10**30 is too large, -10**30 falls under the minimum.
  const long long number = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (overflow > 0) {
    throw py::value_error(std::string(name) + " " + Shown(whole) +
                          " is more than 9223372036854775807");
  }
  if (overflow < 0 || number < least) {
    throw py::value_error(std::string(name) + " must be at least " + std::to_string(least) +
                          ", not " + Shown(whole));
  }
  return number;
}

}  // namespace

int64_t ReadCount(const py::handle& count, const char* name) {
  return ReadWhole(count, name, 1);
}

int64_t ReadIndex(const py::handle& index, const char* name) {
  return ReadWhole(index, name, 0);
}

TriggerSettings ReadTrigger(int32_t clockDivider, const py::handle& trigger,
                            const py::handle& threshold) {
  TriggerSettings settings;
  std::string name;
  if (!trigger.is_none()) {
    if (!py::isinstance<py::str>(trigger)) {
      WrongType("trigger", "a trigger name such as \"Level-H\" or None", trigger);
    }
    name = trigger.cast<std::string>();
    const int index = FindTriggerItem(name);
    if (index < 0) {
      throw py::value_error("trigger '" + name + "' is none of " +
                            Items(TriggerItemText, kTriggerItemCount) + " (any letter case)");
    }
    // List positions start at 0 and modes at 1, so the first trigger of the list is mode 1; the
    // list and the constants must keep the same order.
    settings.triggerMode = static_cast<uint8_t>(index + 1);
    // Later messages name it as the list does.
    name = TriggerItemText(index);
  }
  if (clockDivider < 1 &&
      (settings.triggerMode == kTriggerEdgeOn || settings.triggerMode == kTriggerEdgeOff)) {
    throw py::value_error("trigger " + name + " with clock " + ClockText(clockDivider) +
                          ": with an edge clock the flag is the clock, so an edge trigger "
                          "cannot watch it; use Level-H, Level-L, Slope-Rising or "
                          "Slope-Falling");
  }
  if (!threshold.is_none()) {
    if (!IsReal(threshold)) {
      WrongType("threshold", "a number of volts", threshold);
    }
    settings.triggerThreshold = threshold.cast<double>();
    if (!std::isfinite(settings.triggerThreshold)) {
      throw py::value_error("threshold must be a finite number of volts, not " + Shown(threshold));
    }
  }
  // No silent default: a level or slope trigger compares with the threshold given, and a
  // threshold nothing compares with is a mistake.
  if (NeedsThreshold(settings.triggerMode) && threshold.is_none()) {
    throw py::value_error("trigger " + name + " needs a threshold in volts");
  }
  // With trigger None the name is still empty, so the message speaks of the missing trigger
  // instead of naming one.
  if (!NeedsThreshold(settings.triggerMode) && !threshold.is_none()) {
    throw py::value_error(name.empty()
                              ? std::string("a threshold needs a level or slope trigger")
                              : "trigger " + name +
                                    " takes no threshold; only a level or slope trigger "
                                    "(Level-H, Level-L, Slope-Rising, Slope-Falling) does");
  }
  return settings;
}

int64_t ReadDuration(const py::handle& duration) {
  constexpr double kMaxNs = 9.2e18;  // below INT64_MAX, exactly representable
  if (py::isinstance<py::str>(duration)) {
    const std::string text = duration.cast<std::string>();
    int64_t ns = 0;
    if (!ParseDurationText(text, ns)) {
      throw py::value_error("duration '" + text + "' is not a duration such as " + kDurationForms);
    }
    return ns;
  }
  static const py::handle timedelta = Kept("datetime", "timedelta");
  double ns = 0.0;
  if (py::isinstance(duration, timedelta)) {
    // In whole microseconds, exact however long.
    const py::int_ micros = duration.attr("__floordiv__")(timedelta(0, 0, 1));
    ns = micros.cast<double>() * 1000.0;
    // The double serves only to test the range, before the int64 cast that the longest timedelta,
    // about 8.64e19 microseconds, would overflow. The result is multiplied again in integers,
    // since past 2^53 ns, about 104 days, a double no longer holds every nanosecond.
    if (ns >= 1.0 && ns < kMaxNs) {
      return micros.cast<int64_t>() * 1000;
    }
  } else if (IsReal(duration)) {
    // Rounded before the range test: 1.5 gives 1500000000, while 0.0000000004 becomes 0 and is
    // refused.
    ns = std::round(duration.cast<double>() * 1e9);
  } else {
    WrongType("duration", "a text such as \"90s\", a number of seconds or a timedelta", duration);
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  // Timedeltas of zero, below zero or too long also end here.
  if (!(ns >= 1.0 && ns < kMaxNs)) {
    throw py::value_error("duration must be from 1 ns to about 292 years, not " + Shown(duration));
  }
  return static_cast<int64_t>(ns);
}

std::optional<SimulationSetup> ReadSimulate(const py::handle& simulate) {
  if (simulate.is_none() || (py::isinstance<py::bool_>(simulate) && !simulate.cast<bool>())) {
    return std::nullopt;
  }
  std::string text;
  if (py::isinstance<py::str>(simulate)) {
    text = simulate.cast<std::string>();
  } else if (!py::isinstance<py::bool_>(simulate)) {
    WrongType("simulate", "None, True or a setup text", simulate);
  }
  SimulationSetup setup;
  std::string error;
  if (!ParseSimulationSetup(text, setup, error)) {
    throw py::value_error("simulate: " + error);
  }
  return setup;
}

std::optional<std::string> ReadSerial(const py::handle& serial) {
  if (serial.is_none()) {
    return std::nullopt;
  }
  std::string text;
  if (py::isinstance<py::str>(serial)) {
    text = serial.cast<std::string>();
  } else if (!py::isinstance<py::bool_>(serial) && PyIndex_Check(serial.ptr())) {
    // An int becomes decimal text first, so 123 and "123" meet the same check in
    // ParseSerialOption. The bool test above keeps True from being taken as serial number 1.
    text = py::str(py::reinterpret_steal<py::object>(PyNumber_Index(serial.ptr())));
  } else {
    WrongType("serial", "a serial number (int or str) or None", serial);
  }
  std::string serialText;
  if (!ParseSerialOption(text, serialText)) {
    throw py::value_error("serial '" + text + "' is not a serial number from 1 to 2147483647");
  }
  return serialText;
}

std::string ReadPath(const py::handle& path) {
  static const py::handle fsencode = Kept("os", "fsencode");
  // os.fsencode encodes a str with the file system's encoding, leaves bytes as they are and raises
  // TypeError for an object that is no path.
  const py::object bytes = fsencode(path);
  return bytes.cast<std::string>();
}

SampleFileKind ReadFileKind(const std::string& path, const char* extensions) {
  const std::optional<SampleFileKind> kind = SampleFileKindOf(path);
  if (!kind) {
    throw py::value_error("'" + path + "' has none of the formats' extensions (" + extensions +
                          ")");
  }
  return *kind;
}

double ReadSeconds(const py::handle& seconds, const char* name) {
  if (!IsReal(seconds)) {
    WrongType(name, "a number of seconds", seconds);
  }
  const double value = seconds.cast<double>();
  // The negated comparison refuses NaN along with zero and negative numbers; infinity needs the
  // second test.
  if (!(value > 0.0) || !std::isfinite(value)) {
    throw py::value_error(std::string(name) + " must be a positive number of seconds, not " +
                          Shown(seconds));
  }
  return value;
}

}  // namespace ktv::python
