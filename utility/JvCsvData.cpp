/*
 * Holds a CSV file in memory as one text line per row and reads and writes typed fields against
 * it. On open, the field definition string becomes field defs and each field gets a column entry.
 * When a file is loaded, TJvCsvStream cuts it into lines while honouring double quotes. The first
 * line is matched by name to give each field its physical column. Every further line is split into
 * a row of UTF-8 text plus the byte offset where each column starts. Reads and writes go through a
 * row: the edit buffer takes column text in place, InternalPost moves it into the row list, and a
 * completed open writes everything back on close when SavesChanges is set.
 */
#include "JvCsvData.h"

#include "CodePage1251.h"
#include "Conversions.h"
#include "FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names starting with "." and a separator are taken from the folder the
// program started in, whatever the current folder is later.
const QString& StartFolder() {
    // A function-local static is set on the first call only; the call on the next line makes that
    // happen while this unit is initialised, so later changes of the current folder do not affect
    // it.
    static const QString folder = QDir::currentPath();
    return folder;
}
[[maybe_unused]] const QString& startFolderAtLoad = StartFolder();

// Only ASCII a to z are folded, by subtracting 32, so "Price" equals "PRICE" but accented or
// Cyrillic letters must match exactly.
bool EqualsLatinNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// Only space and tab count as padding around a column's text; other whitespace is kept.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QString ReasonText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Always throws, turning the errno value from WriteWholeFile into its system message.
void CreateFileError(const QString& path, int err) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, ReasonText(err)));
}

} // namespace

// ================================================================ columns

TJvCsvColumn* TJvCsvColumns::FindByName(const QString& name) {
    // Linear search; if two fields share a name, the first one is returned.
    for (TJvCsvColumn& c : list_) {
        if (EqualsLatinNoCase(c.Field->FieldName(), name))
            return &c;
    }
    return nullptr;
}

// Compares field pointers, not names.
const TJvCsvColumn* TJvCsvColumns::FindByField(const TField* field) const {
    for (const TJvCsvColumn& c : list_) {
        if (c.Field == field)
            return &c;
    }
    return nullptr;
}

// ================================================================ stream

TJvCsvStream::TJvCsvStream(const QString& path) : path_(path) {
    // The loop retries open when a signal interrupts it.
    const QByteArray native = QFile::encodeName(path);
    do {
        fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    struct stat st {};
    // A directory can be opened read-only, so it is refused here; the error number is saved before
    // close and restored afterwards so the message below reports it.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fd_ = -1;
        errno = err;
    }
    if (fd_ < 0) {
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, ReasonText(errno)));
    }
    // The size at open decides when reading stops; an empty file counts as ended at once, so Eof
    // is true before any read.
    fileSize_ = st.st_size;
    endReached_ = fileSize_ == 0;
}

TJvCsvStream::~TJvCsvStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns false only when the end was already reached; a short or failed read before that throws.
// For example, a 10000-byte file gives blocks of 8192 and 1808 bytes, and the second marks the
// end; bytes appended after open are never read.
bool TJvCsvStream::Fill() {
    if (endReached_)
        return false;
    ssize_t n;
    do {
        n = ::read(fd_, buffer_, BufferSize);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // Nothing came although the file is not at its end: the file went
        // away under us or the device failed.
        throw EJvCsvDataSetError(QStringLiteral("Can't read CSV file %1").arg(path_));
    }
    pos_ = 0;
    len_ = static_cast<int>(n);
    filePos_ += n;
    if (filePos_ >= fileSize_)
        endReached_ = true;
    return true;
}

// Reserves room for a typical line before reading.
QByteArray TJvCsvStream::ReadLine() {
    QByteArray line;
    line.reserve(150);
    ReadLine(line);
    return line;
}

