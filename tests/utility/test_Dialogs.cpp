/*
 * Each test puts a MessageRecorder in place as the message hook, calls MessageBox, MessageDlg,
 * ShowMessage or GuardedCall, and checks the requests it recorded (kind, text, caption, buttons,
 * icon) and, where the recorder is given answers, the value returned. Recorders nest, and leaving
 * an inner one's scope hands messages back to the outer one. A few tests use real Qt widgets
 * instead: a modal box closed from a timer, Qt's Russian button texts, and an event handler whose
 * exception the TApplication object must catch.
 */
#include "Dialogs.h"
#include "Exception.h"
#include "ExceptionBox.h"
#include "MessageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Kind = TMessageRequest::Kind;

// One case: the MB_ flags passed in, and the buttons and icon the recorded request must carry for
// them.
struct BoxCase {
    unsigned flags;
    TMsgDlgButtons buttons;
    TMessageIcon icon;
};

TEST(MessageBox, FlagsChooseButtonsAndIcon) {
    const BoxCase cases[] = {
        {MB_OK, mbOK, TMessageIcon::None},
        {MB_OKCANCEL | MB_ICONWARNING, mbOK | mbCancel, TMessageIcon::Warning},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, mbAbort | mbRetry | mbIgnore, TMessageIcon::Critical},
        {MB_YESNOCANCEL, mbYes | mbNo | mbCancel, TMessageIcon::None},
        {MB_YESNO | MB_ICONQUESTION, mbYes | mbNo, TMessageIcon::Question},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, mbRetry | mbCancel, TMessageIcon::Information},
    };
    for (const BoxCase& c : cases) {
        // A fresh recorder for each case, so shown holds only this call's request; no answers are
        // given and the return value is not checked here.
        MessageRecorder rec;
        MessageBox(QStringLiteral("Подтвердите удаление"), QStringLiteral("Удалить из таблицы"),
                   c.flags);
        ASSERT_EQ(rec.shown.size(), 1u) << "flags " << c.flags;
        const TMessageRequest& r = rec.shown[0];
        EXPECT_EQ(r.kind, Kind::MessageBox);
        EXPECT_EQ(r.text, QStringLiteral("Подтвердите удаление"));
        EXPECT_EQ(r.caption, QStringLiteral("Удалить из таблицы"));
        EXPECT_EQ(r.buttons, c.buttons) << "flags " << c.flags;
        EXPECT_EQ(r.icon, c.icon) << "flags " << c.flags;
    }
}

TEST(MessageBox, ReturnsTheAnswerAndCancelsAnAnswerNotOffered) {
    struct {
        unsigned flags;
        int answer;
        // An answer among the offered buttons comes back unchanged; one that is not offered
        // becomes the box's way out: IDOK to Yes/No/Cancel gives IDCANCEL, IDCANCEL to Yes/No
        // gives IDNO, IDYES to OK alone gives IDOK.
        int expected;
    } cases[] = {
        {MB_YESNOCANCEL, IDYES, IDYES},       {MB_YESNOCANCEL, IDNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDOK, IDCANCEL},
        {MB_YESNO, IDCANCEL, IDNO},           {MB_OK, IDYES, IDOK},
    };
    for (const auto& c : cases) {
        // The recorder replies c.answer to the single request.
        MessageRecorder rec({c.answer});
        EXPECT_EQ(MessageBox(QStringLiteral("?"), QStringLiteral("c"), c.flags), c.expected)
            << "flags " << c.flags << " answer " << c.answer;
    }
}

TEST(MessageDlg, TypeGivesIconAndRussianCaption) {
    const struct {
        TMsgDlgType type;
        TMessageIcon icon;
        const char* caption;
    } cases[] = {
        {TMsgDlgType::mtWarning, TMessageIcon::Warning, "Предупреждение"},
        {TMsgDlgType::mtError, TMessageIcon::Critical, "Ошибка"},
        {TMsgDlgType::mtInformation, TMessageIcon::Information, "Информация"},
        {TMsgDlgType::mtConfirmation, TMessageIcon::Question, "Подтверждение"},
    };
    for (const auto& c : cases) {
        // The caption comes from the type alone; the mrNo answer must come back unchanged from
        // MessageDlg.
        MessageRecorder rec({mrNo});
        EXPECT_EQ(MessageDlg(QStringLiteral("t"), c.type, mbYes | mbNo), mrNo);
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_EQ(rec.shown[0].kind, Kind::MessageDlg);
        EXPECT_EQ(rec.shown[0].icon, c.icon);
        EXPECT_EQ(rec.shown[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(rec.shown[0].buttons, mbYes | mbNo);
    }
}

TEST(ShowMessage, PlainBoxWithOneOkButtonCaptionedWithTheProgram) {
    // The application name set here stays set for the rest of the process.
    QCoreApplication::setApplicationName(QStringLiteral("Korvela Utility"));
    MessageRecorder rec;
    ShowMessage(QStringLiteral("Есть ошибки"));
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].kind, Kind::ShowMessage);
    EXPECT_EQ(rec.shown[0].text, QStringLiteral("Есть ошибки"));
    EXPECT_EQ(rec.shown[0].buttons, static_cast<TMsgDlgButtons>(mbOK));
    EXPECT_EQ(rec.shown[0].icon, TMessageIcon::None);
    EXPECT_EQ(rec.shown[0].caption, QStringLiteral("Korvela Utility"));
}

