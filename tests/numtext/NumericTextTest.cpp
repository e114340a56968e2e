/*
 * Covers the parsing and checking of numbers held as text. ParseUnsignedText and ParseDecimalText
 * are the strict parsers, which leave the caller's value alone on failure; TextToUnsigned and
 * TextToDouble are conversions tested for their limits. IsNumberText judges a whole shape,
 * HasOnlyNumberChars only the characters, and NormalizeDecimalText fills in digits around a bare
 * point. The acceptance rules differ between these functions, so a text one of them takes may be
 * refused by another.
 */
#include "numtext/NumericText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace ktv {
namespace {

struct UnsignedCase {
  std::string text;
  std::optional<uint32_t> expected;
};

// The largest accepted value is 4294967294. 4294967295 fits in uint32_t but is refused, because it
// doubles as the overflow value, the same limit TextToUnsigned has below.
TEST(ParseUnsignedText, AcceptsOnlyPlainDigitsBelowTheOverflowValue) {
  const UnsignedCase cases[] = {
      {"", std::nullopt},
      {"0", 0u},
      {"007", 7u},
      {"1000000", 1000000u},
      {"4294967294", 4294967294u},
      {"4294967295", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1.", std::nullopt},
      {".", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"+5", std::nullopt},
      {"12abc", std::nullopt},
      {"1\x82\x4f", std::nullopt},  // a double-byte digit one
      {"\x82\x50", std::nullopt},
  };
  for (const auto& c : cases) {
    // An arbitrary marker that none of the accepted texts produces, so an untouched value can be
    // told from a stored one.
    uint32_t value = 12345;
    const bool ok = ParseUnsignedText(c.text, value);
    EXPECT_EQ(ok, c.expected.has_value()) << '"' << c.text << '"';
    if (c.expected) {
      EXPECT_EQ(value, *c.expected) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(value, 12345u) << "value changed on failure for \"" << c.text << '"';
    }
  }
}

struct DecimalCase {
  std::string text;
  std::optional<double> expected;
};

// The exponent letter may be e, E, d or D, and its sign may only be a minus. A missing digit on
// one or both sides of the point counts as zero, yet a lone minus fails. The range is judged on
// the final value, not on the exponent: 0.001E311 is accepted as 1e308 and 0E99999 as 0, while
// 1E400 fails. Results too small for a double become zero and keep their sign.
TEST(ParseDecimalText, FollowsTheNumberShapeAndExponentRules) {
  const DecimalCase cases[] = {
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-.", -0.0},
      {"-0", -0.0},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"2.5d2", 250.0},
      {"1.5D3", 1500.0},
      {"1.5d-1", 0.15},
      {".5E1", 5.0},
      {"-.5e1", -5.0},
      {"5.E1", 50.0},
      {"1E+3", std::nullopt},
      {"1E", std::nullopt},
      {"1E-", std::nullopt},
      {"E3", std::nullopt},
      {"1E3.5", std::nullopt},
      {"1D2E3", std::nullopt},
      {"1E2D3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"1E400", std::nullopt},
      {"-1E400", std::nullopt},
      {"1E308", 1e308},
      {"1E-400", 0.0},
      {"-1E-400", -0.0},
      {"4.9E-324", 4.9e-324},
      {"1E-99999999999999999999", 0.0},
      {"1E99999999999999999999", std::nullopt},
      {"0E99999", 0.0},
      {"0.001E311", 1e308},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const auto& c : cases) {
    double value = 42.0;
    const bool ok = ParseDecimalText(c.text, value);
    EXPECT_EQ(ok, c.expected.has_value()) << '"' << c.text << '"';
    if (c.expected) {
      // Exact equality is intended: the parser must give the same double as the compiler does for
      // the literal.
      EXPECT_EQ(value, *c.expected) << '"' << c.text << '"';
      // -0.0 == 0.0 holds, so the sign of zero needs a comparison of its own.
      EXPECT_EQ(std::signbit(value), std::signbit(*c.expected)) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(value, 42.0) << "value changed on failure for \"" << c.text << '"';
    }
  }
}

TEST(ParseDecimalText, LeavesTheCallersTextAlone) {
  // A bare point after the sign is a shape NormalizeDecimalText rewrites ("-.5" becomes "-0.5"),
  // so completing the text in place would show here.
  const std::string text = "-.5e1";
  double value = 0;
  ASSERT_TRUE(ParseDecimalText(text, value));
  EXPECT_EQ(text, "-.5e1");
}

// The characters the threshold edit lets through as typed are exactly those
// some accepted text holds: one byte between digits, before one or after one.
TEST(IsDecimalTextChar, AdmitsExactlyTheCharactersOfAcceptedTexts) {
  // Starts at 1 to leave out NUL and runs to 255, so bytes that are negative as a signed char are
  // covered too.
  for (int code = 1; code < 256; ++code) {
    const std::string c(1, static_cast<char>(code));
    double value = 0;
    // The three positions are needed because characters are legal in different places: a minus
    // only works in front ("-5"), an exponent letter only between digits ("5e5").
    const bool inSomeNumber = ParseDecimalText(c + "5", value) ||
                              ParseDecimalText("5" + c + "5", value) ||
                              ParseDecimalText("5" + c, value);
    EXPECT_EQ(IsDecimalTextChar(static_cast<char>(code)), inSomeNumber) << code;
  }
  // The loop already covers these two, but only relative to the parser; here they are fixed as
  // refused whatever the parser does.
  EXPECT_FALSE(IsDecimalTextChar(','));
  EXPECT_FALSE(IsDecimalTextChar('+'));
}

struct ShapeCase {
  std::string text;
  bool allowMinus;
  bool allowDot;
  bool expected;
};

// Stricter than ParseDecimalText about the point, which needs a digit on both sides: ".5" and "5."
// parse there but fail here. The flags permit a minus or a point without requiring one, so "12"
// passes with both off.
TEST(IsNumberText, AcceptsOnlyCompleteNumberShapes) {
  const ShapeCase cases[] = {
      {"-0", true, true, true},     {"0.5", true, true, true},    {"5", true, true, true},
      {"-12.25", true, true, true}, {"-.5", true, true, false},   {".5", true, true, false},
      {"5.", true, true, false},    {".", true, true, false},     {"-", true, true, false},
      {"", true, true, false},      {"1-2", true, true, false},   {"--1", true, true, false},
      {"1..2", true, true, false},  {"1.2.3", true, true, false}, {"12", false, false, true},
      {"-12", false, false, false}, {"1.5", false, false, false}, {"-12", true, false, true},
      {"1.5", true, false, false},  {"1.5", false, true, true},   {"-1.5", false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNumberText(c.text, c.allowMinus, c.allowDot), c.expected)
        << '"' << c.text << "\" minus=" << c.allowMinus << " dot=" << c.allowDot;
  }
}

// Order and number of characters do not matter, so "-.-." passes, and empty text passes because it
// holds no wrong character. IsNumberText refuses both.
TEST(HasOnlyNumberChars, PicksTheCharacterSetFromTheFlags) {
  EXPECT_TRUE(HasOnlyNumberChars("", false, false));
  EXPECT_TRUE(HasOnlyNumberChars("0123456789", false, false));
  EXPECT_FALSE(HasOnlyNumberChars("1-", false, false));
  EXPECT_FALSE(HasOnlyNumberChars("1.", false, false));
  EXPECT_TRUE(HasOnlyNumberChars("1.", false, true));
  EXPECT_FALSE(HasOnlyNumberChars("1-", false, true));
  EXPECT_TRUE(HasOnlyNumberChars("--1", true, false));
  EXPECT_FALSE(HasOnlyNumberChars("-1.", true, false));
  EXPECT_TRUE(HasOnlyNumberChars("-.-.", true, true));
  EXPECT_FALSE(HasOnlyNumberChars("1e", true, true));
}

// A zero goes in on each side of the point that lacks a digit, after any minus: "-." becomes
// "-0.0". Text without a point stays as it is, even when it is no number, like "-".
TEST(NormalizeDecimalText, CompletesALoneDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"5.", "5.0"},  {".5", "0.5"}, {".", "0.0"}, {"-.5", "-0.5"}, {"-.", "-0.0"},
      {"1.5", "1.5"}, {"", ""},      {"-", "-"},   {"-5", "-5"},
  };
  for (const auto& [input, expected] : cases) {
    std::string text = input;
    NormalizeDecimalText(text);
    EXPECT_EQ(text, expected) << '"' << input << '"';
  }
}

