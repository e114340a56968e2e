// Drawing of the window's recording into the off-screen image.

#include <QPainter>

#include "app/CtestDlg.h"
#include "ui_CtestDlg.h"
#include "view/ViewMapping.h"

namespace ktv {

void CtestDlg::DrawStartImage() {
  offscreenImage.fill(palette().color(QPalette::Button));
}

void CtestDlg::RedrawAll() {
  BuildViewColumns(geometry, zoom, samples.data(), columns);
  DrawCursorWithReadouts(SampleToColumn(geometry, zoom, cursor.cursorSample));
  update();
}

void CtestDlg::DrawCursorWithReadouts(int32_t) {
  UpdateCursorReadouts();
}

void CtestDlg::MoveCursorWithReadouts(int32_t, int32_t newColumn) {
  DrawCursorWithReadouts(newColumn);
  update();
}

}  // namespace ktv
