// The standard exception box.  Qt's event loop must never be unwound by an
// exception, so every event handler of the forms runs inside GuardedCall (or
// is connected through Guarded): whatever it throws is shown in a critical
// box captioned with the program's name, and the program goes on.
// TApplication adds the same catch around every event Qt delivers, as the
// last net for handlers that were not wrapped.
#pragma once

#include <QApplication>
#include <QString>

#include <utility>

// Shows the message in the critical box (through the message hook of
// Dialogs.h, as a request of kind Exception with one OK button).
void ShowException(const QString& message);

// Call only inside a catch block: shows the exception being handled.  An
// Exception shows its Message, a std::exception its what(), anything else an
// empty message; EAbort shows nothing.
void ShowCurrentException() noexcept;

// Runs the handler; an exception it throws is shown and goes no further.
// Returns false when the handler threw.
template <class Handler> bool GuardedCall(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// Wraps a handler for connect(): the slot runs it inside GuardedCall.
template <class Handler> auto Guarded(Handler handler) {
    return [h = std::move(handler)](auto&&...) { GuardedCall(h); };
}

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
