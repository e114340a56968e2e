#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "files/AtomicFile.h"
#include "files/FileMessages.h"

namespace {

// Standard output that remembers why a write failed (a full disk, /dev/full), so a result
// lost on the way out is a failure, not a success.
class ResultOutput final : public std::streambuf {
 public:
  int failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    if (pbase() == nullptr) {
      setp(buffer_, buffer_ + sizeof buffer_);
      return true;
    }
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    if (failure_ == 0 && size > 0 && !ktv::WriteAll(STDOUT_FILENO, buffer_, size)) {
      failure_ = errno != 0 ? errno : EIO;
    }
    return failure_ == 0;
  }

  char buffer_[1 << 16];
  int failure_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write then fails as on a full disk, and the command reports it
  // and cleans up, instead of the signal ending the program with a temporary file left.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char* plain = std::getenv("KTV58_PLAIN_ERRORS");
  ResultOutput output;
  std::ostream out(&output);
  ktv::CliIo io{out, std::cerr, STDOUT_FILENO, plain != nullptr && std::string(plain) == "1"};
  const int code = ktv::RunCli(args, io);
  out.flush();
  if (output.failure() != 0 && code != ktv::kExitFailure) {
    return ktv::Fail({ktv::FailureClass::kWriteError,
                      ktv::FileErrorMessage(ktv::FileAccess::kWrite, "standard output",
                                            {ktv::kFileWriteError, output.failure()})},
                     io);
  }
  return code;
}
