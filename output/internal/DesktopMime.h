// Whether the desktop has a program for a type of file: its default for the MIME type, as
// "xdg-mime query default <type>" answers it. Only an answer is kept for the process: a query that
// cannot be started, ends with a failure or does not answer within the wait is asked again the next
// time. The query program gets the type as one argument (no shell).
#pragma once

#include <chrono>
#include <optional>

#include <QString>

namespace output::internal {

// How long a query is waited for unless set.
inline constexpr std::chrono::milliseconds kMimeQueryWait{2000};

// The desktop entry of the program that opens files of `mime_type` ("calc.desktop"); "" when the
// desktop answered that none is registered; nullopt when it gave no answer (the query program could
// not be started, ended with a failure or a signal, or did not end within the wait; it is ended then).
// Any thread.
[[nodiscard]] std::optional<QString> DesktopDefaultFor(const QString& mime_type);
// Whether files of `mime_type` are handed to the desktop to open: false only when it answered that
// it has no program for them; a desktop that gave no answer may have one. Any thread.
[[nodiscard]] bool DesktopOpens(const QString& mime_type);
// The query program ("xdg-mime" in the search path unless set); setting it forgets every answer.
void SetMimeQueryProgram(const QString& program);
// How long a query is waited for (kMimeQueryWait unless set); the answers kept stay. Returns the wait
// before. A test that needs the desktop's answer gives its own program and a wait it cannot outlast.
std::chrono::milliseconds SetMimeQueryWait(std::chrono::milliseconds wait);

}  // namespace output::internal
