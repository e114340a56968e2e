#pragma once

// The `render` command lives in a module of its own (ktv58-render.so), loaded only when that
// command runs: it alone needs the drawing libraries, whose loading would otherwise slow
// every start of the tool.

#include <string>
#include <vector>

#include "cli/Commands.h"

// The module's one exported function: CmdRender. A usage error comes back as kExitUsage
// with nothing printed; the caller prints the usage line.
extern "C" int ktv58_render(const std::vector<std::string>& args, ktv::CliIo& io);
using RenderEntry = decltype(&ktv58_render);

namespace ktv {

// Loads the module from beside the program and runs `render` in it.
int RunRenderModule(const std::vector<std::string>& args, CliIo& io);

}  // namespace ktv