// FindChar reports the first match as a zero-based index and leaves the position untouched when
// there is none. CountAfterLast counts from the last match, so "12.3.45" gives 2 and a trailing
// point gives 0 with success.
TEST(CharHelpers, CountFindAndCountAfterLast) {
  EXPECT_EQ(CountChar("a-b-c", '-'), 2);
  EXPECT_EQ(CountChar("", '-'), 0);
  std::size_t position = 99;
  EXPECT_TRUE(FindChar("12.3.4", '.', position));
  EXPECT_EQ(position, 2u);
  position = 99;
  EXPECT_FALSE(FindChar("1234", '.', position));
  EXPECT_EQ(position, 99u);
  std::size_t count = 99;
  EXPECT_TRUE(CountAfterLast("12.3.45", '.', count));
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(CountAfterLast("12.", '.', count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(CountAfterLast("12", '.', count));
}

// More lenient than ParseUnsignedText: leading blanks and a plus sign are accepted. The limit is
// the same, and 2^64 must fail rather than wrap to 0.
TEST(TextToUnsigned, KeepsTheStandardConversionsOverflowValue) {
  uint32_t value = 0;
  EXPECT_TRUE(TextToUnsigned("4294967294", value));
  EXPECT_EQ(value, 4294967294u);
  EXPECT_FALSE(TextToUnsigned("4294967295", value));
  EXPECT_FALSE(TextToUnsigned("18446744073709551616", value));
  EXPECT_FALSE(TextToUnsigned("-1", value));
  EXPECT_TRUE(TextToUnsigned("  +17", value));
  EXPECT_EQ(value, 17u);
}

TEST(TextToDouble, NeedsTheWholeTextAndAFiniteValue) {
  double value = 0;
  EXPECT_TRUE(TextToDouble("1.5D3", value));
  EXPECT_EQ(value, 1500.0);
  EXPECT_TRUE(TextToDouble("1.5E3", value));
  EXPECT_EQ(value, 1500.0);
  EXPECT_FALSE(TextToDouble("1.5x", value));
  EXPECT_FALSE(TextToDouble("", value));
  EXPECT_FALSE(TextToDouble("inf", value));
  EXPECT_FALSE(TextToDouble("-1E309", value));
  EXPECT_TRUE(TextToDouble("-1E-330", value));
  // This check passes for either zero, so the signbit check that follows is what proves the minus
  // survived the underflow.
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
}

}  // namespace
}  // namespace ktv
