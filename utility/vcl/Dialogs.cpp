/*
 * Shows the program's message boxes. Every public call builds a TMessageRequest and passes it to
 * ShowMessageRequest. That function adds an OK button when none is asked for, then either asks the
 * installed hook or shows a modal QMessageBox. The kButtons table supplies the buttons added, the
 * Escape button and the answer read back. SetMessageHook and ShowMessageRequest share one static
 * hook.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <utility>

namespace {

// The hook is a function-local static, so it exists before its first use. While it is empty, the
// real box is shown.
TMessageHook& currentHook() {
    static TMessageHook hook;
    return hook;
}

struct ButtonMap {
    TMsgDlgBtn bit;
    QMessageBox::StandardButton qt;
    TModalResult answer;
};

// In the order the buttons stand in the box.
constexpr std::array<ButtonMap, 8> kButtons{{
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbClose, QMessageBox::Close, mrClose},
}};

// True only when the answer belongs to a button in the set. An answer outside the table, such as
// mrNone, is never offered.
bool offers(TMsgDlgButtons buttons, int answer) {
    for (const auto& b : kButtons)
        if (b.answer == answer)
            return (buttons & b.bit) != 0;
    return false;
}

// What closing the box without choosing (Esc, the title bar) answers.
int cancelAnswer(TMsgDlgButtons buttons) {
    // Returns the first offered answer in this order of preference. Yes|No gives mrNo, and
    // Abort|Retry|Ignore gives mrAbort. A set that matches none, such as mbYes alone, still
    // answers mrCancel.
    for (TModalResult r : {mrCancel, mrClose, mrNo, mrOk, mrAbort})
        if (offers(buttons, r))
            return r;
    return mrCancel;
}

QMessageBox::Icon qtIcon(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::Information:
        return QMessageBox::Information;
    case TMessageIcon::Question:
        return QMessageBox::Question;
    case TMessageIcon::Warning:
        return QMessageBox::Warning;
    case TMessageIcon::Critical:
        return QMessageBox::Critical;
    case TMessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int showQtBox(const TMessageRequest& request) {
    // The QPointer becomes null if the active window is destroyed while the box runs, so the
    // activation step below never touches a deleted window.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    owner);
    for (const auto& b : kButtons)
        if (request.buttons & b.bit)
            box.addButton(b.qt);
    // Only an offered button becomes the Escape button. Its answer is the same one returned when
    // the click maps to no button.
    const int cancel = cancelAnswer(request.buttons);
    for (const auto& b : kButtons)
        if (b.answer == cancel && (request.buttons & b.bit))
            box.setEscapeButton(box.button(b.qt));
    // exec() returns the StandardButton of the button clicked, which is matched back to its answer
    // below.
    const int clicked = box.exec();
    // Without a window manager nothing gives the window under the box its
    // activation back, and keys typed next would reach no widget.
    if (owner && owner->isVisible() && QApplication::activeWindow() != owner)
        owner->activateWindow();
    for (const auto& b : kButtons)
        if (clicked == b.qt)
            return b.answer;
    return cancel;
}

QString programName() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

} // namespace

TMessageHook SetMessageHook(TMessageHook hook) {
    return std::exchange(currentHook(), std::move(hook));
}

int ShowMessageRequest(const TMessageRequest& request) {
    TMessageRequest r = request;
    if (r.buttons == 0)
        r.buttons = mbOK;
    if (const TMessageHook& hook = currentHook()) {
        const int answer = hook(r);
        // A hook's answer is checked like a click. Answering mrYes to an OK-only box returns mrOk,
        // the first offered answer in cancelAnswer's order.
        return offers(r.buttons, answer) ? answer : cancelAnswer(r.buttons);
    }
    return showQtBox(r);
}

void ShowMessage(const QString& text) {
    ShowMessageRequest(
        {TMessageRequest::Kind::ShowMessage, text, programName(), TMessageIcon::None, mbOK});
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    TMessageRequest r{TMessageRequest::Kind::MessageDlg, text, QString(), TMessageIcon::None,
                      buttons};
    switch (type) {
    case TMsgDlgType::mtWarning:
        r.caption = QStringLiteral("Предупреждение");
        r.icon = TMessageIcon::Warning;
        break;
    case TMsgDlgType::mtError:
        r.caption = QStringLiteral("Ошибка");
        r.icon = TMessageIcon::Critical;
        break;
    case TMsgDlgType::mtInformation:
        r.caption = QStringLiteral("Информация");
        r.icon = TMessageIcon::Information;
        break;
    case TMsgDlgType::mtConfirmation:
        r.caption = QStringLiteral("Подтверждение");
        r.icon = TMessageIcon::Question;
        break;
    case TMsgDlgType::mtCustom:
        r.caption = programName();
        break;
    }
    return ShowMessageRequest(r);
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
    static constexpr std::array<TMsgDlgButtons, 6> kSets{
        mbOK,         mbOK | mbCancel,   mbAbort | mbRetry | mbIgnore, mbYes | mbNo | mbCancel,
        mbYes | mbNo, mbRetry | mbCancel};
    static constexpr std::array<TMessageIcon, 5> kIcons{
        TMessageIcon::None, TMessageIcon::Critical, TMessageIcon::Question, TMessageIcon::Warning,
        TMessageIcon::Information};
    // The low four bits choose the button set and the next four choose the icon. MB_YESNO |
    // MB_ICONQUESTION is 0x24: set 4 gives Yes|No, and icon 2 gives Question. A value past either
    // table falls back to OK or to no icon.
    const unsigned set = flags & 0x0F;
    const unsigned icon = (flags & 0xF0) >> 4;
    return ShowMessageRequest({TMessageRequest::Kind::MessageBox, text, caption,
                               icon < kIcons.size() ? kIcons[icon] : TMessageIcon::None,
                               set < kSets.size() ? kSets[set] : mbOK});
}

bool InstallQtRussianTexts() {
    // The translator is static because the application keeps only a pointer to an installed
    // translator, so it must outlive every box.
    static QTranslator translator;
    if (!translator.load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
