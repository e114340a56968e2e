#pragma once

// How a text of whole lines is appended so that a writer killed at any moment never leaves a
// shorter last line that reads as another number ("1.2" of "1.23456"). The kernel stops a
// killed writer only between the pages of a write, so each write stays within one page; a
// line that crosses a page boundary is written from its last page back to its first, so
// until it is whole the file ends in a hole of zero bytes, which no reader takes for a digit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktv {

struct FilePiece {
  uint64_t offset = 0;  // in the file
  std::size_t size = 0;
};

// The writes, in the order to make them, that put `size` bytes of `text` (whole lines: it
// ends with '\n') at `offset` of a file whose pages are `pageSize` bytes.
std::vector<FilePiece> WholeLineWrites(const char* text, std::size_t size, uint64_t offset,
                                       std::size_t pageSize);

}  // namespace ktv
