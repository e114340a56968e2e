/*
 * Turns the one-line setup text into instrument descriptions by cutting it at ever finer
 * separators: semicolons part instruments, commas items, the first equals sign key from value,
 * plus signs waves, colons the fields of a wave. Each level hands its pieces to the next as views
 * into the caller's text, so nothing is copied until a serial or description is stored. A failing
 * parser writes its reason into the shared error string and returns false, and each caller passes
 * that straight up. Defaults are filled in before the items are read, so an item only has to
 * override what it names.
 */
#include "device/backends/simulated/SimulationSetup.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ktv {

namespace {

// Counted in bytes, not characters; the refusal message for serial and description spells out the
// same 32, so change both together.
constexpr size_t kMaxTextLength = 32;

// Gives at least one part, even for empty text, so callers may use the first part unchecked. Empty
// parts are kept: "a;" gives "a" and "". The parts point into text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Takes the whole text or nothing: from_chars skips no blanks and accepts no leading plus. On
// false, value may still have been written, as with "5x", so callers must not use it then.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan"; the finite test keeps them out of the signal sums.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// "5V", "-1.5V", "20mV".
bool ParseVolts(std::string_view text, double& volts) {
  double scale = 1.0;
  // The longer unit goes first because "20mV" also ends in "V"; cut there, it would leave "20m",
  // which is no number. Here it leaves 20, scaled by 1e-3 to 0.02 volts.
  if (EndsWith(text, "mV")) {
    scale = 1e-3;
    text.remove_suffix(2);
  } else if (EndsWith(text, "V")) {
    text.remove_suffix(1);
  } else {
    return false;
  }
  if (!ParseNumber(text, volts))
    return false;
  volts *= scale;
  return true;
}

// "50Hz", "1kHz"; must be above zero.
bool ParseHertz(std::string_view text, double& hertz) {
  double scale = 1.0;
  // Tested before "Hz" for the same reason: "1kHz" must leave "1", giving 1000, and not "1k".
  if (EndsWith(text, "kHz")) {
    scale = 1e3;
    text.remove_suffix(3);
  } else if (EndsWith(text, "Hz")) {
    text.remove_suffix(2);
  } else {
    return false;
  }
  if (!ParseNumber(text, hertz) || hertz <= 0.0)
    return false;
  hertz *= scale;
  return true;
}

// Meant for unsigned types: from_chars then refuses a minus sign, and a number too large for T
// fails instead of wrapping. The range therefore follows the variable passed in, 64 bits for seeds
// and frame counts, 32 for an EEPROM word.
template <typename T>
bool ParseCount(std::string_view text, T& value) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Expects a fresh component: a wave without an offset field leaves offset as it was, which is zero
// only by default. Negative levels and amplitudes pass; only noise, whose amplitude is a standard
// deviation, refuses them.
bool ParseWave(std::string_view text, SignalComponent& wave, std::string& error) {
  const std::vector<std::string_view> fields = Split(text, ':');
  const std::string_view kind = fields[0];
  const auto bad = [&](const char* why) {
    error = "bad wave '" + std::string(text) + "': " + why;
    return false;
  };
  if (kind == "dc" || kind == "noise") {
    wave.kind = kind == "dc" ? SignalComponent::Kind::Dc : SignalComponent::Kind::Noise;
    if (fields.size() != 2)
      return bad("expected one voltage, as in dc:1.5V or noise:20mV");
    if (!ParseVolts(fields[1], wave.amplitude))
      return bad("voltage needs V or mV");
    if (wave.kind == SignalComponent::Kind::Noise && wave.amplitude < 0.0) {
      return bad("noise cannot be negative");
    }
    return true;
  }
  if (kind == "sine") {
    wave.kind = SignalComponent::Kind::Sine;
  } else if (kind == "square") {
    wave.kind = SignalComponent::Kind::Square;
  } else if (kind == "triangle") {
    wave.kind = SignalComponent::Kind::Triangle;
  } else {
    return bad("unknown kind; use sine, square, triangle, dc or noise");
  }
  if (fields.size() < 3 || fields.size() > 4) {
    return bad("expected AMPLITUDE:FREQUENCY[:OFFSET], as in sine:5V:50Hz");
  }
  if (!ParseVolts(fields[1], wave.amplitude))
    return bad("amplitude needs V or mV");
  if (!ParseHertz(fields[2], wave.frequency))
    return bad("frequency needs Hz or kHz, above 0");
  if (fields.size() == 4 && !ParseVolts(fields[3], wave.offset)) {
    return bad("offset needs V or mV");
  }
  return true;
}

bool ParseFlag(std::string_view text, FlagSignal& flag, std::string& error) {
  if (text == "0" || text == "1") {
    flag.kind = text == "0" ? FlagSignal::Kind::Low : FlagSignal::Kind::High;
    return true;
  }
  const std::vector<std::string_view> fields = Split(text, ':');
  // The frequency is parsed last, so the && chain reaches fields[1] only when there are exactly
  // two fields. The kind changes only on success.
  if (fields.size() == 2 && fields[0] == "square" && ParseHertz(fields[1], flag.frequency)) {
    flag.kind = FlagSignal::Kind::Square;
    return true;
  }
  error = "bad flag '" + std::string(text) + "': use 0, 1 or square:FREQUENCY";
  return false;
}

bool ValidText(std::string_view text) {
  if (text.empty() || text.size() > kMaxTextLength)
    return false;
  for (const char c : text) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

std::vector<SignalComponent> DefaultSignal() {
  return {{SignalComponent::Kind::Sine, 5.0, 50.0, 0.0},
          {SignalComponent::Kind::Noise, 0.02, 0.0, 0.0}};
}

// Position counts from 0 over all instruments, named or not: in "serial=7;" the second one still
// gets 1002. On false the instrument may be half filled, so the caller must drop it.
bool ParseInstrument(std::string_view text, size_t position, SimulatedInstrumentSetup& instrument,
                     std::string& error) {
  instrument.serial = std::to_string(1001 + position);
  instrument.signal = DefaultSignal();
  if (text.empty())
    return true;
  bool flagGiven = false;
  for (const std::string_view item : Split(text, ',')) {
    if (item == "counter") {
      instrument.counter = true;
      continue;
    }
    // Only the first equals sign separates, so a value may hold more of them: "description=A=B"
    // gives "A=B".
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      error = "bad item '" + std::string(item) + "': expected KEY=VALUE";
      return false;
    }
    const std::string_view key = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1);
    const auto bad = [&](const char* why) {
      error = "bad " + std::string(key) + " '" + std::string(value) + "': " + why;
      return false;
    };
    if (key == "serial" || key == "description") {
      if (!ValidText(value))
        return bad("1 to 32 printable characters");
      (key == "serial" ? instrument.serial : instrument.description) = std::string(value);
    } else if (key == "signal") {
      // Drops the default waves, so the given ones replace them and do not add to them; a repeated
      // signal key likewise replaces the earlier one.
      instrument.signal.clear();
      if (value == "counter") {
        instrument.counter = true;
        continue;
      }
      // The cut comes before any number is read, so an exponent cannot carry a plus sign:
      // "dc:1e+1V" falls into "dc:1e" and "1V", and is refused.
      for (const std::string_view wave : Split(value, '+')) {
        SignalComponent component;
        if (!ParseWave(wave, component, error))
          return false;
        instrument.signal.push_back(component);
      }
    } else if (key == "flag") {
      if (!ParseFlag(value, instrument.flag, error))
        return false;
      flagGiven = true;
    } else if (key == "seed") {
      if (!ParseCount(value, instrument.seed))
        return bad("expected an unsigned number");
    } else if (key == "unplug" || key == "stall" || key == "short") {
      // Parsed into a plain number first, so the optional is set only on success. Zero is a real
      // setting, distinct from an empty optional, which means no such fault.
      uint64_t frames = 0;
      if (!ParseCount(value, frames))
        return bad("expected a number of frames");
      (key == "unplug"  ? instrument.unplugAfterFrames
       : key == "stall" ? instrument.stallAfterFrames
                        : instrument.shortReadAfterFrames) = frames;
    } else if (key == "eeprom") {
      uint32_t word = 0;
      // Plain "fail" leaves word at 0. The prefix test must stay ahead of substr(5), which throws
      // on a value shorter than five characters; "fail:" alone is refused because ParseCount
      // rejects empty text.
      if (value != "fail" &&
          !(value.substr(0, 5) == "fail:" && ParseCount(value.substr(5), word))) {
        return bad("use fail or fail:WORD");
      }
      instrument.eepromFailFromWord = word;
    } else if (key == "pace") {
      if (value != "max" && value != "real")
        return bad("use max or real");
      instrument.paceMax = value == "max";
    } else if (key == "open") {
      if (value != "fail" && value != "denied")
        return bad("use fail or denied");
      (value == "fail" ? instrument.openFails : instrument.openDenied) = true;
    } else {
      error = "unknown key '" + std::string(key) + "'";
      return false;
    }
  }
  // Checked after the loop so that the order of items does not matter: "flag=1,counter" and
  // "counter,flag=1" are both refused. The separate flagGiven is needed because the flag has a
  // default and cannot itself show whether it was set.
  if (instrument.counter && flagGiven) {
    error = "flag cannot be set on the counter pattern: its flag is the frame index's bit 0";
    return false;
  }
  return true;
}

}  // namespace