// Every quote byte flips the quoted state, so a doubled quote leaves it as it was, and the state
// carries across block refills. For example, a,"x LF y",b LF yields one line. At the end of the
// file, whatever was gathered is returned, which may be empty.
void TJvCsvStream::ReadLine(QByteArray& line) {
    line.resize(0);
    bool quoted = false;
    for (;;) {
        if (pos_ >= len_ && !Fill())
            return;
        const int start = pos_;
        while (pos_ < len_) {
            const char c = buffer_[pos_];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == '\n' || c == '\r')) {
                line.append(buffer_ + start, pos_ - start);
                ++pos_;
                // Fill returns false at the end, leaving pos_ at len_, so the LF test is skipped
                // safely.
                if (c == '\r') {
                    // CR LF is one line end, also when the LF opens the next block.
                    if (pos_ >= len_)
                        Fill();
                    if (pos_ < len_ && buffer_[pos_] == '\n')
                        ++pos_;
                }
                return;
            }
            ++pos_;
        }
        // The block ran out mid-line: keep its tail and go on with the next block.
        line.append(buffer_ + start, pos_ - start);
    }
}

// ================================================================ price text

bool CsvTextToFloat(const QString& text, QChar decimalPoint, long double& value) {
    // Every character except sign, digits, E, e and the decimal point is dropped, so "1 234,50 €"
    // with decimal point ',' becomes "1234.50".
    std::string kept;
    kept.reserve(static_cast<size_t>(text.size()) + 1);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c == decimalPoint)
            kept.push_back('.');
        else if (u == '+' || u == '-' || (u >= '0' && u <= '9') || u == 'E' || u == 'e')
            kept.push_back(static_cast<char>(u));
    }
    if (kept.empty())
        return false;
    // The completions are checked in this order, so "-" reads as -0, "5." as 5.0 and "-." as -0.0.
    if (kept.back() == '-')
        kept.push_back('0');
    if (kept.back() == '.')
        kept.push_back('0');
    // Optional sign, digits with at most one point, optional exponent.
    size_t i = 0;
    const size_t n = kept.size();
    bool negative = false;
    if (kept[i] == '+' || kept[i] == '-') {
        negative = kept[i] == '-';
        ++i;
    }
    const size_t mantissa = i;
    bool digits = false, point = false;
    // The loop stops at a second point, so "1.2.3" fails the end test below.
    for (; i < n; ++i) {
        if (kept[i] >= '0' && kept[i] <= '9')
            digits = true;
        else if (kept[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return false;
    if (i < n && (kept[i] == 'e' || kept[i] == 'E')) {
        ++i;
        if (i < n && (kept[i] == '+' || kept[i] == '-'))
            ++i;
        bool expDigits = false;
        for (; i < n && kept[i] >= '0' && kept[i] <= '9'; ++i)
            expDigits = true;
        if (!expDigits)
            return false;
    }
    if (i != n)
        return false;
    // The sign is applied afterwards: from_chars refuses a leading '+'.
    std::string plain = kept.substr(mantissa);
    // A leading point gets a zero in front, so ".5" is parsed as "0.5".
    if (plain[0] == '.')
        plain.insert(plain.begin(), '0');
    long double v = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // The number is out of range: a negative exponent such as "1e-5000" reads as 0, while "1e5000"
    // or "1e+5000" is rejected. The exponent was checked to have digits, so a character follows
    // the E.
    if (r.ec == std::errc::result_out_of_range) {
        const size_t e = plain.find_first_of("eE");
        if (e == std::string::npos || plain[e + 1] != '-')
            return false; // overflow
        v = 0;            // underflow reads as zero
    } else if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) {
        return false;
    }
    // value is written only on success.
    value = negative ? -v : v;
    return true;
}

// ================================================================ data set

TJvCustomCsvDataSet::TJvCustomCsvDataSet() = default;

TJvCustomCsvDataSet::~TJvCustomCsvDataSet() = default;

// The definition is read by InternalInitFieldDefs, so it can change only while closed.
void TJvCustomCsvDataSet::SetCsvFieldDef(const QString& def) {
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    csvFieldDef_ = def;
}

// For example, ab"c becomes "ab""c".
QString TJvCustomCsvDataSet::QuoteValue(const QString& value) const {
    QString out;
    out.reserve(value.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out.append(QLatin1Char('"'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

// For example, "ab""c" becomes ab"c. A single inner quote is kept as it is, and the i + 1 < end
// test stops the closing quote from being swallowed.
QString TJvCustomCsvDataSet::UnquoteValue(const QString& value) const {
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) ||
        !value.endsWith(QLatin1Char('"')))
        return value;
    QString out;
    const qsizetype end = value.size() - 1;
    out.reserve(end);
    for (qsizetype i = 1; i < end; ++i) {
        out.append(value.at(i));
        if (value.at(i) == QLatin1Char('"') && i + 1 < end && value.at(i + 1) == QLatin1Char('"'))
            ++i;
    }
    return out;
}

void TJvCustomCsvDataSet::AssignToStrings(QStringList& strings) const {
    strings.reserve(strings.size() + rows_.Count());
    for (int i = 0; i < rows_.Count(); ++i) {
        const std::string& t = rows_[i].Text;
        strings.append(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
}

// The header is made from the field names; the rows are written as their stored text. Each line is
// converted with ToAnsi and followed by CR LF; the reservation counts one byte per character plus
// the line end.
void TJvCustomCsvDataSet::ExportCsvFile(const QString& path) {
    QStringList lines;
    lines.append(GetColumnsAsString());
    AssignToStrings(lines);
    QByteArray bytes;
    qsizetype total = 0;
    for (const QString& l : lines)
        total += l.size() + 2;
    bytes.reserve(total);
    for (const QString& l : lines) {
        bytes.append(ToAnsi(l));
        bytes.append("\r\n", 2);
    }

    TFileWriteOptions options;
    options.createFolders = true;
    if (const int err = WriteWholeFile(path, bytes, options))
        CreateFileError(path, err);
}

// Does nothing without SavesChanges or without a file name.
void TJvCustomCsvDataSet::Flush() {
    if (savesChanges_ && !fileName_.isEmpty())
        ExportCsvFile(fileName_);
}

QString TJvCustomCsvDataSet::GetColumnsAsString() const {
    QString out;
    const QChar sep = QLatin1Char(separator_);
    for (int i = 0; i < Fields().Count(); ++i) {
        if (i > 0)
            out.append(sep);
        out.append(Fields()[i]->FieldName());
    }
    return out;
}

// loadsFromFile_ is forced on for Open and restored on both the normal path and the exception
// path.
void TJvCustomCsvDataSet::LoadFromFile(const QString& path) {
    Close();
    fileName_ = path;
    const bool was = loadsFromFile_;
    loadsFromFile_ = true;
    try {
        Open();
    } catch (...) {
        loadsFromFile_ = was;
        throw;
    }
    loadsFromFile_ = was;
}

void TJvCustomCsvDataSet::EmptyTable() {
    EmptyRows();
}

// Items are split at commas, with empty items skipped, and each must be NAME:TYPE. For example,
// "INTCODE:%,NAME:$31,PRICE:&" gives an integer, a 31-long string and a float. A plain "$" means
// size 80, "%" and "&" must stand alone, and an item without a colon or with an unknown letter
// throws.
void TJvCustomCsvDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    const QStringList items = csvFieldDef_.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        const QString name = item.left(colon).trimmed();
        const QString type = colon < 0 ? QString() : item.mid(colon + 1).trimmed();
        if (name.isEmpty() || type.isEmpty())
            throw EJvCsvDataSetError(QStringLiteral("Invalid field definition: %1").arg(item));
        const QChar letter = type.at(0);
        if (letter == QLatin1Char('%') && type.size() == 1) {
            FieldDefs().Add(name, TFieldType::Integer);
        } else if (letter == QLatin1Char('&') && type.size() == 1) {
            FieldDefs().Add(name, TFieldType::Float);
        } else if (letter == QLatin1Char('$')) {
            bool ok = true;
            const int size = type.size() == 1 ? 80 : type.mid(1).toInt(&ok);
            if (!ok || size <= 0)
                throw EJvCsvDataSetError(QStringLiteral("Invalid field definition: %1").arg(item));
            FieldDefs().Add(name, TFieldType::String, size);
        } else {
            throw EJvCsvDataSetError(QStringLiteral("Invalid field definition: %1").arg(item));
        }
    }
}

// Column i starts out reading physical column i; a loaded header renumbers them. opened_ is set
// only after a load succeeds, and InternalClose relies on that.
void TJvCustomCsvDataSet::InternalOpen() {
    columns_.Clear();
    for (int i = 0; i < Fields().Count(); ++i)
        columns_.Add(Fields()[i], i);
    headerRow_ = GetColumnsAsString();
    utf8_ = false;
    if (loadsFromFile_ && !fileName_.isEmpty())
        LoadFile();
    opened_ = true;
}

// Resetting the stream closes any file a failed load left open.
void TJvCustomCsvDataSet::InternalClose() {
    stream_.reset();
    // Only a data set that opened completely writes back: a failed load must
    // not replace the file it could not read.
    if (opened_ && savesChanges_)
        Flush();
    opened_ = false;
    rows_.Clear();
    columns_.Clear();
    headerRow_.clear();
    utf8_ = false;
}

// For example, "./data/a.csv" with a start folder of /srv/app gives /srv/app/data/a.csv; other
// names are made absolute against the current folder.
QString TJvCustomCsvDataSet::ExpandFileName(const QString& name) const {
    if (name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String(".\\")))
        return QDir::cleanPath(StartFolder() + QLatin1Char('/') + name.mid(2));
    return QFileInfo(name).absoluteFilePath();
}

void TJvCustomCsvDataSet::HeaderError(const QString& message) const {
    throw EJvCsvDataSetError(QStringLiteral("%1: %2").arg(fileName_, message));
}

void TJvCustomCsvDataSet::LoadFile() {
    fileName_ = ExpandFileName(fileName_);
    stream_ = std::make_unique<TJvCsvStream>(fileName_);

    // Strips CR or LF bytes left at the end of a line, for example ones that sat inside unbalanced
    // quotes.
    auto chop = [](QByteArray& line) {
        while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
            line.chop(1);
    };
    QByteArray top = stream_->ReadLine();
    chop(top);
    QString header;
    // A byte order mark followed by at least one byte makes the whole file UTF-8; otherwise every
    // line is decoded as ANSI.
    if (top.size() >= 4 && top.startsWith("\xEF\xBB\xBF")) {
        utf8_ = true;
        header = QString::fromUtf8(top.constData() + 3, top.size() - 3);
    } else {
        utf8_ = false;
        header = FromAnsi(top);
    }
    // The empty first line is still used up, so the data begins on the second line.
    if (header.isEmpty())
        header = GetColumnsAsString(); // every following line is data
    // On a header error the rows stay unloaded, and opened_ stays false, so closing will not
    // overwrite the file.
    try {
        ProcessCsvHeaderRow(header);
    } catch (...) {
        headerRow_.clear();
        stream_.reset();
        throw;
    }

    int lineNo = 1;
    QByteArray raw, utf8;
    raw.reserve(150);
    while (!stream_->Eof()) {
        stream_->ReadLine(raw);
        ++lineNo;
        chop(raw);
        if (raw.isEmpty())
            continue;
        // For UTF-8 the character count passed on is the QString length in UTF-16 units; for ANSI
        // the byte count equals the character count.
        if (utf8_) {
            AddRowFromLine(QString::fromUtf8(raw), lineNo);
        } else {
            // One character per byte: straight to UTF-8, no detour through QString.
            AnsiToUtf8(raw.constData(), static_cast<size_t>(raw.size()), utf8);
            AddRowFromUtf8(utf8, raw.size(), lineNo);
        }
    }
    stream_.reset();
}

void TJvCustomCsvDataSet::ProcessCsvHeaderRow(const QString& header) {
    // Every column is reset, so a field the header does not name is numbered after its columns
    // below.
    for (int i = 0; i < columns_.Count(); ++i)
        columns_[i].PhysicalIndex = -1;
    const QByteArray utf8 = header.toUtf8();
    // A header of 120 or more separators, or of 16384 or more UTF-8 bytes, is refused before
    // splitting.
    if (utf8.size() >= MAXLINELENGTH || header.count(QLatin1Char(separator_)) >= MAXCOLUMNS)
        throw EJvCsvDataSetError(
            QStringLiteral("JvCsvData - Internal Limit of MAXCOLUMNS (%1) reached. CSV Data "
                           "has too many columns")
                .arg(MAXCOLUMNS));
    const QStringList names = header.split(QLatin1Char(separator_));
    for (int i = 0; i < names.size(); ++i) {
        QString name = names.at(i);
        // Spaces, tabs, CR and LF are trimmed, and any ":type" suffix is dropped, so " PRICE:& "
        // matches field PRICE. An empty or unknown name throws.
        qsizetype b = 0, e = name.size();
        while (b < e && (name.at(b) == QLatin1Char(' ') || name.at(b) == QLatin1Char('\t')))
            ++b;
        while (e > b &&
               (name.at(e - 1) == QLatin1Char(' ') || name.at(e - 1) == QLatin1Char('\t') ||
                name.at(e - 1) == QLatin1Char('\r') || name.at(e - 1) == QLatin1Char('\n')))
            --e;
        name = name.mid(b, e - b);
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            name.truncate(colon);
        if (name.isEmpty())
            HeaderError(QStringLiteral("Error processing first line of CSV file"));
        TJvCsvColumn* column = columns_.FindByName(name);
        if (!column)
            HeaderError(QStringLiteral("ProcessCsvHeaderRow: Field %1 found in file, but "
                                       "not in field definitions")
                            .arg(name));
        column->PhysicalIndex = i; // a later column naming the same field wins
    }
    // Fields the header leaves out read the columns after its last one.
    int next = static_cast<int>(names.size());
    for (int i = 0; i < columns_.Count(); ++i) {
        if (columns_[i].PhysicalIndex < 0)
            columns_[i].PhysicalIndex = next++;
    }
    headerRow_ = header;
}

// WordField[k] is the byte offset where column k starts: 0 first, then the position after each
// unquoted separator, ending with COLUMN_ENDMARK. For example, 1,"a,b",3 gives 0, 2, 8 and three
// columns. Lines are below 16384 bytes, so the offsets fit in 16 bits.
void TJvCustomCsvDataSet::SplitRow(const QByteArray& utf8, TJvCsvRow& row) const {
    row.WordField.clear();
    row.WordField.reserve(
        static_cast<size_t>(std::min<qsizetype>(utf8.count(separator_), MAXCOLUMNS)) + 2);
    row.WordField.push_back(0);
    bool quoted = false;
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    auto tooMany = [] {
        return EJvCsvDataSetError(QStringLiteral("JvCsvData - Internal Limit of MAXCOLUMNS "
                                                 "(%1) reached. CSV Data has too many columns")
                                      .arg(MAXCOLUMNS));
    };
    if (n >= MAXLINELENGTH)
        throw tooMany();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && p[i + 1] == '"')
                    ++i; // a doubled quote is one literal quote
                else
                    quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator_) {
            // This check comes before each push, so a row holds at most MAXCOLUMNS columns.
            if (static_cast<int>(row.WordField.size()) >= MAXCOLUMNS)
                throw tooMany();
            row.WordField.push_back(static_cast<uint16_t>(i + 1));
        }
    }
    row.Columns = static_cast<int>(row.WordField.size());
    row.WordField.push_back(COLUMN_ENDMARK);
    // Offsets are worked out on the whole line, but only the first TextBufferSize bytes are kept,
    // so later columns can start past the stored text.
    row.Text.assign(p, static_cast<size_t>(std::min<qsizetype>(n, TextBufferSize())));
}

