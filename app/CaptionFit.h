#pragma once

// Captions whose text is wider than the room their frame leaves them are drawn
// narrower, so no caption runs past its frame; position and text stay.

#include <QFont>
#include <QString>

namespace ktv {

// font when text fits in width pixels; otherwise the same face condensed, or
// smaller where the face cannot be condensed, until it fits.
QFont FontFittingWidth(const QFont& font, const QString& text, int width);

}  // namespace ktv
