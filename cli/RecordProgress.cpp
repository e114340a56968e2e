/*
 * Shows a recording's progress on one terminal line that is rewritten about five times a second. A
 * thread owned by the display fetches the counts through the caller's reading function and formats
 * them with ProgressLine, which depends on nothing but its arguments. The destructor ends the
 * thread after a last update.
 */
#include "cli/RecordProgress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace ktv {

namespace {

// Past this the time left says nothing a user can act on (over eleven years), and a figure
// made from a count near 2^63 would not fit the clock's text.
constexpr double kMostSecondsLeft = 100'000.0 * 3600.0;

// Hours are not wrapped into days: 3725 gives "1:02:05".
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
  // Stops at the last unit, so the index stays inside the array: 1536 gives "1.5 KiB", and very
  // large sizes stay in TiB.
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace

std::string ProgressLine(int64_t elapsedNs, uint64_t samples, uint64_t fileBytes, int64_t requested,
                         int64_t endNs) {
  const double seconds = static_cast<double>(elapsedNs) / 1e9;
  const double rate = seconds > 0.0 ? static_cast<double>(samples) / seconds : 0.0;
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.0f/s", rate);
  std::string line = Clock(elapsedNs / 1'000'000'000) + "  " + std::to_string(samples) +
                     " samples  " + rateText + "  " + Size(fileBytes);
  // Negative means no estimate. A set end time goes before a requested count, which needs a rate
  // above zero to divide by: 400 of 1000 samples after 2 s are 200/s, so 3 s are left.
  double left = -1.0;
  if (endNs > 0) {
    left = endNs > elapsedNs ? static_cast<double>((endNs - elapsedNs) / 1'000'000'000) : 0.0;
  } else if (requested > 0 && rate > 0.0) {
    const auto wanted = static_cast<uint64_t>(requested);
    left = wanted > samples ? static_cast<double>(wanted - samples) / rate : 0.0;
  }
  if (left >= 0.0 && left <= kMostSecondsLeft) {
    line += "  " + Clock(static_cast<int64_t>(left)) + " left";
  }
  return line;
}

// Without a terminal on stderr no thread starts and read is not called. Otherwise read runs on
// that thread until the destructor returns, so what it uses must live as long.
ProgressDisplay::ProgressDisplay(Reading read, int64_t requested, int64_t endNs)
    : read_(std::move(read)), requested_(requested), endNs_(endNs) {
  if (::isatty(STDERR_FILENO) == 1) {
    thread_ = std::thread([this] { Run(); });
  }
}

ProgressDisplay::~ProgressDisplay() {
  done_.store(true);
  if (thread_.joinable()) {
    // Can wait for the rest of a 200 ms pause, as the flag does not interrupt the sleep.
    thread_.join();
  }
}

void ProgressDisplay::Run() {
  const auto start = std::chrono::steady_clock::now();
  bool last = false;
  while (!last) {
    // Taken before the counts are read, so the last pass shows counts fetched after the end was
    // signalled.
    last = done_.load();
    uint64_t samples = 0;
    uint64_t bytes = 0;
    read_(samples, bytes);
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    // Erase to the end of the line: the line can get shorter.
    std::fprintf(stderr, "\r%s\x1b[K",
                 ProgressLine(elapsed, samples, bytes, requested_, endNs_).c_str());
    std::fflush(stderr);
    if (!last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::fprintf(stderr, "\n");
}

}  // namespace ktv
