/*
 * Keeps a recording's markers in a text file: a header line, then a line for each marker with its
 * sample position, a tab and its name. Reading takes in the whole file, checks it line by line and
 * hands over the list only if every line passes; the first fault ends it with a message that gives
 * the line. Writing sorts a copy of the markers, holds them to the same name rule and commits
 * through AtomicFile once the whole text is written.
 */
#include "files/MarkerFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/AtomicFile.h"
#include "files/FileMessages.h"

namespace ktv {

namespace {

// Far beyond any list a person keeps; a bigger file is something else under that name.
constexpr std::size_t kLargestMarkersFile = 16 << 20;

// The length of the UTF-8 sequence starting at text[i], 0 if it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || i + length > text.size()) {
    return 0;
  }
  // The mask keeps the lead byte's own bits: 0x7F >> 2 is 0x1F for two bytes, 0x7F >> 4 is 0x07
  // for four. C2 85 gives 2, then 2 << 6 | 5, which is 0x85.
  uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are not UTF-8.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by length: C0 80 decodes to 0, below the 0x80 that a two-byte form must
  // reach, and is refused.
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

std::string DamagedMessage(const std::string& path, std::size_t line, const std::string& fault) {
  const std::string detail = "line " + std::to_string(line) + ": " + fault;
  // FileError only points at the detail text, so the message is built while that string still
  // lives.
  return FileErrorMessage(FileAccess::kRead, path, FileError{kFileFormatError, 0, detail.c_str()});
}

bool ParsePosition(const std::string& digits, int64_t& position) {
  // At most 18 digits keep the value below 10^18, so the sum below cannot overflow int64_t. A sign
  // is refused as well, so a parsed position is never negative.
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  position = 0;
  for (const char c : digits) {
    position = position * 10 + (c - '0');
  }
  return true;
}

// The whole file, or false with the open or read error.
bool ReadWhole(const std::string& path, std::string& text, bool& missing, std::string& message) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    message = FileErrorMessage(FileAccess::kRead, path, FileError{kFileOpenError, errno, nullptr});
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  FileError error{kFileReadError, ok ? 0 : errno, nullptr};
  if (ok && !S_ISREG(info.st_mode)) {
    ok = false;
    error = {kFileOpenError, 0, "not a regular file"};
  } else if (ok && static_cast<uint64_t>(info.st_size) > kLargestMarkersFile) {
    ok = false;
    error = {kFileFormatError, 0, "too large for a markers file"};
  }
  if (ok) {
    // Asks for one byte more than fstat reported: a read that fills the buffer shows that the file
    // grew, and a shorter one is cut to what came.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    const long got = ReadFull(fd, text.data(), text.size());
    ok = got >= 0 && static_cast<std::size_t>(got) < text.size();
    if (!ok) {
      error = got < 0 ? ShortReadError(got)
                      : FileError{kFileReadError, 0, "the file grew while it was read"};
    } else {
      text.resize(static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (!ok) {
    message = FileErrorMessage(FileAccess::kRead, path, error);
  }
  return ok;
}

}  // namespace

std::string MarkersPathOf(const std::string& recordingPath) {
  return recordingPath + ".markers";
}

bool IsMarkerName(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8Length(name, i);
    const auto c = static_cast<unsigned char>(name[i]);
    if (length == 0 || c < 0x20 || c == 0x7F) {
      return false;
    }
    // C1 controls, U+0080 to U+009F, are two bytes starting C2 80..9F.
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      return false;
    }
    i += length;
  }
  return true;
}

bool ReadMarkers(const std::string& path, int64_t sampleCount, std::vector<Marker>& markers,
                 std::string& message) {
  markers.clear();
  std::string text;
  bool missing = false;
  if (!ReadWhole(path, text, missing, message)) {
    // A recording without a markers file has no markers, which is a success with an empty list.
    if (missing) {
      message.clear();
      return true;
    }
    return false;
  }
  // Past this check every line ends in a newline, so the search in the loop below always finds one
  // and end is never npos.
  if (!text.empty() && text.back() != '\n') {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    return message = DamagedMessage(path, lines, "the file ends inside a line"), false;
  }
  std::vector<Marker> found;
  std::size_t line = 0;
  for (std::size_t start = 0; start < text.size();) {
    ++line;
    const std::size_t end = text.find('\n', start);
    const std::string content = text.substr(start, end - start);
    start = end + 1;
    if (line == 1) {
      if (content != kMarkersHeader) {
        return message = DamagedMessage(
                   path, 1, "not a markers file (no \"" + std::string(kMarkersHeader) + "\")"),
               false;
      }
      continue;
    }
    const std::size_t tab = content.find('\t');
    int64_t position = 0;
    if (tab == std::string::npos || !ParsePosition(content.substr(0, tab), position)) {
      return message = DamagedMessage(path, line, "no sample position and tab"), false;
    }
    // Positions run from 0 to sampleCount - 1: with 1000 samples, 999 is accepted and 1000
    // refused.
    if (position >= sampleCount) {
      return message = DamagedMessage(path, line,
                                      "sample " + std::to_string(position) +
                                          " lies beyond the recording's " +
                                          std::to_string(sampleCount) + " samples"),
             false;
    }
    // The name is all that follows the first tab; a second tab stays in it and is then refused as
    // a control character.
    Marker marker{position, content.substr(tab + 1)};
    if (!IsMarkerName(marker.name)) {
      return message = DamagedMessage(path, line,
                                      "the name is empty, not UTF-8 or holds a control character"),
             false;
    }
    found.push_back(std::move(marker));
  }
  if (line == 0) {
    return message = DamagedMessage(path, 1, "the file is empty"), false;
  }
  // The lines may come in any order; a stable sort leaves markers at the same position in file
  // order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Marker& a, const Marker& b) { return a.position < b.position; });
  // The caller's list was cleared at the start and is filled only here, so a failure leaves it
  // empty.
  markers = std::move(found);
  return true;
}

bool WriteMarkers(const std::string& path, const std::vector<Marker>& markers,
                  std::string& message) {
  if (markers.empty()) {
    // An empty list is stored as no file at all, which ReadMarkers reads back as no markers. A
    // file already gone counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      message =
          FileErrorMessage(FileAccess::kWrite, path, FileError{kFileWriteError, errno, nullptr});
      return false;
    }
    return true;
  }
  std::vector<Marker> sorted = markers;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Marker& a, const Marker& b) { return a.position < b.position; });
  std::string text = std::string(kMarkersHeader) + "\n";
  for (const Marker& marker : sorted) {
    // Checked before the file is opened, so a marker that cannot be kept ends the call with
    // nothing written.
    if (marker.position < 0 || !IsMarkerName(marker.name)) {
      message = FileErrorMessage(FileAccess::kWrite, path,
                                 FileError{kFileWriteError, 0, "a marker has no name it can keep"});
      return false;
    }
    text += std::to_string(marker.position) + "\t" + marker.name + "\n";
  }
  AtomicFile file;
  if (file.Open(path) != AtomicFile::OpenResult::kOk) {
    message = FileErrorMessage(FileAccess::kWrite, path,
                               FileError{kFileOpenError, file.systemError(), nullptr});
    return false;
  }
  if (!file.Write(text.data(), text.size()) || !file.Commit()) {
    // The reason is taken before Discard, so nothing done there can alter what is reported.
    const int reason = file.systemError();
    file.Discard();
    message =
        FileErrorMessage(FileAccess::kWrite, path, FileError{kFileWriteError, reason, nullptr});
    return false;
  }
  return true;
}

}  // namespace ktv
