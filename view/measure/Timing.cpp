#include "view/measure/Timing.h"

#include <cmath>
#include <limits>

#include "numtext/NumberFormat.h"
#include "view/Statistics.h"
#include "view/measure/SampleChunks.h"

namespace ktv {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Levels {
  double low;      // 10 % of the range
  double bandLow;  // the mid level less half the hysteresis
  double mid;
  double bandHigh;  // the mid level plus half the hysteresis
  double high;      // 90 %
};

// The position between samples i - 1 (value p) and i (value x) where the line reaches level.
double Between(int64_t i, double p, double x, double level) {
  return static_cast<double>(i - 1) + (level - p) / (x - p);
}

// Crossings of one direction: the first, the last, how many.
struct Crossings {
  int64_t count = 0;
  double first = kNone;
  double last = kNone;

  void Add(double t) {
    first = count == 0 ? t : first;
    last = t;
    ++count;
  }
};

struct Sum {
  int64_t count = 0;
  double total = 0.0;

  void Add(double value) {
    total += value;
    ++count;
  }
};

// Walks the samples once. In the low state a rising crossing is confirmed when a sample
// rises above the band; its position is where the signal last crossed the mid level going
// up, and its edge began where it last crossed 10 % going up and ends where it first
// reaches 90 % after. The falling side mirrors it.
class EdgeScanner {
 public:
  explicit EdgeScanner(const Levels& levels) : levels_(levels) {}

  void Feed(const double* samples, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k, ++index_) {
      const double x = samples[k];
      if (std::isnan(x)) {
        havePrevious_ = false;  // nothing to interpolate across
        continue;
      }
      Step(x);
      previous_ = x;
      havePrevious_ = true;
    }
  }

  Crossings rising;
  Crossings falling;
  Sum positiveWidth;
  Sum negativeWidth;
  Sum riseTime;
  Sum fallTime;
  bool irregular = false;

 private:
  enum class State { kUnknown, kLow, kHigh };

  void Step(double x) {
    const double p = previous_;
    const bool hasP = havePrevious_;
    if (state_ == State::kUnknown) {
      if (x < levels_.bandLow) {
        Enter(State::kLow, x);
      } else if (x > levels_.bandHigh) {
        Enter(State::kHigh, x);
      }
      return;
    }
    if (state_ == State::kLow) {
      if (hasP && p <= levels_.low && x > levels_.low) {
        edgeStart_ = Between(index_, p, x, levels_.low);
      }
      if (hasP && p <= levels_.mid && x > levels_.mid) {
        midCrossing_ = Between(index_, p, x, levels_.mid);
      }
      reachedFar_ = reachedFar_ || x <= levels_.low;
      if (x > levels_.bandHigh) {
        const double t = std::isnan(midCrossing_) ? static_cast<double>(index_) : midCrossing_;
        Confirm(rising, falling, negativeWidth, t);
        awaitingEdgeEnd_ = reachedFar_ && !std::isnan(edgeStart_);
        Enter(State::kHigh, x);
      }
    } else {
      if (hasP && p >= levels_.high && x < levels_.high) {
        edgeStart_ = Between(index_, p, x, levels_.high);
      }
      if (hasP && p >= levels_.mid && x < levels_.mid) {
        midCrossing_ = Between(index_, p, x, levels_.mid);
      }
      reachedFar_ = reachedFar_ || x >= levels_.high;
      if (x < levels_.bandLow) {
        const double t = std::isnan(midCrossing_) ? static_cast<double>(index_) : midCrossing_;
        Confirm(falling, rising, positiveWidth, t);
        awaitingEdgeEnd_ = reachedFar_ && !std::isnan(edgeStart_);
        Enter(State::kLow, x);
      }
    }
    // The end of the edge just confirmed: the first time it reaches the far level, which
    // may be the very sample that confirmed it.
    if (awaitingEdgeEnd_ && hasP) {
      if (state_ == State::kHigh && p < levels_.high && x >= levels_.high) {
        riseTime.Add(Between(index_, p, x, levels_.high) - edgeBegin_);
        awaitingEdgeEnd_ = false;
      } else if (state_ == State::kLow && p > levels_.low && x <= levels_.low) {
        fallTime.Add(Between(index_, p, x, levels_.low) - edgeBegin_);
        awaitingEdgeEnd_ = false;
      }
    }
  }

  // A crossing of one direction at t: the half period before it, which began at the last
  // crossing of the other direction, must have swung to its far level.
  void Confirm(Crossings& these, const Crossings& others, Sum& widthBefore, double t) {
    if (others.count > 0) {
      irregular = irregular || !reachedFar_;
      widthBefore.Add(t - others.last);
    }
    these.Add(t);
    edgeBegin_ = edgeStart_;
  }

  void Enter(State state, double x) {
    state_ = state;
    midCrossing_ = kNone;
    edgeStart_ = kNone;
    reachedFar_ = state == State::kLow ? x <= levels_.low : x >= levels_.high;
  }

  Levels levels_;
  State state_ = State::kUnknown;
  int64_t index_ = 0;  // of the sample being stepped, from the selection's start
  double previous_ = 0.0;
  bool havePrevious_ = false;
  double midCrossing_ = kNone;
  double edgeStart_ = kNone;  // the last crossing of the near level in this state
  double edgeBegin_ = kNone;  // where the edge being finished began
  bool reachedFar_ = false;   // this half period has been beyond its far level
  bool awaitingEdgeEnd_ = false;
};

