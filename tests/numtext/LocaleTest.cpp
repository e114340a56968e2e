/*
 * Runs the number parsers and formatters under a German locale, whose decimal comma changes printf
 * output, and requires the same point-based text as in the C locale. The fixture switches the
 * locale before each test and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "numtext/FixedFormat.h"
#include "numtext/NumberFormat.h"
#include "numtext/NumericText.h"

namespace ktv {
namespace {

// The window sets LC_NUMERIC from the environment; a decimal comma must change nothing.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    // Proves that the locale really took effect; otherwise the tests could pass without testing
    // anything.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not use a decimal comma";
  }
  // The locale is process-wide, so leaving it set would leak into later tests.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DecimalCommaLocale, ParsingStillReadsAPoint) {
  double value = 0;
  ASSERT_TRUE(ParseDecimalText("1.5", value));
  EXPECT_EQ(value, 1.5);
  ASSERT_TRUE(ParseDecimalText("-2.5e-1", value));
  EXPECT_EQ(value, -0.25);
  EXPECT_FALSE(ParseDecimalText("1,5", value));
  uint32_t count = 0;
  ASSERT_TRUE(ParseUnsignedText("10000", count));
  EXPECT_EQ(count, 10000u);
}

TEST_F(DecimalCommaLocale, FormattingStillWritesAPoint) {
  EXPECT_EQ(FormatFixed(1.5, 5), "1.50000");
  // Seven integer digits would also expose thousands grouping.
  EXPECT_EQ(FormatFixed(-1234567.125, 3), "-1234567.125");
  // Exactly kFixed5MaxLength bytes, with no room added for a NUL; 1e300 alone takes 307
  // characters.
  char buffer[kFixed5MaxLength];
  EXPECT_EQ(std::string(buffer, AppendFixed5(buffer, -0.25)), "-0.25000");
  EXPECT_EQ(std::string(buffer, AppendFixed5(buffer, 1e300)).find(','), std::string::npos);
  EXPECT_EQ(FormatTotalTime(1, 123), "2.46 mS");
  EXPECT_EQ(FormatCursorTime(1, 10000, 20000), "0.02 mS");
  EXPECT_EQ(FormatInt(-1234567), "-1234567");
}

}  // namespace
}  // namespace ktv
