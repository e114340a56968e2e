/*
 * Loads libzip at run time and words its errors. The first LoadZipLibrary call opens the library
 * and fills one static table of function pointers; later calls return the same table or the same
 * failure. Callers reach libzip through that table, which ZipErrorText needs too, so a successful
 * load comes first.
 */
#include "files/ZipLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "files/FileMessages.h"

namespace ktv {

namespace {

// The pointer type is deduced from the table's field, which takes it from the header's prototype,
// so the cast needs no type written out.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Stops at the first name not found, leaving later fields null; the table is usable only when this
// returns true.
bool ResolveAll(void* library, ZipLibrary& zip) {
  return Resolve(library, "zip_open_from_source", zip.openFromSource) &&
         Resolve(library, "zip_source_function_create", zip.sourceFunctionCreate) &&
         Resolve(library, "zip_source_buffer_create", zip.sourceBufferCreate) &&
         Resolve(library, "zip_source_free", zip.sourceFree) &&
         Resolve(library, "zip_file_add", zip.fileAdd) &&
         Resolve(library, "zip_set_file_compression", zip.setFileCompression) &&
         Resolve(library, "zip_close", zip.close) && Resolve(library, "zip_discard", zip.discard) &&
         Resolve(library, "zip_error_init", zip.errorInit) &&
         Resolve(library, "zip_error_fini", zip.errorFini) &&
         Resolve(library, "zip_error_set", zip.errorSet) &&
         Resolve(library, "zip_error_to_data", zip.errorToData) &&
         Resolve(library, "zip_stat_init", zip.statInit) &&
         Resolve(library, "zip_fdopen", zip.fdopen) &&
         Resolve(library, "zip_name_locate", zip.nameLocate) &&
         Resolve(library, "zip_fopen_index", zip.fopenIndex) &&
         Resolve(library, "zip_fread", zip.fread) && Resolve(library, "zip_fclose", zip.fclose) &&
         Resolve(library, "zip_file_get_error", zip.fileGetError) &&
         Resolve(library, "zip_error_code_zip", zip.errorCodeZip) &&
         Resolve(library, "zip_get_error", zip.getError) &&
         Resolve(library, "zip_error_code_system", zip.errorCodeSystem) &&
         Resolve(library, "zip_error_system_type", zip.errorSystemType) &&
         Resolve(library, "zip_error_strerror", zip.errorText);
}

}  // namespace

const ZipLibrary* LoadZipLibrary(std::string& reason) {
  static std::once_flag once;
  static ZipLibrary zip;
  static bool loaded = false;
  static std::string failure;
  // Threads that call at the same time wait here until the first has finished, so the statics can
  // be read below without a lock.
  std::call_once(once, [] {
    // The soname of the libzip whose header we were built with.
    void* library = ::dlopen(KTV_ZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : KTV_ZIP_SONAME " not found";
      return;
    }
    // The library is never closed, so the pointers stay valid as long as the process runs.
    loaded = ResolveAll(library, zip);
    if (!loaded) {
      failure = KTV_ZIP_SONAME " lacks a function this program uses";
    }
  });
  // Empty after a successful load, replacing whatever the caller had in it.
  reason = failure;
  return loaded ? &zip : nullptr;
}

std::string ZipErrorText(const ZipLibrary& zip, zip_error_t* error) {
  std::string text = zip.errorText(error);
  const int system = zip.errorCodeSystem(error);
  // Only errors of the system type carry an errno; for others the text is left as libzip gives it.
  if (zip.errorSystemType(error) == ZIP_ET_SYS && system != 0) {
    // libzip adds the system's text in the user's language.
    const std::string local = std::string(": ") + std::strerror(system);
    // Cut only if the text really ends with the local wording; "Write error: <local text>" becomes
    // "Write error" before the English reason is added.
    if (text.size() >= local.size() &&
        text.compare(text.size() - local.size(), local.size(), local) == 0) {
      text.erase(text.size() - local.size());
    }
    text += ": " + SystemReasonText(system);
  }
  return "libzip: " + text;
}

}  // namespace ktv
