#include "tables/memory_guard.h"

#include <atomic>
#include <cstdlib>

namespace tables {
namespace {

// The guard that handles failed allocations. Other threads read it to learn
// that they are not the routine's thread.
std::atomic<MemoryGuard*> g_guard{nullptr};
std::atomic<bool> g_ran_out{false};

}  // namespace

// The reserve is address space and commit charge, which is what a limit on
// memory counts; its pages need not be touched.
MemoryGuard::MemoryGuard(MemoryExhaustion& owner)
    : owner_(owner), thread_(std::this_thread::get_id()), reserve_(std::malloc(kReserveBytes)) {
  previous_guard_ = g_guard.exchange(this);
  previous_handler_ = std::set_new_handler(&OnFailedAllocation);
}

MemoryGuard::~MemoryGuard() {
  std::set_new_handler(previous_handler_);
  g_guard.store(previous_guard_);
  std::free(reserve_);
}

void MemoryGuard::GiveBackReserve() {
  ran_out_ = true;
  g_ran_out.store(true);
  std::free(reserve_);
  reserve_ = nullptr;
}

// Never returns to the allocation on the routine's thread: a report that
// came back would leave the caller without its memory.
void MemoryGuard::OnFailedAllocation() {
  MemoryGuard* guard = g_guard.load();
  if (guard == nullptr || std::this_thread::get_id() != guard->thread_) throw std::bad_alloc();
  if (guard->ran_out_) guard->owner_.RanOutOfMemoryAgain();
  guard->GiveBackReserve();
  guard->owner_.RanOutOfMemory();
}

bool MemoryRanOut() { return g_ran_out.load(std::memory_order_relaxed); }

void FailAllocation() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

}  // namespace tables
