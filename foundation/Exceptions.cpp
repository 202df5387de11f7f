/*
 * Keeps each message as QString and as UTF-8 bytes, so what() returns a pointer without
 * converting.
 */
#include "foundation/Exceptions.h"

// message_ is declared before utf8_, so it is filled when utf8_ converts it.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message) {
  message_ = message;
  utf8_ = message_.toUtf8();
}

QString TextListIndexError(int index) {
  return QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(index);
}

EListError::EListError(int index) : Exception(TextListIndexError(index)) {}
