// TIniFile: a small INI file reader and writer with the Windows rules.
//
// - Section and key names match without regard to case; blanks around names
//   and values are ignored, and a value in matching single or double quotes
//   loses them.  The first section of a name and the first key of a name in it
//   count; later duplicates are never read.
// - Lines starting with ';' are comments.  Lines that are neither a section, a
//   comment nor "key=value" are kept but never read.
// - A missing file, section or key gives the caller's default.
// - Every write goes to the file at once and changes only the line of its key
//   (or adds that line, and the section when it is missing); every other line
//   keeps its bytes and its own line end (LF, CR LF, or none on the last
//   line), and an added line ends as the line before it.  A missing file is
//   created; a file this user may not write is refused, and so is one that
//   exists but cannot be read (written back it would lose every other line).
//   A write that fails throws EIniFileException naming the file; the file is
//   then left as it was (see FileWrite.h for how).
// - Every read looks at the file as it is now (nothing is cached).
//
// Texts are read and written as UTF-8.
#pragma once

#include "Exception.h"

#include <QList>
#include <QString>

#include <utility>

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    // The value of the key, or defaultValue when the file, section or key is
    // missing.  An empty value ("key=") is returned as the empty text.
    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const;

    // The value as StrToInt reads it: optional sign and decimal digits, or
    // hexadecimal after "$", "x" or "0x" (32 bits, "$FFFFFFFF" is -1).
    // Anything else, a value out of range or a missing key gives defaultValue.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;

    // Writes "ident=value" into the section.  Throws EIniFileException when the
    // file cannot be written, or when a name or the value cannot stand in an
    // INI file (an empty name, a line break, '=' in a key, ']' in a section);
    // the file is then not touched.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Several keys of one section in one write of the file: all of them
    // reach it or none does.  Refuses as WriteString does.
    void WriteStrings(const QString& section, const QList<std::pair<QString, QString>>& values);

    // While the file does not exist, a write starts from the lines of this
    // one (when it can be read) instead of none; the new file gets the mode
    // of any new file.
    void SetSeedFile(const QString& path) { seedFile_ = path; }

private:
    QString fileName_;
    QString seedFile_;
};
