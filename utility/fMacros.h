// The key macro window: plays lines of key names, digits and pauses on the
// register's keyboard.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QPlainTextEdit;
class QPushButton;

// What one macro line asks for.
struct TMacroLine {
    enum class Kind {
        Digits,  // every digit and point of the line is one key press
        Key,     // one key press: Code
        Pause,   // wait PauseText milliseconds
        Nothing, // a bracket line with an unknown name
    };
    Kind kind = Kind::Digits;
    uint16_t Code = 0;
    QString PauseText; // what follows the ']' of a pause line
};

// A line holding both '[' and ']' names a key or the pause between its first
// '[' and its first ']' (exact spelling); every other line is a digit line.
TMacroLine ParseMacroLine(const QString& line);
// Key code of a key name, or nothing for a name the keyboard does not have.
std::optional<uint16_t> MacroKeyCode(const QString& name);

class TFmMacros : public QDialog {
    Q_OBJECT
public:
    explicit TFmMacros(QWidget* owner);

    QPlainTextEdit* uiCmdMemo;
    QPushButton* uiBtnSend;
    QPlainTextEdit* uiLogMemo;

    // Plays the macro from its first line through one connection; a failed
    // key press ends it and its code goes to the log.  A pause that is not a
    // whole number throws EConvertError after the connection was closed.
    void uiBtnSendClick();

protected:
    // The command memo keeps its top and bottom edges, the log its bottom.
    void resizeEvent(QResizeEvent* event) override;
};
