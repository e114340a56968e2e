// The measurement cursor: grab, follow, release and the 10 ms tick that moves
// it or scrolls the view.

#include <QMouseEvent>

#include "app/CtestDlg.h"
#include "ui_CtestDlg.h"
#include "view/ViewMapping.h"

namespace ktv {

namespace {

Point PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return Point{p.x(), p.y()};
}

}  // namespace

void CtestDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (!CursorUsable()) {
      return;
    }
    if (GrabCursor(cursor, geometry, zoom, PointOf(event))) {
      cursorTimer.start();
    }
  }
  QDialog::mousePressEvent(event);
}

void CtestDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!CursorUsable()) {
    return;
  }
  FollowMouse(cursor, PointOf(event), (event->buttons() & Qt::LeftButton) != 0);
  QDialog::mouseMoveEvent(event);
}

void CtestDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    cursorTimer.stop();
    ReleaseCursor(cursor);
  }
  QDialog::mouseReleaseEvent(event);
}

// A run writes the cursor, zoom and settings on its own thread from the moment
// Start is clicked, while hasData may still show the previous recording.
bool CtestDlg::CursorUsable() const {
  return !running.load() && settings.hasData;
}

void CtestDlg::OnCursorTimer() {
  if (!cursor.cursorDragging || running.load()) {
    return;
  }
  const CursorTick tick =
      TickCursor(cursor, zoom, geometry, static_cast<uint32_t>(settings.sampleCount));
  if (tick.change == CursorChange::Moved) {
    MoveCursorWithReadouts(tick.oldColumn, tick.newColumn);
  } else if (tick.change == CursorChange::Scrolled) {
    RedrawAll();
  }
}

}  // namespace ktv
