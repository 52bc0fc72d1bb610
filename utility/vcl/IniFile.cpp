#include "IniFile.h"

#include "Conversions.h"
#include "FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

// One line of the file as raw bytes, and its own line end: LF, CR LF, or
// none for a last line without one (whose CR, if any, is part of the text).
// Lines a write does not touch go back byte for byte, ends included.
struct IniLine {
    QByteArray text;
    QByteArray eol;
};
using IniLines = std::vector<IniLine>;

// The file's lines; a file that does not exist has none.  `unreadable` tells
// a file that exists but cannot be read, which reads as one without lines.
IniLines loadLines(const QString& fileName, bool* unreadable = nullptr) {
    IniLines lines;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (unreadable)
            *unreadable = QFileInfo::exists(fileName);
        return lines;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (unreadable)
            *unreadable = true;
        return lines;
    }
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype lf = data.indexOf('\n', start);
        if (lf < 0) {
            lines.push_back({data.mid(start), QByteArray()});
            break;
        }
        const bool crlf = lf > start && data[lf - 1] == '\r';
        const qsizetype end = crlf ? lf - 1 : lf;
        lines.push_back({data.mid(start, end - start), crlf ? "\r\n" : "\n"});
        start = lf + 1;
    }
    return lines;
}

// Inserts a line at `at`, ending as the line before it ends.  A last line
// without an end that gets a line after it first takes the end of the
// nearest line above it that has one (LF when none has).
void insertLine(IniLines& lines, size_t at, const QByteArray& text) {
    QByteArray eol = "\n";
    if (at > 0) {
        IniLine& before = lines[at - 1];
        if (before.eol.isEmpty()) {
            for (size_t i = at - 1; i-- > 0;) {
                if (!lines[i].eol.isEmpty()) {
                    before.eol = lines[i].eol;
                    break;
                }
            }
            if (before.eol.isEmpty())
                before.eol = "\n";
        }
        eol = before.eol;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), IniLine{text, eol});
}

QString lineText(const IniLines& lines, size_t i) {
    QString text = QString::fromUtf8(lines[i].text);
    if (i == 0 && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The section name of a "[name]" line.
std::optional<QString> sectionOf(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

struct KeyValue {
    QString key;
    QString value;
};

std::optional<KeyValue> keyValueOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    KeyValue kv{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    const QString& v = kv.value;
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        kv.value = v.mid(1, v.size() - 2);
    return kv;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Location {
    std::optional<size_t> sectionLine; // the "[section]" line
    size_t sectionEnd = 0;             // one past the section's last line
    std::optional<size_t> keyLine;
    QString value;
};

Location locate(const IniLines& lines, const QString& section, const QString& ident) {
    Location loc;
    const QString wantedSection = section.trimmed();
    const QString wantedKey = ident.trimmed();
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString text = lineText(lines, i);
        if (const auto name = sectionOf(text)) {
            if (loc.sectionLine)
                break; // the end of the first matching section
            if (sameName(*name, wantedSection))
                loc.sectionLine = i;
            continue;
        }
        if (!loc.sectionLine)
            continue;
        loc.sectionEnd = i + 1;
        if (loc.keyLine || wantedKey.isEmpty())
            continue;
        if (const auto kv = keyValueOf(text); kv && sameName(kv->key, wantedKey)) {
            loc.keyLine = i;
            loc.value = kv->value;
        }
    }
    if (loc.sectionLine && loc.sectionEnd == 0)
        loc.sectionEnd = *loc.sectionLine + 1;
    return loc;
}

// Sets "ident=value" in the section's lines: the key's own line when there is
// one, else a line added to the section, else the section added at the end.
void setValue(IniLines& lines, const QString& section, const QString& ident, const QString& value) {
    const Location loc = locate(lines, section, ident);
    const QByteArray keyLine = ident.trimmed().toUtf8() + '=' + value.toUtf8();
    if (loc.keyLine) {
        // Keep the line's indentation and the key as the file spells it.
        QByteArray& old = lines[*loc.keyLine].text;
        qsizetype indent = 0;
        while (indent < old.size() && (old[indent] == ' ' || old[indent] == '\t'))
            ++indent;
        const QByteArray key = old.left(old.indexOf('=')).trimmed();
        // A CR that ends an unterminated last line stays with it.
        const QByteArray cr = old.endsWith('\r') ? "\r" : "";
        old = old.left(indent) + key + '=' + value.toUtf8() + cr;
    } else if (loc.sectionLine) {
        // After the section's last non-blank line, so blank lines before the
        // next section stay where they are.
        size_t at = loc.sectionEnd;
        while (at > *loc.sectionLine + 1 && lines[at - 1].text.trimmed().isEmpty())
            --at;
        insertLine(lines, at, keyLine);
    } else {
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            insertLine(lines, lines.size(), QByteArray());
        insertLine(lines, lines.size(), '[' + section.trimmed().toUtf8() + ']');
        insertLine(lines, lines.size(), keyLine);
    }
}

void checkName(const QString& fileName, const QString& name, char16_t forbidden) {
    if (name.trimmed().isEmpty() || name.contains(u'\n') || name.contains(u'\r') ||
        name.contains(forbidden))
        throw EIniFileException(QStringLiteral("Недопустимое имя \"%1\" для файла %2")
                                    .arg(name, QDir::toNativeSeparators(fileName)));
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    const Location loc = locate(loadLines(fileName_), section, ident);
    return loc.keyLine ? loc.value : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    const Location loc = locate(loadLines(fileName_), section, ident);
    if (!loc.keyLine)
        return defaultValue;
    // The run time's integer syntax, as StrToIntDef reads it.
    return StrToIntDef(loc.value, defaultValue);
}

bool TIniFile::SectionExists(const QString& section) const {
    return locate(loadLines(fileName_), section, QString()).sectionLine.has_value();
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    return locate(loadLines(fileName_), section, ident).keyLine.has_value();
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    WriteStrings(section, {{ident, value}});
}

void TIniFile::WriteStrings(const QString& section,
                            const QList<std::pair<QString, QString>>& values) {
    checkName(fileName_, section, u']');
    for (const auto& [ident, value] : values) {
        checkName(fileName_, ident, u'=');
        if (value.contains(u'\n') || value.contains(u'\r'))
            throw EIniFileException(QStringLiteral("Недопустимое значение ключа %1 для файла %2")
                                        .arg(ident, QDir::toNativeSeparators(fileName_)));
    }

    // A file that cannot be read would be written back without its lines.
    bool unreadable = false;
    IniLines lines = loadLines(fileName_, &unreadable);
    if (unreadable)
        throw EIniFileException(QStringLiteral("Невозможно прочитать файл %1")
                                    .arg(QDir::toNativeSeparators(fileName_)));
    if (lines.empty() && !seedFile_.isEmpty() && !QFileInfo::exists(fileName_))
        lines = loadLines(seedFile_);
    for (const auto& [ident, value] : values)
        setValue(lines, section, ident, value);

    QByteArray data;
    for (const IniLine& line : lines)
        data += line.text + line.eol;
    // QSaveFile would take a write cut short by a file-size limit as done.
    if (WriteWholeFile(fileName_, data) != 0)
        throw EIniFileException(
            QStringLiteral("Невозможно записать файл %1").arg(QDir::toNativeSeparators(fileName_)));
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}
