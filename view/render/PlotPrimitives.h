#pragma once

// Pixel-exact primitives: every rectangle and line below paints its last pixel
// (right and bottom inclusive), nothing more and nothing less.

#include <cstdint>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "view/Rect.h"

namespace ktv {

// Columns x1 ... x2 of row y; nothing when x2 < x1.
void DrawHLine(QPainter& painter, int x1, int x2, int y, const QColor& colour);
// Rows y1 ... y2 of column x; nothing when y2 < y1.
void DrawVLine(QPainter& painter, int x, int y1, int y2, const QColor& colour);
// DrawVLine at x = firstX + i, from y1[i] to y2[i], for i < count: the pixels of count
// lines one after another, in a fraction of their time.
void DrawVLines(QPainter& painter, int firstX, const int32_t* y1, const int32_t* y2, int count,
                const QColor& colour);
void FillRectInclusive(QPainter& painter, const Rect& rect, const QColor& colour);
// The four edge lines of rect, corners included.
void DrawFrameRect(QPainter& painter, const Rect& rect, const QColor& colour);

enum class TextAlign { Right, Centre };

// Text whose cell (advance x font height) has its bottom edge on row y - 1 and
// its right edge (Right) or middle (Centre) at x. The cell is filled with
// background first, so the text is opaque.
void DrawTextCell(QPainter& painter, const QFont& font, const QString& text, int x, int y,
                  TextAlign align, const QColor& background);

// Many text cells in one font, each as DrawTextCell draws it: the painter's font and pen are
// set once for them all (a font set on a painter is looked up anew each time) and restored
// when this ends. The painter may fill between cells meanwhile.
class TextCells {
 public:
  TextCells(QPainter& painter, const QFont& font);
  TextCells(const TextCells&) = delete;
  TextCells& operator=(const TextCells&) = delete;
  ~TextCells();

  void Draw(const QString& text, int x, int y, TextAlign align, const QColor& background);

 private:
  QPainter& painter_;
  QFontMetrics metrics_;
};

}  // namespace ktv
