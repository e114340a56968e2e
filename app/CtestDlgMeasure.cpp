// The window's wiring of measuring (app/MeasureTools.h): cursor B by Shift with the click
// and the drag (its keys are the cursor's, in CtestDlgCursor.cpp), Ctrl+B; a marker by M;
// the context menu's entries.

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <optional>

#include "app/CtestDlg.h"
#include "app/UserDialogs.h"
#include "ui_CtestDlg.h"
#include "view/CursorKeys.h"
#include "view/ViewMapping.h"

namespace ktv {

namespace {

// The window owns the action. Adding it to the window makes the shortcut work with no menu open,
// whichever child widget has the focus.
QAction* WindowAction(QWidget& window, const char* text, const QKeySequence& key) {
  auto* action = new QAction(QString::fromUtf8(text), &window);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  window.addAction(action);
  return action;
}

}  // namespace

// Run this before a file is loaded or the cursor readouts are updated, since both use measure
// without a null check.
void CtestDlg::AddMeasuring() {
  MeasureTools::Handlers handlers;
  handlers.showMessage = [this](const std::string& text) { ShowMessage(text); };
  handlers.askMarkerName = [this](const std::string& suggested) {
    return services.dialogs.AskText(this, "Name of the marker", appTitle, suggested);
  };
  handlers.jumpTo = [this](uint64_t position) { JumpCursorTo(position); };
  // Dropped during a run, which draws into the same image and writes the cursor and zoom from its
  // own thread.
  handlers.redraw = [this] {
    if (CursorUsable()) {
      RedrawAll();
    }
  };
  handlers.redrawB = [this](std::optional<uint64_t> from) {
    if (CursorUsable()) {
      MoveCursorBDrawn(from);
    }
  };
  measure = std::make_unique<MeasureTools>(this, handlers);

  measureActions.toggleB = WindowAction(*this, "Cursor B", QKeySequence(Qt::CTRL | Qt::Key_B));
  // The shortcut arrives without AddMeasureMenu having run, so usability is tested again at the
  // moment of triggering.
  connect(measureActions.toggleB, &QAction::triggered, this, [this] {
    if (CursorUsable()) {
      measure->ToggleB();
    }
  });
  measureActions.addMarker = WindowAction(*this, "Add Marker...", QKeySequence(Qt::Key_M));
  connect(measureActions.addMarker, &QAction::triggered, this, [this] {
    if (CursorUsable()) {
      measure->AddMarker();
    }
  });
  measureActions.exportPicture =
      WindowAction(*this, "Export Picture...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  connect(measureActions.exportPicture, &QAction::triggered, this, [this] { OnExportPicture(); });
  // This and the next two have no shortcut and are not added to the window, so they are reached
  // through the menu.
  measureActions.readouts = new QAction(QStringLiteral("Measurements..."), this);
  connect(measureActions.readouts, &QAction::triggered, this, [this] { measure->ShowReadouts(); });
  measureActions.spectrum = new QAction(QStringLiteral("Spectrum..."), this);
  connect(measureActions.spectrum, &QAction::triggered, this, [this] { measure->ShowSpectrum(); });
  measureActions.markers = new QAction(QStringLiteral("Markers..."), this);
  connect(measureActions.markers, &QAction::triggered, this, [this] { measure->ShowMarkers(); });
}

// The menu borrows these actions: the window stays their parent, so they outlive a menu built for
// one click.
void CtestDlg::AddMeasureMenu(QMenu& menu) {
  const bool usable = CursorUsable();
  measureActions.toggleB->setCheckable(true);
  // B also comes and goes by mouse, so the tick is taken from measure at each build. setChecked
  // does not emit triggered, so B is not toggled here.
  measureActions.toggleB->setChecked(measure->b().has_value());
  for (QAction* action :
       {measureActions.toggleB, measureActions.addMarker, measureActions.exportPicture}) {
    action->setEnabled(usable);
    menu.addAction(action);
  }
  menu.addSeparator();
  for (QAction* action :
       {measureActions.readouts, measureActions.spectrum, measureActions.markers}) {
    menu.addAction(action);
  }
  menu.addSeparator();
}

void CtestDlg::JumpCursorTo(uint64_t position) {
  if (!CursorUsable()) {
    return;
  }
  // The count itself is allowed: with 1000 samples, position 5000 becomes 1000. The cursor is set
  // first because ScrollToShow brings that new position into view.
  runState.cursor.cursorSample = std::min(position, Shown().count);
  ScrollToShow(runState.zoom, runState.geometry, Shown().count, runState.cursor.cursorSample);
  RedrawAll();
}

// The result becomes draggingB: true keeps a press from grabbing the main cursor, and letting go
// of Shift during a drag ends it at the next move.
bool CtestDlg::PlaceBWithMouse(const QMouseEvent& event, bool press) {
  if (!CursorUsable() || (event.modifiers() & Qt::ShiftModifier) == 0) {
    return false;
  }
  const QPoint p = event.position().toPoint();
  const Rect& plot = runState.geometry.plotRect;
  // Only a press must hit the plot or the marker band above it, edges included. A drag may leave
  // that area, so its x passes through ClampToPlotX.
  if (press && (p.x() < plot.left || p.x() > plot.right ||
                p.y() < runState.geometry.markerBandRect.top || p.y() > plot.bottom)) {
    return false;
  }
  measure->PlaceB(
      ColumnToSample(runState.geometry, runState.zoom, ClampToPlotX(runState.geometry, p.x())));
  return true;
}

}  // namespace ktv
