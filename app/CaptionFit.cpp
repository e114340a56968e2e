#include "app/CaptionFit.h"

#include <QFontInfo>
#include <QFontMetrics>

namespace ktv {

namespace {

bool Fits(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).horizontalAdvance(text) <= width;
}

}  // namespace

QFont FontFittingWidth(const QFont& font, const QString& text, int width) {
  if (Fits(font, text, width)) {
    return font;
  }
  // Condensing keeps the caption's height in line with the others.
  constexpr int kNarrowestStretch = 60;
  QFont fitted = font;
  for (int stretch = 95; stretch >= kNarrowestStretch; stretch -= 5) {
    fitted.setStretch(stretch);
    if (Fits(fitted, text, width)) {
      return fitted;
    }
  }
  // A face that cannot be condensed enough gets smaller instead.
  fitted.setStretch(QFont::Unstretched);
  fitted.setPixelSize(QFontInfo(font).pixelSize());
  while (fitted.pixelSize() > 6 && !Fits(fitted, text, width)) {
    fitted.setPixelSize(fitted.pixelSize() - 1);
  }
  return fitted;
}

}  // namespace ktv
