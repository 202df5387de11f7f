// The root of the program's exception families and the exception types that several libraries
// raise (lists, streams, the operating system, conversions). Every exception the program raises
// derives from `Exception` and carries one message text (German for the user, English in the
// persistence layer).
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

class Exception : public std::exception {
 public:
  explicit Exception(QString message);
  ~Exception() override;

  [[nodiscard]] const QString& Message() const { return message_; }
  void SetMessage(const QString& message);
  [[nodiscard]] const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;  // what() keeps the message alive as UTF-8
};

// A text that does not convert into the asked type (number, date, currency).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An arithmetic result outside the range of its type (checked currency arithmetic).
class EOverflow : public Exception {
 public:
  using Exception::Exception;
};

// Division by zero in checked arithmetic.
class EZeroDivide : public Exception {
 public:
  using Exception::Exception;
};

// File could not be opened, read or written; the message names the path.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: the operation was cancelled, and callers show nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operation abgebrochen")) {}
};

// An index that names no item of a list (object lists, index infos, lines of an editor, entries of a
// tree). The message is always TextListIndexError(index).
class EListError : public Exception {
 public:
  using Exception::Exception;
  explicit EListError(int index);
};

// Misuse of a string list: bad index (TextListIndexError), insert into a sorted list, forbidden
// duplicate, bad capacity.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// "Listenindex außerhalb des gültigen Bereichs (<index>)": the one text of a list index out of range.
[[nodiscard]] QString TextListIndexError(int index);

// Byte streams: a short read or write, a file that cannot be opened or created.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A file the program saves for the user was not written whole (AtomicSaveStream): the message says
// in German what happened and where, and that the earlier file stays as it was.
class EFileSaveError : public EWriteError {
 public:
  using EWriteError::EWriteError;
};

// An operating-system error: the system's message, " (", the error code, ")", and, for a file,
// a line break and the file name.
class EOSError : public Exception {
 public:
  EOSError(const QString& message, int error_code) : Exception(message), error_code_(error_code) {}
  [[nodiscard]] int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

// A Variant whose value does not convert into the asked type.
class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
};
