#pragma once

// The failure texts of the file operations. The text shown to the user is the fixed message,
// then on a second line the cause in English: the file and the system's reason
// ("cannot write 'x.zdw': permission denied").

#include <string>

namespace ktv {

inline constexpr const char* kFileOpenError = "ファイルオープンエラーです";
inline constexpr const char* kFileWriteError = "ファイル書き込みエラーです";
inline constexpr const char* kFileReadError = "ファイル読み込みエラーです";
inline constexpr const char* kFileFormatError = "ファイルフォーマットエラーです";

// A failed file operation: the text the user is shown, and the system's reason (errno) where
// it gave one, kept for the messages that also say why.
struct FileError {
  const char* message = nullptr;
  int systemError = 0;
  // Why, where the system gave no errno: the check of the file that failed.
  const char* detail = nullptr;
  // Why, in the words of a library that failed for a reason of its own (libzip), where there
  // is no detail.
  std::string libraryText = {};
};

enum class FileAccess { kRead, kWrite };

// Whether error carries this message text (not only the same pointer).
bool IsFileError(const FileError& error, const char* message);

// The system's reason for an errno in English whatever the locale, lower case:
// "permission denied".
std::string SystemReasonText(int systemError);

// The second line: "cannot open 'PATH': REASON" (reading), "cannot read ..." (a read or a
// check of the content failed), "cannot write ..." (any failure while writing). REASON is
// the detail, else the library's text, else the system's reason.
std::string FileErrorCause(FileAccess access, const std::string& path, const FileError& error);

// Both lines: error.message, a line break, the cause.
std::string FileErrorMessage(FileAccess access, const std::string& path, const FileError& error);

}  // namespace ktv
