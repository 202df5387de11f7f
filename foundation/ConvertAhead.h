// Converts a run of jobs on worker threads while the caller goes on with its own work. The caller adds
// the jobs in the order it will want their results and takes each result once (or drops it); a job no
// worker has started yet when it is asked for is converted on the caller's thread instead of waited
// for, so a busy machine never makes the caller slower than converting everything itself. Workers run
// as far ahead as jobs are added: a caller that wants only a window of results in memory adds jobs as
// it takes them.
//
// Threads: Add, Close, Take and Drop are called from one thread, the owner's. The convert function runs
// on the workers and on the owner's thread (in Take); each call gets the slot of its thread (0 the
// owner, 1 .. workers the workers), so state kept per slot is never shared.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace foundation {

// The workers a converter ahead starts by default: one fewer than the machine's threads (the owner
// converts too), at least one, at most `most`.
inline unsigned AheadWorkers(unsigned most = 4) {
  return std::clamp(std::thread::hardware_concurrency(), 2u, std::max(most, 1u) + 1) - 1;
}

template <class Job, class Result>
class ConvertAhead {
 public:
  // Turns a job into its result; may throw. Runs on the thread of `slot`.
  using Convert = std::function<Result(Job& job, unsigned slot)>;

  // Starts `workers` threads (none: every job is converted in Take). When the system gives fewer
  // threads, the ones started share the work and the owner converts the rest.
  ConvertAhead(Convert convert, unsigned workers) : convert_(std::move(convert)) {
    threads_.reserve(workers);
    try {
      for (unsigned slot = 1; slot <= workers; ++slot) threads_.emplace_back([this, slot] { Work(slot); });
    } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): fewer workers, same results
    }
  }
  // Drops the jobs not started and waits for the ones running.
  ~ConvertAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ConvertAhead(const ConvertAhead&) = delete;
  ConvertAhead& operator=(const ConvertAhead&) = delete;

  // The number of worker threads running (0: Take converts every job).
  [[nodiscard]] unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // Adds a job; returns its number for Take (0, 1, 2 ... in the order added).
  size_t Add(Job job) {
    size_t number = 0;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      number = entries_.size();
      entries_.emplace_back();
      entries_.back().job = std::move(job);
      // Busy workers find the job when they finish theirs, and a worker being woken takes it too
      // and wakes the next idle one if more jobs wait: a wake-up call is a system call, which the
      // owner makes at most once until a worker runs.
      wake = idle_ > 0 && woken_ == 0;
      if (wake) ++woken_;
    }
    if (wake) work_ready_.notify_one();
    return number;
  }
  // No more jobs: workers end when the added ones are done.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_ready_.notify_all();
  }
  // The result of job `number`: a worker's, waited for when one is converting it; converted here
  // when none has started it (an error then raises here). nullopt when a worker's conversion threw:
  // the caller converts from its own source again, where the error is reported in context.
  // Requires: `number` was returned by Add and neither taken nor dropped before.
  std::optional<Result> Take(size_t number) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[number];  // deque: references stay valid while jobs are added
    State state = entry.state;
    if (state != kPending) {
      owner_waits_ = true;
      done_.wait(lock, [&entry] { return entry.state != kRunning; });
      owner_waits_ = false;
      state = entry.state;
    }
    entry.state = kTaken;
    lock.unlock();
    std::optional<Result> result;
    if (state == kPending)
      result = convert_(entry.job, 0);
    else if (state == kDone)
      result = std::move(entry.result);
    // The job is freed here, not on a worker: the owner's next allocations reuse its memory.
    entry.job = Job();
    entry.result = Result();
    return result;
  }
  // The result of job `number` is not wanted: a job no worker has started is never converted; one
  // being converted finishes on its worker, which frees the result. Does not wait.
  // Requires: as for Take.
  void Drop(size_t number) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[number];
    if (entry.state == kRunning) {
      entry.state = kDropped;
      return;
    }
    entry.state = kTaken;
    lock.unlock();
    entry.job = Job();
    entry.result = Result();
  }

 private:
  enum State : uint8_t { kPending, kRunning, kDropped, kDone, kFailed, kTaken };
  struct Entry {
    Job job;  // freed when taken
    Result result;
    State state = kPending;
  };

  void Work(unsigned slot) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      while (!stop_ && next_ >= entries_.size() && !closed_) {
        work_ready_.wait(lock);
        if (woken_ > 0) --woken_;  // a spurious return only makes the next Add wake one more
      }
      --idle_;
      if (stop_ || next_ >= entries_.size()) return;  // stopped, or closed with every job handed out
      Entry& entry = entries_[next_++];
      if (entry.state != kPending) continue;  // the owner took or dropped it first
      entry.state = kRunning;
      const bool wake_next = next_ < entries_.size() && idle_ > woken_;
      if (wake_next) ++woken_;
      lock.unlock();
      if (wake_next) work_ready_.notify_one();
      bool ok = true;
      Result result{};
      try {
        result = convert_(entry.job, slot);
      } catch (...) {
        ok = false;  // converted again by Take, which raises the error where the owner handles it
      }
      lock.lock();
      if (entry.state == kDropped) {
        // Nobody takes it: job and result are freed here, away from the lock.
        entry.state = kTaken;
        lock.unlock();
        entry.job = Job();
        result = Result();
        lock.lock();
        continue;
      }
      if (ok) entry.result = std::move(result);
      entry.state = ok ? kDone : kFailed;
      if (owner_waits_) done_.notify_all();
    }
  }

  const Convert convert_;
  // Guarded by mutex_: the entries' states and the counters. An entry's job and result belong to the
  // thread that set it kRunning or kTaken until it sets the next state (a dropped running entry stays
  // the worker's).
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job added, closed or stopping
  std::condition_variable done_;        // a running job finished
  std::deque<Entry> entries_;
  size_t next_ = 0;           // the next entry a worker looks at
  unsigned idle_ = 0;         // workers waiting for a job
  unsigned woken_ = 0;        // of them, woken by Add and not yet running
  bool owner_waits_ = false;  // Take waits for a running job
  bool closed_ = false;
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: started when everything above is ready
};

