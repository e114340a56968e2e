#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/ColumnCache.h"
#include "view/CursorReadout.h"
#include "view/CursorState.h"
#include "view/DialogLayout.h"
#include "view/SampleIndex.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"
#include "view/render/PlotPrimitives.h"
#include "view/render/PlotStyle.h"

namespace ktv {
namespace {

constexpr QRgb kFace = qRgb(236, 233, 216);

// The main window's image for a recording, drawn as the window draws it.
class PlotDrawingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "view_render_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      static QGuiApplication app(argc, argv);
    }
  }

  void Load(std::vector<double> recording, int32_t clockDivider = 1) {
    samples = std::move(recording);
    source.emplace(samples.data(), static_cast<int64_t>(samples.size()));
    scene.source = &*source;
    scene.sampleCount = static_cast<int32_t>(samples.size());
    scene.clock = SampleClock{clockDivider, 0};
    BuildZoomLadder(zoom, static_cast<uint32_t>(samples.size()), geometry.columnCount());
    zoom.viewStart = 0;
    cursor = CursorState{};
  }
  void Redraw() { RedrawInto(image); }
  void RedrawInto(QImage& target) {
    QPainter painter(&target);
    FileError error;
    ASSERT_TRUE(RedrawAll(painter, scene, error));
  }
  QRgb Px(int x, int y) const { return image.pixel(x, y); }
  int CursorColumn() const { return SampleToColumn(geometry, zoom, cursor.cursorSample); }
  // Columns in [x1, x2) and rows in [y1, y2) holding black text pixels.
  QRect InkBox(int x1, int x2, int y1, int y2) const {
    QRect box;
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        if (Px(x, y) == qRgb(0, 0, 0)) {
          box = box.united(QRect(x, y, 1, 1));
        }
      }
    }
    return box;
  }

  PlotGeometry geometry = MainWindowPlotGeometry();
  ColumnCache columns;
  ZoomState zoom;
  CursorState cursor;
  std::vector<double> samples;
  std::optional<MemorySamples> source;
  PlotScene scene{geometry,
                  columns,
                  zoom,
                  cursor,
                  nullptr,
                  0,
                  SampleClock{1, 0},
                  ClientRectPixels(),
                  GroupFrameRectsPixels(),
                  QColor::fromRgb(kFace),
                  MakePlotFont(),
                  MakePlotFont(),
                  MakeDefaultMarker()};
  QImage image = MakeOffscreenImage(ClientRectPixels());
};

TEST_F(PlotDrawingTest, BackgroundFramesAndVoltGrid) {
  Load(std::vector<double>(10, 5.0));
  Redraw();
  EXPECT_EQ(image.size(), QSize(1006, 597));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(Px(0, 0), kFace);
  EXPECT_EQ(Px(1005, 596), kFace);
  for (int y : {27, 300, 567}) {
    EXPECT_EQ(Px(144, y), kFrameGrey) << y;
    EXPECT_EQ(Px(882, y), kFrameGrey) << y;
  }
  EXPECT_EQ(Px(700, 27), kFrameGrey);
  EXPECT_EQ(Px(700, 567), kFrameGrey);
  for (int y : {52, 297, 542}) {  // +10 V, 0 V, -10 V
    EXPECT_EQ(Px(700, y), kGridGrey) << y;
    EXPECT_EQ(Px(881, y), kGridGrey) << y;
  }
  EXPECT_EQ(Px(700, 296), kPlotBackground);
  EXPECT_EQ(Px(700, 298), kPlotBackground);
  EXPECT_EQ(Px(700, 51), kPlotBackground);
  // Group frames 1021 and 1023, corners inclusive.
  EXPECT_EQ(Px(9, 27), kFrameGrey);
  EXPECT_EQ(Px(108, 135), kFrameGrey);
  EXPECT_EQ(Px(109, 135), kFace);
  EXPECT_EQ(Px(999, 495), kFrameGrey);
  EXPECT_EQ(Px(950, 300), kFace);
}

TEST_F(PlotDrawingTest, VoltLabelsEndLeftOfThePlotAndStandOnTheirLine) {
  Load(std::vector<double>(10, 5.0));
  Redraw();
  const int height = QFontMetrics(scene.labelFont).height();
  for (int y :
       {geometry.gridYPositive[0], geometry.gridYPositive[10], geometry.gridYNegative[10]}) {
    SCOPED_TRACE(y);
    const QRect ink = InkBox(100, 144, y + 5 - height, y + 14);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right(), 140);  // the cell ends at plotRect.left - 4
    EXPECT_GE(ink.right(), 136);
    EXPECT_LE(ink.bottom(), y + 5);
    EXPECT_GE(ink.top(), y + 6 - height);
  }
}

