#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform {

// The one failure type of the system: it carries the message the user sees.
class Exception : public std::exception {
  public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString message_;
    QByteArray utf8_;
};

// A failure reported by a database engine, a driver or the access layer.
class DatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// The database did not answer in time: a lock another connection holds, or a server that does
// not answer. The next statement would wait as long.
class NoAnswer : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// A statement stopped on the user's request (Connection::interrupt), not by a fault.
class Cancelled : public DatabaseError {
  public:
    Cancelled() : DatabaseError(QStringLiteral("The statement was stopped")) {}
};

// A value that cannot be read as the type asked for.
class ConvertError : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace platform