void TJvCustomCsvDataSet::AddRowFromLine(const QString& line, int filePosition) {
    AddRowFromUtf8(line.toUtf8(), line.size(), filePosition);
}

void TJvCustomCsvDataSet::AddRowFromUtf8(const QByteArray& utf8, qsizetype chars,
                                         int filePosition) {
    // The message shows at most 40 characters, taken from the first 160 bytes so multibyte
    // characters stay whole.
    if (chars > MAXLINECHARS)
        throw EJvCsvDataSetError(QStringLiteral("CSV string is too long: %1...")
                                     .arg(QString::fromUtf8(utf8.left(160)).left(40)));
    TJvCsvRow row;
    SplitRow(utf8, row);
    row.FilePosition = filePosition;
    rows_.Add(std::move(row));
}

// The field's own index is tried first; otherwise a linear search runs. -1 means no column, which
// reads as empty and is ignored on write.
int TJvCustomCsvDataSet::ColumnOf(const TField& field) const {
    // Fields and columns are made together, in the same order.
    const int i = field.Index();
    if (i >= 0 && i < columns_.Count() && columns_[i].Field == &field)
        return columns_[i].PhysicalIndex;
    const TJvCsvColumn* c = columns_.FindByField(&field);
    return c ? c->PhysicalIndex : -1;
}