constexpr const char* kFewCrossings = "fewer than two crossings of the mid level";
constexpr const char* kNoEdgeClockTime = "an edge clock has no time axis: only the counts";

Measured Count(int64_t n) {
  return Measured{static_cast<double>(n), {}};
}

// A mean time over a sum of sample distances, or why there is none.
Measured MeanSeconds(const Sum& sum, double rateHz, const char* none) {
  if (sum.count == 0) {
    return Unmeasured(none);
  }
  if (rateHz <= 0.0) {
    return Unmeasured(kNoEdgeClockTime);
  }
  return Measured{sum.total / static_cast<double>(sum.count) / rateHz, {}};
}

void AllUnmeasured(TimingMeasurements& timing, const std::string& reason) {
  for (Measured* m : {&timing.level, &timing.periods, &timing.frequency, &timing.period,
                      &timing.positiveWidth, &timing.negativeWidth, &timing.dutyCycle,
                      &timing.riseTime, &timing.rises, &timing.fallTime, &timing.falls}) {
    *m = Unmeasured(reason);
  }
}

}  // namespace

bool MeasureTiming(const SampleSource& source, const SampleClock& clock, const Selection& selection,
                   const SelectionStatistics& statistics, TimingMeasurements& timing,
                   FileError& error, const std::atomic<bool>* cancel) {
  timing = TimingMeasurements{};
  const double range = statistics.maximum - statistics.minimum;
  if (statistics.count < 2 || !(range > 0.0) || !std::isfinite(range)) {
    AllUnmeasured(timing, statistics.count == 0
                              ? "nothing is selected"
                              : "the selection is flat: " + std::string(kFewCrossings));
    return true;
  }
  const double base = statistics.minimum;
  const Levels levels{base + 0.1 * range, base + 0.45 * range, base + 0.5 * range,
                      base + 0.55 * range, base + 0.9 * range};
  EdgeScanner scanner(levels);
  if (!ForEachChunk(
          source, selection.first, selection.count(),
          [&](const double* samples, std::size_t n) { scanner.Feed(samples, n); }, error,
          cancel)) {
    return false;
  }
  if (scanner.irregular) {
    AllUnmeasured(timing,
                  "no regular edges: between its crossings the signal does not swing from "
                  "below 10 % to above 90 % of its range");
    return true;
  }
  timing.level = Measured{levels.mid, {}};
  const Crossings& used =
      scanner.rising.count >= scanner.falling.count ? scanner.rising : scanner.falling;
  const double rate = SampleRateHz(clock);
  if (used.count < 2) {
    AllUnmeasured(timing, kFewCrossings);
    timing.level = Measured{levels.mid, {}};
    return true;
  }
  const int64_t periods = used.count - 1;
  const double periodSamples = (used.last - used.first) / static_cast<double>(periods);
  timing.periods = Count(periods);
  timing.rises = Count(scanner.riseTime.count);
  timing.falls = Count(scanner.fallTime.count);
  if (rate <= 0.0) {
    for (Measured* m :
         {&timing.frequency, &timing.period, &timing.positiveWidth, &timing.negativeWidth,
          &timing.dutyCycle, &timing.riseTime, &timing.fallTime}) {
      *m = Unmeasured(kNoEdgeClockTime);
    }
    return true;
  }
  timing.period = Measured{periodSamples / rate, {}};
  timing.frequency = Measured{rate / periodSamples, {}};
  timing.positiveWidth = MeanSeconds(scanner.positiveWidth, rate, "no whole positive pulse");
  timing.negativeWidth = MeanSeconds(scanner.negativeWidth, rate, "no whole negative pulse");
  timing.dutyCycle = timing.positiveWidth.value
                         ? Measured{*timing.positiveWidth.value / *timing.period.value, {}}
                         : Unmeasured("no whole positive pulse");
  timing.riseTime = MeanSeconds(scanner.riseTime, rate, "no whole rising edge from 10 % to 90 %");
  timing.fallTime = MeanSeconds(scanner.fallTime, rate, "no whole falling edge from 90 % to 10 %");
  return true;
}

TimingTexts MakeTimingTexts(const TimingMeasurements& timing) {
  const auto count = [](double n) { return FormatInt(static_cast<int64_t>(n)); };
  TimingTexts texts;
  texts.level = MeasuredText(timing.level, FormatVolts);
  texts.periods = MeasuredText(timing.periods, count);
  texts.frequency = MeasuredText(timing.frequency, FormatHertz);
  texts.period = MeasuredText(timing.period, FormatSeconds);
  texts.positiveWidth = MeasuredText(timing.positiveWidth, FormatSeconds);
  texts.negativeWidth = MeasuredText(timing.negativeWidth, FormatSeconds);
  texts.dutyCycle = MeasuredText(timing.dutyCycle, FormatPercent);
  texts.riseTime = MeasuredText(timing.riseTime, FormatSeconds);
  texts.rises = MeasuredText(timing.rises, count);
  texts.fallTime = MeasuredText(timing.fallTime, FormatSeconds);
  texts.falls = MeasuredText(timing.falls, count);
  return texts;
}

}  // namespace ktv
