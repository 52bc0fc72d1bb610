// The program's one way to show a message box: ShowMessage, MessageDlg and
// MessageBox.  Each call builds a TMessageRequest and hands it to the current
// hook; without a hook a modal QMessageBox is shown over the active window.
// Tests install a hook (TMessageHookGuard) that records the request and
// answers it, so no test ever waits on a modal window.
#pragma once

#include <QString>

#include <functional>

// Answers, numbered as the modal results and message box answers of the
// forms (mrOk == IDOK and so on).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};
constexpr int IDOK = mrOk;
constexpr int IDCANCEL = mrCancel;
constexpr int IDABORT = mrAbort;
constexpr int IDRETRY = mrRetry;
constexpr int IDIGNORE = mrIgnore;
constexpr int IDYES = mrYes;
constexpr int IDNO = mrNo;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as bits; any combination.
enum TMsgDlgBtn : unsigned {
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbClose = 0x80,
};
using TMsgDlgButtons = unsigned;

// MessageBox flags: one button set plus at most one icon.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

enum class TMessageIcon { None, Information, Question, Warning, Critical };

// What one call asks to show.
struct TMessageRequest {
    enum class Kind { ShowMessage, MessageDlg, MessageBox, Exception };
    Kind kind = Kind::ShowMessage;
    QString text;
    QString caption;
    TMessageIcon icon = TMessageIcon::None;
    TMsgDlgButtons buttons = mbOK; // the buttons offered, as TMsgDlgBtn bits
};

// Returns the answer (a TModalResult).  An answer that is not among the
// offered buttons is taken as the box's cancel answer.
using TMessageHook = std::function<int(const TMessageRequest&)>;

// Installs a hook (an empty one restores the real boxes); returns the old one.
TMessageHook SetMessageHook(TMessageHook hook);

// Installs a hook for its lifetime and restores the previous one after.
class TMessageHookGuard {
public:
    explicit TMessageHookGuard(TMessageHook hook) : previous_(SetMessageHook(std::move(hook))) {}
    ~TMessageHookGuard() { SetMessageHook(std::move(previous_)); }
    TMessageHookGuard(const TMessageHookGuard&) = delete;
    TMessageHookGuard& operator=(const TMessageHookGuard&) = delete;

private:
    TMessageHook previous_;
};

// Shows the request (through the hook if one is set) and returns the answer.
int ShowMessageRequest(const TMessageRequest& request);

// A plain message with one OK button, captioned with the program's name.
void ShowMessage(const QString& text);

// A message with an icon and a caption for its type ("Ошибка",
// "Подтверждение", ...) and the given buttons; returns the answer.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

// A message box with its own caption; flags as MB_*.  Returns IDOK, IDYES...
int MessageBox(const QString& text, const QString& caption, unsigned flags);

// Installs Qt's own Russian texts (standard buttons, file dialogs) from Qt's
// translations folder.  Returns false when they are not installed there; the
// boxes then read in English.  Call once, after the application object exists.
bool InstallQtRussianTexts();
