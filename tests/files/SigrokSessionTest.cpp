// libzip's own reasons reach the message in its words, the system's part in English.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/FileMessages.h"
#include "files/ZipLibrary.h"

namespace ktv {
namespace {

TEST(ZipErrorText, KeepsLibzipsWordsWithTheSystemsReasonInEnglish) {
  std::string missing;
  const ZipLibrary* zip = LoadZipLibrary(missing);
  // Every later call goes through zip, so a failed load must end the test here, with the loader's
  // text in missing as the explanation.
  ASSERT_NE(zip, nullptr) << missing;
  const struct {
    int zipError;
    // An errno value for codes that carry one, such as ZIP_ER_WRITE; 0 for the others, whose text
    // then has no second part.
    int systemError;
    std::string text;
  } cases[] = {
      {ZIP_ER_WRITE, ENOSPC, "libzip: Write error: " + SystemReasonText(ENOSPC)},
      {ZIP_ER_MEMORY, 0, "libzip: Malloc failure"},
      {ZIP_ER_INCONS, 0, "libzip: Zip archive inconsistent"},
  };
  for (const auto& c : cases) {
    zip_error_t error;
    zip->errorInit(&error);
    zip->errorSet(&error, c.zipError, c.systemError);
    EXPECT_EQ(ZipErrorText(*zip, &error), c.text);
    // Frees any string libzip built inside error, so it follows the comparison.
    zip->errorFini(&error);
  }
}

}  // namespace
}  // namespace ktv