// A column ends one byte before the next column's start, which skips the separator; the last
// column runs to the end of the text. In the row 1,"a,b",3, column 1 spans bytes 2 to 7 and reads
// "a,b" with its quotes.
std::string_view TJvCustomCsvDataSet::ColumnText(const TJvCsvRow& row, int column) const {
    if (column < 0 || column >= row.Columns)
        return std::string_view();
    const size_t size = row.Text.size();
    size_t start = row.WordField[static_cast<size_t>(column)];
    size_t end = column + 1 < row.Columns
                     ? size_t(row.WordField[static_cast<size_t>(column) + 1]) - 1
                     : size;
    // Columns beyond the kept text read as empty.
    start = std::min(start, size);
    end = std::min(end, size);
    while (start < end && IsBlank(row.Text[start]))
        ++start;
    while (end > start && IsBlank(row.Text[end - 1]))
        --end;
    return std::string_view(row.Text).substr(start, end - start);
}

// Missing columns are added one separator at a time, each time moving the end mark back by one
// slot. For example, the row "a" set at column 2 becomes "a,," with starts 0, 2 and 3, and the
// text goes in at byte 3.
void TJvCustomCsvDataSet::SetColumnText(TJvCsvRow& row, int column, const std::string& text) const {
    if (column < 0)
        return;
    while (row.Columns <= column) {
        row.Text.push_back(separator_);
        row.WordField.back() = static_cast<uint16_t>(row.Text.size());
        row.WordField.push_back(COLUMN_ENDMARK);
        ++row.Columns;
    }
    const size_t start = row.WordField[static_cast<size_t>(column)];
    const size_t end = column + 1 < row.Columns
                           ? size_t(row.WordField[static_cast<size_t>(column) + 1]) - 1
                           : row.Text.size();
    // After the replacement every later column start moves by delta. A column lying past the kept
    // text, or a result of MAXLINELENGTH bytes or more, throws instead.
    const long delta = static_cast<long>(text.size()) - static_cast<long>(end - start);
    // A column beyond the kept text of a long line cannot be rewritten in place.
    if (end > row.Text.size() || static_cast<long>(row.Text.size()) + delta >= MAXLINELENGTH)
        throw EJvCsvDataSetError(
            QStringLiteral("CSV string is too long: %1...")
                .arg(QString::fromUtf8(row.Text.data(), std::min<qsizetype>(40, row.Text.size()))));
    row.Text.replace(start, end - start, text);
    for (int c = column + 1; c < row.Columns; ++c)
        row.WordField[static_cast<size_t>(c)] =
            static_cast<uint16_t>(row.WordField[static_cast<size_t>(c)] + delta);
}

