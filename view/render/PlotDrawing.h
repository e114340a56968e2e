#pragma once

// Drawing of the off-screen image of the main window. Each routine paints
// exactly what it names and takes no lock: the caller owns the image and
// serialises access to it. None touches a widget; the cursor readouts come
// from view/CursorReadout.h.

#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QRect>

#include "view/render/PlotPrimitives.h"
#include "view/render/PlotScene.h"

namespace ktv {

enum class BannerState : int32_t { StandBy = 0, Acquiring = 1, Waiting = 2 };

// The client-area image, Format_RGB32, with devicePixelRatio device pixels to
// the logical pixel: drawing through a QPainter stays in logical pixels.
QImage MakeOffscreenImage(const Rect& clientRect, qreal devicePixelRatio = 1.0);

// Window background, plot area, frames, voltage grid and its labels.
void DrawBackground(QPainter& painter, const PlotScene& scene);
// The 21 horizontal grid lines between columns x1 and x2.
void DrawVoltGrid(QPainter& painter, const PlotScene& scene, int x1, int x2);
// Time lines whose column lies in x1 ... x2, with their labels; where the
// labels of the zoom level would come closer than a space of the font, every
// other one is left out (then every fourth, ...), and the lines stay.
void DrawTimeGrid(QPainter& painter, const PlotScene& scene, int x1, int x2);
// Which labels DrawTimeGrid shows: those whose grid index is a multiple of it.
// The same for every view of a zoom level.
uint32_t TimeLabelStride(const PlotScene& scene);
// The text cells of the labels DrawTimeGrid shows for the whole view, both
// rows; with a stride given, those that stride would show.
std::vector<QRect> TimeLabelRects(const PlotScene& scene);
std::vector<QRect> TimeLabelRects(const PlotScene& scene, uint32_t stride);
void DrawTimeLabel(QPainter& painter, const PlotScene& scene, uint64_t position);
void DrawTimeLabel(TextCells& cells, const PlotScene& scene, uint64_t position);
void DrawTimeGridLine(QPainter& painter, const PlotScene& scene, uint64_t position);
// One vertical segment per column from the column cache.
void DrawTraceColumns(QPainter& painter, const PlotScene& scene, int x1, int x2);
// Values other than the three states give an empty box on the button face.
void DrawStatusBanner(QPainter& painter, const PlotScene& scene, BannerState state);
// Copies the marker centred on x into the band; rect moves with it.
void DrawMarker(QPainter& painter, const QImage& marker, Rect& rect, int x);
void DrawCursor(QPainter& painter, PlotScene& scene, int x);
// The scene's marks, where it has them: the named markers' marks in the band, cursor B's
// line where its column lies in x1 ... x2 or on the frame (which every restore draws
// whole), and B's mark in the band. Drawn before the cursor, which stays on top.
void DrawMeasureMarks(QPainter& painter, const PlotScene& scene, int x1, int x2);
void EraseCursor(QPainter& painter, const PlotScene& scene, int x);
void RestoreAroundColumn(QPainter& painter, const PlotScene& scene, int x);
void RedrawPlotStrip(QPainter& painter, const PlotScene& scene, int x1, int x2);
// Erases the cursor at oldX, repairs the three columns around it, draws it at newX.
void MoveCursor(QPainter& painter, PlotScene& scene, int oldX, int newX);
// Cursor B moved from oldB (none: hidden) to where the scene's marks have it, in the view
// it was drawn in: erased where it was in view, the three columns around it and the band
// repaired, drawn anew, the cursor over it.
void MoveCursorB(QPainter& painter, PlotScene& scene, std::optional<uint64_t> oldB);
// Columns rebuilt, background, time grid, "Stand by", trace, cursor. False with the
// read's error when the recording could not be read (a file cut short while open): then
// nothing is drawn, and the image and the columns keep what they showed.
[[nodiscard]] bool RedrawAll(QPainter& painter, PlotScene& scene, FileError& error);

// The plot as the user sees it, without the panels: the frame with its volt and time
// labels, the trace, the cursor and its marker, between the panels on either side and
// from the image's top to just below the lower labels (client pixels, right and bottom
// inclusive).
Rect PlotPictureRect(const PlotScene& scene);
// That part of image, at the image's device pixel ratio.
QImage PlotPicture(const QImage& image, const PlotScene& scene);

}  // namespace ktv
