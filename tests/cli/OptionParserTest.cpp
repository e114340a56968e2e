/*
 * Feeds ParseArgs short argument lists and checks what lands among the positionals, values and
 * flags, and which lists are refused with an error text.
 */
#include "cli/OptionParser.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

TEST(ParseArgs, SeparatesPositionalsValuesAndFlags) {
  const OptionSyntax syntax{{"-o", "--output"}, {"--quiet"}};
  ParsedArgs parsed;
  std::string error;
  // A lone "-" is accepted both as a value and as a positional, and after "--" even "-x" is a
  // positional.
  ASSERT_TRUE(ParseArgs({"in.zdw", "-o", "-", "--quiet", "--", "-x", "-"}, syntax, parsed, error));
  EXPECT_EQ(parsed.positional, (std::vector<std::string>{"in.zdw", "-x", "-"}));
  EXPECT_EQ(parsed.values.at("-o"), "-");
  EXPECT_EQ(parsed.flags.count("--quiet"), 1u);

  ParsedArgs equals;
  // The first "=" ends the name; the second one stays in the value.
  ASSERT_TRUE(ParseArgs({"--output=a=b.csv"}, syntax, equals, error));
  EXPECT_EQ(equals.values.at("--output"), "a=b.csv");
}

TEST(ParseArgs, RejectsUnknownOptionsAndMissingValues) {
  const OptionSyntax syntax{{"-o"}, {"--quiet"}};
  // "--output" fails here because this syntax lists "-o" alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x"}, {"-o"}, {"--quiet=1"}, {"--output", "a"}}) {
    ParsedArgs parsed;
    std::string error;
    EXPECT_FALSE(ParseArgs(args, syntax, parsed, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace ktv
