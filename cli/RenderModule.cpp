#include "cli/RenderModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "cli/CommandTable.h"

namespace ktv {

namespace {

// The module's folder is fixed relative to the program's, so a copied or installed tree
// finds its own module and never one from elsewhere.
std::string ModulePath() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return {};
  }
  const std::string program(self, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1) + KTV_MODULE_DIR + "/ktv58-render.so";
}

// The module's entry of that name; null with the reason.
void* ModuleEntry(const char* name, std::string& reason) {
  const std::string path = ModulePath();
  // Never closed: Qt keeps handlers that must outlive the call. Bound lazily, as Qt loads
  // its own plugins: binding every function of the libraries it brings at once cost each
  // render a millisecond. Nothing is left to find at a call: the module is linked with no
  // symbol undefined, and each library's symbol versions are still checked as it loads.
  void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  void* entry = module ? ::dlsym(module, name) : nullptr;
  if (entry == nullptr) {
    const char* error = ::dlerror();
    reason = "cannot load the drawing module " + path +
             (error ? std::string(": ") + error : std::string());
  }
  return entry;
}

}  // namespace

int RunRenderModule(const std::vector<std::string>& args, CliIo& io) {
  std::string reason;
  const auto entry = reinterpret_cast<RenderEntry>(ModuleEntry("ktv58_render", reason));
  if (entry == nullptr) {
    return Fail({FailureClass::kNotFound, "ktv58 render: " + reason}, io);
  }
  const int code = entry(args, io);
  return code == kExitUsage ? UsageError("render", io.usageReason, io) : code;
}

bool DrawSpectrumPicture(const SpectrumPictureRequest& request, std::string& bytes,
                         std::string& reason) {
  const auto entry =
      reinterpret_cast<SpectrumPictureEntry>(ModuleEntry("ktv58_spectrum_picture", reason));
  return entry != nullptr && entry(request, bytes, reason);
}

}  // namespace ktv
