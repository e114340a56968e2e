/*
 * Turns a set of spectrum levels into a labelled plot on any painter, in two steps that share a
 * layout. MakeSpectrumLayout first derives the axis ranges from the levels and the margins from
 * the font; DrawSpectrum then paints background, grid, readouts, trace, peak and cursor in that
 * order, later items covering earlier ones. SpectrumX and SpectrumY carry values to pixels, and
 * SpectrumBinAt goes back from a pixel column to a bin. Nothing is kept between calls, so the
 * layout must be made again whenever the area, spectrum or font changes.
 */
#include "view/render/SpectrumDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QFontMetrics>
#include <QLineF>
#include <QPaintEngine>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"
#include "view/render/PlotStyle.h"

namespace ktv {

namespace {

constexpr int kPad = 6;
// Space kept between the plot's edge and its labels; the layout's margins and the label cells both
// count on it.
constexpr int kTick = 4;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

std::string LevelLabel(double db) {
  return FormatInt(static_cast<int64_t>(std::lround(db))) + " dBV";
}

// Digits after the point that a grid step needs.
int StepDecimals(double step) {
  // The tiny addition keeps an exact power of ten from rounding down a decade too far. A step of
  // 0.5 has logarithm -0.30, floor -1, so one digit; steps of 1 and above need none.
  return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

}  // namespace

double FrequencyGridStep(double maxHz) {
  // Zero, negative, NaN or infinite input would never satisfy the test in the loop below, which
  // would then run forever.
  if (!(maxHz > 0.0) || !std::isfinite(maxHz)) {
    return 1.0;
  }
  // Starts at the largest power of ten not above a tenth of the range. For 24000 Hz that is 1000:
  // steps of 1000 and 2000 give 24 and 12 divisions, too many, and 5000 gives 4.8, so 5000 is
  // returned.
  double decade = std::pow(10.0, std::floor(std::log10(maxHz / 10.0)));
  for (;; decade *= 10.0) {
    for (const double m : {1.0, 2.0, 5.0}) {
      if (maxHz / (m * decade) <= 10.0 + 1e-9) {
        return m * decade;
      }
    }
  }
}

std::string FrequencyLabel(double hz, double step) {
  if (hz == 0.0) {
    return "0 Hz";
  }
  // The step, not the frequency, picks the unit, so the labels of one axis agree, apart from the
  // bare zero.
  if (step >= 1000.0) {
    return FormatFixed(hz / 1000.0, StepDecimals(step / 1000.0)) + " kHz";
  }
  return FormatFixed(hz, StepDecimals(step)) + " Hz";
}

std::string SpectrumPeakReadout(const Spectrum* spectrum) {
  return "Peak: " + (spectrum ? SpectrumPeakText(*spectrum) : std::string(kNotMeasured));
}

std::string SpectrumCursorReadout(const Spectrum* spectrum, std::optional<std::size_t> bin) {
  return "Cursor: " +
         (spectrum && bin ? SpectrumBinText(*spectrum, *bin) : std::string(kNotMeasured));
}

SpectrumLayout MakeSpectrumLayout(const QRect& area, const Spectrum* spectrum, const QFont& font) {
  SpectrumLayout layout;
  layout.area = area;
  const bool any = spectrum != nullptr && !spectrum->levels.empty();
  layout.maxHz = any ? spectrum->binHz * static_cast<double>(spectrum->levels.size() - 1) : 0.0;
  double highest = -std::numeric_limits<double>::infinity();
  double lowest = std::numeric_limits<double>::infinity();
  if (any) {
    for (const double level : spectrum->levels) {
      // A silent bin may be minus infinity in decibels; letting it in would ruin the range. If no
      // level is finite, the layout's default range stays.
      if (std::isfinite(level)) {
        highest = std::max(highest, level);
        lowest = std::min(lowest, level);
      }
    }
  }
  if (std::isfinite(highest)) {
    // Always leaves headroom: a highest level of -3 gives a top of 0, and exactly 0 gives 10. With
    // top 0, a lowest level of -143 gives a bottom of -150, while -45 would give -50 and is held
    // at -60.
    layout.topDb = std::floor(highest / 10.0) * 10.0 + 10.0;
    layout.bottomDb =
        std::clamp(std::floor(lowest / 10.0) * 10.0, layout.topDb - 160.0, layout.topDb - 60.0);
  }
  layout.labelDb = layout.topDb - layout.bottomDb > 100.0 ? 20 : 10;
  layout.gridHz = FrequencyGridStep(layout.maxHz);

  const QFontMetrics metrics(font);
  layout.lineHeight = metrics.height();
  int labelWidth = 0;
  for (double db = layout.topDb; db >= layout.bottomDb; db -= layout.labelDb) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Text(LevelLabel(db))));
  }
  // The last frequency label is centred on its grid line, so up to half of it may stick out to the
  // right of the plot.
  const int lastLabel = metrics.horizontalAdvance(Text(
      FrequencyLabel(std::floor(layout.maxHz / layout.gridHz) * layout.gridHz, layout.gridHz)));
  const int left = labelWidth + kTick + 2 * kPad;
  const int top = 2 * layout.lineHeight + 2 * kPad;
  const int bottom = layout.lineHeight + kTick + 2 * kPad;
  const int right = std::max(kPad, lastLabel / 2 + kPad);
  // At least two pixels each way, because the position functions work with width - 1 and height -
  // 1, and SpectrumBinAt divides by the former.
  layout.plot =
      QRect(area.left() + left, area.top() + top, std::max(2, area.width() - left - right),
            std::max(2, area.height() - top - bottom));
  return layout;
}

