/*
 * Shows the measurements at cursors A and B as a grid of labels, one for each Readout. Measure()
 * fills the cursor pair and the selection statistics directly on the calling thread, then starts
 * job_ for the timing, whose result is written to the labels later on the UI thread. The
 * statistics feed the timing, so they are taken first. Show() is the path by which text and
 * tooltips reach the labels after construction, and ClearAll() puts the dash in all of them. The
 * source must stay alive until the job has been stopped by SetRecording(), ClearAll() or the
 * destructor.
 */
#include "app/MeasurementPanel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <utility>

#include "view/measure/CursorPair.h"
#include "view/measure/MeasureText.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Timing.h"

namespace ktv {

namespace {

// The three tables below must together name each Readout once. The constructor creates labels only
// from them, and ClearAll() writes to every entry of values_, so a readout left out would be a
// null pointer there.
struct Caption {
  Readout readout;
  const char* text;
};

// The summary column in the words of the window's own summary group.
constexpr Caption kPairCaptions[] = {
    {Readout::kBTime, "B Time"},
    {Readout::kBVoltage, "B Voltage"},
    {Readout::kDeltaTime, "\u0394t"},
    {Readout::kDeltaVoltage, "\u0394V"},
    {Readout::kInverseDeltaTime, "1/\u0394t"},
    {Readout::kSamples, "Samples A\u2013B"},
};
constexpr Caption kSelectionCaptions[] = {
    {Readout::kDcAverage, "DC [Average]"},  {Readout::kAcRms, "AC [rms]"},
    {Readout::kMaximum, "Maximum"},         {Readout::kMinimum, "Minimum"},
    {Readout::kPeakToPeak, "Peak to Peak"},
};
constexpr Caption kTimingCaptions[] = {
    {Readout::kLevel, "Level"},          {Readout::kPeriods, "Periods"},
    {Readout::kFrequency, "Frequency"},  {Readout::kPeriod, "Period"},
    {Readout::kPositiveWidth, "+Width"}, {Readout::kNegativeWidth, "-Width"},
    {Readout::kDutyCycle, "Duty Cycle"}, {Readout::kRiseTime, "Rise Time"},
    {Readout::kRises, "Rises"},          {Readout::kFallTime, "Fall Time"},
    {Readout::kFalls, "Falls"},
};

constexpr const char* kNoRecording = "no recording is shown";

// What the timing thread hands back: the measurements when read is true, otherwise the error that
// stopped the reading.
struct TimingTaken {
  TimingMeasurements timing;
  bool read = true;
  FileError error;
};

}  // namespace

MeasurementPanel::MeasurementPanel(QWidget* parent)
    : QWidget(parent),
      pairGroup_(new QGroupBox(QStringLiteral("Cursor B"), this)),
      selectionGroup_(new QGroupBox(QStringLiteral("Selection A\u2013B"), this)),
      timingGroup_(new QGroupBox(QStringLiteral("Timing"), this)) {
  const auto fill = [this](QGroupBox* group, const auto& captions) {
    auto* form = new QFormLayout(group);
    for (const Caption& caption : captions) {
      auto* label = new QLabel(QString::fromUtf8(kNotMeasured), group);
      label->setTextInteractionFlags(Qt::TextSelectableByMouse);
      // Room for a long value is reserved from the start, so the columns need not shift as
      // readouts change between the dash and numbers.
      label->setMinimumWidth(
          label->fontMetrics().horizontalAdvance(QStringLiteral("-0.000000 mS")));
      values_[static_cast<std::size_t>(caption.readout)] = label;
      form->addRow(QString::fromUtf8(caption.text), label);
    }
  };
  fill(pairGroup_, kPairCaptions);
  fill(selectionGroup_, kSelectionCaptions);
  fill(timingGroup_, kTimingCaptions);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(pairGroup_);
  layout->addWidget(selectionGroup_);
  layout->addWidget(timingGroup_);
  ClearAll(kNoRecording);
}

MeasurementPanel::~MeasurementPanel() {
  // The thread reads a source this panel does not own, so it is stopped before any member goes.
  job_.Cancel();
}

std::string MeasurementPanel::text(Readout readout) const {
  return value(readout)->text().toStdString();
}

std::string MeasurementPanel::toolTip(Readout readout) const {
  return value(readout)->toolTip().toStdString();
}

// Empty text becomes the dash, so callers can pass on a text that could not be made together with
// its reason. An empty reason also removes the tooltip left by an earlier measurement.
void MeasurementPanel::Show(Readout readout, const std::string& text, const std::string& reason) {
  QLabel* label = value(readout);
  label->setText(QString::fromStdString(text.empty() ? std::string(kNotMeasured) : text));
  label->setToolTip(QString::fromStdString(reason));
}

void MeasurementPanel::ClearAll(const std::string& reason) {
  // A timing still under way would otherwise arrive later and write its values over the dashes.
  job_.Cancel();
  for (std::size_t r = 0; r < kReadoutCount; ++r) {
    Show(static_cast<Readout>(r), kNotMeasured, reason);
  }
}

void MeasurementPanel::SetRecording(const SampleSource* source, const SampleIndex* index,
                                    const SampleClock& clock, int64_t count) {
  // The job is stopped before the pointers change. Once this returns, the thread no longer reads
  // the previous source, and the caller may free it.
  job_.Cancel();
  source_ = source;
  index_ = index;
  clock_ = clock;
  count_ = source ? count : 0;
  ClearAll(kNoRecording);
}

void MeasurementPanel::Measure(int64_t a, std::optional<int64_t> b) {
  // Without B, the pair and the selection have nothing to show, so their groups are hidden even
  // when the measuring below stops early.
  pairGroup_->setVisible(b.has_value());
  selectionGroup_->setVisible(b.has_value());
  if (source_ == nullptr || count_ == 0) {
    ClearAll(source_ == nullptr ? kNoRecording : "the recording holds no samples");
    return;
  }
  FileError error;
  // A failed read clears every readout, including pair values already shown in this call, so that
  // no numbers from a half-finished measurement remain.
  const auto failed = [&] { ClearAll(FileErrorCause(FileAccess::kRead, "the recording", error)); };
  if (b) {
    CursorPair pair;
    if (!MeasureCursorPair(*source_, a, *b, pair, error)) {
      failed();
      return;
    }
    const CursorPairTexts texts = MakeCursorPairTexts(pair, clock_, count_);
    Show(Readout::kBTime, texts.bTime, texts.bTime.empty() ? "an edge clock has no time axis" : "");
    Show(Readout::kBVoltage, texts.bVoltage);
    Show(Readout::kDeltaTime, texts.deltaTime);
    Show(Readout::kDeltaVoltage, texts.deltaVoltage);
    Show(Readout::kInverseDeltaTime, texts.inverseDeltaTime, texts.inverseReason);
    Show(Readout::kSamples, texts.samples);
  }
  // Without B the statistics are still taken, over the whole recording, because the timing needs
  // them; their labels are then filled inside the hidden group.
  const Selection selection = b ? SelectionBetween(a, *b, count_) : WholeRecording(count_);
  SelectionStatistics statistics;
  if (!MeasureSelection(*source_, index_, selection, statistics, error)) {
    failed();
    return;
  }
  const SummaryTexts summary = SelectionTexts(statistics);
  Show(Readout::kDcAverage, summary.dcAverage);
  Show(Readout::kAcRms, summary.acRms);
  Show(Readout::kMaximum, summary.maximum);
  Show(Readout::kMinimum, summary.minimum);
  Show(Readout::kPeakToPeak, summary.peakToPeak);

  // Local copies let the lambda below capture values instead of this, so the thread does not touch
  // members that the UI thread may change meanwhile.
  const SampleSource* source = source_;
  const SampleClock clock = clock_;
  // Starting a job stops the one before and waits for it, so while the cursor moves only the last
  // position's timing arrives. Until then the timing labels keep their old values.
  job_.Start<TimingTaken>(
      [=](const std::atomic<bool>& cancel) {
        TimingTaken taken;
        // When cancelled, whatever this returns is dropped by the job, so a stopped reading is not
        // shown as a failure.
        taken.read = MeasureTiming(*source, clock, selection, statistics, taken.timing, taken.error,
                                   &cancel);
        return taken;
      },
      [this](TimingTaken taken) {
        if (!taken.read) {
          const std::string reason =
              FileErrorCause(FileAccess::kRead, "the recording", taken.error);
          // Only the timing readouts fall back to the dash; the pair and the statistics were read
          // successfully and stay.
          for (const Caption& caption : kTimingCaptions) {
            Show(caption.readout, kNotMeasured, reason);
          }
          return;
        }
        const TimingMeasurements& t = taken.timing;
        const TimingTexts texts = MakeTimingTexts(t);
        // Pairs each label with its measurement, for the reason, and its text. The pointers lead
        // into taken and texts, which both outlive the loop below.
        const std::pair<Readout, std::pair<const Measured*, const std::string*>> shown[] = {
            {Readout::kLevel, {&t.level, &texts.level}},
            {Readout::kPeriods, {&t.periods, &texts.periods}},
            {Readout::kFrequency, {&t.frequency, &texts.frequency}},
            {Readout::kPeriod, {&t.period, &texts.period}},
            {Readout::kPositiveWidth, {&t.positiveWidth, &texts.positiveWidth}},
            {Readout::kNegativeWidth, {&t.negativeWidth, &texts.negativeWidth}},
            {Readout::kDutyCycle, {&t.dutyCycle, &texts.dutyCycle}},
            {Readout::kRiseTime, {&t.riseTime, &texts.riseTime}},
            {Readout::kRises, {&t.rises, &texts.rises}},
            {Readout::kFallTime, {&t.fallTime, &texts.fallTime}},
            {Readout::kFalls, {&t.falls, &texts.falls}},
        };
        for (const auto& [readout, measured] : shown) {
          Show(readout, *measured.second, measured.first->reason);
        }
      });
}

}  // namespace ktv
