/*
 * Finds the entries of a zip archive and where their bytes lie, reading only headers through the
 * caller's HeaderBytes. ReadZipDirectory works backwards: end record, zip64 records if a field
 * overflowed, then the central directory in one read. ScanZipLocalHeaders works forwards from byte
 * 0 instead, and needs no directory. Both fill ZipEntry values, whose localHeaderOffset
 * ZipDataOffset later turns into the start of the data. A malformed archive is told apart from a
 * failed read: the first sets `fault`, the second `readFailed`.
 */
#include "files/ZipDirectory.h"

#include <algorithm>
#include <cstring>

#include "files/LittleEndian.h"

namespace ktv {

namespace {

// Signatures as LittleU32 reads them, so the bytes run the other way in the file: 0x04034b50 is 50
// 4b 03 04, "PK" 3 4.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment's length is a 16-bit field, so the end record starts at most 22 + 65535 bytes before
// the end of the file.
constexpr std::size_t kMostComment = 0xFFFF;
// A day's session in pieces of 4 MiB has a directory of a few hundred KiB.
constexpr uint64_t kMostDirectory = uint64_t{64} << 20;
constexpr uint16_t kDataDescriptorFlag = 1 << 3;

constexpr const char* kNoDirectory = "it is a zip archive without its directory (cut short?)";
constexpr const char* kBadDirectory = "its zip directory is damaged";

// Returns false so that a caller can set the text and fail in one statement.
bool Fault(const char*& fault, const char* text) {
  fault = text;
  return false;
}

// Exactly `size` bytes at `offset`, else a fault or a read failure.
bool ReadExactly(HeaderBytes& in, uint64_t offset, void* data, std::size_t size,
                 const char* shortFault, const char*& fault, bool& readFailed) {
  const long got = in.ReadAt(offset, data, size);
  // A negative count is a failed read and leaves `fault` alone; a short count means the archive
  // ends too early and gets the caller's text.
  if (got < 0) {
    readFailed = true;
    return false;
  }
  return static_cast<std::size_t>(got) == size || Fault(fault, shortFault);
}

// The fields a local header shares with the central one, from the local header's start.
ZipEntry EntryFields(const unsigned char* local) {
  ZipEntry entry;
  entry.flags = LittleU16(local + 6);
  entry.method = LittleU16(local + 8);
  entry.crc = LittleU32(local + 14);
  entry.compressedSize = LittleU32(local + 18);
  entry.size = LittleU32(local + 22);
  return entry;
}

// The zip64 extra field's values replace those of the 32-bit fields that are all ones, in
// their order.
void ApplyZip64Extra(const unsigned char* extra, std::size_t size, ZipEntry& entry, bool wideSize,
                     bool wideCompressed, bool wideOffset) {
  // Walks the extra field's blocks, each a 2-byte id, a 2-byte length and that many bytes. A block
  // that claims more than is left ends the walk and leaves the entry as it was.
  for (std::size_t at = 0; at + 4 <= size;) {
    const uint16_t id = LittleU16(extra + at);
    const uint16_t length = LittleU16(extra + at + 2);
    at += 4;
    if (length > size - at) {
      return;
    }
    if (id == 0x0001) {
      std::size_t field = at;
      const std::size_t end = at + length;
      const auto take = [&](bool wide, uint64_t& value) {
        // Only values whose 32-bit field was all ones are present, so `field` moves on only for
        // those. With just the offset wide, the offset is the first 8 bytes of the block, not the
        // third value.
        if (wide && field + 8 <= end) {
          value = LittleU64(extra + field);
          field += 8;
        }
      };
      take(wideSize, entry.size);
      take(wideCompressed, entry.compressedSize);
      take(wideOffset, entry.localHeaderOffset);
      return;
    }
    at += length;
  }
}

}  // namespace

// The second form is a bare end record, which is how an archive without entries starts.
bool IsZipStart(const unsigned char* first4) {
  return std::memcmp(first4, "PK\x03\x04", 4) == 0 || std::memcmp(first4, "PK\x05\x06", 4) == 0;
}

// The entries are cleared first, but after a false return they may hold those parsed before the
// damaged one; use them only on true.
bool ReadZipDirectory(HeaderBytes& in, uint64_t length, std::vector<ZipEntry>& entries,
                      const char*& fault, bool& readFailed) {
  entries.clear();
  readFailed = false;
  if (length < kEndSize) {
    return Fault(fault, kNoDirectory);
  }
  // The end record is the last thing in the file but for its comment: look back for it.
  const auto tailSize =
      static_cast<std::size_t>(std::min<uint64_t>(length, kEndSize + kMostComment));
  std::string tail(tailSize, '\0');
  if (!ReadExactly(in, length - tailSize, tail.data(), tailSize, kNoDirectory, fault, readFailed)) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
  std::size_t end = std::string::npos;
  // Starts at the last place a whole end record fits and goes down to 0; the test before the
  // decrement lets the unsigned index end there. With a tail of 22 bytes only `at` = 0 is tried.
  for (std::size_t at = tailSize - kEndSize + 1; at-- > 0;) {
    // The signature alone could also occur inside a comment, so the comment length that follows
    // must fit in the tail as well.
    if (LittleU32(bytes + at) == kEndSignature &&
        at + kEndSize + LittleU16(bytes + at + 20) <= tailSize) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    return Fault(fault, kNoDirectory);
  }
  const unsigned char* record = bytes + end;
  uint64_t count = LittleU16(record + 10);
  uint64_t directorySize = LittleU32(record + 12);
  uint64_t directoryOffset = LittleU32(record + 16);
  const uint64_t endOffset = length - tailSize + end;
  // All ones in any of the three fields means the real value did not fit, and the zip64 end record
  // holds it. A locator directly before the end record says where that is.
  if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    unsigned char locator[kLocatorSize];
    unsigned char end64[kZip64EndSize];
    if (endOffset < kLocatorSize ||
        !ReadExactly(in, endOffset - kLocatorSize, locator, sizeof locator, kBadDirectory, fault,
                     readFailed)) {
      // When the end record lies too near the start, nothing was read and no fault is set yet, so
      // it is set here; a failed read keeps `readFailed` alone.
      return readFailed ? false : Fault(fault, kBadDirectory);
    }
    if (LittleU32(locator) != kZip64LocatorSignature) {
      return Fault(fault, kBadDirectory);
    }
    const uint64_t end64Offset = LittleU64(locator + 8);
    if (end64Offset > length - kZip64EndSize ||
        !ReadExactly(in, end64Offset, end64, sizeof end64, kBadDirectory, fault, readFailed)) {
      return readFailed ? false : Fault(fault, kBadDirectory);
    }
    if (LittleU32(end64) != kZip64EndSignature) {
      return Fault(fault, kBadDirectory);
    }
    // All three are taken from the zip64 record, even if only one had overflowed.
    count = LittleU64(end64 + 32);
    directorySize = LittleU64(end64 + 40);
    directoryOffset = LittleU64(end64 + 48);
  }
  // Subtracting rather than adding keeps huge 64-bit values from wrapping round. The count must
  // also fit at 46 bytes an entry, so 100 bytes hold at most 2; this bounds the reserve below.
  if (directoryOffset > length || directorySize > length - directoryOffset ||
      count > directorySize / kCentralSize) {
    return Fault(fault, kBadDirectory);
  }
  // Checked before the directory is allocated, as its size comes from the file.
  if (directorySize > kMostDirectory) {
    return Fault(fault, "its zip directory is larger than 64 MiB");
  }
  std::string directory(static_cast<std::size_t>(directorySize), '\0');
  if (!ReadExactly(in, directoryOffset, directory.data(), directory.size(), kBadDirectory, fault,
                   readFailed)) {
    return false;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(directory.data());
  std::size_t at = 0;
  entries.reserve(static_cast<std::size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    // `at` never passes the directory's size, because the check below covers the whole record
    // before `at` moves on; so the subtraction cannot wrap.
    if (directory.size() - at < kCentralSize || LittleU32(p + at) != kCentralSignature) {
      return Fault(fault, kBadDirectory);
    }
    const unsigned char* header = p + at;
    const std::size_t nameSize = LittleU16(header + 28);
    const std::size_t extraSize = LittleU16(header + 30);
    const std::size_t commentSize = LittleU16(header + 32);
    if (directory.size() - at - kCentralSize < nameSize + extraSize + commentSize) {
      return Fault(fault, kBadDirectory);
    }
    // A central header is a local one with the writer's version in front.
    ZipEntry entry = EntryFields(header + 2);
    entry.localHeaderOffset = LittleU32(header + 42);
    entry.name.assign(reinterpret_cast<const char*>(header + kCentralSize), nameSize);
    // The three comparisons are made before the call, so they see the 32-bit values and not ones
    // already replaced.
    ApplyZip64Extra(header + kCentralSize + nameSize, extraSize, entry, entry.size == 0xFFFFFFFFu,
                    entry.compressedSize == 0xFFFFFFFFu, entry.localHeaderOffset == 0xFFFFFFFFu);
    entries.push_back(std::move(entry));
    at += kCentralSize + nameSize + extraSize + commentSize;
  }
  return true;
}

bool ScanZipLocalHeaders(HeaderBytes& in, uint64_t length, std::vector<ZipEntry>& entries,
                         bool& readFailed) {
  entries.clear();
  readFailed = false;
  uint64_t at = 0;
  // `at` can pass the end after a data descriptor is skipped, so it is compared before the
  // subtraction. The entry limit, 64 MiB / 30 = 2236962, bounds the memory used.
  while (at <= length && length - at >= kLocalSize &&
         entries.size() < kMostDirectory / kLocalSize) {
    unsigned char local[kLocalSize];
    const long got = in.ReadAt(at, local, sizeof local);
    if (got < 0) {
      readFailed = true;
      return false;
    }
    // Anything but a local header ends the walk, as the central directory does in a whole archive;
    // the entries found so far stay.
    if (static_cast<std::size_t>(got) != kLocalSize || LittleU32(local) != kLocalSignature) {
      break;
    }
    ZipEntry entry = EntryFields(local);
    entry.localHeaderOffset = at;
    const std::size_t nameSize = LittleU16(local + 26);
    const std::size_t extraSize = LittleU16(local + 28);
    std::string variable(nameSize + extraSize, '\0');
    // An entry whose name or extra field is cut off is not added.
    if (in.ReadAt(at + kLocalSize, variable.data(), variable.size()) !=
        static_cast<long>(variable.size())) {
      break;
    }
    entry.name = variable.substr(0, nameSize);
    ApplyZip64Extra(reinterpret_cast<const unsigned char*>(variable.data()) + nameSize, extraSize,
                    entry, entry.size == 0xFFFFFFFFu, entry.compressedSize == 0xFFFFFFFFu, false);
    // Sizes only after the data: nothing tells where the next entry starts.
    if ((entry.flags & kDataDescriptorFlag) != 0 && entry.compressedSize == 0) {
      break;
    }
    const uint64_t dataStart = at + kLocalSize + nameSize + extraSize;
    entries.push_back(std::move(entry));
    // The entry is already added, so one with cut data is kept as the last. With a length of 1000,
    // data from 900 and a compressed size of 200, only 100 bytes are there and the walk ends.
    if (entries.back().compressedSize > length - std::min(length, dataStart)) {
      break;
    }
    at = dataStart + entries.back().compressedSize;
    if ((entries.back().flags & kDataDescriptorFlag) != 0) {
      unsigned char signature[4];
      // The descriptor's signature is optional, so 16 bytes are skipped with it and 12 without.
      const bool marked = in.ReadAt(at, signature, 4) == 4 && LittleU32(signature) == 0x08074b50;
      at += (marked ? 4 : 0) + 12;  // crc and two 32-bit sizes
    }
  }
  return !entries.empty();
}

bool ZipDataOffset(HeaderBytes& in, uint64_t length, const ZipEntry& entry, uint64_t& offset,
                   const char*& fault, bool& readFailed) {
  readFailed = false;
  unsigned char local[kLocalSize];
  if (entry.localHeaderOffset > length ||
      !ReadExactly(in, entry.localHeaderOffset, local, sizeof local, kBadDirectory, fault,
                   readFailed)) {
    return readFailed ? false : Fault(fault, kBadDirectory);
  }
  if (LittleU32(local) != kLocalSignature) {
    return Fault(fault, kBadDirectory);
  }
  // The name and extra lengths come from the local header, since its extra field may differ in
  // length from the central one. A header at 100 with a name of 8 and an extra field of 28 gives
  // 100 + 30 + 8 + 28 = 166.
  offset = entry.localHeaderOffset + kLocalSize + LittleU16(local + 26) + LittleU16(local + 28);
  return true;
}

}  // namespace ktv
