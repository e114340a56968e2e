#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "numtext/NumberFormat.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "view/ViewMapping.h"

namespace ktv {
namespace {

using test::Window;

constexpr QRgb kRed = qRgb(255, 0, 0);

class WindowCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = static_cast<double>(i) / 100.0;
    }
    w.window->show();
    w.Record(ramp);
  }

  void Send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w.window->mapToGlobal(p)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &event);
  }
  void Press(QPoint p) { Send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
  void DragTo(QPoint p) { Send(QEvent::MouseMove, p, Qt::LeftButton); }
  void Release(QPoint p) { Send(QEvent::MouseButtonRelease, p, Qt::NoButton); }

  const PlotGeometry& g() { return w.window->geometry; }
  int MidY() { return (g().plotRect.top + g().plotRect.bottom) / 2; }
  bool Dragging() { return w.window->cursor.cursorDragging; }
  bool Ticking() { return w.window->cursorTimer.isActive(); }

  Window w;
};

TEST_F(WindowCursor, GrabsWithinTwoColumnsOrOnTheMarker) {
  const int x0 = g().plotRect.left;  // the cursor at sample 0
  struct Case {
    QPoint p;
    bool grabbed;
  } const cases[] = {
      {{x0 + 3, MidY()}, false},
      {{x0 - 3, MidY()}, false},
      {{x0 + 2, MidY()}, true},
      {{x0 - 2, g().plotRect.bottom + 20}, true},  // far below the plot
      {{g().markerRect.right - 1, g().markerRect.top}, true},
      {{g().markerRect.right, g().markerRect.top}, false},
  };
  for (const Case& c : cases) {
    Press(c.p);
    EXPECT_EQ(Dragging(), c.grabbed) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(Ticking(), c.grabbed);
    Release(c.p);
    EXPECT_FALSE(Ticking());
    EXPECT_FALSE(Dragging());
  }
}

TEST_F(WindowCursor, FollowsTheMouseAndRedrawsTheLineAndReadouts) {
  const int x0 = g().plotRect.left;
  const int x1 = x0 + 100;
  Press({x0, MidY()});
  DragTo({x1, MidY()});
  const uint32_t expected = ColumnToSample(g(), w.window->zoom, x1);
  ASSERT_GT(expected, 0u);
  test::Eventually([&] { return w.window->cursor.cursorSample == expected; });
  EXPECT_EQ(w.window->cursor.cursorSample, expected);
  Release({x1, MidY()});
  EXPECT_FALSE(Ticking());

  const QImage image = w.window->SnapshotImage();
  EXPECT_EQ(image.pixel(x1, MidY()), kRed);
  EXPECT_NE(image.pixel(x0, MidY()), kRed);
  EXPECT_EQ(w.ui().voltageReadout->text().toStdString(),
            FormatFixed(w.window->samples[expected], 5) + " V");
}

TEST_F(WindowCursor, PastTheRightEdgeAtFullViewSitsOnTheEndPosition) {
  Press({g().plotRect.left, MidY()});
  DragTo({g().plotRect.right + 40, MidY()});
  test::Eventually([&] { return w.window->cursor.cursorSample == 1000u; });
  EXPECT_EQ(w.window->cursor.cursorSample, 1000u);
  Release({g().plotRect.right + 40, MidY()});
  EXPECT_EQ(w.window->zoom.viewStart, 0u);
  EXPECT_EQ(w.ui().voltageReadout->text(), "9.99000 V");
  EXPECT_EQ(w.window->SnapshotImage().pixel(g().plotRect.right + 1, MidY()), kRed);
}

TEST_F(WindowCursor, HeldAtAnEdgeOfAZoomedViewScrollsToTheEnd) {
  w.window->OnZoomIn();
  w.window->OnZoomIn();
  const uint32_t len = VisibleLength(w.window->zoom);
  ASSERT_EQ(len, 250u);
  ASSERT_EQ(w.window->zoom.viewStart, 0u);
  Press({g().plotRect.left, MidY()});
  DragTo({g().plotRect.right + 5, MidY()});
  test::Eventually([&] { return w.window->zoom.viewStart == 1000u - len; });
  EXPECT_EQ(w.window->zoom.viewStart, 1000u - len);
  EXPECT_EQ(w.window->cursor.cursorSample, 1000u);
  DragTo({g().plotRect.left - 5, MidY()});
  test::Eventually([&] { return w.window->zoom.viewStart == 0u; });
  EXPECT_EQ(w.window->zoom.viewStart, 0u);
  EXPECT_EQ(w.window->cursor.cursorSample, 0u);
  Release({g().plotRect.left - 5, MidY()});
  EXPECT_FALSE(Ticking());
}

