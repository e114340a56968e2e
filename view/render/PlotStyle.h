#pragma once

// Colours, fonts and the marker image of the plot drawing, kept in one place.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRgb>

namespace ktv {

inline constexpr QRgb kPlotBackground = qRgb(0, 0, 0);
inline constexpr QRgb kFrameGrey = qRgb(128, 128, 128);
inline constexpr QRgb kGridGrey = qRgb(168, 168, 168);
inline constexpr QRgb kTraceGreen = qRgb(0, 255, 0);
inline constexpr QRgb kCursorRed = qRgb(255, 0, 0);
inline constexpr QRgb kCursorBBlue = qRgb(0, 160, 255);
inline constexpr QRgb kNamedMarkerOrange = qRgb(255, 140, 0);
inline constexpr QRgb kTextBlack = qRgb(0, 0, 0);
inline constexpr QRgb kBannerStandBy = qRgb(0, 191, 255);
inline constexpr QRgb kBannerAcquiring = qRgb(255, 69, 0);
inline constexpr QRgb kBannerWaiting = qRgb(255, 255, 0);

// The window background and the cell behind every label: the application
// palette's button colour (needs a QGuiApplication).
QColor DefaultButtonFace();

// The label and banner font: IPAGothic at a pixel height of 12, falling back to
// another monospace face with Japanese glyphs.
QFont MakePlotFont();

// A plain red 11 x 11 marker for when no marker resource is at hand.
QImage MakeDefaultMarker();

}  // namespace ktv
