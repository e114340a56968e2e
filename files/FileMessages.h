#pragma once

// The failure texts of the file operations, shown to the user as they are.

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
};

}  // namespace ktv
