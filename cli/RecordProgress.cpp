/*
 * Builds the one-line progress text of a running recording and redraws it on stderr from a thread
 * of its own. The thread calls the reading callback about five times a second, times the whole run
 * and the part since the trigger with a steady clock, and passes both to ProgressLine, which works
 * out the rate and the time left. The destructor sets the flag the two threads share and joins, so
 * the last line comes from a reading taken after that.
 */
#include "cli/RecordProgress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace ktv {

namespace {

// Past this the time left says nothing a user can act on (over eleven years), and a figure
// made from a count near 2^63 would not fit the clock's text.
constexpr double kMostSecondsLeft = 100'000.0 * 3600.0;

// Hours are neither padded nor wrapped: 3665 s gives "1:01:05", 360000 s gives "100:00:00".
std::string Clock(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string Size(uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Stops at TiB so that the index stays inside the array; 13,000,000 bytes are divided twice and
  // print as "12.4 MiB".
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace

std::string ProgressLine(int64_t elapsedNs, int64_t recordingNs, const ProgressReading& reading,
                         const ProgressPlan& plan) {
  const std::string clock = Clock(elapsedNs / 1'000'000'000);
  if (!reading.waiting.empty()) {
    return clock + "  " + reading.waiting;
  }
  const uint64_t samples = reading.samples;
  const double seconds = static_cast<double>(recordingNs) / 1e9;
  const double rate = seconds > 0.0 ? static_cast<double>(samples) / seconds : 0.0;
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.0f/s", rate);
  std::string line = clock + "  " + std::to_string(samples) + " samples  " + rateText + "  " +
                     Size(reading.fileBytes);
  const auto wanted = static_cast<uint64_t>(plan.requested);
  // The counts are unsigned: without the comparison, a recording past its request would wrap to a
  // huge remainder.
  const double missing = wanted > samples ? static_cast<double>(wanted - samples) : 0.0;
  // Negative means the length is unknown and prints nothing. A duration goes before a sample
  // count, and a known period before the measured rate: 1,750,000 samples missing at 50,000/s
  // leave 35 s.
  double left = -1.0;
  if (plan.durationNs > 0) {
    left = plan.durationNs > recordingNs
               ? static_cast<double>((plan.durationNs - recordingNs) / 1'000'000'000)
               : 0.0;
  } else if (plan.requested > 0 && plan.periodNs > 0) {
    left = missing * static_cast<double>(plan.periodNs) / 1e9;
  } else if (plan.requested > 0 && rate > 0.0) {
    left = missing / rate;
  }
  if (left >= 0.0 && left <= kMostSecondsLeft) {
    line += "  " + Clock(static_cast<int64_t>(left)) + " left";
  }
  return line;
}

ProgressDisplay::ProgressDisplay(Reading read, const ProgressPlan& plan, bool shown)
    : read_(std::move(read)), plan_(plan) {
  if (shown) {
    // The callback runs on this thread, so whatever it refers to must outlive the object.
    thread_ = std::thread([this] { Run(); });
  }
}

ProgressDisplay::~ProgressDisplay() {
  done_.store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ProgressDisplay::Run() {
  const auto start = std::chrono::steady_clock::now();
  const auto since = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                from)
        .count();
  };
  std::optional<std::chrono::steady_clock::time_point> triggered;
  bool last = false;
  while (!last) {
    // Loaded before the reading is taken, so the pass that sees the flag still draws the final
    // figures.
    last = done_.load();
    const ProgressReading reading = read_();
    if (!triggered && reading.waiting.empty()) {
      triggered = std::chrono::steady_clock::now();
    }
    const int64_t recording = triggered ? since(*triggered) : 0;
    // Erase to the end of the line: the line can get shorter.
    std::fprintf(stderr, "\r%s\x1b[K",
                 ProgressLine(since(start), recording, reading, plan_).c_str());
    std::fflush(stderr);
    if (!last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::fprintf(stderr, "\n");
}

}  // namespace ktv
