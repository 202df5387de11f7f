#include "foundation/ConvertAhead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using foundation::ConvertAhead;

// The job's number spelled out: a result that belongs to no other job.
std::string Spelled(int n) { return "job " + std::to_string(n) + " of " + std::to_string(n * 7 % 13); }

// Every job's own result, whoever converts it, for any number of workers, also when the caller asks
// for jobs while they are still being added and overtakes the workers.
TEST(ConvertAhead, EachJobGetsItsOwnResult) {
  struct Case {
    unsigned workers;
    int jobs;
    bool take_while_adding;
  };
  const Case cases[] = {{0, 50, false}, {1, 300, false}, {4, 2000, false}, {4, 2000, true}, {3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.jobs << " jobs");
    // Each slot records the thread that used it first; a slot used by two threads is a shared state.
    std::vector<std::atomic<std::thread::id>> slot_threads(c.workers + 1);
    std::atomic<int> shared_slots{0};
    ConvertAhead<int, std::string> ahead(
        [&](int& job, unsigned slot) {
          std::thread::id none;
          if (!slot_threads.at(slot).compare_exchange_strong(none, std::this_thread::get_id()) &&
              none != std::this_thread::get_id())
            ++shared_slots;
          return Spelled(job);
        },
        c.workers);
    int taken = 0;
    for (int n = 0; n < c.jobs; ++n) {
      EXPECT_EQ(ahead.Add(n), static_cast<size_t>(n));
      if (c.take_while_adding && n % 3 == 0) {
        EXPECT_EQ(ahead.Take(static_cast<size_t>(taken)), Spelled(taken));
        ++taken;
      }
    }
    ahead.Close();
    for (; taken < c.jobs; ++taken) EXPECT_EQ(ahead.Take(static_cast<size_t>(taken)), Spelled(taken));
    EXPECT_EQ(shared_slots, 0);
  }
}

// A conversion that throws on a worker gives no result (the caller converts from its own source and
// reports the error there); one the caller converts itself raises at once.
TEST(ConvertAhead, FailedConversionsReachTheCaller) {
  std::atomic<bool> worker_started{false};
  const auto convert = [&worker_started](int& job, unsigned slot) -> std::string {
    if (slot > 0) worker_started = true;
    if (job < 0) throw std::runtime_error("broken text");
    return Spelled(job);
  };
  {
    ConvertAhead<int, std::string> ahead(convert, 1);
    ahead.Add(-1);
    ahead.Add(2);
    ahead.Close();
    while (!worker_started) std::this_thread::yield();
    EXPECT_FALSE(ahead.Take(0).has_value());
    EXPECT_EQ(ahead.Take(1), Spelled(2));
  }
  ConvertAhead<int, std::string> serial(convert, 0);
  serial.Add(-1);
  EXPECT_THROW((void)serial.Take(0), std::runtime_error);
}

// Ending with jobs never taken, or never closed, neither hangs nor leaks.
TEST(ConvertAhead, EndsWithJobsLeft) {
  std::atomic<int> converted{0};
  {
    ConvertAhead<std::string, std::string> ahead(
        [&](std::string& job, unsigned) {
          ++converted;
          return job + job;
        },
        4);
    for (int n = 0; n < 1000; ++n) ahead.Add(std::string(100, 'x'));
    EXPECT_EQ(ahead.Take(999), std::string(200, 'x'));
  }
  EXPECT_GE(converted.load(), 1);
}

// A caller that keeps only a window of jobs ahead adds as it takes and drops what it no longer
// wants: every job taken still gets its own result, and without workers a dropped job is never
// converted.
TEST(ConvertAhead, WindowWithDroppedJobs) {
  constexpr int kJobs = 500;
  constexpr int kWindow = 8;
  for (const unsigned workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::vector<std::atomic<int>> conversions(kJobs);
    ConvertAhead<int, std::string> ahead(
        [&](int& job, unsigned) {
          ++conversions.at(static_cast<size_t>(job));
          return Spelled(job);
        },
        workers);
    int added = 0;
    const auto add_until = [&](int end) {
      for (; added < std::min(end, kJobs); ++added) ahead.Add(added);
      if (added == kJobs) ahead.Close();
    };
    add_until(kWindow);
    for (int n = 0; n < kJobs; ++n) {
      if (n % 5 == 2 || n % 7 == 3) {
        ahead.Drop(static_cast<size_t>(n));
      } else {
        EXPECT_EQ(ahead.Take(static_cast<size_t>(n)), Spelled(n));
      }
      add_until(n + 1 + kWindow);
    }
    for (int n = 0; n < kJobs; ++n) {
      SCOPED_TRACE(testing::Message() << "job " << n);
      const bool dropped = n % 5 == 2 || n % 7 == 3;
      const int count = conversions[static_cast<size_t>(n)];
      EXPECT_LE(count, 1);
      if (!dropped) {
        EXPECT_EQ(count, 1);
      } else if (workers == 0) {
        EXPECT_EQ(count, 0);
      }
    }
  }
}

