/*
 * Turns the pieces of a session archive into a list of runs, each naming a descriptor, a byte
 * offset and the first sample it holds. Entries come from the zip directory, or from the local
 * headers when that cannot be used; version and metadata are checked before samples are touched,
 * and pieces are then taken in number order. Stored pieces point into the caller's descriptor, so
 * it must stay open while the runs are read. Compressed ones pass through Unpacker into one
 * temporary file. Failures travel up as a false return with the FileError filled in.
 */
#include "files/SigrokSessionReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "files/CacheFolder.h"
#include "files/HeaderBytes.h"
#include "files/SigrokMetadata.h"
#include "files/ZipDirectory.h"
#include "files/ZipLibrary.h"
#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

constexpr std::size_t kFloatBytes = 4;
// The metadata and version are a few lines; anything longer is not a session's.
constexpr uint64_t kMostTextBytes = 1 << 20;
constexpr std::size_t kUnpackBytes = std::size_t{1} << 20;

constexpr const char* kNotSession =
    "a zip archive that is not a sigrok session: the window opens .zdw, .wav and .sr recordings";
constexpr const char* kDamagedPiece = "a compressed piece of its samples is damaged";

// Sets the error and returns false, so a caller can fail in a single return or inside an && or ||
// chain.
bool Fail(FileError& error, const FileError& failure) {
  error = failure;
  return false;
}

bool Malformed(FileError& error, const char* detail) {
  return Fail(error, {kFileFormatError, 0, detail});
}

// The first entry wins when a name occurs twice. The pointer holds only as long as `entries` is
// not changed.
const ZipEntry* Find(const std::vector<ZipEntry>& entries, const std::string& name) {
  for (const ZipEntry& entry : entries) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// The piece number K of "analog-1-INDEX-K" (prefix "analog-1-INDEX-"), 0 for any other name.
uint64_t PieceNumber(const std::string& name, const std::string& prefix) {
  // The prefix ends in a dash, so channel 1 does not pick up "analog-1-10-3". A leading zero is
  // refused, which keeps "01" from standing for piece 1 and leaves 0 free to mean "no piece".
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name[prefix.size()] == '0') {
    return 0;
  }
  uint64_t number = 0;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), end, number);
  // A number beyond 64 bits, or one followed by other characters as in "12.bak", gives 0 too.
  return ec == std::errc() && ptr == end ? number : 0;
}

// Separates damage in the archive's contents (a format error) from trouble reading it (a read
// error). Only libzip's own code arrives here, so the errno values are chosen to match it.
FileError UnpackFailure(int zipError) {
  switch (zipError) {
    case ZIP_ER_CRC:
      return {kFileFormatError, 0, "a compressed piece of its samples fails its checksum"};
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
      return {kFileFormatError, 0,
              "a piece of its samples is compressed in a way libzip cannot read"};
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return {kFileReadError, EIO};
    case ZIP_ER_MEMORY:
      return {kFileReadError, ENOMEM};
    default:
      return {kFileFormatError, 0, kDamagedPiece};
  }
}

