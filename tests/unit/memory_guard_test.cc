// An allocation that cannot be made: on the routine's thread the run ends
// as an Abort does, after a fatal report that names the step; on any other
// thread the allocation throws std::bad_alloc for that thread to hand over.
// The sanitizers end the process on such an allocation themselves, so in
// their build these tests are skipped.
#include "tables/memory_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "tables/console.h"
#include "tables/runtime.h"

namespace tables {
namespace {

// More than any address space holds.
constexpr size_t kImpossible = size_t{1} << 52;

void AllocateTheImpossible() { ::operator delete(::operator new(kImpossible)); }

#ifdef TARNVEL_SANITIZED_BUILD
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers end the process on an impossible allocation"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(MemoryGuardDeathTest, RunningOutOnTheRoutinesThreadIsAFatalFailureThatAborts) {
  SKIP_UNDER_SANITIZERS();
  EXPECT_EXIT(
      {
        // No one answers: the end of input takes the box's Abort.
        const int no_keys = open("/dev/null", O_RDONLY);
        std::unique_ptr<Console> console = NewFdConsole(no_keys, STDERR_FILENO);
        Runtime rt(*console);
        rt.EnterRoutine("tarnvel", "tarnvel", 45);
        AllocateTheImpossible();
        std::_Exit(0);
      },
      testing::ExitedWithCode(kExitAborted),
      "Fatal error 950 in TARNVEL\\(45\\).*out of memory.*memory ran out in the step at line 45.*"
      "Abort +Callstack +Print");
}

TEST(MemoryGuardTest, RunningOutOnAnotherThreadThrowsThere) {
  SKIP_UNDER_SANITIZERS();
  std::unique_ptr<Console> console = NewFdConsole(-1, -1);
  Runtime rt(*console);  // guards the allocations of this thread
  bool thrown = false;
  std::thread([&thrown] {
    try {
      AllocateTheImpossible();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
  }).join();
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(MemoryRanOut());
}

}  // namespace
}  // namespace tables
