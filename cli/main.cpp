#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Past a file-size limit a write then fails as on a full disk, and the command reports it
  // and cleans up, instead of the signal ending the program with a temporary file left.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char* plain = std::getenv("KTV58_PLAIN_ERRORS");
  ktv::CliIo io{std::cout, std::cerr, 1, plain != nullptr && std::string(plain) == "1"};
  const int code = ktv::RunCli(args, io);
  std::cout.flush();
  return code;
}
