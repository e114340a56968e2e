/*
 * Sorts a command's arguments in one pass into positionals, flags and options with values, by the
 * names the command declares. Parsing stops at the first error, and parsed then keeps what came
 * before it.
 */
#include "cli/OptionParser.h"

#include <cstdint>

#include "numtext/NumericText.h"

namespace ktv {

bool ParseArgs(const std::vector<std::string>& args, const OptionSyntax& syntax, ParsedArgs& parsed,
               std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only names starting with "--" are split, at the first "=": "--name=a=b" gives "a=b", while
    // "-o=x" stays whole and is unknown.
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    if (syntax.withValue.count(name) != 0) {
      if (equals != std::string::npos) {
        parsed.values[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even "-" or another option. A
        // repeated option keeps its last value.
        parsed.values[name] = args[++i];
      } else {
        error = "option " + name + " needs a value";
        return false;
      }
    } else if (syntax.flags.count(name) != 0 && equals == std::string::npos) {
      parsed.flags.insert(name);
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

bool ParseSerialOption(const std::string& text, std::string& serialText) {
  uint32_t serial = 0;
  if (!ParseUnsignedText(text, serial) || serial == 0 || serial > INT32_MAX) {
    return false;
  }
  serialText = std::to_string(serial);
  return true;
}

}  // namespace ktv
