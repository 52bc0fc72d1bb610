/*
 * Plays key macros through the macro window against the simulated register, then checks the key
 * codes the register received, the window's log and any message shown. Play puts the macro in the
 * command editor and clicks send; the play is over before the click returns, so the checks can
 * follow at once. The parameterised cases set out the parsing: each digit or point gives one key,
 * other characters are dropped, a line with a bracketed name sends only that key, and a pause line
 * waits. The remaining tests cover a failing key press, a pause that is no number, an unreachable
 * register and the spacing between presses.
 */
#include "CaseName.h"
#include "RegisterFixture.h"
#include "fMacros.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <chrono>

namespace {

using korvela_sim::Behaviour;
using Keys = std::vector<uint16_t>;

class MacrosTest : public RegisterTest {
protected:
    // Built without a parent and never shown; its controls are driven directly.
    TFmMacros form{nullptr};

    void Play(const QString& macro) {
        form.uiCmdMemo->setPlainText(macro);
        form.uiBtnSend->click();
    }
};

struct MacroCase {
    const char* name;
    const char* macro;
    Keys keys;
};

class MacroKeysTest : public MacrosTest, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(MacroKeysTest, SendsTheKeysOfEachLine) {
    const MacroCase& c = GetParam();
    Play(QString::fromUtf8(c.macro));
    // The exact codes in order, with nothing extra; a play that succeeds logs nothing and shows no
    // message.
    EXPECT_EQ(sim().keys(), c.keys);
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_TRUE(form.uiLogMemo->toPlainText().isEmpty());
}

// A bracketed name counts only when it is complete, spelled with the exact case and known, and
// then the rest of the line is ignored. An unknown name drops the whole line. An opening bracket
// with no closing one leaves the line read as digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroKeysTest,
    ::testing::Values(
        MacroCase{"digits_and_point", "12.5", {0x31, 0x32, 0x2E, 0x35}},
        MacroCase{"other_characters_skipped", "a1 b2", {0x31, 0x32}},
        MacroCase{"bracket_line_sends_one_key", "[ВВОД] 123", {0x108}},
        MacroCase{"text_around_brackets_ignored", "x[ОПЛАТА]y", {0x10C}},
        MacroCase{"name_case_matters", "[ввод]", {}}, MacroCase{"close_before_open", "]ВВОД[", {}},
        MacroCase{"unknown_name", "[ПЕЧАТЬ]5", {}},
        MacroCase{"open_without_close_is_digits", "[12", {0x31, 0x32}},
        MacroCase{"empty_lines", "\n1\n\n2\n", {0x31, 0x32}},
        MacroCase{"zero_pause_goes_on", "1\n[ПАУЗА]0\n2", {0x31, 0x32}},
        MacroCase{"negative_pause_does_not_wait", "[ПАУЗА]-5\n3", {0x33}},
        MacroCase{
            "every_key_name",
            "[ESC]\n[ТОВАР]\n[ПРОЦЕНТ]\n[РЕЖИМ]\n[СТОРНО]\n[СБРОС]\n[КОЛИЧ]\n[ВВОД]\n"
            "[ВВЕРХ]\n[ВНИЗ]\n[<--]\n[ОПЛАТА]",
            {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C}}),
    CaseName<::testing::TestParamInfo<MacroCase>>);

TEST_F(MacrosTest, FailedKeyPressEndsThePlayAndIsLogged) {
    sim().push(Behaviour::ok(), 3); // memory map, two keys
    // The third key press gets a failing status.
    sim().push(Behaviour::with_status(1));
    Play(QStringLiteral("12\n3\n[ВВОД]\n4"));
    // The failed press still reaches the register, so three keys are recorded; the named key and
    // the last line are never sent.
    EXPECT_EQ(sim().keys(), (Keys{0x31, 0x32, 0x33})) << "nothing after the failed press";
    EXPECT_EQ(CountOf(korvela_sim::kCmdSendKey), 3u);
    EXPECT_EQ(form.uiLogMemo->toPlainText(), QStringLiteral("-25"));
    // The line that failed is the one selected.
    EXPECT_EQ(form.uiCmdMemo->textCursor().selectedText().trimmed(), QStringLiteral("3"));

    // A second play, failing at its first key.
    sim().push(Behaviour::ok());
    sim().push(Behaviour::with_status(1));
    Play(QStringLiteral("7"));
    // The log keeps earlier entries, and each failure adds a line.
    EXPECT_EQ(form.uiLogMemo->toPlainText(), QStringLiteral("-25\n-25"));
}

TEST_F(MacrosTest, PauseThatIsNoNumberEndsInTheExceptionBox) {
    const struct {
        const char* macro;
        const char* message;
    } cases[] = {{"[ПАУЗА]\n1", "'' — недопустимое целое число"},
                 {"[ПАУЗА]1s\n1", "'1s' — недопустимое целое число"}};
    for (const auto& c : cases) {
        rec->shown.clear();
        // Parsing the pause throws, and the exception box names the text that is not an integer,
        // even an empty one; nothing is logged and the next line is never played.
        Play(QString::fromUtf8(c.macro));
        ASSERT_EQ(rec->shown.size(), 1u);
        EXPECT_EQ(rec->shown[0].kind, TMessageRequest::Kind::Exception);
        EXPECT_EQ(rec->shown[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(form.uiLogMemo->toPlainText().isEmpty());
    }
    EXPECT_TRUE(sim().keys().empty());
    // The next play opens a connection of its own.
    const size_t connections = sim().connections();
    Play(QStringLiteral("5"));
    EXPECT_EQ(sim().keys(), Keys{0x35});
    EXPECT_EQ(sim().connections(), connections + 1);
}

TEST_F(MacrosTest, UnreachableRegisterSendsAndLogsNothing) {
    Unreachable();
    Play(QStringLiteral("1"));
    // Only the connect failure is shown; the log records failed key presses, not connect failures.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка подключения 10061")});
    EXPECT_TRUE(form.uiLogMemo->toPlainText().isEmpty());
}

TEST_F(MacrosTest, KeyPressesAreSpacedAndPausesWait) {
    Play(QStringLiteral("12\n[ПАУЗА]150\n3"));
    const auto rx = sim().received();
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto& r : rx)
        if (r.command == korvela_sim::kCmdSendKey)
            at.push_back(r.at);
    ASSERT_EQ(at.size(), 3u);
    // The times are the register's receive stamps: consecutive presses come at least 9 ms apart,
    // and a pause of 150 adds at least 150 ms.
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(9));
    EXPECT_GE(at[2] - at[1], std::chrono::milliseconds(150));
}

} // namespace