TEST_F(PlotDrawingTest, StaircaseWithFewerSamplesThanColumns) {
  Load({0.0, 10.0, -10.0, 0.0});  // columns 0, 184, 369, 553
  cursor.cursorSample = 4;
  Redraw();
  const int left = geometry.plotRect.left;
  auto green = [&](int x) {
    std::vector<int> rows;
    for (int y = geometry.plotRect.top; y <= geometry.plotRect.bottom; ++y) {
      if (Px(x, y) == kTraceGreen) {
        rows.push_back(y);
      }
    }
    return rows;
  };
  EXPECT_EQ(green(left), (std::vector<int>{297}));
  EXPECT_EQ(green(left + 183), (std::vector<int>{297}));
  const std::vector<int> step = green(left + 184);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(step.front(), 52);
  EXPECT_EQ(step.back(), 297);
  EXPECT_EQ(step.size(), 297u - 52u + 1u);  // drawn over the grid
  EXPECT_EQ(green(left + 185), (std::vector<int>{52}));
}

TEST_F(PlotDrawingTest, OutOfRangeSamplesLieOnTheEdgeRows) {
  Load({20.0, -20.0});
  cursor.cursorSample = 0;
  Redraw();
  const int x = geometry.plotRect.left + 369;  // 1 x 368.5 + 0.5
  EXPECT_EQ(Px(x, 28), kTraceGreen);
  EXPECT_EQ(Px(x, 566), kTraceGreen);
  EXPECT_EQ(Px(x, 27), kFrameGrey);
  EXPECT_EQ(Px(x, 567), kFrameGrey);
  EXPECT_EQ(Px(geometry.plotRect.left + 10, 28), kTraceGreen);
  EXPECT_EQ(Px(geometry.plotRect.left + 10, 29), kPlotBackground);
}

TEST_F(PlotDrawingTest, EnvelopeWithMoreSamplesThanColumns) {
  std::vector<double> recording(100000, 0.0);
  recording[50000] = 10.0;
  recording[50001] = -10.0;
  Load(recording);
  cursor.cursorSample = 1000;
  Redraw();
  const int x = geometry.plotRect.left + 369;  // 50000 x 737 / 100000 = 368.5
  EXPECT_EQ(Px(x, 52), kTraceGreen);
  EXPECT_EQ(Px(x, 542), kTraceGreen);
  EXPECT_EQ(Px(x, 541), kTraceGreen);
  EXPECT_EQ(Px(x, 53), kTraceGreen);
  EXPECT_EQ(Px(x - 1, 53), kPlotBackground);
  EXPECT_EQ(Px(x + 1, 53), kPlotBackground);
}

TEST_F(PlotDrawingTest, CursorAtTheEndLiesOnTheFrameAndMovingRestoresIt) {
  Load(std::vector<double>(1000, 2.5));
  cursor.cursorSample = 1000;
  Redraw();
  EXPECT_EQ(CursorColumn(), 882);
  for (int y : {25, 26, 27, 300, 566}) {
    EXPECT_EQ(Px(882, y), kCursorRed) << y;
  }
  EXPECT_EQ(Px(882, 567), kFrameGrey);
  EXPECT_EQ(Px(877, 14), kCursorRed);  // marker 877 ... 887 x 14 ... 24
  EXPECT_EQ(Px(887, 24), kCursorRed);
  EXPECT_EQ(Px(888, 24), kFace);
  EXPECT_EQ(geometry.markerRect, (Rect{877, 14, 888, 25}));

  cursor.cursorSample = 500;
  {
    QPainter painter(&image);
    MoveCursor(painter, scene, 882, CursorColumn());
  }
  for (int y : {27, 300, 566}) {
    EXPECT_EQ(Px(882, y), kFrameGrey) << y;
  }
  EXPECT_EQ(Px(882, 25), kFace);
  EXPECT_EQ(Px(882, 26), kFace);
  EXPECT_EQ(Px(887, 20), kFace);
}

// A move repaints only a strip, yet must leave the image a full redraw would.
TEST_F(PlotDrawingTest, MoveCursorEqualsAFullRedraw) {
  std::vector<double> recording(1000);
  for (size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<double>(i % 37) * 0.6 - 11.5;
  }
  Load(recording);
  auto moveAlong = [&](std::initializer_list<uint32_t> path) {
    Redraw();
    for (uint32_t position : path) {
      SCOPED_TRACE(position);
      const int oldX = CursorColumn();
      cursor.cursorSample = position;
      {
        QPainter painter(&image);
        MoveCursor(painter, scene, oldX, CursorColumn());
      }
      const QImage moved = image.copy();
      Redraw();
      ASSERT_EQ(moved, image);
    }
  };
  ZoomInStep(zoom, 600, 1000);  // view 350 ... 849
  cursor.cursorSample = 600;
  moveAlong({601, 500, 400, 350, 849, 850, 700});
  // A view ending at the recording's end: the cursor reaches the frame line.
  zoom.viewStart = 500;
  cursor.cursorSample = 1000;
  moveAlong({500, 1000, 999, 750});
}

// B at the recording's end lies on the frame's column as the cursor does there: its line
// over the frame's rows of the plot, its stem down to the frame line, which stays grey.
TEST_F(PlotDrawingTest, CursorBAtTheEndLiesOnTheFrame) {
  Load(std::vector<double>(1000, 2.5));
  MeasureMarks marks;
  marks.cursorB = 1000;
  scene.marks = &marks;
  Redraw();
  for (int y : {14, 24, 26, 28, 300, 566}) {
    EXPECT_EQ(Px(882, y), kCursorBBlue) << y;
  }
  EXPECT_EQ(Px(882, 27), kFrameGrey);
  EXPECT_EQ(Px(882, 567), kFrameGrey);
}

