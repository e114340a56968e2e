/*
 * Writes a recording as a sigrok session: a zip archive with a version, a metadata text and the
 * samples cut into numbered float32 pieces. libzip drives the work through two callbacks, one that
 * takes the archive's bytes into an AtomicFile and one that supplies a piece's samples from the
 * reader. Adding entries reads no samples; they flow only when the archive is closed, so the
 * reader, the target and the error objects must live until then. The pieces share one reader and
 * do not rewind it, so they must be read once each and in order.
 */
#include "files/SigrokSession.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "files/SigrokMetadata.h"
#include "files/UtcText.h"
#include "files/ZipLibrary.h"

namespace ktv {

namespace {

// Samples per piece: 4 MiB of float32, so sigrok never loads more than that at once.
constexpr uint64_t kPieceSamples = uint64_t{1} << 20;
// Each read takes at most 16384 samples, a buffer of 128 KiB of doubles.
constexpr std::size_t kReadSamples = std::size_t{1} << 14;

// A source's answer to ZIP_SOURCE_STAT: its size, nothing else known.
zip_int64_t StatOfSize(const ZipLibrary& zip, void* data, uint64_t size) {
  auto* stat = static_cast<zip_stat_t*>(data);
  zip.statInit(stat);
  stat->valid |= ZIP_STAT_SIZE;
  stat->size = size;
  return sizeof(zip_stat_t);
}

// The archive itself, written through AtomicFile: the target's checks, the temporary file
// beside it, and the rename once libzip commits.
struct ArchiveTarget {
  // The object belongs to WriteSigrokSession and must outlive the libzip source that points to it.
  // position is where the next write goes; length is the furthest byte written, which seeks from
  // the end need.
  ArchiveTarget(const ZipLibrary* library, FileOperations& operations,
                const std::atomic<int32_t>* stop)
      : zip(library), file(operations), stopRequest(stop) {}
  const ZipLibrary* zip;
  AtomicFile file;
  const std::atomic<int32_t>* stopRequest;
  uint64_t position = 0;
  uint64_t length = 0;
  zip_error_t error;
};

zip_int64_t ArchiveCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto& target = *static_cast<ArchiveTarget*>(userdata);
  const ZipLibrary& zip = *target.zip;
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_OPEN:
    // These need no work here: the file is already open, and the target object is not the source's
    // to free. Leaving out the commit is what keeps the new file from replacing the target.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      return 0;
    // A new archive: there is nothing to read.
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_STAT:
      if (len < sizeof(zip_stat_t)) {
        break;
      }
      // A size of 0 presents the archive as empty before anything is written.
      return StatOfSize(zip, data, 0);
    case ZIP_SOURCE_ERROR:
      return zip.errorToData(&target.error, data, len);
    case ZIP_SOURCE_WRITE:
      if (!target.file.WriteAt(target.position, data, len)) {
        // The system's error number is stored for ZIP_SOURCE_ERROR, through which libzip fetches
        // the reason after a -1.
        zip.errorSet(&target.error, ZIP_ER_WRITE, target.file.systemError());
        return -1;
      }
      target.position += len;
      // A write after seeking back must not shrink the length: 10 bytes at position 20 of a
      // 100-byte file leave it at 100.
      target.length = std::max(target.length, target.position);
      return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      if (len < sizeof(zip_source_args_seek_t)) {
        break;
      }
      const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
      const int64_t base = seek->whence == SEEK_SET   ? 0
                           : seek->whence == SEEK_CUR ? static_cast<int64_t>(target.position)
                                                      : static_cast<int64_t>(target.length);
      // A target before the start of the file is refused as an invalid argument, with the position
      // unchanged. From position 100, an offset of -30 moves to 70.
      if (base + seek->offset < 0) {
        break;
      }
      target.position = static_cast<uint64_t>(base + seek->offset);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(target.position);
    case ZIP_SOURCE_COMMIT_WRITE:
      // The target is replaced only here, after libzip has written the whole archive. A failed
      // commit makes the close fail too.
      if (!target.file.Commit(target.stopRequest)) {
        zip.errorSet(&target.error, ZIP_ER_WRITE, target.file.systemError());
        return -1;
      }
      return 0;
    default:
      break;
  }
  zip.errorSet(&target.error, ZIP_ER_INVAL, 0);
  return -1;
}

