#pragma once

// The readouts measuring adds beside the window's own: cursor B and the pair (B's time and
// voltage, delta t, delta V, 1/delta t, the samples from A to B), the selection's summary
// column (while B is shown), and the timing of the selection, or of the whole recording
// without B. A readout that cannot be made shows the dash, its tooltip saying why. The pair
// and the statistics come at once (the index holds what a selection needs); the timing reads
// every sample, so it is taken on a thread of its own and its readouts keep their last
// values until it comes.

#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/MeasureJob.h"
#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/SampleIndex.h"
#include "view/measure/Selection.h"

namespace ktv {

enum class Readout {
  kBTime,
  kBVoltage,
  kDeltaTime,
  kDeltaVoltage,
  kInverseDeltaTime,
  kSamples,
  kDcAverage,
  kAcRms,
  kMaximum,
  kMinimum,
  kPeakToPeak,
  kLevel,
  kPeriods,
  kFrequency,
  kPeriod,
  kPositiveWidth,
  kNegativeWidth,
  kDutyCycle,
  kRiseTime,
  kRises,
  kFallTime,
  kFalls,
};
inline constexpr std::size_t kReadoutCount = static_cast<std::size_t>(Readout::kFalls) + 1;

class MeasurementPanel final : public QWidget {
 public:
  explicit MeasurementPanel(QWidget* parent = nullptr);
  ~MeasurementPanel() override;

  // The recording measured; null: none (every readout the dash). The source is read on the
  // panel's thread until the next call, which waits for it; the index, where there is one,
  // only on the UI thread.
  // Of the source's samples the first `count` are measured (a followed file's indexed ones).
  void SetRecording(const SampleSource* source, const SampleIndex* index, const SampleClock& clock,
                    int64_t count);
  // Measures at cursor A and, where it is shown, B (positions 0 to the count).
  void Measure(int64_t a, std::optional<int64_t> b);

  std::string text(Readout readout) const;
  std::string toolTip(Readout readout) const;
  QLabel* value(Readout readout) const { return values_[static_cast<std::size_t>(readout)]; }
  QGroupBox* pairGroup() const { return pairGroup_; }
  QGroupBox* selectionGroup() const { return selectionGroup_; }
  QGroupBox* timingGroup() const { return timingGroup_; }
  // The timing is being taken.
  bool busy() const { return job_.running(); }

 private:
  void Show(Readout readout, const std::string& text, const std::string& reason = {});
  void ClearAll(const std::string& reason);
  void TakeTiming(const Selection& selection, double maximum, double minimum, int64_t count);

  std::array<QLabel*, kReadoutCount> values_{};
  QGroupBox* pairGroup_;
  QGroupBox* selectionGroup_;
  QGroupBox* timingGroup_;
  const SampleSource* source_ = nullptr;
  const SampleIndex* index_ = nullptr;
  SampleClock clock_;
  int64_t count_ = 0;
  MeasureJob job_;
};

}  // namespace ktv