TEST(MessageHook, GuardRestoresTheOuterHook) {
    MessageRecorder outer;
    {
        // While inner exists it takes the message, and outer records nothing; its destruction must
        // make outer the hook again.
        MessageRecorder inner;
        ShowMessage(QStringLiteral("inner"));
        EXPECT_EQ(inner.shown.size(), 1u);
    }
    ShowMessage(QStringLiteral("outer"));
    ASSERT_EQ(outer.shown.size(), 1u);
    EXPECT_EQ(outer.shown[0].text, QStringLiteral("outer"));
}

// Standard buttons read in Russian once Qt's own texts are in.
// Keys typed after a box is answered must reach the window it covered, also
// where no window manager hands the activation back.
TEST(ShowMessage, WindowUnderTheBoxIsActiveAgainAfterIt) {
    QWidget window;
    window.show();
    window.activateWindow();
    // The window must really be active before the box appears, or the final check would not show
    // that ShowMessage gave activation back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bool answered = false;
    // ShowMessage blocks in the box's own loop, so the answer runs from timers, retrying every 10
    // ms until a modal widget exists. It refers to itself by reference, which holds because
    // ShowMessage returns only after the box is closed.
    std::function<void()> answer = [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            answered = true;
            box->close();
        } else {
            QTimer::singleShot(10, answer);
        }
    };
    QTimer::singleShot(0, answer);
    ShowMessage(QStringLiteral("x"));
    // False means ShowMessage returned without any modal widget being seen.
    ASSERT_TRUE(answered);
    // Activation may come back through the event loop, so it is polled for up to a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));
}

TEST(QtTexts, StandardButtonsReadInRussian) {
    // A missing translation fails the test with a message instead of skipping it.
    ASSERT_TRUE(InstallQtRussianTexts()) << "qtbase_ru is not installed";
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand that marks a shortcut letter is dropped before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
}

// The exception box shows what each kind of thrown object carries.
TEST(ExceptionBox, ShowsEachThrownObjectInACriticalBox) {
    struct Case {
        const char* name;
        // A plain function pointer, so each thrower is a capture-free lambda.
        void (*thrower)();
        const char* expected;
    };
    // An object that is neither an Exception nor a std::exception, here the int 42, is shown with
    // empty text.
    const Case cases[] = {
        {"Exception", [] { throw EConvertError(QStringLiteral("'' не является целым числом")); },
         "'' не является целым числом"},
        {"std::exception", [] { throw std::runtime_error("сбой"); }, "сбой"},
        {"other", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        // False means the exception was caught and shown, not passed on.
        EXPECT_FALSE(GuardedCall(c.thrower)) << c.name;
        ASSERT_EQ(rec.shown.size(), 1u) << c.name;
        EXPECT_EQ(rec.shown[0].kind, Kind::Exception) << c.name;
        EXPECT_EQ(rec.shown[0].icon, TMessageIcon::Critical) << c.name;
        EXPECT_EQ(rec.shown[0].buttons, static_cast<TMsgDlgButtons>(mbOK)) << c.name;
        EXPECT_EQ(rec.shown[0].text, QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(ExceptionBox, HandlerThatSucceedsShowsNothing) {
    MessageRecorder rec;
    int runs = 0;
    EXPECT_TRUE(GuardedCall([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(rec.shown.empty());
}

TEST(ExceptionBox, AHookThatThrowsDoesNotEscape) {
    // The hook itself throws while showing the box for "boom"; GuardedCall must still return
    // false, with neither exception leaving it.
    TMessageHookGuard guard([](const TMessageRequest&) -> int { throw std::runtime_error("x"); });
    EXPECT_FALSE(GuardedCall([] { throw Exception(QStringLiteral("boom")); }));
}

// A slot connected through Guarded shows what it throws; the emitter goes on.
TEST(ExceptionBox, GuardedSlotShowsWhatItThrows) {
    MessageRecorder rec;
    QAction action(nullptr);
    int runs = 0;
    // The slot throws on every trigger, yet it stays connected: the second trigger runs it again
    // and both texts are recorded.
    QObject::connect(&action, &QAction::triggered, &action, Guarded([&] {
        ++runs;
        throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
    }));
    action.trigger();
    action.trigger();
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[1].text, QStringLiteral("'x' is not a valid integer value"));
}

class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override {
        // Only QEvent::User throws; every other event goes on to QObject.
        if (e->type() == QEvent::User)
            throw Exception(QStringLiteral("из обработчика"));
        return QObject::event(e);
    }
};

// An event handler that was not wrapped still ends in the box, not in
// Qt's event loop.
TEST(ExceptionBox, ApplicationCatchesWhatAnEventHandlerThrows) {
    // The catching is done by the application object, so the test stops unless it is a
    // TApplication.
    ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    MessageRecorder rec;
    ThrowingObject target;
    QEvent event(QEvent::User);
    // sendEvent delivers at once, so the box is already recorded when the next line runs.
    QCoreApplication::sendEvent(&target, &event);
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].text, QStringLiteral("из обработчика"));
}

} // namespace
