#include "output/internal/DesktopMime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

namespace output::internal {

namespace {

struct MimeDefaults {
  std::mutex mutex;
  QString program = QStringLiteral("xdg-mime");
  std::map<QString, QString> answers;  // guarded by mutex
};

MimeDefaults& Defaults() {
  static MimeDefaults defaults;
  return defaults;
}

constexpr int kWaitMilliseconds = 2000;
constexpr qsizetype kMaxAnswerBytes = 4096;

// Runs `program query default <mime_type>` and returns what it prints, "" on any failure.
QString Ask(const QString& program, const QString& mime_type) {
  QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) path = program;
  const QByteArray file = QFile::encodeName(path);
  const QByteArray type = mime_type.toUtf8();
  char* argv[] = {const_cast<char*>(file.constData()), const_cast<char*>("query"), const_cast<char*>("default"),
                  const_cast<char*>(type.constData()), nullptr};
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, file.constData(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    return {};
  }
  QByteArray out;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[512];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < kMaxAnswerBytes) out.append(buffer, static_cast<qsizetype>(n));
  }
  close(pipe_fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return QString::fromUtf8(out.left(kMaxAnswerBytes)).trimmed();
}

}  // namespace

QString DesktopDefaultFor(const QString& mime_type) {
  MimeDefaults& defaults = Defaults();
  std::unique_lock lock(defaults.mutex);
  if (const auto found = defaults.answers.find(mime_type); found != defaults.answers.end()) return found->second;
  const QString program = defaults.program;
  lock.unlock();
  const QString answer = Ask(program, mime_type);
  lock.lock();
  if (defaults.program == program) defaults.answers[mime_type] = answer;
  return answer;
}

void SetMimeQueryProgram(const QString& program) {
  MimeDefaults& defaults = Defaults();
  const std::lock_guard lock(defaults.mutex);
  defaults.program = program.isEmpty() ? QStringLiteral("xdg-mime") : program;
  defaults.answers.clear();
}

}  // namespace output::internal
