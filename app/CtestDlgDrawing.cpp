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
    offscreenImage = MakeOffscreenImage(clientRect, devicePixelRatioF());
    QPainter painter(&offscreenImage);
    DrawBackground(painter, scene);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
  }
  update();
}

// The image is drawn at the window's device resolution; after a change of ratio
// it is made anew and drawn again from the state, which is what the image shows
// outside a run: the start image, or the whole recording.
void CtestDlg::MatchDeviceRatio() {
  if (running.load()) {
    return;  // the run draws into the image it has; ReturnToIdle comes back here
  }
  ratioChangePending = false;
  {
    const std::lock_guard<std::mutex> lock(drawLock);
    if (offscreenImage.devicePixelRatio() == devicePixelRatioF()) {
      return;
    }
  }
  if (!settings.hasData) {
    DrawStartImage();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(drawLock);
    offscreenImage = MakeOffscreenImage(clientRect, devicePixelRatioF());
  }
  RedrawAll();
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
