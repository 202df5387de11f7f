// The program's error log for failures that cannot travel on as exceptions: a destructor, a handler
// in a chain of handlers, a notification that must not stop its caller, a log that must not break
// the work it logs. The entry names where the failure was dropped and the exception's message, and
// goes out as a warning through Qt's message handler (standard error unless the program installs
// another). Only for failures the user need not see; what the user must see travels on.
//
// Threads: any thread.
#pragma once

// Logs the exception being handled (call it inside a catch block); `where` names the dropping code,
// such as "TTextFiler::~TTextFiler". Outside a catch block it logs that nothing was being handled.
// Never raises.
void LogDroppedException(const char* where) noexcept;
