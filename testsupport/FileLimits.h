// Saves that fail as they do on a full disk or in a folder of another user, made without root: the
// file-size limit of a process (RLIMIT_FSIZE) with SIGXFSZ ignored turns every write past the limit
// into a short write and then EFBIG, the error a full disk gives as ENOSPC; a child process of a test
// run as root takes on a normal user's id, so that permissions apply to it.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace testsupport {

// Limits the size of the files this process writes to `bytes` for the object's life and ignores
// SIGXFSZ meanwhile; both are restored by the destructor. Only the soft limit is lowered, so no
// privilege is needed to raise it again.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(int64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = SIG_DFL;
};

// In a child process between fork and exec (QProcess::setChildProcessModifier): the same limit for
// the child alone; an ignored signal stays ignored across exec.
inline void LimitFileSizeInChild(int64_t bytes) noexcept {
  rlimit limited{};
  getrlimit(RLIMIT_FSIZE, &limited);
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limited);
  std::signal(SIGXFSZ, SIG_IGN);
}

// The ids a child process of a test run as root takes on: those of the user "nobody".
inline constexpr uid_t kNobody = 65534;

// In a child process between fork and exec: when run as root, becomes the user "nobody", for whom
// folder and file permissions count. Nothing for a normal user. Ends the child when it cannot.
inline void BecomeNormalUserInChild() noexcept {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
}

}  // namespace testsupport
