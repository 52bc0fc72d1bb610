#pragma once
// The machine's ANSI code page: Windows-1251, as on a Russian system.  Register
// texts, goods names and CSV files are 8-bit text in it; the program converts at
// its edge with these functions.

#include <QByteArray>
#include <QString>
#include <cstddef>

// Characters the code page lacks become '?', the system's substitute; a
// surrogate pair counts as one such character.
QByteArray ToAnsi(const QString& text);

// Every byte maps to one character (0x98, unassigned, maps to U+0098).
QString FromAnsi(const char* bytes, size_t length);
inline QString FromAnsi(const QByteArray& bytes) {
    return FromAnsi(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The same conversion straight to UTF-8 bytes (one character per byte).
QByteArray AnsiToUtf8(const char* bytes, size_t length);
// Into a buffer the caller keeps (its contents are replaced).
void AnsiToUtf8(const char* bytes, size_t length, QByteArray& out);

// The text as an 8-bit field of maxBytes bytes holds it: converted to the code
// page, cut to maxBytes bytes (no cut when maxBytes <= 0) and converted back.
QString AnsiClip(const QString& text, int maxBytes);
