// The writes of a text of whole lines: together they put every byte once where it belongs,
// each stays within one page, and a writer killed after any of them leaves the file ending at
// a line's end or in a line with a hole of zeros, never in a shorter line.
#include "files/WholeLineWrites.h"

#include <gtest/gtest.h>

#include <string>

namespace ktv {
namespace {

TEST(WholeLineWrites, EveryKillLeavesWholeLinesOrAHole) {
  const struct {
    const char* name;
    std::string text;
    uint64_t offset;
  } cases[] = {
      {"lines across pages", "0.12345\r\n-1.50000\r\n2.00000\r\n0.25000\r\n-0.00000\r\n", 0},
      {"from mid-page", "1.5\n22.25\n333.125\n4444.0625\n", 13},
      {"a line ends at a page's end", "123456\n1234567\n12\n", 9},
      {"a line longer than a page", "1234567890123456789012345678901234567\n12\n", 5},
      {"one short line", "7\n", 30},
  };
  constexpr std::size_t kPage = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FilePiece> pieces =
        WholeLineWrites(c.text.data(), c.text.size(), c.offset, kPage);
    // The file before: whole lines up to the offset.
    std::string file(c.offset, 'x');
    if (c.offset > 0) {
      file.back() = '\n';
    }
    std::string covered(c.text.size(), '\0');
    for (const FilePiece& piece : pieces) {
      ASSERT_GE(piece.offset, c.offset);
      ASSERT_LE(piece.offset + piece.size, c.offset + c.text.size());
      ASSERT_GT(piece.size, 0u);
      EXPECT_EQ(piece.offset / kPage, (piece.offset + piece.size - 1) / kPage)
          << "a write across a page can be cut by a kill";
      const auto from = static_cast<std::size_t>(piece.offset - c.offset);
      for (std::size_t i = from; i < from + piece.size; ++i) {
        EXPECT_EQ(covered[i], '\0') << "byte " << i << " written twice";
        covered[i] = 1;
      }
      // What a kill right after this write leaves.
      if (file.size() < piece.offset + piece.size) {
        file.resize(static_cast<std::size_t>(piece.offset + piece.size), '\0');
      }
      file.replace(static_cast<std::size_t>(piece.offset), piece.size,
                   c.text.substr(from, piece.size));
      ASSERT_EQ(file.back(), '\n') << "a shorter last line: " << file;
      const std::size_t lastStart = file.rfind('\n', file.size() - 2) + 1;
      const std::string last = file.substr(lastStart);
      const bool whole =
          file.compare(c.offset, file.size() - c.offset, c.text, 0, file.size() - c.offset) == 0;
      EXPECT_TRUE(whole || last.find('\0') != std::string::npos) << "a wrong last line: " << last;
      // Only the last line may hold the hole.
      EXPECT_EQ(file.find('\0'), file.find('\0') == std::string::npos ? std::string::npos
                                                                      : file.find('\0', lastStart));
    }
    EXPECT_EQ(covered, std::string(c.text.size(), 1));
    EXPECT_EQ(file.substr(static_cast<std::size_t>(c.offset)), c.text);
  }
}

}  // namespace
}  // namespace ktv
