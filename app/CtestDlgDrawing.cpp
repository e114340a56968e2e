// Drawing of the recording into the off-screen image on the UI thread.

#include <QPainter>

#include "app/CtestDlg.h"
#include "ui_CtestDlg.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

PlotScene CtestDlg::MakeScene() {
  PlotScene scene = MakeMainWindowScene(geometry, columns, zoom, cursor, samples.data(),
                                        settings.sampleCount, settings.clockDivider);
  scene.clientRect = clientRect;
  scene.groupFrameRects = groupFrameRects;
  scene.marker = markerBitmap;
  return scene;
}

// UI-thread drawing happens only while no run is active; the lock is taken
// anyway, as it costs nothing then and keeps the image's one rule simple.
void CtestDlg::DrawStartImage() {
  PlotScene scene = MakeScene();
  {
    const std::lock_guard<std::mutex> lock(drawLock);
    offscreenImage = MakeOffscreenImage(clientRect);
    QPainter painter(&offscreenImage);
    DrawBackground(painter, scene);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
  }
  update();
}

void CtestDlg::RedrawAll() {
  OnUiThread([this] {
    PlotScene scene = MakeScene();
    {
      const std::lock_guard<std::mutex> lock(drawLock);
      QPainter painter(&offscreenImage);
      ktv::RedrawAll(painter, scene);
    }
    UpdateCursorReadouts();
    update();
  });
}

void CtestDlg::MoveCursorWithReadouts(int32_t oldColumn, int32_t newColumn) {
  PlotScene scene = MakeScene();
  {
    const std::lock_guard<std::mutex> lock(drawLock);
    QPainter painter(&offscreenImage);
    MoveCursor(painter, scene, oldColumn, newColumn);
  }
  UpdateCursorReadouts();
  update();
}

}  // namespace ktv