double SpectrumX(const SpectrumLayout& layout, double hz) {
  const double span = layout.plot.width() - 1;
  const double f = layout.maxHz > 0.0 ? std::clamp(hz / layout.maxHz, 0.0, 1.0) : 0.0;
  return layout.plot.left() + f * span;
}

double SpectrumY(const SpectrumLayout& layout, double db) {
  const double span = layout.plot.height() - 1;
  // NaN is caught first since clamp would pass it through; minus infinity simply lands on the
  // bottom edge.
  const double level =
      std::isnan(db) ? layout.bottomDb : std::clamp(db, layout.bottomDb, layout.topDb);
  return layout.plot.top() + (layout.topDb - level) / (layout.topDb - layout.bottomDb) * span;
}

std::size_t SpectrumBinAt(const SpectrumLayout& layout, const Spectrum& spectrum, int x) {
  if (spectrum.levels.empty() || !(spectrum.binHz > 0.0)) {
    return 0;
  }
  // A click left or right of the plot counts as its first or last column.
  const double f =
      std::clamp(static_cast<double>(x - layout.plot.left()) / (layout.plot.width() - 1), 0.0, 1.0);
  const auto bin = static_cast<std::size_t>(std::lround(f * layout.maxHz / spectrum.binHz));
  return std::min(bin, spectrum.levels.size() - 1);
}

