// The spectrum's picture for `ktv58 spectrum -o OUT.png|.svg`, drawn as the spectrum window
// draws it; built into the drawing module.
#include <optional>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "cli/OffscreenApplication.h"
#include "cli/RenderModule.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

extern "C" bool ktv58_spectrum_picture(const ktv::SpectrumPictureRequest& request,
                                       std::string& bytes, std::string& reason) {
  using namespace ktv;
  const std::unique_ptr<QGuiApplication> app = OffscreenApplication();
  const QFont font = MakePlotFont();
  const QRect area(0, 0, request.width, request.height);
  const SpectrumLayout layout = MakeSpectrumLayout(area, request.spectrum, font);
  const SpectrumView view{request.spectrum, std::nullopt, request.caption};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (request.svg) {
    // Vectors at the picture's own pixel size: a reader shows it as large as the PNG.
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(area.size());
    svg.setViewBox(area);
    // At CSS's 96 dots an inch a reader's pixel is one of ours.
    svg.setResolution(96);
    svg.setTitle(QString::fromStdString(request.caption));
    QPainter painter;
    if (!painter.begin(&svg)) {
      reason = "the SVG could not be drawn";
      return false;
    }
    DrawSpectrum(painter, layout, view, font);
    painter.end();
  } else {
    QImage image(area.size(), QImage::Format_RGB32);
    {
      QPainter painter(&image);
      DrawSpectrum(painter, layout, view, font);
    }
    if (image.isNull() || !image.save(&buffer, "PNG")) {
      reason = "the PNG could not be drawn";
      return false;
    }
  }
  bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}
