#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "cmd/cmd.h"

namespace {

// A standard stream that the caller closed is reopened on /dev/null, so that
// no file the program opens takes its number: output meant for standard
// output would otherwise land in that file. Standard output and error are
// opened for reading only, so that writing them still fails and is noticed.
void ReserveStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int got = ::open("/dev/null", O_RDONLY);
    if (got != -1 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardStreams();
  std::ios::sync_with_stdio(false);
  quarvel::cmd::Args args(argv + 1, argv + argc);
  int status = quarvel::cmd::Run(args, std::cin, std::cout, std::cerr, quarvel::cmd::Ending::kProcessExits);
  std::cout.flush();
  return status;
}