// Either cursor's move repaints a strip and the band, yet leaves the image a fresh full
// redraw draws, with B and the markers shown: B through the cursor and over a marker, on
// the first column and on the frame at the recording's end, shown, hidden, out of view and
// back; the cursor through B and onto the frame beside it; at every rung, in a view from
// the recording's start and in one to its end.
TEST_F(PlotDrawingTest, MovesOfEitherCursorEqualAFullRedraw) {
  std::vector<double> recording(1000);
  for (size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<double>(i % 37) * 0.6 - 11.5;
  }
  Load(recording);
  MeasureMarks marks;
  scene.marks = &marks;
  enum class Who { kA, kB, kHideB };
  // Where a step goes: a column of the view, dx columns on; kOutside a position out of the
  // view where the view leaves one (else the recording's far end, on the frame or column 0).
  enum class At { kFirst, kLast, kEnd, kCursor, kMarker, kOutside };
  struct Step {
    Who who;
    At at;
    int dx = 0;
  };
  const Step steps[] = {
      {Who::kB, At::kCursor},     {Who::kB, At::kFirst},      {Who::kB, At::kFirst, 1},
      {Who::kB, At::kCursor, -2}, {Who::kB, At::kCursor, -1}, {Who::kB, At::kCursor},
      {Who::kB, At::kCursor, 1},  {Who::kB, At::kCursor, 2},  {Who::kB, At::kMarker, -1},
      {Who::kB, At::kMarker},     {Who::kB, At::kMarker, 1},  {Who::kB, At::kMarker, 6},
      {Who::kB, At::kLast, -1},   {Who::kB, At::kLast},       {Who::kB, At::kEnd},
      {Who::kA, At::kLast, -1},   {Who::kA, At::kLast},       {Who::kA, At::kEnd},
      {Who::kA, At::kLast},       {Who::kB, At::kLast},       {Who::kB, At::kCursor},
      {Who::kA, At::kMarker},     {Who::kA, At::kCursor, 1},  {Who::kB, At::kOutside},
      {Who::kA, At::kFirst},      {Who::kB, At::kFirst},      {Who::kA, At::kFirst, 1},
      {Who::kHideB, At::kFirst},  {Who::kA, At::kMarker, -1}, {Who::kB, At::kMarker, -1},
      {Who::kB, At::kOutside},    {Who::kB, At::kFirst, 3},
  };
  for (uint32_t level = 0; level <= zoom.maxZoomLevel; ++level) {
    for (const bool toEnd : {false, true}) {
      zoom.zoomLevel = level;
      const uint64_t len = VisibleLength(zoom);
      zoom.viewStart = toEnd ? 1000 - len : 0;
      cursor.cursorSample = zoom.viewStart + len / 2;
      marks.cursorB.reset();
      marks.markers = {ColumnToSample(geometry, zoom, CursorColumn() + 4), zoom.viewStart};
      Redraw();
      const int markerColumn = SampleToColumn(geometry, zoom, marks.markers[0]);
      for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "rung " << level << (toEnd ? " to the end" : "") << ", step " << i);
        const Step& step = steps[i];
        const int x = step.dx + (step.at == At::kFirst    ? geometry.plotRect.left
                                 : step.at == At::kLast   ? geometry.plotRect.right
                                 : step.at == At::kEnd    ? geometry.plotRect.right + 1
                                 : step.at == At::kCursor ? CursorColumn()
                                                          : markerColumn);
        const uint64_t position =
            step.at == At::kOutside ? (toEnd ? 0 : 1000) : ColumnToSample(geometry, zoom, x);
        QPainter painter(&image);
        if (step.who == Who::kA) {
          const int oldX = CursorColumn();
          cursor.cursorSample = position;
          MoveCursor(painter, scene, oldX, CursorColumn());
        } else {
          const std::optional<uint64_t> oldB = marks.cursorB;
          marks.cursorB = step.who == Who::kB ? std::optional<uint64_t>(position) : std::nullopt;
          MoveCursorB(painter, scene, oldB);
        }
        painter.end();
        QImage fresh = MakeOffscreenImage(ClientRectPixels());
        RedrawInto(fresh);
        ASSERT_EQ(image, fresh);
      }
    }
  }
}