// Writes everything or fails: after a short pwrite the rest is tried from where it stopped, and an
// interrupted call is repeated.
bool WriteAllAt(int fd, const char* data, std::size_t size, uint64_t offset, FileError& error) {
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      // A write that takes nothing sets no errno, so it is treated as a full disk.
      const int reason = done == 0 ? ENOSPC : errno;
      return Fail(error, {kFileReadError, reason,
                          reason == ENOSPC || reason == EDQUOT
                              ? "there is no room to unpack its compressed samples"
                              : nullptr});
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

// Owns a descriptor until Release hands it on, so each early return of the reader closes it.
// Release leaves -1 behind, which the destructor skips.
class FileCloser {
 public:
  FileCloser() = default;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  int Release() { return std::exchange(fd, -1); }
  int fd = -1;
};

// The compressed entries, through libzip: its own view of the same archive.
class Unpacker {
 public:
  Unpacker() = default;
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;
  ~Unpacker() {
    if (archive_ != nullptr) {
      // Discarding frees libzip's handle and its copy of the descriptor without writing to the
      // archive.
      zip_->discard(archive_);
    }
  }

  // Loads libzip and opens the archive at the first compressed entry; later calls return at once.
  // A session with stored entries only never gets here and needs no libzip.
  bool Open(int fd, FileError& error) {
    if (archive_ != nullptr) {
      return true;
    }
    std::string reason;
    zip_ = LoadZipLibrary(reason);
    if (zip_ == nullptr) {
      return Fail(error, {kFileReadError, ELIBACC,
                          "its samples are compressed, and libzip (" KTV_ZIP_SONAME
                          ") cannot be loaded to unpack them"});
    }
    // libzip reads through a stdio stream of its own; a new open file keeps its offset apart
    // from ours, though ours reads only with pread and a shared one (no /proc) does no harm.
    int copy = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (copy < 0) {
      copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    if (copy < 0) {
      return Fail(error, {kFileReadError, errno});
    }
    int code = 0;
    // On success libzip owns the copy and closes it with the archive; on failure it is still ours
    // to close.
    archive_ = zip_->fdopen(copy, 0, &code);
    if (archive_ == nullptr) {
      ::close(copy);
      return Fail(error, UnpackFailure(code));
    }
    return true;
  }

  // The entry's bytes, exactly its size of them, each block to `sink`.
  bool Unpack(const ZipEntry& entry, const std::function<bool(const char*, std::size_t)>& sink,
              FileError& error) {
    // Needs a successful Open before it. A name libzip does not find leaves `file` null and takes
    // the same error path as a failed open.
    const zip_int64_t index = zip_->nameLocate(archive_, entry.name.c_str(), 0);
    zip_file_t* file =
        index < 0 ? nullptr : zip_->fopenIndex(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
      return Fail(error, UnpackFailure(zip_->errorCodeZip(zip_->getError(archive_))));
    }
    buffer_.resize(kUnpackBytes);
    uint64_t done = 0;
    bool good = true;
    // Reads until libzip reports the end and not just until the expected size is reached, because
    // libzip compares the checksum at the end of the data.
    for (;;) {
      const zip_int64_t got = zip_->fread(file, buffer_.data(), buffer_.size());
      if (got <= 0) {
        good = got == 0 || Fail(error, UnpackFailure(zip_->errorCodeZip(zip_->fileGetError(file))));
        break;
      }
      const auto size = static_cast<std::size_t>(got);
      // `done` never passes entry.size, so the subtraction cannot wrap. With a size of 4000 and
      // 3000 done, a block of 1001 bytes is refused before the sink sees it.
      if (size > entry.size - done) {
        good = Malformed(error, kDamagedPiece);
        break;
      }
      if (!sink(buffer_.data(), size)) {
        // The sink has already filled in the error.
        good = false;
        break;
      }
      done += size;
    }
    zip_->fclose(file);
    // Too few bytes are damage as well: the reader counts a piece's samples from entry.size, not
    // from what arrived.
    return good && (done == entry.size || Malformed(error, kDamagedPiece));
  }

 private:
  const ZipLibrary* zip_ = nullptr;
  zip_t* archive_ = nullptr;
  std::vector<char> buffer_;
};

// What the steps of one opening share. The descriptor is borrowed and not closed here, and
// `entries` must stay unchanged once pieces point into it.
struct Archive {
  int fd;
  uint64_t length;
  FileHeaderBytes in;
  std::vector<ZipEntry> entries;
  bool directoryLost = false;  // entries found by walking the local headers
  Unpacker unpacker;
};

// A short entry (the version, the metadata) as text.
bool ReadText(Archive& archive, const ZipEntry& entry, std::string& text, FileError& error) {
  // Checked before the text is resized, so an entry that claims gigabytes allocates nothing.
  if (entry.size > kMostTextBytes || (entry.flags & kZipEncrypted) != 0) {
    return Malformed(error, kNotSession);
  }
  text.clear();
  if (entry.method != kZipStored) {
    if (archive.directoryLost) {
      return Malformed(error, "it is a zip archive without its directory (cut short?)");
    }
    return archive.unpacker.Open(archive.fd, error) &&
           archive.unpacker.Unpack(
               entry,
               [&text](const char* data, std::size_t size) {
                 text.append(data, size);
                 return true;
               },
               error);
  }
  const char* fault = nullptr;
  bool readFailed = false;
  uint64_t offset = 0;
  if (!ZipDataOffset(archive.in, archive.length, entry, offset, fault, readFailed)) {
    return readFailed ? Fail(error, {kFileReadError, errno}) : Malformed(error, fault);
  }
  text.resize(static_cast<std::size_t>(entry.size));
  const long got = archive.in.ReadAt(offset, text.data(), text.size());
  if (got < 0) {
    return Fail(error, {kFileReadError, errno});
  }
  // Fewer bytes than the entry's size mean that the archive ends inside it.
  return static_cast<std::size_t>(got) == text.size() || Malformed(error, kNotSession);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The channel's pieces in order, as sigrok reads them: from 1 up to the first one missing.
std::vector<const ZipEntry*> Pieces(const std::vector<ZipEntry>& entries, uint32_t channel) {
  const std::string prefix = "analog-1-" + std::to_string(channel) + "-";
  // Sorted by number and not by name, so piece 10 follows 9 instead of 1. Of two entries with one
  // number, emplace keeps the first.
  std::map<uint64_t, const ZipEntry*> numbered;
  for (const ZipEntry& entry : entries) {
    if (const uint64_t number = PieceNumber(entry.name, prefix); number != 0) {
      numbered.emplace(number, &entry);
    }
  }
  std::vector<const ZipEntry*> pieces;
  // The next number must be one more than the pieces taken so far: 1, 2, 4 gives two pieces, since
  // 3 is expected when 4 comes.
  for (auto it = numbered.begin(); it != numbered.end() && it->first == pieces.size() + 1; ++it) {
    pieces.push_back(it->second);
  }
  return pieces;
}

}  // namespace

// Runs may already have been added when a later piece fails, so the layout counts only after a
// true return.
bool ReadSigrokSession(int fd, uint64_t length, SigrokSessionLayout& layout, FileError& error) {
  layout = SigrokSessionLayout{};
  Archive archive{fd, length, FileHeaderBytes(fd), {}, false, {}};
  const char* fault = nullptr;
  bool readFailed = false;
  if (!ReadZipDirectory(archive.in, length, archive.entries, fault, readFailed)) {
    if (readFailed) {
      return Fail(error, {kFileReadError, errno});
    }
    // Cut short: what the local headers still show.
    if (!ScanZipLocalHeaders(archive.in, length, archive.entries, readFailed)) {
      // `fault` still holds the reason the directory was refused, and that is what gets reported
      // when the local headers do not help either.
      return readFailed ? Fail(error, {kFileReadError, errno}) : Malformed(error, fault);
    }
    archive.directoryLost = true;
  }
  const ZipEntry* metadataEntry = Find(archive.entries, "metadata");
  const ZipEntry* versionEntry = Find(archive.entries, "version");
  if (versionEntry == nullptr) {
    return Malformed(error, kNotSession);
  }
  if (metadataEntry == nullptr) {
    return Malformed(error, "a sigrok session without its metadata");
  }
  std::string version;
  std::string text;
  if (!ReadText(archive, *versionEntry, version, error) ||
      !ReadText(archive, *metadataEntry, text, error)) {
    return false;
  }
  // Trailing line ends and spaces are dropped first: "2\n" passes, "2.0" does not.
  if (Trimmed(version) != "2") {
    return Malformed(error,
                     "a sigrok session of another version than 2: the window opens version 2");
  }
  const SigrokMetadata metadata = ParseSigrokMetadata(text);
  if (!metadata.haveRate || metadata.rateHz == 0) {
    return Malformed(error, "a sigrok session without a whole sample rate");
  }
  // The layout keeps the rate in 32 bits; the cast further down relies on this check.
  if (metadata.rateHz > UINT32_MAX) {
    return Malformed(error, "a sigrok session whose sample rate is above 4294967295 Hz");
  }
  if (metadata.analog.empty()) {
    return Malformed(error,
                     "a sigrok session without an analog channel: the window opens one analog "
                     "channel");
  }
  if (metadata.analog.size() > 1) {
    return Malformed(error,
                     "a sigrok session of more than one analog channel: the window opens "
                     "one-channel recordings");
  }
  const std::vector<const ZipEntry*> pieces = Pieces(archive.entries, metadata.analog[0]);
  FileCloser unpacked;
  // `count` is the number of samples in the runs so far and becomes the next run's first sample;
  // `unpackedBytes` is the end of the temporary file. A stored piece of 1000 samples and then a
  // compressed one of 500 give runs starting at 0 and 1000, the second at byte 0 of the temporary
  // file, and a count of 1500.
  uint64_t unpackedBytes = 0;
  int64_t count = 0;
  std::size_t compressed = 0;
  bool cut = archive.directoryLost;
  for (const ZipEntry* piece : pieces) {
    if ((piece->flags & kZipEncrypted) != 0) {
      return Malformed(error, "a sigrok session whose samples are encrypted");
    }
    if (piece->size % kFloatBytes != 0) {
      return Malformed(error, "a piece of its samples is not whole 32-bit floats");
    }
    // An empty piece gets no run, so the runs' first samples strictly rise.
    if (piece->size == 0) {
      continue;
    }
    if (piece->method == kZipStored) {
      uint64_t offset = 0;
      // Stored bytes are not transformed, so both sizes must agree.
      if (piece->compressedSize != piece->size) {
        return Malformed(error, "its zip directory is damaged");
      }
      if (!ZipDataOffset(archive.in, length, *piece, offset, fault, readFailed)) {
        return readFailed ? Fail(error, {kFileReadError, errno}) : Malformed(error, fault);
      }
      // Whole samples really in the file: a piece of 4000 bytes at offset 1000 of a 3002-byte
      // archive has (3002 - 1000) / 4 = 500 of its 1000. An offset past the end gives 0 instead of
      // wrapping.
      const uint64_t there = offset < length ? (length - offset) / kFloatBytes : 0;
      const uint64_t samples = std::min(piece->size / kFloatBytes, there);
      if (samples > 0) {
        layout.runs.push_back({count, fd, offset});
        count += static_cast<int64_t>(samples);
      }
      // Nothing after a gap is read, since later samples would move up and lose their place in
      // time.
      if (samples < piece->size / kFloatBytes) {
        cut = true;
        break;
      }
      continue;
    }
    // Without its directory libzip cannot open the archive: the samples end here.
    if (archive.directoryLost) {
      break;
    }
    // Made when the first compressed piece turns up and shared by all of them. The cache folder is
    // tried first, then TMPDIR if it is an absolute path, otherwise /tmp.
    if (unpacked.fd < 0) {
      unpacked.fd = OpenUnlinkedTemporary(CacheFolder());
      if (unpacked.fd < 0) {
        const char* temporary = std::getenv("TMPDIR");
        unpacked.fd =
            OpenUnlinkedTemporary(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
      }
      if (unpacked.fd < 0) {
        return Fail(error,
                    {kFileReadError, errno, "no folder can hold its compressed samples unpacked"});
      }
    }
    const uint64_t start = unpackedBytes;
    // Blocks go to the end of the temporary file, so the pieces lie there one after another and
    // `start` marks where this one begins.
    const auto sink = [&](const char* data, std::size_t size) {
      const bool written = WriteAllAt(unpacked.fd, data, size, unpackedBytes, error);
      unpackedBytes += size;
      return written;
    };
    if (!archive.unpacker.Open(fd, error) || !archive.unpacker.Unpack(*piece, sink, error)) {
      return false;
    }
    // Added only once the whole piece is unpacked and its length confirmed, so the sample count
    // below is exact.
    layout.runs.push_back({count, unpacked.fd, start});
    count += static_cast<int64_t>(piece->size / kFloatBytes);
    ++compressed;
  }
  layout.rateHz = static_cast<uint32_t>(metadata.rateHz);
  layout.serial = metadata.serial;
  layout.startUtcSeconds = metadata.startUtcSeconds;
  layout.count = count;
  // From here on the caller must close the temporary file, while the runs go on using its number.
  layout.unpackedFd = unpacked.Release();
  // The piece count includes empty pieces and those left unread after a cut; the wording on
  // compression compares only pieces that gave a run.
  layout.description = "a sigrok session of one analog channel (" + metadata.analogNames[0] +
                       ") at " + FormatInt(metadata.rateHz) + " Hz in " +
                       FormatInt(static_cast<int64_t>(pieces.size())) +
                       (pieces.size() == 1 ? " piece" : " pieces") +
                       (compressed == 0                    ? ", stored"
                        : compressed == layout.runs.size() ? ", compressed"
                                                           : ", some compressed");
  if (cut) {
    layout.note = (archive.directoryLost
                       ? std::string("its zip directory is missing (cut short?): ")
                       : std::string("it holds fewer samples than its zip directory counts: ")) +
                  "the " + FormatInt(count) + " whole samples there are read";
  }
  return true;
}

}  // namespace ktv
