// The root of the program's exception families. Every exception the program raises derives from
// `Exception` and carries one message text (German for the user, English in the persistence layer).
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
