#pragma once

// The small option syntax every command shares: "-o VALUE", "--name VALUE" or
// "--name=VALUE" for options with a value, bare flags, "--" before positionals that start
// with "-". A lone "-" is a positional (standard input or output).

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ktv {

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // keyed by the option's name as declared
  std::set<std::string> flags;
};

struct OptionSyntax {
  std::set<std::string> withValue;  // e.g. {"-o", "--output"}
  std::set<std::string> flags;
};

// False (and `error` set) for an unknown option or a value missing.
bool ParseArgs(const std::vector<std::string>& args, const OptionSyntax& syntax, ParsedArgs& parsed,
               std::string& error);

// --serial N: a serial number 1 to 2147483647 through the strict parser, given
// back as the decimal text the driver is asked for ("007" asks for "7", as the
// window does). False for any other text.
bool ParseSerialOption(const std::string& text, std::string& serialText);

}  // namespace ktv
