// A disk that stalls, for the soak: preloaded into ktv58 (LD_PRELOAD), it holds one call of
// the kind KTV_STALL_CALL names (fdatasync, or pwrite of at least KTV_STALL_MIN_BYTES, as a
// recording's samples are written) for KTV_STALL_SECONDS, once KTV_STALL_AFTER such calls
// have passed, as a USB stick or a network share that stops answering does.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> seen{0};

long Setting(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : otherwise;
}

void MaybeStall(const char* call, std::size_t bytes) {
  const char* chosen = std::getenv("KTV_STALL_CALL");
  if (chosen == nullptr || std::strcmp(chosen, call) != 0 ||
      bytes < static_cast<std::size_t>(Setting("KTV_STALL_MIN_BYTES", 0))) {
    return;
  }
  if (seen.fetch_add(1) == Setting("KTV_STALL_AFTER", 0)) {
    const long seconds = Setting("KTV_STALL_SECONDS", 60);
    std::fprintf(stderr, "stalled disk: %s held for %ld s\n", call, seconds);
    ::sleep(static_cast<unsigned>(seconds));
    std::fprintf(stderr, "stalled disk: %s goes on\n", call);
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  MaybeStall("fdatasync", 0);
  return real(fd);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  MaybeStall("pwrite", size);
  return real(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  MaybeStall("pwrite", size);
  return real(fd, data, size, offset);
}
