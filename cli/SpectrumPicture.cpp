// The spectrum's picture for `ktv58 spectrum -o OUT.png|.svg`, drawn as the spectrum window
// draws it; built into the drawing module.
#include <optional>
#include <string>

#include <QImage>
#include <QPainter>

#include "cli/OffscreenApplication.h"
#include "cli/RenderModule.h"
#include "view/render/PlotExport.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

// Draws the requested spectrum without a window, as SVG or PNG, and leaves the file's bytes in
// `bytes`. The request's spectrum pointer is only borrowed for the call.
extern "C" bool ktv58_spectrum_picture(const ktv::SpectrumPictureRequest& request,
                                       std::string& bytes, std::string& reason) {
  using namespace ktv;
  // Qt needs an application object before fonts are used; declared first, it is destroyed after
  // the font and image.
  const std::unique_ptr<QGuiApplication> app = OffscreenApplication();
  const QFont font = MakePlotFont();
  const QRect area(0, 0, request.width, request.height);
  const SpectrumLayout layout = MakeSpectrumLayout(area, request.spectrum, font);
  const SpectrumView view{request.spectrum, std::nullopt, request.caption};
  // One drawing routine serves both formats, so they share layout and font.
  const auto draw = [&](QPainter& painter) {
    DrawSpectrum(painter, layout, view, font);
    return true;
  };
  if (request.svg) {
    if (!VectorBytes(PictureFormat::kSvg, area.size(), request.caption, draw, bytes)) {
      reason = "the SVG could not be drawn";
      return false;
    }
    return true;
  }
  QImage image(area.size(), QImage::Format_RGB32);
  {
    // The painter's scope ends before the image is encoded, so painting is finished by then.
    QPainter painter(&image);
    draw(painter);
  }
  bytes = PngBytes(image);
  // A size that is not positive, or memory that runs out, gives a null image, which is refused
  // here.
  if (image.isNull() || bytes.empty()) {
    reason = "the PNG could not be drawn";
    return false;
  }
  return true;
}
