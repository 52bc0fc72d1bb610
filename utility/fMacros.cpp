/*
 * Plays a typed macro on the register's keyboard. ParseMacroLine classifies each line as a named
 * key, a pause, an ignored bracket line or a digit line, looking key names up in a fixed table.
 * uiBtnSendClick opens one device connection and selects each line in turn while it plays. It
 * sends the line's key codes with a short gap after each press and stops at the first failed
 * press, logging that result code. resizeEvent keeps the memos anchored as the dialog's height
 * changes.
 */
#include "fMacros.h"

#include "Conversions.h"
#include "ExceptionBox.h"
#include "uRegisterAction.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Gap after every key press, so the register's keyboard keeps up.
constexpr std::chrono::milliseconds kKeyGap{10};
// The height the memo geometry is laid out for; resizeEvent shifts the memos by the difference
// from it.
constexpr int kClientHeight = 280;

// Key names as written between brackets, each with the code sent for it; a name must match
// exactly, case included.
const std::pair<const char16_t*, uint16_t> kKeys[] = {
    {u"ESC", 0x101},    {u"ТОВАР", 0x102}, {u"ПРОЦЕНТ", 0x103}, {u"РЕЖИМ", 0x104},
    {u"СТОРНО", 0x105}, {u"СБРОС", 0x106}, {u"КОЛИЧ", 0x107},   {u"ВВОД", 0x108},
    {u"ВВЕРХ", 0x109},  {u"ВНИЗ", 0x10A},  {u"<--", 0x10B},     {u"ОПЛАТА", 0x10C},
};

// A zero or negative duration returns at once.
void Wait(std::chrono::milliseconds ms) {
    if (ms.count() > 0)
        std::this_thread::sleep_for(ms);
}

} // namespace

// Linear search through kKeys; the first entry with an equal name wins.
std::optional<uint16_t> MacroKeyCode(const QString& name) {
    for (const auto& [keyName, code] : kKeys) {
        if (name == QString::fromUtf16(keyName))
            return code;
    }
    return std::nullopt;
}

// For example, "[ПАУЗА]500" gives a pause with the text 500. "x]y[" has its ']' before its '[', so
// the name is empty and the line is Nothing. "12.5" has no brackets and stays a digit line.
TMacroLine ParseMacroLine(const QString& line) {
    TMacroLine parsed;
    const qsizetype open = line.indexOf(QLatin1Char('['));
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0)
        return parsed;
    const QString name = close > open ? line.mid(open + 1, close - open - 1) : QString();
    if (const auto code = MacroKeyCode(name)) {
        parsed.kind = TMacroLine::Kind::Key;
        parsed.Code = *code;
    } else if (name == QStringLiteral("ПАУЗА")) {
        parsed.kind = TMacroLine::Kind::Pause;
        parsed.PauseText = line.mid(close + 1);
    } else {
        parsed.kind = TMacroLine::Kind::Nothing;
    }
    return parsed;
}

TFmMacros::TFmMacros(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FmMacros"));
    setWindowTitle(QStringLiteral("Макросы"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    resize(438, kClientHeight);

    uiCmdMemo = new QPlainTextEdit(this);
    uiCmdMemo->setObjectName(QStringLiteral("uiCmdMemo"));
    uiCmdMemo->setGeometry(16, 12, 333, 129);
    // The memos have no labels: their names say what they hold.
    uiCmdMemo->setAccessibleName(QStringLiteral("Макрос"));
    uiBtnSend = new QPushButton(QStringLiteral("Send"), this);
    uiBtnSend->setObjectName(QStringLiteral("uiBtnSend"));
    uiBtnSend->setGeometry(355, 116, 75, 25);
    uiLogMemo = new QPlainTextEdit(this);
    uiLogMemo->setObjectName(QStringLiteral("uiLogMemo"));
    uiLogMemo->setGeometry(16, 168, 185, 89);
    uiLogMemo->setAccessibleName(QStringLiteral("Ошибки нажатий"));

    connect(uiBtnSend, &QPushButton::clicked, this, Guarded([this] { uiBtnSendClick(); }));
}

// Growing the dialog from 280 to 380 makes the command memo 229 high and moves the log to 268. At
// a height of 151 or less the command memo has zero height.
void TFmMacros::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int grow = height() - kClientHeight;
    uiCmdMemo->setGeometry(16, 12, 333, std::max(0, 129 + grow));
    uiLogMemo->move(16, 168 + grow);
}

// device.Error is checked before any key is sent, and the connection is closed on both paths that
// return normally.
void TFmMacros::uiBtnSendClick() {
    TDeviceConnection device;
    if (const int error = device.Error()) {
        device.Close();
        ShowRegisterMessage(TRegisterMessage::Connect, error);
        return;
    }
    uiCmdMemo->setFocus();
    // last holds the result of the most recent key press; any non-zero value stops the loop over
    // lines.
    int last = 0;
    const auto press = [&](uint16_t code) {
        last = zt_korvela_send_key(device.Handle(), code);
        if (last != 0)
            return false;
        Wait(kKeyGap);
        return true;
    };
    for (QTextBlock block = uiCmdMemo->document()->begin(); block.isValid() && last == 0;
         block = block.next()) {
        // The line being played is selected, with its line break.
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        // The last block has no next block to reach, so its selection ends at its text end
        // instead.
        if (!block.next().isValid())
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        uiCmdMemo->setTextCursor(cursor);

        const QString line = block.text();
        const TMacroLine parsed = ParseMacroLine(line);
        switch (parsed.kind) {
        case TMacroLine::Kind::Key:
            press(parsed.Code);
            break;
        case TMacroLine::Kind::Pause:
            // A negative pause does not wait.
            Wait(std::chrono::milliseconds(StrToInt(parsed.PauseText)));
            break;
        case TMacroLine::Kind::Nothing:
            break;
        case TMacroLine::Kind::Digits:
            // Letters, spaces and any other characters are skipped. The break ends this line at
            // the first failed press, and the outer loop then stops because last is non-zero.
            for (const QChar c : line) {
                const bool key = c.unicode() == '.' || (c.unicode() >= '0' && c.unicode() <= '9');
                if (key && !press(c.unicode()))
                    break;
            }
            break;
        }
    }
    if (last != 0)
        uiLogMemo->appendPlainText(QString::number(last));
    device.Close();
}
