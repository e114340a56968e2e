// Drawing of the recording into the off-screen image on the UI thread.

#include <QPainter>

#include "app/CtestDlg.h"
#include "files/FileMessages.h"
#include "ui_CtestDlg.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace ktv {

PlotScene CtestDlg::MakeScene() {
  return MakeScene(Shown());
}

PlotScene CtestDlg::MakeScene(const ShownRecording& shown) {
  PlotScene scene = MakeMainWindowScene(runState.geometry, runState.columns, runState.zoom,
                                        runState.cursor, shown.source, shown.count, shown.clock);
  scene.index = shown.index;
  scene.clientRect = clientRect;
  scene.groupFrameRects = groupFrameRects;
  scene.marker = markerBitmap;
  scene.marks = measure ? &measure->marks() : nullptr;
  return scene;
}

// UI-thread drawing happens only while no run is active; the lock costs nothing
// then, and the image cannot be reached without it.
void CtestDlg::DrawStartImage() {
  PlotScene scene = MakeScene();
  {
    const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
    QImage& image = runState.offscreenImage.With(drawLock);
    image = MakeOffscreenImage(clientRect, devicePixelRatioF());
    QPainter painter(&image);
    DrawBackground(painter, scene);
    DrawStatusBanner(painter, scene, BannerState::StandBy);
  }
  update();
}

// The image is drawn at the window's device resolution; after a change of ratio
// it is made anew and drawn again from the state, which is what the image shows
// outside a run: the start image, or the whole recording.
void CtestDlg::MatchDeviceRatio() {
  // The run draws into the image it has; ReturnToIdle comes back here. A file changed under
  // the window cannot be drawn again: its picture is kept, scaled.
  if (runState.running.load() || (openedFile && openedFile->changed())) {
    return;
  }
  ratioChangePending = false;
  {
    const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
    if (runState.offscreenImage.With(drawLock).devicePixelRatio() == devicePixelRatioF()) {
      return;
    }
  }
  if (!runState.settings.hasData) {
    DrawStartImage();
    return;
  }
  {
    const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
    runState.offscreenImage.With(drawLock) = MakeOffscreenImage(clientRect, devicePixelRatioF());
  }
  RedrawAll();
}

void CtestDlg::RedrawAll() {
  OnUiThread([this] {
    PlotScene scene = MakeScene();
    FileError error;
    bool drawn = false;
    {
      const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
      QPainter painter(&runState.offscreenImage.With(drawLock));
      drawn = ktv::RedrawAll(painter, scene, error);
    }
    if (!drawn) {
      // The image keeps what it showed; the user learns why it did not change, once for a
      // file changed under the window.
      if (!ShownFileUnchanged()) {
        return;
      }
      ShowMessage(FileErrorMessage(FileAccess::kRead, loadedFilePath, error));
      return;
    }
    UpdateCursorReadouts();
    update();
  });
}

void CtestDlg::MoveCursorWithReadouts(int32_t oldColumn, int32_t newColumn) {
  PlotScene scene = MakeScene();
  {
    const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
    QPainter painter(&runState.offscreenImage.With(drawLock));
    MoveCursor(painter, scene, oldColumn, newColumn);
  }
  UpdateCursorReadouts();
  update();
}

void CtestDlg::MoveCursorBDrawn(std::optional<uint64_t> from) {
  PlotScene scene = MakeScene();
  {
    const Guarded<QImage>::Lock drawLock(runState.offscreenImage);
    QPainter painter(&runState.offscreenImage.With(drawLock));
    MoveCursorB(painter, scene, from);
  }
  update();
}

}  // namespace ktv
