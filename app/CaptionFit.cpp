#include "app/CaptionFit.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOption>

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

int ListTextRoom(const QComboBox& list) {
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.frame = list.hasFrame();
  option.editable = list.isEditable();
  const QRect field = list.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, &list);
  // The item is drawn a pixel in from either side of the field.
  return field.width() - 2;
}

void FitListFont(QComboBox& list) {
  const QFont base = list.parentWidget() != nullptr ? list.parentWidget()->font() : list.font();
  const QFontMetrics metrics(base);
  QString widest;
  for (int i = 0; i < list.count(); ++i) {
    if (metrics.horizontalAdvance(list.itemText(i)) > metrics.horizontalAdvance(widest)) {
      widest = list.itemText(i);
    }
  }
  list.setFont(FontFittingWidth(base, widest, ListTextRoom(list)));
}

}  // namespace ktv