TEST_F(PlotDrawingTest, BannerColourPerState) {
  Load({1.0});
  Redraw();
  const Rect box = scene.groupFrameRects[5];
  const struct {
    BannerState state;
    QRgb fill;
    bool text;
  } cases[] = {{BannerState::StandBy, kBannerStandBy, true},
               {BannerState::Acquiring, kBannerAcquiring, true},
               {BannerState::Waiting, kBannerWaiting, true},
               {static_cast<BannerState>(7), kFace, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    {
      QPainter painter(&image);
      DrawStatusBanner(painter, scene, c.state);
    }
    EXPECT_EQ(Px(box.left, box.top), kFrameGrey);
    EXPECT_EQ(Px(box.right, box.bottom), kFrameGrey);
    EXPECT_EQ(Px(box.left + 1, box.top + 1), c.fill);
    EXPECT_EQ(Px(box.right - 1, box.bottom - 1), c.fill);
    const QRect ink = InkBox(box.left + 1, box.right, box.top + 1, box.bottom);
    EXPECT_EQ(!ink.isEmpty(), c.text);
    if (c.text) {
      EXPECT_LE(ink.bottom(), box.bottom - 9);
      const int middle = box.left + (box.right - box.left) / 2;
      EXPECT_LE(std::abs((ink.left() + ink.right()) / 2 - middle), 2);
    }
  }
}

TEST_F(PlotDrawingTest, TimeLinesAndLabels) {
  Load(std::vector<double>(1000000, 0.0));
  cursor.cursorSample = 1000000;
  Redraw();
  // Spacing 100,000: positions 0, 100000 ... 900000.
  for (int j = 0; j < 10; ++j) {
    const int x = SampleToColumn(geometry, zoom, j * 100000u);
    EXPECT_EQ(Px(x, 400), kGridGrey) << j;
    EXPECT_EQ(Px(x + 1, 400), kPlotBackground) << j;
    EXPECT_FALSE(InkBox(x - 10, x + 11, 0, 13).isEmpty()) << j;     // time above
    EXPECT_FALSE(InkBox(x - 10, x + 11, 568, 581).isEmpty()) << j;  // index below
  }
  EXPECT_EQ(SampleToColumn(geometry, zoom, 0), geometry.plotRect.left);
  EXPECT_EQ(Px(882 - 1, 400), kPlotBackground);  // no line at the end position
}

// At the deepest zoom of 10,000 samples at 50 kHz the times ("100.80 mS") are
// wider than their lines are apart: every other label goes, every line stays,
// and no ink in the label rows lies outside the cells that are left.
TEST_F(PlotDrawingTest, LabelsThinOutWhereTheyWouldRunTogetherAndTheLinesStay) {
  Load(std::vector<double>(10000, 0.0));
  const QFontMetrics metrics(scene.labelFont);
  const auto positionsInView = [&] {
    std::vector<uint64_t> positions;
    const uint64_t spacing = TimeGridSpacing(VisibleLength(zoom));
    for (uint64_t p = 0; p < zoom.viewStart + VisibleLength(zoom); p += spacing) {
      if (p == 0 ? zoom.viewStart == 0 : p > zoom.viewStart) {
        positions.push_back(p);
      }
    }
    return positions;
  };
  const auto inkOutsideCells = [&](const std::vector<QRect>& cells) {
    int stray = 0;
    for (const int bottom : {geometry.upperLabelBand.bottom, geometry.lowerLabelBand.bottom}) {
      for (int y = bottom - metrics.height(); y < bottom; ++y) {
        for (int x = geometry.plotRect.left - 40; x < geometry.plotRect.right + 40; ++x) {
          const bool inCell = std::any_of(cells.begin(), cells.end(),
                                          [&](const QRect& r) { return r.contains(x, y); });
          stray += Px(x, y) == qRgb(0, 0, 0) && !inCell ? 1 : 0;
        }
      }
    }
    return stray;
  };

  // The whole recording: ten labels with room between them, none left out.
  Redraw();
  EXPECT_EQ(TimeLabelRects(scene).size(), 2 * positionsInView().size());

  while (ZoomInStep(zoom, 5041, 10000)) {
  }
  cursor.cursorSample = 5041;  // off the grid lines
  ASSERT_EQ(VisibleLength(zoom), 78u);
  Redraw();
  const std::vector<uint64_t> positions = positionsInView();
  const std::vector<QRect> cells = TimeLabelRects(scene);
  ASSERT_GE(positions.size(), 14u);
  EXPECT_LT(cells.size(), 2 * positions.size());
  EXPECT_GE(cells.size(), positions.size() - 2);  // every other one, not fewer
  for (std::size_t a = 0; a < cells.size(); ++a) {
    for (std::size_t b = a + 1; b < cells.size(); ++b) {
      EXPECT_FALSE(cells[a].intersects(cells[b])) << a << " " << b;
    }
  }
  for (const uint64_t p : positions) {
    EXPECT_EQ(Px(SampleToColumn(geometry, zoom, p), 400), kGridGrey) << p;
  }
  EXPECT_EQ(inkOutsideCells(cells), 0);
}

// Over the zoom ladder and the scroll positions of each level, for times in
// each unit and an edge clock and two sizes of the font: the stride stays put
// while the view scrolls, no two labels drawn stand closer than a space of the
// font (closer, they read as one word: "100 mS120 mS"), and halving the stride
// brings two closer in some view of the level, so no label is left out that
// would have fitted.
TEST_F(PlotDrawingTest, LabelsStandASpaceApartAndStayWhileTheViewScrolls) {
  int space = 0;
  // At least a space of the font between neighbours of one row.
  const auto crowded = [&space](const std::vector<QRect>& cells) {
    for (std::size_t a = 0; a < cells.size(); ++a) {
      for (std::size_t b = 0; b < cells.size(); ++b) {
        if (a != b && cells[a].top() == cells[b].top() && cells[a].left() <= cells[b].left() &&
            cells[b].left() - (cells[a].right() + 1) < space) {
          return true;
        }
      }
    }
    return false;
  };
  const struct {
    uint32_t count;
    int32_t divider;
    bool thins;  // the edge clock's indexes are narrow enough for every level
  } recordings[] = {{10000, 1, true},  {18500, 1, true},     {5000, 2, true},
                    {30000, 20, true}, {60000, 50000, true}, {9000, -1, false}};
  for (const auto& r : recordings) {
    for (const int pixels : {11, 12}) {
      scene.labelFont.setPixelSize(pixels);
      space = QFontMetrics(scene.labelFont).horizontalAdvance(QLatin1Char(' '));
      ASSERT_GT(space, 1);
      Load(std::vector<double>(r.count, 0.0), r.divider);
      int thinnedLevels = 0;
      for (zoom.zoomLevel = 0; zoom.zoomLevel <= zoom.maxZoomLevel; ++zoom.zoomLevel) {
        const uint64_t lastStart = r.count - VisibleLength(zoom);
        zoom.viewStart = 0;
        const uint32_t stride = TimeLabelStride(scene);
        bool halfTouches = false;
        // Every start where there are few; else about fifty, by a step that
        // meets every residue of the grid spacing.
        const uint64_t by = lastStart > 200 ? lastStart / 500 * 10 + 3 : 1;
        for (uint64_t start = 0; start <= lastStart; start += by) {
          zoom.viewStart = start;
          const std::string where = std::to_string(r.count) + " samples, divider " +
                                    std::to_string(r.divider) + ", level " +
                                    std::to_string(zoom.zoomLevel) + ", start " +
                                    std::to_string(start) + ", " + std::to_string(pixels) + " px";
          ASSERT_EQ(TimeLabelStride(scene), stride) << where;
          ASSERT_FALSE(crowded(TimeLabelRects(scene, stride))) << where;
          halfTouches = halfTouches || (stride > 1 && crowded(TimeLabelRects(scene, stride / 2)));
        }
        EXPECT_EQ(halfTouches, stride > 1) << r.count << " level " << zoom.zoomLevel;
        thinnedLevels += stride > 1 ? 1 : 0;
      }
      if (pixels == 12) {  // the window's font
        EXPECT_EQ(thinnedLevels > 0, r.thins) << r.count << " samples";
      }
    }
  }
}

// A recording read as a file is read, through its index, draws the very pixels the same
// samples draw from memory, at every rung around a spike.
TEST_F(PlotDrawingTest, AnIndexedFileDrawsAsTheSamplesInMemoryDo) {
  std::vector<double> recording(3'000'017);
  for (std::size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<float>(9.0 * std::sin(static_cast<double>(i) * 2e-6) +
                                      0.5 * std::sin(static_cast<double>(i) * 0.37));
  }
  recording[1'234'567] = 10.75;
  Load(recording);
  SampleIndex index;
  index.Append(samples.data(), samples.size());
  const test::ReadOnlySamples file(samples);
  cursor.cursorSample = 1'234'567;
  for (zoom.zoomLevel = 0; zoom.zoomLevel <= zoom.maxZoomLevel; zoom.zoomLevel += 3) {
    RecentreView(zoom, cursor.cursorSample, samples.size());
    scene.source = &*source;
    scene.index = nullptr;
    Redraw();
    const QImage fromMemory = image;
    scene.source = &file;
    scene.index = &index;
    Redraw();
    EXPECT_EQ(image, fromMemory) << "level " << zoom.zoomLevel;
  }
}

// The trace written straight into the image is the trace the painter's fills give (a clip
// keeps the painter to its fills), at the device pixel ratios a screen may have: short
// segments scattered over the rows (a slow wave), and tall ones side by side reaching both
// edges of the plot and past them (a fast swing beyond the scale, with NaN), which are
// written a row at a time.
TEST_F(PlotDrawingTest, TheTraceWrittenDirectlyIsTheTraceFilled) {
  std::vector<double> slow(200'000);
  std::vector<double> swing(200'000);
  for (std::size_t i = 0; i < slow.size(); ++i) {
    const auto x = static_cast<double>(i);
    slow[i] = 10.9 * std::sin(x * 1e-3) * std::cos(x * 3e-5);
    swing[i] = i % 997 == 0 ? std::numeric_limits<double>::quiet_NaN()
                            : 12.0 * std::sin(x * 0.9) * std::cos(x * 2e-5);
  }
  for (const std::vector<double>* recording : {&slow, &swing}) {
    Load(*recording);
    cursor.cursorSample = 150'000;
    for (const qreal ratio : {1.0, 2.0, 1.5, 3.0}) {
      for (const uint32_t level : {0u, 6u, zoom.maxZoomLevel}) {
        zoom.zoomLevel = level;
        RecentreView(zoom, cursor.cursorSample, samples.size());
        QImage direct = MakeOffscreenImage(ClientRectPixels(), ratio);
        RedrawInto(direct);
        QImage filled = MakeOffscreenImage(ClientRectPixels(), ratio);
        {
          QPainter painter(&filled);
          painter.setClipRect(QRect(QPoint(0, 0), filled.deviceIndependentSize().toSize()));
          FileError error;
          ASSERT_TRUE(RedrawAll(painter, scene, error));
        }
        EXPECT_EQ(direct, filled) << (recording == &slow ? "slow" : "swing") << ", ratio " << ratio
                                  << ", level " << level;
      }
    }
  }
}

// The labels' stride is kept between redraws of a level, but never past a change of what it
// was measured for: the font, the recording's length, its clock. Each change below changes
// the stride, and what is drawn is what a fresh measure draws.
TEST_F(PlotDrawingTest, TheKeptLabelStrideFollowsWhatItWasMeasuredFor) {
  Load(std::vector<double>(10000, 0.0));
  while (ZoomInStep(zoom, 5041, 10000)) {
  }
  cursor.cursorSample = 5041;
  Redraw();
  uint32_t before = columns.labels.stride;
  const auto drawnAsAfresh = [&](const char* what) {
    SCOPED_TRACE(what);
    Redraw();
    const QImage kept = image;
    const uint32_t stride = columns.labels.stride;
    columns.labels = {};
    Redraw();
    EXPECT_EQ(kept, image);
    EXPECT_EQ(stride, columns.labels.stride);
    EXPECT_NE(stride, before) << "the change should change the stride";
    before = stride;
  };
  scene.labelFont.setPixelSize(36);
  drawnAsAfresh("a larger font");
  scene.labelFont.setPixelSize(12);
  drawnAsAfresh("the font again");
  scene.clock = SampleClock{-1, 0};
  drawnAsAfresh("an edge clock");
  scene.sampleCount = 10'000'000'000;  // its last lines, the widest, have ten digits
  drawnAsAfresh("a longer recording");
  scene.clock = SampleClock{0, 7};
  drawnAsAfresh("a file's own rate");
  scene.clock = SampleClock{0, 50000};
  drawnAsAfresh("another rate");
}

// A file cut short while open: the redraw fails with the read's error and draws nothing,
// so the image and the columns keep what they showed.
TEST_F(PlotDrawingTest, AFailedReadDrawsNothing) {
  Load(std::vector<double>(5000, 1.0));
  cursor.cursorSample = 2500;
  Redraw();
  const QImage before = image;
  const ColumnCache columnsBefore = columns;
  const test::FailingSamples cut(samples, 4000);
  scene.source = &cut;
  zoom.zoomLevel = 1;
  RecentreView(zoom, 4000, 5000);
  QPainter painter(&image);
  FileError error;
  EXPECT_FALSE(RedrawAll(painter, scene, error));
  painter.end();
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  EXPECT_EQ(image, before);
  EXPECT_EQ(columns.columnMinY, columnsBefore.columnMinY);
  EXPECT_EQ(columns.columnMaxY, columnsBefore.columnMaxY);
}

// Past 2^32 samples, on the instrument's clocks, a file's own rate and an edge clock, the
// labels of every rung tried keep their stride while the view scrolls and stand a space
// apart; their texts come from the clock (the time of sample 2^32 at 44.1 kHz).
TEST_F(PlotDrawingTest, LabelsOfARecordingPast32Bits) {
  const QFontMetrics metrics(scene.labelFont);
  const int space = metrics.horizontalAdvance(QLatin1Char(' '));
  const auto crowded = [&](const std::vector<QRect>& cells) {
    for (std::size_t a = 0; a + 1 < cells.size(); ++a) {
      for (std::size_t b = a + 1; b < cells.size(); ++b) {
        const QRect& l = cells[a].left() <= cells[b].left() ? cells[a] : cells[b];
        const QRect& r = cells[a].left() <= cells[b].left() ? cells[b] : cells[a];
        if (l.top() == r.top() && r.left() - (l.right() + 1) < space) {
          return true;
        }
      }
    }
    return false;
  };
  const uint64_t past = (uint64_t{1} << 32) + 5;
  const struct {
    uint64_t count;
    SampleClock clock;
  } recordings[] = {
      {past, {1, 0}}, {4'320'000'000, {0, 44100}}, {past, {50000, 0}}, {past, {-1, 0}}};
  const MemorySamples none(nullptr, 0);  // the labels read no sample
  for (const auto& r : recordings) {
    scene.source = &none;
    scene.sampleCount = r.count;
    scene.clock = r.clock;
    BuildZoomLadder(zoom, r.count, geometry.columnCount());
    for (const uint32_t level : {0u, 1u, 7u, 15u, 20u, zoom.maxZoomLevel}) {
      zoom.zoomLevel = level;
      const uint64_t lastStart = r.count - VisibleLength(zoom);
      zoom.viewStart = 0;
      const uint32_t stride = TimeLabelStride(scene);
      for (const uint64_t start : {uint64_t{0}, lastStart / 3 + 7, lastStart}) {
        zoom.viewStart = start;
        SCOPED_TRACE(testing::Message()
                     << r.count << " samples, clock " << r.clock.clockDivider << "/"
                     << r.clock.rateHz << ", level " << level << ", start " << start);
        ASSERT_EQ(TimeLabelStride(scene), stride);
        ASSERT_FALSE(crowded(TimeLabelRects(scene, stride)));
      }
    }
  }
  std::string text;
  ASSERT_TRUE(CursorTimeText(SampleClock{0, 44100}, 4'320'000'000, uint64_t{1} << 32, text));
  EXPECT_EQ(text, "97391.548662132 S");  // 2^32 / 44100 s = 97391.5486621315...
}

TEST_F(PlotDrawingTest, FewSamplesHaveALineAtEverySample) {
  Load({1, 2, 3, 4, 5});
  cursor.cursorSample = 5;
  Redraw();
  for (uint32_t i = 0; i < 5; ++i) {
    const int x = SampleToColumn(geometry, zoom, i);
    EXPECT_EQ(Px(x, 450), kGridGrey) << i;
  }
}

TEST_F(PlotDrawingTest, EdgeClockShowsTheIndexInBothLabelRows) {
  auto labelsMatch = [&](int32_t divider) {
    Load(std::vector<double>(1000, 0.0), divider);
    Redraw();
    const int x = SampleToColumn(geometry, zoom, 500);
    const int height = QFontMetrics(scene.labelFont).height();
    const QImage upper = image.copy(x - 40, 13 - height, 80, height);
    const QImage lower = image.copy(x - 40, 581 - height, 80, height);
    return upper == lower && !InkBox(x - 40, x + 40, 13 - height, 13).isEmpty();
  };
  EXPECT_TRUE(labelsMatch(-1));
  EXPECT_FALSE(labelsMatch(1));  // "10 mS" above "500"
}

// The picture of the plot holds everything drawn outside the panels (frame, volt and time
// labels, trace, cursor and marker) and nothing of a panel or the banner, at ratio 1 and 2.
TEST_F(PlotDrawingTest, ThePlotPictureHoldsThePlotAndNoPanel) {
  std::vector<double> recording(18500);
  for (size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<double>(i % 41) * 0.5 - 10.0;
  }
  Load(recording);
  cursor.cursorSample = 18500;  // the end position: the cursor on the frame's right line
  Redraw();
  const Rect area = PlotPictureRect(scene);
  const QRect picture(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
  for (const Rect& frame : scene.groupFrameRects) {
    EXPECT_FALSE(
        picture.intersects(QRect(QPoint(frame.left, frame.top), QPoint(frame.right, frame.bottom))))
        << frame.left << "," << frame.top;
  }
  const auto inAPanel = [&](int x, int y) {
    return std::any_of(
        scene.groupFrameRects.begin(), scene.groupFrameRects.end(),
        [&](const Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; });
  };
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Px(x, y) != kFace && !inAPanel(x, y)) {
        ++drawn;
        ASSERT_TRUE(picture.contains(x, y)) << x << "," << y << " is left out";
      }
    }
  }
  EXPECT_GT(drawn, 100000);
  const QImage copied = PlotPicture(image, scene);
  EXPECT_EQ(copied, image.copy(picture));
  EXPECT_EQ(copied.pixel(CursorColumn() - area.left, geometry.plotRect.top + 5 - area.top),
            kCursorRed);

  QImage sharp = MakeOffscreenImage(ClientRectPixels(), 2.0);
  RedrawInto(sharp);
  const QImage fine = PlotPicture(sharp, scene);
  EXPECT_EQ(fine.devicePixelRatio(), 2.0);
  EXPECT_EQ(fine.size(), 2 * picture.size());
  EXPECT_EQ(fine, sharp.copy(QRect(2 * picture.topLeft(), 2 * picture.size())));
}

// At a device pixel ratio of 2 the same drawing lands on twice the pixels in
// each direction: lines two device pixels wide where they were one, the same
// places in logical pixels, and text rendered at the finer grid rather than
// blown up from the ratio-1 picture.
TEST_F(PlotDrawingTest, RatioTwoDrawsAtDeviceResolutionInTheSameGeometry) {
  std::vector<double> recording(1000);
  for (size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<double>(i % 37) * 0.5 - 9.0;
  }
  Load(recording);
  cursor.cursorSample = 500;
  Redraw();
  image.setDevicePixelRatio(1.0);
  QImage sharp = MakeOffscreenImage(ClientRectPixels(), 2.0);
  RedrawInto(sharp);
  ASSERT_EQ(sharp.size(), QSize(2012, 1194));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(1006, 597));
  const QImage blownUp = image.scaled(sharp.size());  // each pixel a 2 x 2 block

  const auto twoWide = [&](int x, int y, bool vertical, QRgb colour) {
    const int dx = vertical ? 1 : 0;
    const int dy = vertical ? 0 : 1;
    return sharp.pixel(2 * x, 2 * y) == colour && sharp.pixel(2 * x + dx, 2 * y + dy) == colour &&
           sharp.pixel(2 * x - dx, 2 * y - dy) != colour &&
           sharp.pixel(2 * x + 2 * dx, 2 * y + 2 * dy) != colour;
  };
  const int x = geometry.plotRect.left + 300;
  EXPECT_TRUE(twoWide(x, geometry.gridYPositive[10], false, kGridGrey));  // volt lines
  EXPECT_TRUE(twoWide(x, geometry.gridYNegative[10], false, kGridGrey));
  EXPECT_TRUE(twoWide(geometry.plotFrameRect.left, 300, true, kFrameGrey));  // the frame
  const int cursorX = CursorColumn();
  EXPECT_TRUE(twoWide(cursorX, 300, true, kCursorRed));
  // Everything but text is the blown-up picture, pixel for pixel.
  for (int y : {geometry.plotRect.top + 5, geometry.gridYPositive[3], 300, 560}) {
    for (int px = 2 * geometry.plotRect.left; px <= 2 * geometry.plotRect.right + 1; ++px) {
      ASSERT_EQ(sharp.pixel(px, 2 * y), blownUp.pixel(px, 2 * y)) << px << "," << y;
    }
  }

  // Text: the "10V" label and the banner, inked at device resolution.
  const int height = QFontMetrics(scene.labelFont).height();
  const Rect& banner = scene.groupFrameRects[5];
  const QRect texts[] = {QRect(100, geometry.gridYPositive[10] + 6 - height, 40, height),
                         QRect(banner.left + 1, banner.top + 1, banner.right - banner.left - 1,
                               banner.bottom - banner.top - 1)};
  for (const QRect& logical : texts) {
    const QRect device(logical.topLeft() * 2, logical.size() * 2);
    const QImage fine = sharp.copy(device);
    ASSERT_NE(fine, blownUp.copy(device));
    int fineInk = 0;
    int coarseInk = 0;
    for (int y = 0; y < fine.height(); ++y) {
      for (int px = 0; px < fine.width(); ++px) {
        fineInk += fine.pixel(px, y) == qRgb(0, 0, 0);
        coarseInk += blownUp.pixel(device.left() + px, device.top() + y) == qRgb(0, 0, 0);
      }
    }
    EXPECT_GT(fineInk, 0);
    // About as much ink: the same text at the same size, not a different one.
    EXPECT_LT(std::abs(fineInk - coarseInk), coarseInk / 2);
  }
}

}  // namespace
}  // namespace ktv

namespace ktv {
namespace {

// The background leaves no pixel of the client as it found it: drawn over black, it is what it
// is drawn over the button face, at whole and fractional device pixel ratios, in the window's
// geometry and one whose plot reaches past the client.
TEST_F(PlotDrawingTest, TheBackgroundCoversTheWholeClient) {
  PlotGeometry wide;
  ASSERT_TRUE(MakePlotGeometry(Rect{0, 0, 400, 300}, Rect{-5, 20, 420, 250}, 11, 11, wide));
  for (const PlotGeometry& g : {MainWindowPlotGeometry(), wide}) {
    geometry = g;
    for (const qreal ratio : {1.0, 2.0, 1.5}) {
      SCOPED_TRACE(testing::Message()
                   << "ratio " << ratio << ", plot from x " << geometry.plotRect.left);
      QImage overBlack = MakeOffscreenImage(ClientRectPixels(), ratio);
      QImage overFace = overBlack.copy();
      overFace.fill(QColor::fromRgb(kFace));
      for (QImage* target : {&overBlack, &overFace}) {
        QPainter painter(target);
        DrawBackground(painter, scene);
      }
      EXPECT_TRUE(overBlack == overFace);
    }
  }
}

// Text cells drawn by one TextCells are those DrawTextCell draws one at a time, whatever font
// and pen the painter had, with fills between them; the painter's own come back after.
TEST_F(PlotDrawingTest, TextCellsDrawEachCellAsOnItsOwn) {
  QFont other("Serif", 17);
  const QPen red(QColor(200, 0, 0));
  const struct Cell {
    const char* text;
    int x;
    int y;
    TextAlign align;
    QRgb background;
  } cells[] = {
      {"0V", 60, 40, TextAlign::Right, kFace},
      {"-10V", 60, 80, TextAlign::Right, kFace},
      {"12:34:56.789", 300, 40, TextAlign::Centre, kFace},
      {"1234567", 301, 80, TextAlign::Centre, kPlotBackground},
      {"Stand by", 500, 120, TextAlign::Centre, kBannerStandBy},
  };
  const QFont fonts[] = {scene.labelFont, QFont("Sans", 14, QFont::Bold)};
  for (const QFont& font : fonts) {
    QImage alone = MakeOffscreenImage(ClientRectPixels());
    QImage together = alone.copy();
    {
      QPainter painter(&alone);
      painter.setFont(other);
      painter.setPen(red);
      for (const Cell& c : cells) {
        DrawTextCell(painter, font, QString::fromLatin1(c.text), c.x, c.y, c.align,
                     QColor::fromRgb(c.background));
        painter.fillRect(c.x, c.y + 5, 30, 3, QColor::fromRgb(kTraceGreen));
      }
    }
    {
      QPainter painter(&together);
      painter.setFont(other);
      painter.setPen(red);
      {
        TextCells batch(painter, font);
        for (const Cell& c : cells) {
          batch.Draw(QString::fromLatin1(c.text), c.x, c.y, c.align, QColor::fromRgb(c.background));
          painter.fillRect(c.x, c.y + 5, 30, 3, QColor::fromRgb(kTraceGreen));
        }
      }
      EXPECT_EQ(painter.font(), other);
      EXPECT_EQ(painter.pen(), red);
    }
    EXPECT_TRUE(alone == together);
  }
}

}  // namespace
}  // namespace ktv