void DrawSpectrum(QPainter& painter, const SpectrumLayout& layout, const SpectrumView& view,
                  const QFont& font) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(font);
  painter.fillRect(layout.area, DefaultButtonFace());
  painter.fillRect(layout.plot, QColor::fromRgb(kPlotBackground));
  const QRect& plot = layout.plot;
  // A one-pixel line of a vector picture (SVG, PDF) lies on the pixel's centre, as the
  // raster engine draws it, or a reader spreads it over two pixels.
  const double centre =
      painter.paintEngine() != nullptr && painter.paintEngine()->type() != QPaintEngine::Raster
          ? 0.5
          : 0.0;
  const auto line = [&](double x1, double y1, double x2, double y2) {
    painter.drawLine(QLineF(x1 + centre, y1 + centre, x2 + centre, y2 + centre));
  };

  // The grid, its labels beside and below it.
  painter.setPen(QColor::fromRgb(kTextBlack));
  for (double db = layout.topDb; db >= layout.bottomDb - 1e-9; db -= 10.0) {
    const int y = static_cast<int>(std::lround(SpectrumY(layout, db)));
    painter.setPen(QColor::fromRgb(kSpectrumGridGrey));
    line(plot.left(), y, plot.right(), y);
    // Lines come every 10 dB but labels every labelDb, counted from the top: with 0 to -150 and
    // 20, the labels are 0, -20 and so on to -140.
    if (std::lround(layout.topDb - db) % layout.labelDb == 0) {
      painter.setPen(QColor::fromRgb(kTextBlack));
      const QRect cell(layout.area.left(), y - layout.lineHeight / 2,
                       plot.left() - kTick - kPad - layout.area.left(), layout.lineHeight);
      painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, Text(LevelLabel(db)));
    }
  }
  if (layout.maxHz > 0.0) {
    const int lines = static_cast<int>(std::floor(layout.maxHz / layout.gridHz + 1e-9));
    for (int i = 0; i <= lines; ++i) {
      // Multiplied rather than summed, so rounding errors don't build up along the axis.
      const double hz = i * layout.gridHz;
      const int x = static_cast<int>(std::lround(SpectrumX(layout, hz)));
      painter.setPen(QColor::fromRgb(kSpectrumGridGrey));
      line(x, plot.top(), x, plot.bottom());
      painter.setPen(QColor::fromRgb(kTextBlack));
      const QString label = Text(FrequencyLabel(hz, layout.gridHz));
      const int width = QFontMetrics(font).horizontalAdvance(label);
      painter.drawText(
          QRect(x - width / 2 - 1, plot.bottom() + kTick + kPad / 2, width + 2, layout.lineHeight),
          Qt::AlignCenter, label);
    }
  }
  painter.setPen(QColor::fromRgb(kFrameGrey));
  painter.drawRect(
      QRectF(plot.left() + centre, plot.top() + centre, plot.width() - 1, plot.height() - 1));

  // The readouts above the plot.
  painter.setPen(QColor::fromRgb(kTextBlack));
  const QRect first(plot.left(), layout.area.top() + kPad / 2, plot.width(), layout.lineHeight);
  const QRect second = first.translated(0, layout.lineHeight + kPad / 2);
  painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, Text(view.caption));
  // Empty levels count as no spectrum, so the readouts show the dash and drawing stops before the
  // trace and peak are asked for.
  const Spectrum* spectrum =
      view.spectrum != nullptr && !view.spectrum->levels.empty() ? view.spectrum : nullptr;
  painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, Text(SpectrumPeakReadout(spectrum)));
  if (view.cursorBin) {
    painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter,
                     Text(SpectrumCursorReadout(spectrum, view.cursorBin)));
  }
  if (spectrum == nullptr) {
    painter.restore();
    return;
  }

  // The trace: through every bin where the bins are fewer than the columns, else through
  // the highest bin of each column; on whole pixels, so a vector picture's corners are the
  // raster's.
  const std::vector<double>& levels = spectrum->levels;
  QPolygonF trace;
  if (levels.size() <= static_cast<std::size_t>(plot.width())) {
    for (std::size_t k = 0; k < levels.size(); ++k) {
      trace << QPointF(std::round(SpectrumX(layout, static_cast<double>(k) * spectrum->binHz)),
                       std::round(SpectrumY(layout, levels[k])));
    }
  } else {
    std::vector<double> columns(static_cast<std::size_t>(plot.width()),
                                -std::numeric_limits<double>::infinity());
    // Below 1 here, so neighbouring bins land at most one column apart and no column stays empty;
    // the last bin falls exactly on the last column. With 1025 bins on 801 columns it is 0.78125:
    // bins 2 and 3 both round to column 2, which keeps the higher.
    const double perBin =
        static_cast<double>(plot.width() - 1) / static_cast<double>(levels.size() - 1);
    for (std::size_t k = 0; k < levels.size(); ++k) {
      const auto c = static_cast<std::size_t>(std::lround(static_cast<double>(k) * perBin));
      columns[c] = std::max(columns[c], levels[k]);
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      trace << QPointF(plot.left() + static_cast<double>(c),
                       std::round(SpectrumY(layout, columns[c])));
    }
  }
  // Set only after the labels, which lie outside the plot. It keeps the peak's triangle, reaching
  // 9 pixels above its point, off the readouts, and lasts until the restore.
  painter.setClipRect(plot);
  painter.setPen(QColor::fromRgb(kTraceGreen));
  painter.drawPolyline(trace.translated(centre, centre));

  // The peak: a triangle pointing down at it.
  const double peakX = std::round(SpectrumX(layout, spectrum->peakHz()));
  const double peakY = std::round(SpectrumY(layout, spectrum->peakLevel()));
  painter.setPen(QColor::fromRgb(kSpectrumPeakYellow));
  painter.setBrush(QColor::fromRgb(kSpectrumPeakYellow));
  painter.drawPolygon(QPolygonF{QPointF(peakX - 4, peakY - 9), QPointF(peakX + 4, peakY - 9),
                                QPointF(peakX, peakY - 3)}
                          .translated(centre, centre));
  painter.setBrush(Qt::NoBrush);
  if (view.cursorBin && *view.cursorBin < levels.size()) {
    // Same mapping and rounding as the trace, so the line stands on the bin's own column.
    const int x = static_cast<int>(
        std::lround(SpectrumX(layout, static_cast<double>(*view.cursorBin) * spectrum->binHz)));
    painter.setPen(QColor::fromRgb(kCursorRed));
    line(x, plot.top(), x, plot.bottom());
  }
  painter.restore();
}

}  // namespace ktv
