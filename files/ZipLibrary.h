#pragma once

// libzip, loaded when a sigrok session is written or a compressed one read, and not before:
// linked in, it and the libraries it needs would slow every start of the tool. The
// prototypes are libzip's own.

#include <zip.h>

#include <string>

namespace ktv {

struct ZipLibrary {
  decltype(&zip_open_from_source) openFromSource;
  decltype(&zip_source_function_create) sourceFunctionCreate;
  decltype(&zip_source_buffer_create) sourceBufferCreate;
  decltype(&zip_source_free) sourceFree;
  decltype(&zip_file_add) fileAdd;
  decltype(&zip_set_file_compression) setFileCompression;
  decltype(&zip_close) close;
  decltype(&zip_discard) discard;
  decltype(&zip_error_init) errorInit;
  decltype(&zip_error_fini) errorFini;
  decltype(&zip_error_set) errorSet;
  decltype(&zip_error_to_data) errorToData;
  decltype(&zip_stat_init) statInit;
  // Reading a compressed entry of a session.
  decltype(&zip_fdopen) fdopen;
  decltype(&zip_name_locate) nameLocate;
  decltype(&zip_fopen_index) fopenIndex;
  decltype(&zip_fread) fread;
  decltype(&zip_fclose) fclose;
  decltype(&zip_file_get_error) fileGetError;
  decltype(&zip_error_code_zip) errorCodeZip;
  decltype(&zip_get_error) getError;
  // Its own words for a failure.
  decltype(&zip_error_code_system) errorCodeSystem;
  decltype(&zip_error_system_type) errorSystemType;
  decltype(&zip_error_strerror) errorText;
};

// The library, loaded once; null with the loader's reason when it cannot be.
const ZipLibrary* LoadZipLibrary(std::string& reason);

// libzip's own words for a failure of its own, its system part in English as every cause
// line is: "libzip: Write error: no space left on device".
std::string ZipErrorText(const ZipLibrary& zip, zip_error_t* error);

}  // namespace ktv
