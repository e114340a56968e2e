#pragma once

// The failure texts of the file operations, shown to the user as they are.

namespace ktv {

inline constexpr const char* kFileOpenError = "ファイルオープンエラーです";
inline constexpr const char* kFileWriteError = "ファイル書き込みエラーです";
inline constexpr const char* kFileReadError = "ファイル読み込みエラーです";
inline constexpr const char* kFileFormatError = "ファイルフォーマットエラーです";

}  // namespace ktv
