/*
 * Finds the desktop's default program for a MIME type by running a helper program, and remembers
 * what it answered. DesktopDefaultFor looks in the shared state first, lets go of the mutex while
 * Ask runs the child process, and takes it again to store the result. The two setters change that
 * same state under the same mutex, so a running query works on the copies of program and wait it
 * took at its start.
 */
#include "output/internal/DesktopMime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

namespace output::internal {

namespace {

struct MimeDefaults {
  std::mutex mutex;
  // guarded by mutex
  QString program = QStringLiteral("xdg-mime");
  std::chrono::milliseconds wait = kMimeQueryWait;
  std::map<QString, QString> answers;  // only answers: a query without one is asked again
};

MimeDefaults& Defaults() {
  static MimeDefaults defaults;
  return defaults;
}

constexpr qsizetype kMaxAnswerBytes = 4096;

// Runs `program query default <mime_type>` and returns what it prints when it ends with status 0
// within `wait`; nullopt otherwise. The program runs in a process group of its own, so that a query
// given up on ends with whatever it started.
std::optional<QString> Ask(const QString& program, const QString& mime_type, std::chrono::milliseconds wait) {
  // posix_spawn takes a path and does not search PATH, so the name is resolved here first.
  QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) path = program;
  const QByteArray file = QFile::encodeName(path);
  const QByteArray type = mime_type.toUtf8();
  char* argv[] = {const_cast<char*>(file.constData()), const_cast<char*>("query"), const_cast<char*>("default"),
                  const_cast<char*>(type.constData()), nullptr};
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of other programs this process starts; a stray copy of the
  // write end would delay the end of file that the loop below waits for.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, file.constData(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end has to go, or read would not report the end of the output.
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  QByteArray out;
  bool given_up = false;  // the wait is over, or the pipe failed: the program is ended
  // One fixed deadline for the whole answer: after 1500 of 2000 ms the next poll gets 500, so
  // output that trickles in does not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      given_up = true;
      break;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      given_up = true;
      break;
    }
    char buffer[512];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) given_up = true;
    if (n <= 0) break;
    // Beyond the limit the pipe is still emptied, so that the program does not block on a full
    // one; left() below cuts the overshoot.
    if (out.size() < kMaxAnswerBytes) out.append(buffer, static_cast<qsizetype>(n));
  }
  close(pipe_fds[0]);
  // The group id is the child's pid (setpgroup with 0), hence the minus. The child is not reaped
  // yet, so the number cannot have passed to another process.
  if (given_up) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (given_up || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return QString::fromUtf8(out.left(kMaxAnswerBytes)).trimmed();
}

}  // namespace

std::optional<QString> DesktopDefaultFor(const QString& mime_type) {
  MimeDefaults& defaults = Defaults();
  std::unique_lock lock(defaults.mutex);
  if (const auto found = defaults.answers.find(mime_type); found != defaults.answers.end()) return found->second;
  const QString program = defaults.program;
  const std::chrono::milliseconds wait = defaults.wait;
  lock.unlock();
  const std::optional<QString> answer = Ask(program, mime_type, wait);
  lock.lock();
  // The program may have been exchanged while the lock was off; an answer of the old one is
  // returned to this caller but not kept.
  if (answer && defaults.program == program) defaults.answers[mime_type] = *answer;
  return answer;
}

bool DesktopOpens(const QString& mime_type) {
  const std::optional<QString> program = DesktopDefaultFor(mime_type);
  return !program || !program->isEmpty();
}

void SetMimeQueryProgram(const QString& program) {
  MimeDefaults& defaults = Defaults();
  const std::lock_guard lock(defaults.mutex);
  defaults.program = program.isEmpty() ? QStringLiteral("xdg-mime") : program;
  defaults.answers.clear();
}

std::chrono::milliseconds SetMimeQueryWait(std::chrono::milliseconds wait) {
  MimeDefaults& defaults = Defaults();
  const std::lock_guard lock(defaults.mutex);
  return std::exchange(defaults.wait, wait);
}

}  // namespace output::internal
