#ifndef QUARVEL_BASE_PARALLEL_H_
#define QUARVEL_BASE_PARALLEL_H_

// Running independent pieces of work on the machine's cores.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quarvel::base {

// How many threads a parallel step uses: one per processor this process may
// run on (taskset and container limits count), at most 16 (past that, the
// sequential steps around it dominate), at least one.
inline unsigned Workers() {
  unsigned n = 0;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 16u);
}

// ParallelFor below, with each extra thread made by spawn(run), which returns a
// std::jthread running run() or throws std::system_error as its constructor
// does: lets a test refuse threads.
template <typename Work, typename Spawn>
void ParallelFor(std::size_t n, bool parallel, Work&& work, Spawn&& spawn) {
  unsigned threads = parallel ? static_cast<unsigned>(std::min<std::size_t>(Workers(), n)) : 1;
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  };
  std::vector<std::jthread> pool;
  pool.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t) pool.push_back(spawn(run));
  } catch (const std::system_error&) {
    // No thread to spare: what is left runs here and on those already started.
  }
  run();
  // pool's threads are joined as it goes out of scope
}

// Calls work(i) once for every i in [0, n), from up to Workers() threads
// including the caller, and returns when every call has returned. Indexes
// are handed out in ascending order one at a time, so a slow piece does not
// hold up the others; work must only touch what belongs to its index (or
// synchronise itself) and must not throw. With parallel false, or fewer than
// two pieces, everything runs on the calling thread in order. When the
// system refuses a thread (a process limit), the threads started so far and
// the caller share the work.
template <typename Work>
void ParallelFor(std::size_t n, bool parallel, Work&& work) {
  ParallelFor(n, parallel, std::forward<Work>(work), [](auto& run) { return std::jthread(run); });
}

}  // namespace quarvel::base

#endif