// A job dropped while its worker converts it is finished there and its result freed (the sanitizer
// build sees a leak or a double free); jobs dropped before any worker reached them are never
// converted, and the caller is not held up by the running one.
TEST(ConvertAhead, DropWhileRunning) {
  std::atomic<bool> running{false};
  std::atomic<bool> release{false};
  std::atomic<int> converted_late{0};
  {
    ConvertAhead<int, std::string> ahead(
        [&](int& job, unsigned slot) {
          if (job == 0) {
            running = true;
            while (!release) std::this_thread::yield();
          } else if (slot > 0) {
            ++converted_late;
          }
          return std::string(1000, 'r') + Spelled(job);
        },
        1);
    for (int n = 0; n < 4; ++n) ahead.Add(n);
    ahead.Close();
    while (!running) std::this_thread::yield();
    ahead.Drop(0);
    ahead.Drop(1);
    ahead.Drop(2);
    EXPECT_EQ(ahead.Take(3), std::string(1000, 'r') + Spelled(3));  // converted here: the worker is busy
    release = true;
  }
  EXPECT_EQ(converted_late, 0);
}

// Jobs added in one go while the workers sleep reach every worker, not only the one the owner
// wakes: each conversion here waits until all workers convert at once (a lost wake-up leaves
// workers asleep, and the conversions wait until their deadline).
TEST(ConvertAhead, JobsAddedTogetherReachEveryWorker) {
  constexpr unsigned kWorkers = 4;
  std::mutex mutex;
  std::condition_variable all_inside;
  unsigned inside = 0;
  unsigned most_inside = 0;
  std::atomic<int> done{0};
  ConvertAhead<int, int> ahead(
      [&](int& job, unsigned) {
        std::unique_lock lock(mutex);
        most_inside = std::max(most_inside, ++inside);
        if (inside == kWorkers) all_inside.notify_all();
        all_inside.wait_for(lock, std::chrono::seconds(2), [&] { return most_inside >= kWorkers; });
        --inside;
        ++done;
        return job;
      },
      kWorkers);
  // Give the workers time to go to sleep; if one is still starting, it finds the jobs itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int n = 0; n < 2 * static_cast<int>(kWorkers); ++n) ahead.Add(n);
  // Not closed: closing would wake every worker anyway.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (done < 2 * static_cast<int>(kWorkers) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(most_inside, kWorkers);
  }
  for (int n = 0; n < 2 * static_cast<int>(kWorkers); ++n) EXPECT_EQ(ahead.Take(static_cast<size_t>(n)), n);
}

}  // namespace

namespace {

// A window over a sequence: jobs are made on the caller's thread only as they come into the window,
// each result reaches its own position, positions passed over are never waited for, and a position
// behind the last taken or past the end gives nothing (the caller converts it itself).
TEST(ConvertWindow, MakesJobsOnlyInsideTheWindowAndGivesEachPositionItsResult) {
  constexpr size_t kJobs = 300;
  constexpr size_t kWindow = 8;
  for (const unsigned workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const std::thread::id owner = std::this_thread::get_id();
    size_t made = 0;  // jobs made so far, always in order
    bool made_elsewhere = false;
    foundation::ConvertWindow<int, std::string> window(
        kJobs,
        [&](size_t index) {
          EXPECT_EQ(index, made);
          made_elsewhere |= std::this_thread::get_id() != owner;
          ++made;
          return static_cast<int>(index);
        },
        [](int& job, unsigned) {
          if (job % 50 == 49) throw std::runtime_error("cannot convert");
          return Spelled(job);
        },
        workers, kWindow);
    EXPECT_LE(made, kWindow);
    for (size_t n = 0; n < kJobs; ++n) {
      if (n % 4 == 1) continue;  // passed over
      SCOPED_TRACE(testing::Message() << "position " << n);
      std::optional<std::string> result;
      bool raised = false;
      try {
        result = window.Take(n);
      } catch (const std::runtime_error&) {
        raised = true;
      }
      if (n % 50 == 49) {
        // Failed on a worker: nothing; converted by the caller itself: raised there.
        EXPECT_TRUE(raised || !result.has_value());
      } else {
        EXPECT_FALSE(raised);
        EXPECT_EQ(result, Spelled(static_cast<int>(n)));
      }
      EXPECT_LE(made, n + 1 + kWindow);
      EXPECT_FALSE(window.Take(n).has_value());  // taken already
    }
    EXPECT_FALSE(window.Take(kJobs).has_value());
    EXPECT_FALSE(made_elsewhere);
  }
}

TEST(ConvertWindow, EmptySequenceAndEndWithJobsLeft) {
  foundation::ConvertWindow<int, int> none(
      0, [](size_t) { return 0; }, [](int& job, unsigned) { return job; }, 2, 4);
  EXPECT_FALSE(none.Take(0).has_value());
  // Positions never taken are dropped when the window goes; workers stop without waiting for them.
  foundation::ConvertWindow<int, int> left(
      1000, [](size_t index) { return static_cast<int>(index); }, [](int& job, unsigned) { return job * 2; }, 3, 16);
  EXPECT_EQ(left.Take(3), 6);
}

}  // namespace
