/*
 * Turns a failed file operation into text of two lines, a fixed message and its cause.
 * FileErrorMessage puts the message in front of what FileErrorCause builds. The cause takes its
 * verb from the access and the message, and its reason from the first source that has one, so the
 * order of those tests is their precedence.
 */
#include "files/FileMessages.h"

#include <locale.h>

#include <cstring>

namespace ktv {

namespace {

// A name is shown as it is, but never breaks the message's lines.
std::string Printable(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    // Where char is signed, the cast keeps bytes from 0x80 up, the parts of multibyte UTF-8
    // characters, from comparing as negative and being replaced.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  return shown;
}

}  // namespace

bool IsFileError(const FileError& error, const char* message) {
  return error.message != nullptr && std::strcmp(error.message, message) == 0;
}

std::string SystemReasonText(int systemError) {
  // strerror follows LC_MESSAGES, which the window takes from the environment.
  static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string text = english != static_cast<locale_t>(0) ? ::strerror_l(systemError, english)
                                                         : "error " + std::to_string(systemError);
  // Only an ASCII capital is lowered: "Permission denied" becomes "permission denied", to follow
  // the colon.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string FileErrorCause(FileAccess access, const std::string& path, const FileError& error) {
  const char* verb = "cannot write";
  if (access == FileAccess::kRead) {
    verb = IsFileError(error, kFileOpenError) ? "cannot open" : "cannot read";
  }
  std::string reason;
  if (error.detail != nullptr) {
    reason = error.detail;
  } else if (!error.libraryText.empty()) {
    reason = error.libraryText;
  } else if (error.systemError != 0) {
    reason = SystemReasonText(error.systemError);
  } else {
    reason = "the system gave no reason";
  }
  return std::string(verb) + " '" + Printable(path) + "': " + reason;
}

std::string FileErrorMessage(FileAccess access, const std::string& path, const FileError& error) {
  return std::string(error.message != nullptr ? error.message : kFileWriteError) + "\n" +
         FileErrorCause(access, path, error);
}

}  // namespace ktv
