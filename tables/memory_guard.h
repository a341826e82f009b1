// Running out of memory, made a failure that the run reports instead of a
// crash. From the start a small reserve of memory is held. When an
// allocation fails on the thread that runs the routine, the reserve is given
// back, so that the report can be drawn and the tables closed, and the
// owner is told, which ends the run. On any other thread the allocation
// throws std::bad_alloc, which that thread catches and hands to the
// routine's thread.
#ifndef TABLES_MEMORY_GUARD_H_
#define TABLES_MEMORY_GUARD_H_

#include <cstddef>
#include <new>
#include <thread>

namespace tables {

// What the routine's thread does when memory runs out.
class MemoryExhaustion {
 public:
  virtual ~MemoryExhaustion() = default;
  // Memory ran out, and the reserve has been given back: reports it and
  // ends the run.
  [[noreturn]] virtual void RanOutOfMemory() = 0;
  // Memory ran out again while that was under way, with no reserve left:
  // ends the run at once.
  [[noreturn]] virtual void RanOutOfMemoryAgain() = 0;
};

class MemoryGuard {
 public:
  static constexpr size_t kReserveBytes = size_t{8} << 20;

  // Takes the reserve and handles failed allocations while it lives; the
  // thread that makes it is the routine's thread. Guards nest: the last one
  // made handles, and its end puts the one before back.
  explicit MemoryGuard(MemoryExhaustion& owner);
  ~MemoryGuard();
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;

  // For running out of memory that another thread handed over: gives the
  // reserve back, as a failed allocation here would. From then on a failed
  // allocation on the routine's thread is running out again.
  void GiveBackReserve();

 private:
  static void OnFailedAllocation();

  MemoryExhaustion& owner_;
  const std::thread::id thread_;
  void* reserve_ = nullptr;
  bool ran_out_ = false;
  std::new_handler previous_handler_ = nullptr;
  MemoryGuard* previous_guard_ = nullptr;
};

// True once memory has run out on the routine's thread: the other threads
// then take no more memory for work that can no longer be used.
bool MemoryRanOut();

// Acts as an allocation that failed, for limits of our own (such as the
// most chunks a record store can number): on the routine's thread memory
// runs out; elsewhere, or with no guard, std::bad_alloc is thrown.
[[noreturn]] void FailAllocation();

}  // namespace tables

#endif  // TABLES_MEMORY_GUARD_H_
