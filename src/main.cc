#include <fcntl.h>
#include <malloc.h>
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

// A compile of a large project makes millions of small allocations from
// several threads at once. glibc grows and shrinks each thread's heap a few
// pages at a time, and every step takes the process-wide memory-map lock,
// which the threads then queue for; growing by 64 MiB at a time and giving
// memory back only past 256 MiB free removes almost all of those steps. The
// padding is address space, not memory: pages never touched are not used.
void TuneAllocator() {
  ::mallopt(M_TOP_PAD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardStreams();
  TuneAllocator();
  std::ios::sync_with_stdio(false);
  quarvel::cmd::Args args(argv + 1, argv + argc);
  int status = quarvel::cmd::run(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