// One piece of samples, read from the reader when libzip writes its entry (entries are
// written in order, so the pieces follow the file).
struct PieceSource {
  // Allocated per entry and deleted by its own callback on ZIP_SOURCE_FREE. The reader, readError
  // and the stop flag are borrowed and shared by the pieces.
  const ZipLibrary* zip;
  SampleFileReader* reader;
  FileError* readError;
  const std::atomic<int32_t>* stopRequest;
  uint64_t samples;
  uint64_t left = 0;
  std::vector<double> volts;
  zip_error_t error;
};

zip_int64_t PieceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto& piece = *static_cast<PieceSource*>(userdata);
  const ZipLibrary& zip = *piece.zip;
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    // libzip writes one entry at a time: only the piece being written holds a buffer, so a
    // session of any length is written in constant memory.
    case ZIP_SOURCE_OPEN:
      // Only the count of samples left is reset; the reader goes on from where the previous piece
      // ended.
      piece.left = piece.samples;
      piece.volts.resize(kReadSamples);
      return 0;
    case ZIP_SOURCE_CLOSE:
      // Swapping with an empty vector releases the memory, which clear() would keep.
      std::vector<double>().swap(piece.volts);
      return 0;
    case ZIP_SOURCE_FREE:
      zip.errorFini(&piece.error);
      // The piece is gone after this, so nothing may use it once its source is freed.
      delete &piece;
      return 0;
    case ZIP_SOURCE_STAT:
      if (len < sizeof(zip_stat_t)) {
        break;
      }
      // This size is promised before any sample is read, so READ must deliver exactly that many
      // bytes.
      return StatOfSize(zip, data, piece.samples * sizeof(float));
    case ZIP_SOURCE_ERROR:
      return zip.errorToData(&piece.error, data, len);
    case ZIP_SOURCE_READ: {
      // Only whole samples are given out, limited by what is left, libzip's buffer and our own: a
      // len of 4096 allows 1024 samples. With none left, the 0 returned ends the entry.
      const std::size_t want = static_cast<std::size_t>(
          std::min<uint64_t>({piece.left, len / sizeof(float), piece.volts.size()}));
      if (want == 0) {
        return 0;
      }
      // Tested for each block, so a stop takes effect in the middle of a piece and makes the close
      // fail.
      if (piece.stopRequest != nullptr && piece.stopRequest->load() != 0) {
        zip.errorSet(&piece.error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      std::size_t got = 0;
      // Fewer samples than asked for count as a failure too, because the entry's size is already
      // announced. The reader's own reason stays in readError for WriteSigrokSession to report.
      if (!piece.reader->Read(piece.volts.data(), want, got, *piece.readError) || got != want) {
        zip.errorSet(&piece.error, ZIP_ER_READ, EIO);
        return -1;
      }
      auto* out = static_cast<unsigned char*>(data);
      for (std::size_t i = 0; i < got; ++i, out += 4) {
        // The shifts give little-endian bytes on any machine: 1.0 is 0x3F800000 and is written as
        // 00 00 80 3F.
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(piece.volts[i]));
        for (int b = 0; b < 4; ++b)
          out[b] = static_cast<unsigned char>(bits >> (8 * b));
      }
      piece.left -= got;
      return static_cast<zip_int64_t>(got * sizeof(float));
    }
    default:
      break;
  }
  zip.errorSet(&piece.error, ZIP_ER_INVAL, 0);
  return -1;
}

std::string Metadata(uint32_t sampleRate, const RecordingInfo& info) {
  std::string text =
      "[global]\n"
      "sigrok version=0.5.2\n"
      "\n"
      "[device 1]\n"
      "samplerate=" +
      std::to_string(sampleRate) +
      " Hz\n"
      "total analog=1\n"
      "analog1=" +
      kSigrokChannelName + "\n";
  // Our keys must follow the device heading, since ParseSigrokMetadata reads them only in that
  // section. The serial is escaped so that a line end in it cannot start another key.
  if (!info.serial.empty()) {
    text += std::string(kSigrokSerialKey) + "=" + EscapedSigrokValue(info.serial) + "\n";
  }
  if (info.startUtcSeconds) {
    text += std::string(kSigrokStartKey) + "=" + UtcText(*info.startUtcSeconds) + "\n";
  }
  return text;
}