// A negative index reads the edit buffer. Empty column text gives a null value, and so does text
// that does not convert. A float that does not fit a double after narrowing is also null.
QVariant TJvCustomCsvDataSet::InternalGetValue(int recIndex, const TField& field) const {
    const TJvCsvRow& row = recIndex < 0 ? buffer_ : rows_[recIndex];
    const std::string_view raw = ColumnText(row, ColumnOf(field));
    if (raw.empty())
        return QVariant();
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    switch (field.DataType()) {
    case TFieldType::String: {
        const QString value = AnsiClip(UnquoteValue(text), field.Size());
        return value.isEmpty() ? QVariant() : QVariant(value);
    }
    case TFieldType::Integer: {
        int v = 0;
        return TryStrToInt(text, v) ? QVariant(v) : QVariant();
    }
    case TFieldType::Float:
    case TFieldType::Currency: {
        long double v = 0;
        if (!CsvTextToFloat(text, decimalSeparator_, v))
            return QVariant();
        const double d = static_cast<double>(v);
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    default:
        return QVariant();
    }
}

void TJvCustomCsvDataSet::InternalSetValue(const TField& field, const QVariant& value) {
    QString text;
    // An invalid value leaves the text empty, so the column is cleared and reads back as null.
    if (value.isValid()) {
        switch (field.DataType()) {
        case TFieldType::Integer:
            text = QString::number(value.toInt());
            break;
        case TFieldType::Float:
        case TFieldType::Currency:
            text = FloatToStr(value.toDouble(), decimalSeparator_);
            break;
        default:
            text = value.toString();
            // Text holding the separator, CR, LF or a quote is quoted, so both SplitRow and the
            // stream's line splitting see it as one value.
            if (text.contains(QLatin1Char(separator_)) || text.contains(QLatin1Char('\r')) ||
                text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('"')))
                text = QuoteValue(text);
            break;
        }
    }
    // toStdString gives UTF-8, matching the encoding of the row text.
    SetColumnText(buffer_, ColumnOf(field), text.toStdString());
}

