// The measurement cursor: grab (or a click in the plot), follow, release and
// the 10 ms tick that moves it or scrolls the view; the cursor keys; and the
// wheel, which zooms around the cursor.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <optional>

#include "app/CtestDlg.h"
#include "ui_CtestDlg.h"
#include "view/CursorKeys.h"
#include "view/ViewMapping.h"
#include "view/WheelSteps.h"

namespace ktv {

namespace {

Point PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return Point{p.x(), p.y()};
}

// The key with exactly these modifiers: plain for the cursor (with Ctrl or Alt a key is
// someone else's), Shift for cursor B.
std::optional<CursorKey> CursorKeyOf(const QKeyEvent& event, Qt::KeyboardModifiers modifiers) {
  if ((event.modifiers() & ~Qt::KeypadModifier) != modifiers) {
    return std::nullopt;
  }
  switch (event.key()) {
    case Qt::Key_Left:
      return CursorKey::kLeft;
    case Qt::Key_Right:
      return CursorKey::kRight;
    case Qt::Key_PageUp:
      return CursorKey::kPageUp;
    case Qt::Key_PageDown:
      return CursorKey::kPageDown;
    case Qt::Key_Home:
      return CursorKey::kHome;
    case Qt::Key_End:
      return CursorKey::kEnd;
    default:
      return std::nullopt;
  }
}

}  // namespace

void CtestDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (!CursorUsable()) {
      return;
    }
    draggingB = PlaceBWithMouse(*event, true);
    if (draggingB) {
      return;
    }
    if (GrabCursor(runState.cursor, runState.geometry, runState.zoom, PointOf(event))) {
      cursorTimer.start();
      // A click moves the cursor at once, not a tick later.
      OnCursorTimer();
    }
  }
  QDialog::mousePressEvent(event);
}

void CtestDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!CursorUsable()) {
    return;
  }
  if (draggingB) {
    draggingB = (event->buttons() & Qt::LeftButton) != 0 && PlaceBWithMouse(*event, false);
    return;
  }
  FollowMouse(runState.cursor, PointOf(event), (event->buttons() & Qt::LeftButton) != 0);
  QDialog::mouseMoveEvent(event);
}

void CtestDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    draggingB = false;
    cursorTimer.stop();
    ReleaseCursor(runState.cursor);
  }
  QDialog::mouseReleaseEvent(event);
}

// A run writes the cursor, zoom and settings on its own thread from the moment
// Start is clicked, while hasData may still show the previous recording.
bool CtestDlg::CursorUsable() const {
  return !runState.running.load() && runState.settings.hasData &&
         (!openedFile || openedFile->Unchanged());
}

void CtestDlg::OnCursorTimer() {
  if (!runState.cursor.cursorDragging || !CursorUsable()) {
    return;
  }
  DrawCursorChange(TickCursor(runState.cursor, runState.zoom, runState.geometry, Shown().count));
}

void CtestDlg::DrawCursorChange(const CursorTick& tick) {
  if (tick.change == CursorChange::Moved) {
    MoveCursorWithReadouts(tick.oldColumn, tick.newColumn);
  } else if (tick.change == CursorChange::Scrolled) {
    RedrawAll();
  }
}

bool CtestDlg::CursorKeyPressed(const QKeyEvent& event) {
  const std::optional<CursorKey> key = CursorKeyOf(event, Qt::NoModifier);
  if (!key || !CursorUsable()) {
    return false;
  }
  DrawCursorChange(
      MoveCursorByKey(runState.cursor, runState.zoom, runState.geometry, Shown().count, *key));
  return true;
}

bool CtestDlg::MeasureKeyPressed(const QKeyEvent& event) {
  const std::optional<CursorKey> key = CursorKeyOf(event, Qt::ShiftModifier);
  if (!key || !CursorUsable() || !measure->b()) {
    return false;
  }
  // B steps as the cursor would, the view following it.
  CursorState b;
  b.cursorSample = *measure->b();
  const CursorTick tick = MoveCursorByKey(b, runState.zoom, runState.geometry, Shown().count, *key);
  if (tick.change != CursorChange::None) {
    measure->PlaceB(b.cursorSample, tick.change == CursorChange::Scrolled);
  }
  return true;
}

// Over the plot, with its labels and the marker strip, where the zoom buttons work.
void CtestDlg::wheelEvent(QWheelEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool overPlot = runState.geometry.plotFrameRect.left <= p.x() &&
                        p.x() <= runState.geometry.plotFrameRect.right &&
                        p.y() <= runState.geometry.lowerLabelBand.bottom;
  if (!overPlot || !ui->zoomNormalButton->isEnabled() || !ShownFileUnchanged()) {
    QDialog::wheelEvent(event);
    return;
  }
  event->accept();
  const WheelSteps wheel = AddWheelDelta(wheelAngle, event->angleDelta().y(), event->inverted());
  wheelAngle = wheel.remainder;
  const uint64_t count = Shown().count;
  bool changed = false;
  // The ladder's end ends the turn: a step past it changes nothing.
  for (int i = 0; i < wheel.steps && ZoomInStep(runState.zoom, runState.cursor.cursorSample, count);
       ++i) {
    changed = true;
  }
  for (int i = 0;
       i > wheel.steps && ZoomOutStep(runState.zoom, runState.cursor.cursorSample, count); --i) {
    changed = true;
  }
  if (changed) {
    RedrawAll();
    // Idle with a recording, as the zoom buttons' own step leaves them.
    ui->zoomInButton->setEnabled(CanZoomIn());
    ui->zoomOutButton->setEnabled(CanZoomOut());
  }
}

}  // namespace ktv
