#pragma once

// The drawing lives in a module of its own (ktv58-render.so), loaded only when a command
// draws (`render`, `spectrum` to a picture): only they need the drawing libraries, whose
// loading would otherwise slow every start of the tool.

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "view/measure/Spectrum.h"

namespace ktv {

// What `spectrum` hands the module to draw; the module hands back the file's bytes.
struct SpectrumPictureRequest {
  const Spectrum* spectrum = nullptr;
  std::string caption;
  bool svg = false;  // else PNG
  int width = 1000;
  int height = 600;
};

}  // namespace ktv

// The module's exported functions. CmdRender: a usage error comes back as kExitUsage with
// nothing printed; the caller prints the usage line. The spectrum's picture: false with the
// reason.
extern "C" int ktv58_render(const std::vector<std::string>& args, ktv::CliIo& io);
using RenderEntry = decltype(&ktv58_render);
extern "C" bool ktv58_spectrum_picture(const ktv::SpectrumPictureRequest& request,
                                       std::string& bytes, std::string& reason);
using SpectrumPictureEntry = decltype(&ktv58_spectrum_picture);

namespace ktv {

// Loads the module from beside the program and runs `render` in it.
int RunRenderModule(const std::vector<std::string>& args, CliIo& io);

// The spectrum's PNG or SVG, drawn in the module; false with the reason (the module cannot
// be loaded among them).
bool DrawSpectrumPicture(const SpectrumPictureRequest& request, std::string& bytes,
                         std::string& reason);

}  // namespace ktv