// Adds a stored (uncompressed) entry; the archive owns the source from then on.
bool AddEntry(const ZipLibrary& zip, zip_t* archive, const char* name, zip_source_t* source) {
  if (source == nullptr) {
    return false;
  }
  const zip_int64_t index = zip.fileAdd(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // A failed add leaves the source with the caller, so it is freed here; for a piece, that also
    // deletes the piece through its callback.
    zip.sourceFree(source);
    return false;
  }
  return zip.setFileCompression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

}  // namespace

bool WriteSigrokSession(const std::string& path, SampleFileReader& reader, uint32_t sampleRate,
                        FileError& error, std::string& libraryMissing, SyncMode sync,
                        const std::atomic<int32_t>* stopRequest, FileOperations& operations) {
  const ZipLibrary* zip = LoadZipLibrary(libraryMissing);
  if (zip == nullptr) {
    error = {kFileWriteError, ELIBACC};
    return false;
  }
  ArchiveTarget target(zip, operations, stopRequest);
  zip->errorInit(&target.error);
  // The file is opened before libzip gets a source, so that a bad path is reported as an open
  // error.
  if (target.file.Open(path, sync) != AtomicFile::OpenResult::kOk) {
    error = {kFileOpenError, target.file.systemError()};
    zip->errorFini(&target.error);
    return false;
  }
  zip_error_t openError;
  zip->errorInit(&openError);
  zip_source_t* source = zip->sourceFunctionCreate(ArchiveCallback, &target, &openError);
  // ZIP_TRUNCATE starts an empty archive without reading the source.
  zip_t* archive = source ? zip->openFromSource(source, ZIP_TRUNCATE, &openError) : nullptr;
  if (archive == nullptr) {
    error = {kFileWriteError, 0, nullptr, ZipErrorText(*zip, &openError)};
    zip->errorFini(&openError);
    // libzip takes the source only when the open succeeds, so here it is still ours. It is freed
    // before target.error, which its callback may use.
    zip->sourceFree(source);
    zip->errorFini(&target.error);
    return false;
  }
  zip->errorFini(&openError);
  FileError readError;
  static const char kVersion[] = "2";
  // libzip reads this buffer in place when it writes the entry, so the string must stay alive and
  // unchanged until the archive is closed or discarded.
  const std::string metadata = Metadata(sampleRate, reader.info());
  bool added =
      AddEntry(*zip, archive, "version", zip->sourceBufferCreate(kVersion, 1, 0, nullptr)) &&
      AddEntry(*zip, archive, "metadata",
               zip->sourceBufferCreate(metadata.data(), metadata.size(), 0, nullptr));
  const auto total = static_cast<uint64_t>(reader.count());
  // At least one piece, empty for a recording of no samples: sigrok looks for the first.
  for (uint64_t first = 0, number = 1; added && (first < total || number == 1);
       first += kPieceSamples, ++number) {
    if (stopRequest != nullptr && stopRequest->load() != 0) {
      added = false;
      break;
    }
    // The last piece takes the remainder: 2500000 samples make two pieces of 1048576 and one of
    // 402848.
    auto* piece = new PieceSource{
        zip, &reader, &readError, stopRequest, std::min(kPieceSamples, total - first), 0, {}, {}};
    zip->errorInit(&piece->error);
    zip_source_t* pieceSource = zip->sourceFunctionCreate(PieceCallback, piece, nullptr);
    if (pieceSource == nullptr) {
      // No source took the piece over, so no callback will delete it.
      delete piece;
      added = false;
      break;
    }
    const std::string name = "analog-1-1-" + std::to_string(number);
    added = AddEntry(*zip, archive, name.c_str(), pieceSource);
  }
  // Closing writes every entry; the archive is committed, and the file renamed into place,
  // only if all of it was written.
  const bool closed = added && zip->close(archive) == 0;
  // A successful close has freed the archive; after a failure it still exists and must be
  // discarded.
  if (!closed) {
    // The reason of the part that failed: the input, the file, or libzip itself.
    if (readError.message != nullptr) {
      error = readError;
    } else if (target.file.systemError() != 0) {
      error = {kFileWriteError, target.file.systemError()};
    } else {
      error = {kFileWriteError, 0, nullptr, ZipErrorText(*zip, zip->getError(archive))};
    }
    // The discard comes after the error text is taken from the archive, and before target.error is
    // released, because freeing the sources runs their callbacks.
    zip->discard(archive);
  }
  zip->errorFini(&target.error);
  return closed;
}

}  // namespace ktv
