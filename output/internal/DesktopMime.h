// Whether the desktop has a program for a type of file: its default for the MIME type, as
// "xdg-mime query default <type>" answers it. Each type is asked once per process; the query program
// gets the type as one argument (no shell) and two seconds to answer.
#pragma once

#include <QString>

namespace output::internal {

// The desktop entry of the program that opens files of `mime_type` ("calc.desktop"); "" when none is
// registered or the desktop cannot be asked. Any thread.
[[nodiscard]] QString DesktopDefaultFor(const QString& mime_type);
// The query program ("xdg-mime" in the search path unless set); setting it forgets every answer.
void SetMimeQueryProgram(const QString& program);

}  // namespace output::internal
