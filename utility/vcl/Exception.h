#pragma once
// Base of every error the program shows to the operator.  The message is kept
// as QString (it is Russian more often than not); what() gives it as UTF-8.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message) : Message(message), utf8_(message.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }

    QString Message;

private:
    QByteArray utf8_;
};

// A data-access error: wrong state, unknown field, bad file contents.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A text that does not convert to a number (StrToInt, StrToCurr ...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point value that does not fit the target (Currency range, NaN).
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// File errors: "Cannot create file ..." and "Cannot open file ...".
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// The silent exception: ends a command whose reason the operator has already
// been shown.  The exception box shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
