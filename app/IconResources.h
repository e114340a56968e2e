#pragma once

// The pictures the window loads from its resources.

#include <QIcon>
#include <QImage>

namespace ktv {

QIcon ApplicationIcon();
// A button icon by its file name in the resources, drawn at side x side pixels.
QIcon ButtonIcon(const char* name, int side);
// The 11 x 11 red cursor marker.
QImage MarkerImage();

}  // namespace ktv
