// A libftdi1 that says it is 1.4 and has nothing else: what the backend
// answers when it finds one older than the purges by direction.

namespace {

// As libftdi's ftdi_version_info.
struct VersionInfo {
  int major;
  int minor;
  int micro;
  const char* version;
  const char* snapshot;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) VersionInfo ftdi_get_library_version() {
  return {1, 4, 0, "1.4", "old"};
}