// The result can be ignored: empty text returns true before any item is parsed, leaving just the
// defaults and serial 1001.
SimulationSetup DefaultSimulationSetup() {
  SimulationSetup setup;
  std::string unused;
  setup.instruments.emplace_back();
  ParseInstrument({}, 0, setup.instruments.back(), unused);
  return setup;
}

bool ParseSimulationSetup(std::string_view text, SimulationSetup& setup, std::string& error) {
  SimulationSetup parsed;
  const std::vector<std::string_view> instruments = Split(text, ';');
  // An empty instrument is the default one, as the help says: ";" is two of them.
  for (size_t i = 0; i < instruments.size(); ++i) {
    SimulatedInstrumentSetup instrument;
    if (!ParseInstrument(instruments[i], i, instrument, error))
      return false;
    parsed.instruments.push_back(std::move(instrument));
  }
  // Assigned only once every instrument has parsed, so an error in the last one cannot leave the
  // caller with the first few.
  setup = std::move(parsed);
  return true;
}

// The view refers to a string literal and stays valid for the whole run. The defaults named in the
// text are typed by hand; keep them in step with DefaultSignal, the serial numbering in
// ParseInstrument and the initial values in the header.
std::string_view SimulationSetupHelp() {
  return R"(--simulate[=SETUP]  use simulated KTV-58 instruments instead of USB.
  SETUP       INSTRUMENT[;INSTRUMENT...]   (empty: one default instrument)
  INSTRUMENT  ITEM[,ITEM...]               (empty: the default instrument)
  ITEM        KEY=VALUE, or the word counter (same as signal=counter)
  Keys:
    serial=TEXT          serial number (default 1001, 1002, ... by position)
    description=TEXT     USB description (default KTV-58)
    signal=WAVE[+WAVE]   the analog signal, summed
                         (default sine:5V:50Hz+noise:20mV)
    signal=counter       frame n after the start byte (n = 0 is the priming
                         frame) carries the code n modulo 2^22, flag n & 1
    flag=square:FREQ     the flag bit (default square:1kHz); or flag=0, flag=1
    seed=N               seed of the noise (default 1)
    pace=max             simulated time moves only while the program waits, so
                         the stream runs as fast as it is read, same frames
                         (for the whole setup; default pace=real, 50 kHz)
  Faults (N counts frames since the start byte):
    unplug=N             the device is gone once N frames were produced
    stall=N              the stream stops after N frames
    short=N              reads from frame N on return half of what they ask
    eeprom=fail[:WORD]   EEPROM reads from word WORD (default 0) on fail
    open=fail            the instrument cannot be opened
    open=denied          it is on the bus but may not be opened (no permission)
  WAVE  sine:AMP:FREQ[:OFFSET]  square:AMP:FREQ[:OFFSET]
        triangle:AMP:FREQ[:OFFSET]  dc:LEVEL  noise:SIGMA
  AMP, OFFSET, LEVEL and SIGMA are volts (5V, -1.5V, 20mV); FREQ is 50Hz, 1kHz.
  Examples:
    --simulate
    --simulate=counter
    --simulate=counter,pace=max
    --simulate=serial=7,signal=dc:1V;serial=8,unplug=20000
    --simulate=serial=1001;description=FT232R USB UART,serial=A1
)";
}

}  // namespace ktv
