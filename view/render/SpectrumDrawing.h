#pragma once

// A spectrum drawn into any QPainter (the spectrum window, a PNG, an SVG): levels in dBV
// against frequency from 0 Hz to half the sample rate, a grid line every 10 dB and at round
// frequencies with their labels, the trace (the highest level of the bins each pixel column
// covers, so no peak falls between columns), the peak marked with its readout, and the
// spectrum's own cursor with its readout.

#include <cstddef>
#include <optional>
#include <string>

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRgb>

#include "view/measure/Spectrum.h"

namespace ktv {

inline constexpr QRgb kSpectrumPeakYellow = qRgb(255, 255, 0);
inline constexpr QRgb kSpectrumGridGrey = qRgb(72, 72, 72);  // dim: the trace stands out

// What a spectrum picture shows besides the levels.
struct SpectrumView {
  const Spectrum* spectrum = nullptr;  // with levels; none draws the empty frame
  std::optional<std::size_t> cursorBin;
  std::string caption;  // the first line: the recording, the window, the selection
};

// Where things go in a picture of `area`, and the axes' ranges.
struct SpectrumLayout {
  QRect area;
  QRect plot;  // the levels' rectangle; its left edge is 0 Hz, its right half the rate
  double topDb = 0.0;
  double bottomDb = -120.0;
  double maxHz = 0.0;
  double gridHz = 1.0;  // between vertical grid lines
  int labelDb = 10;     // between level labels (a grid line every 10 dB either way)
  int lineHeight = 0;
};

// The top is the 10 dB above the highest level; the bottom reaches the lowest level, 60 dB
// below the top at least and 160 dB at most.
SpectrumLayout MakeSpectrumLayout(const QRect& area, const Spectrum* spectrum, const QFont& font);

// Pixel positions of a frequency and a level (clamped into the plot), and the bin nearest a
// pixel column (for a click on the picture).
double SpectrumX(const SpectrumLayout& layout, double hz);
double SpectrumY(const SpectrumLayout& layout, double db);
std::size_t SpectrumBinAt(const SpectrumLayout& layout, const Spectrum& spectrum, int x);

// "Peak: 1000.00 Hz, -3.01030 dBV" and "Cursor: ..."; the dash without a spectrum.
std::string SpectrumPeakReadout(const Spectrum* spectrum);
std::string SpectrumCursorReadout(const Spectrum* spectrum, std::optional<std::size_t> bin);

// A round grid step for a frequency axis up to maxHz: 1, 2 or 5 times a power of ten giving
// four to ten divisions. Its labels: "0 Hz", "500 Hz", "12.5 kHz".
double FrequencyGridStep(double maxHz);
std::string FrequencyLabel(double hz, double step);

void DrawSpectrum(QPainter& painter, const SpectrumLayout& layout, const SpectrumView& view,
                  const QFont& font);

}  // namespace ktv
