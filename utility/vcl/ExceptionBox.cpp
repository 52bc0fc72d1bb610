/*
 * Turns an exception that escapes an event handler into a critical box. Each catch calls
 * ShowCurrentException, which rethrows the exception to find its message and hands that message to
 * ShowException.
 */
#include "ExceptionBox.h"

#include "Dialogs.h"
#include "Exception.h"

#include <exception>

void ShowException(const QString& message) {
    const QString name = QApplication::applicationDisplayName();
    ShowMessageRequest({TMessageRequest::Kind::Exception, message,
                        name.isEmpty() ? QApplication::applicationName() : name,
                        TMessageIcon::Critical, mbOK});
}

void ShowCurrentException() noexcept {
    QString message;
    try {
        // Rethrowing sorts the active exception by type. EAbort is caught before Exception, from
        // which it derives, so it stays silent.
        throw;
    } catch (const EAbort&) {
        return;
    } catch (const Exception& e) {
        message = e.Message;
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    // Showing may fail too (a hook that throws, no memory): the handler's
    // caller must still not be unwound.
    try {
        ShowException(message);
    } catch (...) {
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
