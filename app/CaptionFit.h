#pragma once

// Captions whose text is wider than the room their frame leaves them are drawn
// narrower, so no caption runs past its frame; position and text stay. Lists the
// same: an item wider than the list ("Slope-Falling") narrows the list's font.

#include <QFont>
#include <QString>

class QComboBox;

namespace ktv {

// font when text fits in width pixels; otherwise the same face condensed, or
// smaller where the face cannot be condensed, until it fits.
QFont FontFittingWidth(const QFont& font, const QString& text, int width);

// The width a closed list draws its current item in, as its style lays it out.
int ListTextRoom(const QComboBox& list);
// The font of the list's parent, narrowed where the list's widest item would not fit it.
void FitListFont(QComboBox& list);

}  // namespace ktv
