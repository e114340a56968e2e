// The live trace on its own: the monitor against a store the test fills by
// hand, so it can be held exactly one sample short of a column.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RunFixture.h"
#include "acquisition/ProgressMonitor.h"
#include "view/VoltScale.h"
#include "view/render/PlotStyle.h"

namespace ktv::test {
namespace {

using namespace std::chrono_literals;

class ProgressMonitor : public RunFixture {
 protected:
  // Stores samples below count (what the engine does before it raises the count).
  void Store(int32_t count) { state.acquiredCount.store(count, std::memory_order_release); }
  bool Green(int x, double volts) {
    return Pixel(x, VoltsToY(state.geometry, volts)) == (kTraceGreen & 0xffffffu);
  }
};

// A column is drawn once its last sample is stored, not a sample before: the
// final image replaces every live column, so only the live one shows a column
// taken early, without its last sample (here a spike).
TEST_F(ProgressMonitor, DrawsAColumnOnlyOnceItsLastSampleIsStored) {
  constexpr int32_t kCount = 2000;
  state.settings.triggerMode = 0;
  BuildLiveColumnMap(state.geometry, kCount, state.columns);
  const int32_t last = state.columns.columnLastSample[0];
  ASSERT_GE(last, 1) << "column 0 holds more than one sample";
  for (int32_t i = 0; i < kCount; ++i) {
    state.samples[i] = 0.0;
  }
  state.samples[last] = 9.0;
  const int x = state.geometry.plotRect.left;

  std::thread monitor(ProgressMonitorThread, std::ref(state), std::ref(*host), host->Scene());
  Store(last);
  // Long enough for a monitor that polls every 10 ms to have drawn it.
  bool drawnEarly = false;
  for (int i = 0; i < 20 && !drawnEarly; ++i) {
    std::this_thread::sleep_for(10ms);
    drawnEarly = Green(x, 0.0);
  }
  EXPECT_FALSE(drawnEarly) << "column 0 drawn with " << last << " of its " << last + 1
                           << " samples stored";
  Store(last + 1);
  EXPECT_TRUE(host->WaitFor(10s, [&] { return Green(x, 9.0); }))
      << "column 0 drawn without its last sample";
  EXPECT_TRUE(Green(x, 0.0)) << "the column reaches from 0 V to the spike";

  state.acquisitionDone.store(true, std::memory_order_release);
  monitor.join();
  EXPECT_TRUE(state.monitorDone.load());
}

}  // namespace
}  // namespace ktv::test
