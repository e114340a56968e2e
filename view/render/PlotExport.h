#pragma once

// The plot kept as a picture, with a caption strip under it: a PNG of pixels, or an SVG or
// a PDF of the same picture drawn again as vectors (QSvgGenerator, QPdfWriter). The window
// keeps its plot (PlotPictureRect's part of its image); the tool's render keeps the whole
// image.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "view/render/PlotScene.h"

namespace ktv {

enum class PictureFormat { kPng, kSvg, kPdf };

// By the name's extension in any case: .png, .svg, .pdf; none for another.
std::optional<PictureFormat> PictureFormatOf(const std::string& name);

// PlotPictureRect as a rectangle of the client area.
QRect PlotPictureArea(const PlotScene& scene);

// The strip's height for these lines in the font (none: 0), and the strip itself, a rule
// above its lines, from y down, `width` wide.
int CaptionStripHeight(const std::vector<std::string>& lines, const QFont& font);
void DrawCaptionStrip(QPainter& painter, int y, int width, const std::vector<std::string>& lines,
                      const QFont& font);

// A picture's pixels with the strip below them, at the picture's device pixel ratio.
QImage WithCaption(const QImage& picture, const std::vector<std::string>& caption,
                   const QFont& font);

// `area` of the client area drawn anew at the painter's (0, 0), as RedrawAll draws it, and
// the strip below. False with the read's error (nothing drawn).
[[nodiscard]] bool DrawScenePicture(QPainter& painter, PlotScene& scene, const QRect& area,
                                    const std::vector<std::string>& caption, FileError& error);

// The SVG or PDF of that picture, one logical pixel a unit (a CSS pixel, a PDF point);
// false with the read's error.
[[nodiscard]] bool VectorPictureBytes(PictureFormat format, PlotScene& scene, const QRect& area,
                                      const std::vector<std::string>& caption,
                                      const std::string& title, std::string& bytes,
                                      FileError& error);

// PNG bytes of an image.
std::string PngBytes(const QImage& image);
// An SVG or PDF of `size` logical pixels that draw() paints; false when draw() is.
bool VectorBytes(PictureFormat format, const QSize& size, const std::string& title,
                 const std::function<bool(QPainter&)>& draw, std::string& bytes);

}  // namespace ktv
