#pragma once

// The central directory of a zip archive (zip64 included): each entry's name, method, sizes
// and where its bytes lie, so an entry stored without compression is read in place. Only
// what the sigrok session needs; nothing is decompressed here.

#include <cstdint>
#include <string>
#include <vector>

#include "files/HeaderBytes.h"

namespace ktv {

struct ZipEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated, ...
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;
};

inline constexpr uint16_t kZipStored = 0;
inline constexpr uint16_t kZipEncrypted = 1;  // a flag

// Whether the first 4 bytes of a file are those of a zip archive.
bool IsZipStart(const unsigned char* first4);

// The entries of the archive of `length` bytes; false with what is wrong (`fault`), or with
// `readFailed` set when the file could not be read (errno).
bool ReadZipDirectory(HeaderBytes& in, uint64_t length, std::vector<ZipEntry>& entries,
                      const char*& fault, bool& readFailed);

// For an archive cut short (no directory at its end): the entries found by walking the local
// headers from the start, as far as the sizes they carry reach; the last may end past the
// file. False when the first is not there.
bool ScanZipLocalHeaders(HeaderBytes& in, uint64_t length, std::vector<ZipEntry>& entries,
                         bool& readFailed);

// Where the entry's bytes start in the file (after its local header).
bool ZipDataOffset(HeaderBytes& in, uint64_t length, const ZipEntry& entry, uint64_t& offset,
                   const char*& fault, bool& readFailed);

}  // namespace ktv