// A known sequence of jobs converted ahead of an owner that takes their results in sequence order,
// within a window: the owner's thread makes job i (`make`) only when it comes into the window, so
// the jobs and results waiting stay few however long the sequence. Positions the owner passes over
// are dropped. Threads as for ConvertAhead; `make` runs on the owner's thread.
template <class Job, class Result>
class ConvertWindow {
 public:
  using Make = std::function<Job(size_t index)>;

  // Starts `workers` threads (see ConvertAhead) for `count` jobs, at most `window` of them ahead.
  ConvertWindow(size_t count, Make make, typename ConvertAhead<Job, Result>::Convert convert, unsigned workers,
                size_t window)
      : count_(count),
        window_(std::max<size_t>(window, 2)),
        make_(std::move(make)),
        ahead_(std::move(convert), workers) {
    AddUntil(window_);
  }

  [[nodiscard]] unsigned Workers() const { return ahead_.Workers(); }

  // The result of job `index` (see ConvertAhead::Take). nullopt as there, and when `index` lies
  // before a position taken already or past the sequence: the caller converts it then.
  std::optional<Result> Take(size_t index) {
    if (index < taken_ || index >= count_) return std::nullopt;
    if (index >= added_) AddUntil(index + 1);
    for (size_t k = taken_; k < index; ++k) ahead_.Drop(k);
    taken_ = index + 1;
    // Refilled half a window at a time: waking a waiting worker is a system call.
    if (added_ + window_ / 2 <= taken_ + window_) AddUntil(taken_ + window_);
    return ahead_.Take(index);
  }

 private:
  void AddUntil(size_t end) {
    end = std::min(end, count_);
    for (; added_ < end; ++added_) ahead_.Add(make_(added_));  // numbered like the sequence
    if (added_ == count_ && !closed_) {
      ahead_.Close();
      closed_ = true;
    }
  }

  const size_t count_;
  const size_t window_;
  const Make make_;
  size_t added_ = 0;  // jobs below are added
  size_t taken_ = 0;  // jobs below are taken or dropped
  bool closed_ = false;
  ConvertAhead<Job, Result> ahead_;  // last: its workers stop before the rest goes
};

}  // namespace foundation