TEST_F(WindowCursor, MovingWithoutTheButtonArmsAndTicksThenDoNothing) {
  Press({g().plotRect.left, MidY()});
  Send(QEvent::MouseMove, {g().plotRect.left + 200, MidY()}, Qt::NoButton);
  EXPECT_FALSE(Dragging());
  EXPECT_TRUE(Ticking());  // armed
  QTest::qWait(30);
  EXPECT_EQ(w.window->cursor.cursorSample, 0u);
  Press({g().plotRect.left + 1, MidY()});  // a new grab drags again
  EXPECT_TRUE(Dragging());
  Release({g().plotRect.left + 1, MidY()});
  EXPECT_FALSE(Ticking());
}

TEST_F(WindowCursor, ZoomButtonsStepTheLadderKeepTheCursorAndTakeTheFocus) {
  QApplication::setActiveWindow(w.window.get());
  w.window->cursor.cursorSample = 700;
  const QString dc = w.ui().dcReadout->text();
  w.ui().zoomInButton->click();
  EXPECT_EQ(w.window->zoom.zoomLevel, 1u);
  EXPECT_EQ(w.window->zoom.viewStart, 450u);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomInButton);
  EXPECT_TRUE(w.ui().zoomOutButton->isEnabled());
  w.ui().zoomInButton->click();
  EXPECT_EQ(w.window->zoom.viewStart, 575u);
  w.ui().zoomOutButton->click();
  EXPECT_EQ(w.window->zoom.zoomLevel, 1u);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomOutButton);
  w.ui().zoomNormalButton->click();
  EXPECT_EQ(w.window->zoom.zoomLevel, 0u);
  EXPECT_EQ(w.window->zoom.viewStart, 0u);
  EXPECT_EQ(w.window->cursor.cursorSample, 700u);
  EXPECT_FALSE(w.ui().zoomOutButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomNormalButton);
  EXPECT_EQ(w.ui().dcReadout->text(), dc);
  EXPECT_EQ(w.window->SnapshotImage().pixel(SampleToColumn(g(), w.window->zoom, 700), MidY()),
            kRed);
}

TEST(WindowCursorWithoutData, ClicksDoNothing) {
  Window w;
  w.window->show();
  const int x0 = w.window->geometry.plotRect.left;
  QTest::mousePress(w.window.get(), Qt::LeftButton, {}, QPoint(x0, 100));
  EXPECT_FALSE(w.window->cursorTimer.isActive());
  EXPECT_FALSE(w.window->cursor.cursorDragging);
  QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, QPoint(x0, 100));
}

TEST(WindowImage, StartImageShowsTheEmptyPlotFramesAndStandBy) {
  Window w;
  const PlotGeometry& g = w.window->geometry;
  const QImage image = w.window->SnapshotImage();
  ASSERT_EQ(image.size(), QSize(1006, 597));
  const int x = g.plotRect.left + 10;
  EXPECT_EQ(image.pixel(x, g.gridYPositive[0] + 3), qRgb(0, 0, 0));    // plot area
  EXPECT_EQ(image.pixel(x, g.gridYPositive[5]), qRgb(168, 168, 168));  // 5 V line
  EXPECT_EQ(image.pixel(g.plotFrameRect.left, g.gridYPositive[0] + 3), qRgb(128, 128, 128));
  const Rect banner = w.window->groupFrameRects[5];
  EXPECT_EQ(image.pixel(banner.left + 2, banner.top + 2), qRgb(0, 191, 255));  // Stand by
  EXPECT_EQ(image.pixel(banner.left, banner.top + 2), qRgb(128, 128, 128));
  const Rect device = w.window->groupFrameRects[0];
  EXPECT_EQ(image.pixel(device.left, (device.top + device.bottom) / 2), qRgb(128, 128, 128));
  // No cursor before a recording exists.
  EXPECT_NE(image.pixel(g.plotRect.left, g.gridYPositive[0] + 3), kRed);
  EXPECT_NE(image.pixel(g.plotRect.left, g.markerBandRect.top + 5), kRed);

  // The paint handler puts that image on the screen.
  w.window->show();
  const QImage screen = w.window->grab().toImage();
  EXPECT_EQ(screen.pixel(x, g.gridYPositive[0] + 3), image.pixel(x, g.gridYPositive[0] + 3));
  EXPECT_EQ(screen.pixel(x, g.gridYPositive[5]), qRgb(168, 168, 168));
}

}  // namespace
}  // namespace ktv
