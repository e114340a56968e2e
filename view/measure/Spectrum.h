#pragma once

// The magnitude spectrum of a selection in dBV rms (a sine of 1 V rms reads 0 dBV), from
// 0 Hz to half the sample rate, through one of the windows. A selection longer than the
// transform is averaged over overlapping segments (Welch: the powers of segments that
// overlap by half, the last one ending at the selection's end); a shorter one is one
// segment, padded with zeros to a power of two. The transforms are KISS FFT's
// (PowerTransform.h); a long one, its window and its levels are shared out over threads, and
// every level is the same whatever their number.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/measure/Selection.h"
#include "view/measure/SpectrumWindow.h"

namespace ktv {

inline constexpr std::size_t kDefaultTransform = 1 << 16;
inline constexpr std::size_t kLargestTransform = 1 << 24;

struct SpectrumSettings {
  SpectrumWindow window = SpectrumWindow::kFlatTop;  // the one for amplitudes
  std::size_t transform = kDefaultTransform;         // a power of two, 16 to kLargestTransform
  unsigned threads = 0;  // 0: as many as the transform is worth (TransformThreads)
  // Set by another thread to stop: the spectrum then fails with kMeasureCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct Spectrum {
  std::string reason;  // why there is none; empty when levels holds the spectrum
  double binHz = 0.0;
  std::size_t transform = 0;
  int64_t segments = 0;
  std::vector<double> levels;  // dBV rms per bin, transform / 2 + 1 of them; -inf for none
  std::size_t peakBin = 0;     // the highest bin beyond the main lobe of 0 Hz

  double peakHz() const { return static_cast<double>(peakBin) * binHz; }
  double peakLevel() const { return levels.empty() ? 0.0 : levels[peakBin]; }
};

// The transform's set-up (its twiddles, the window, the buffers), kept by a caller that
// takes spectra again and again (the window while B moves) so each one after the first of
// its length costs only the transform.
class SpectrumWorkspace {
 public:
  SpectrumWorkspace();
  SpectrumWorkspace(const SpectrumWorkspace&) = delete;
  SpectrumWorkspace& operator=(const SpectrumWorkspace&) = delete;
  ~SpectrumWorkspace();

  struct State;
  std::unique_ptr<State> state;
};

// The spectrum of the selection. An edge clock (no sample rate) or fewer than two samples
// give a spectrum with only its reason. False with the read error, or kMeasureCancelled.
bool ComputeSpectrum(const SampleSource& source, const SampleClock& clock,
                     const Selection& selection, const SpectrumSettings& settings,
                     Spectrum& spectrum, FileError& error);
bool ComputeSpectrum(const SampleSource& source, const SampleClock& clock,
                     const Selection& selection, const SpectrumSettings& settings,
                     Spectrum& spectrum, FileError& error, SpectrumWorkspace& workspace);

// What a spectrum is of, its picture's first line: "run.wav: 0.50000 S to 1.00000 S,
// flattop, 4096 points, 3 segments" (the times as the cursor shows them); the reason where
// there is no spectrum.
std::string SpectrumCaption(const std::string& name, const SampleClock& clock,
                            int64_t sampleCount, const Selection& selection,
                            SpectrumWindow window, const Spectrum& spectrum);

// "1000.00 Hz, -3.01030 dBV" of the peak, and of any bin (the dash beyond the last).
std::string SpectrumPeakText(const Spectrum& spectrum);
std::string SpectrumBinText(const Spectrum& spectrum, std::size_t bin);

}  // namespace ktv