// An existing row is copied in as it is. A new row gets the highest physical index plus one
// columns, at least one. For example, three columns give the text ",," with starts 0, 1 and 2.
void TJvCustomCsvDataSet::InternalInitBuffer(int recIndex) {
    if (recIndex >= 0) {
        buffer_ = rows_[recIndex];
        return;
    }
    // A new row has an empty text for every column the fields read.
    int columns = 1;
    for (int i = 0; i < columns_.Count(); ++i)
        columns = std::max(columns, columns_[i].PhysicalIndex + 1);
    buffer_ = TJvCsvRow();
    buffer_.Text.reserve(96); // room for a typical row's values
    buffer_.Text.assign(static_cast<size_t>(columns - 1), separator_);
    buffer_.WordField.reserve(static_cast<size_t>(columns) + 1);
    for (int c = 0; c < columns; ++c)
        buffer_.WordField.push_back(static_cast<uint16_t>(c));
    buffer_.WordField.push_back(COLUMN_ENDMARK);
    buffer_.Columns = columns;
}

// An edit replaces its row. An insert at or past the end appends; any other insert goes in before
// recIndex.
void TJvCustomCsvDataSet::InternalPost(int recIndex, bool inserting) {
    if (!inserting)
        rows_[recIndex] = std::move(buffer_);
    else if (recIndex >= rows_.Count())
        rows_.Add(std::move(buffer_));
    else
        rows_.Insert(recIndex, std::move(buffer_));
    // The buffer is left moved-from by the code above, so it is reset to an empty row.
    buffer_ = TJvCsvRow();
}
