/*
 * Checks the text a user gets when a file can't be read or written. One test runs a table of
 * access, error and path against the exact cause line; the other asks for system reasons while a
 * German locale is set. That locale belongs to the whole process, so the second test sets "C"
 * again before its last comparison.
 */
#include "files/FileMessages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

namespace ktv {
namespace {

TEST(FileErrorCause, NamesTheFileAndTheReason) {
  const struct {
    FileAccess access;
    FileError error;
    std::string path;
    const char* cause;
  } cases[] = {
      {FileAccess::kRead,
       {kFileOpenError, ENOENT},
       "x.zdw",
       "cannot open 'x.zdw': no such file or directory"},
      {FileAccess::kRead,
       {kFileReadError, EIO},
       "/data/x.zdw",
       "cannot read '/data/x.zdw': input/output error"},
      {FileAccess::kRead,
       {kFileFormatError, 0, "it has no data chunk"},
       "x.wav",
       "cannot read 'x.wav': it has no data chunk"},
      // A detail says more than the errno beside it.
      {FileAccess::kRead,
       {kFileOpenError, EISDIR, "it is a folder"},
       "/tmp/",
       "cannot open '/tmp/': it is a folder"},
      {FileAccess::kWrite,
       {kFileOpenError, EACCES},
       "x.zdw",
       "cannot write 'x.zdw': permission denied"},
      {FileAccess::kWrite,
       {kFileWriteError, ENOSPC},
       "x.csv",
       "cannot write 'x.csv': no space left on device"},
      {FileAccess::kWrite,
       {kFileWriteError, EROFS},
       "x.csv",
       "cannot write 'x.csv': read-only file system"},
      {FileAccess::kWrite,
       {kFileWriteError, 0},
       "x.csv",
       "cannot write 'x.csv': the system gave no reason"},
      // A name never breaks the message into more lines.
      {FileAccess::kWrite,
       {kFileOpenError, ENOENT},
       "a\nb\r.zdw",
       "cannot write 'a?b?.zdw': no such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileErrorCause(c.access, c.path, c.error), c.cause);
    // The message is two lines, the error's own text and then the cause, so one table row checks
    // both functions.
    EXPECT_EQ(FileErrorMessage(c.access, c.path, c.error),
              std::string(c.error.message) + "\n" + c.cause);
  }
}

// The window takes its locale from the environment, so the C library's own
// texts would come in the user's language; the cause stays English.
TEST(FileErrorCause, TheReasonIsEnglishUnderAnyLocale) {
  // A null return leaves the locale as it was, so this early skip has nothing to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  // Copied into a string because the next strerror call may reuse the buffer, and taken here while
  // the German locale still holds.
  const std::string local = std::strerror(EACCES);
  EXPECT_EQ(SystemReasonText(EACCES), "permission denied");
  EXPECT_EQ(SystemReasonText(ENOENT), "no such file or directory");
  std::setlocale(LC_ALL, "C");
  // Equal texts mean the library had no German message to give, so the expectations above would
  // pass even for plain strerror text. A skip says that nothing was proved.
  if (local == std::strerror(EACCES)) {
    GTEST_SKIP() << "no German messages of the C library here to tell the two apart";
  }
}

}  // namespace
}  // namespace ktv
