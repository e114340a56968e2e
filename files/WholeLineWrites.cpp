/*
 * Cuts a text bound for a file offset into writes that each stay within one page, listed in the
 * order to make them. Lines ending in the same page go together; a line that crosses a boundary is
 * cut there and listed last page first, so its start is written after its rest.
 */
#include "files/WholeLineWrites.h"

#include <cstring>

namespace ktv {

// Piece positions are file offsets, not indexes into `text`. `pageSize` must not be 0; an empty
// text gives no pieces.
std::vector<FilePiece> WholeLineWrites(const char* text, std::size_t size, uint64_t offset,
                                       std::size_t pageSize) {
  std::vector<FilePiece> pieces;
  const uint64_t end = offset + size;
  const auto at = [&](uint64_t position) { return text + (position - offset); };
  uint64_t cursor = offset;
  while (cursor < end) {
    // The first boundary after the cursor: with pages of 4096, a cursor at 4096 gives 8192.
    const uint64_t pageEnd = (cursor / pageSize + 1) * pageSize;
    if (end <= pageEnd) {
      pieces.push_back({cursor, static_cast<std::size_t>(end - cursor)});
      break;
    }
    // The whole lines that end within this page, in one write.
    const char* lastEnd = nullptr;
    for (const char* p = at(pageEnd); p > at(cursor); --p) {
      if (p[-1] == '\n') {
        lastEnd = p;
        break;
      }
    }
    if (lastEnd != nullptr) {
      const auto length = static_cast<std::size_t>(lastEnd - at(cursor));
      pieces.push_back({cursor, length});
      cursor += length;
      continue;
    }
    // The line that crosses the boundary: its pages from the last back to the first.
    const void* newline = std::memchr(at(pageEnd), '\n', static_cast<std::size_t>(end - pageEnd));
    const uint64_t lineEnd =
        newline != nullptr
            ? offset + static_cast<uint64_t>(static_cast<const char*>(newline) - text) + 1
            : end;
    for (uint64_t pieceEnd = lineEnd; pieceEnd > cursor;) {
      // The page start of the piece's last byte, hence the -1. With pages of 4096, a line from
      // 4000 to 9000 gives 8192 to 9000, 4096 to 8192, then 4000 to 4096.
      const uint64_t pieceStart = pieceEnd - 1 - (pieceEnd - 1) % pageSize;
      const uint64_t from = pieceStart > cursor ? pieceStart : cursor;
      pieces.push_back({from, static_cast<std::size_t>(pieceEnd - from)});
      pieceEnd = from;
    }
    cursor = lineEnd;
  }
  return pieces;
}

}  // namespace ktv
