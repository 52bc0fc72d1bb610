#pragma once
// The CSV data set: the rows of a separated-values file held as the text of
// each line with the start of every column, read and written through typed
// fields.  The field list comes from a definition string such as
// "INTCODE:%,NAME:$31,PRICE:&" (% integer, $ text of at most n bytes, 80 when
// no size follows, & floating point).  Field values are not kept apart:
// reading a field takes its column's text out of the row, writing one
// replaces that column's text.

#include "DataSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Limits of a line: separators, characters and UTF-8 bytes read, bytes kept.
constexpr int MAXCOLUMNS = 120;
constexpr int MAXLINELENGTH = 16384;    // a line must be shorter, in UTF-8 bytes
constexpr int MAXLINECHARS = 16382;     // longest line read, in characters
constexpr int DEFAULTTEXTBUFFER = 2048; // bytes of UTF-8 text kept per row
constexpr uint16_t COLUMN_ENDMARK = 0xFFFF;

class EJvCsvDataSetError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// One row: the line's UTF-8 text (cut to the text buffer size), where each
// column starts in it (followed by an end mark), the column count and the
// line's number in the file (0 for rows made in memory).
struct TJvCsvRow {
    std::string Text;
    std::vector<uint16_t> WordField;
    int Columns = 0;
    int FilePosition = 0;
};

class TJvCsvRows {
public:
    int Count() const { return static_cast<int>(rows_.size()); }
    TJvCsvRow& operator[](int i) { return rows_[static_cast<size_t>(i)]; }
    const TJvCsvRow& operator[](int i) const { return rows_[static_cast<size_t>(i)]; }
    void Add(TJvCsvRow&& row) { rows_.push_back(std::move(row)); }
    void Insert(int i, TJvCsvRow&& row) { rows_.insert(rows_.begin() + i, std::move(row)); }
    void Delete(int i) { rows_.erase(rows_.begin() + i); }
    void Clear() { rows_.clear(); }

private:
    std::vector<TJvCsvRow> rows_;
};

// A field and the file column it reads (-1 until a header has been matched).
struct TJvCsvColumn {
    TField* Field = nullptr;
    int PhysicalIndex = -1;
};

class TJvCsvColumns {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    TJvCsvColumn& operator[](int i) { return list_[static_cast<size_t>(i)]; }
    const TJvCsvColumn& operator[](int i) const { return list_[static_cast<size_t>(i)]; }
    void Add(TField* field, int index) { list_.push_back({field, index}); }
    void Clear() { list_.clear(); }
    // By field name, Latin letters compared without regard to case.
    TJvCsvColumn* FindByName(const QString& name);
    const TJvCsvColumn* FindByField(const TField* field) const;

private:
    std::vector<TJvCsvColumn> list_;
};

// Buffered reader of a CSV file, 8192 bytes at a time.  A line ends at LF, CR
// or CR LF outside double quotes; inside quotes both are ordinary bytes.
class TJvCsvStream {
public:
    static constexpr int BufferSize = 8192;
    // Opens for reading; throws EFOpenError "Cannot open file "<path>". <reason>".
    explicit TJvCsvStream(const QString& path);
    ~TJvCsvStream();
    TJvCsvStream(const TJvCsvStream&) = delete;
    TJvCsvStream& operator=(const TJvCsvStream&) = delete;

    // The next line without its line end.  Throws EJvCsvDataSetError
    // "Can't read CSV file <path>" when the file gives nothing before its end.
    QByteArray ReadLine();
    // The same into a buffer the caller keeps, so its room is reused.
    void ReadLine(QByteArray& line);
    // True once the last block has been read and taken up completely.
    bool Eof() const { return endReached_ && pos_ >= len_; }

private:
    bool Fill();

    QString path_;
    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t filePos_ = 0;
    char buffer_[BufferSize];
    int pos_ = 0;
    int len_ = 0;
    bool endReached_ = false;
};

// The price conversion of the reader: keeps only "+", "-", digits, "E", "e"
// and the decimal point, completes a trailing "-" or point with "0" and
// converts.  False when nothing is kept or the rest is not a number.
bool CsvTextToFloat(const QString& text, QChar decimalPoint, long double& value);

class TJvCustomCsvDataSet : public TDataSet {
public:
    TJvCustomCsvDataSet();
    ~TJvCustomCsvDataSet() override;

    // Virtual operations, in their table order.
    // A text value in its quoted form: quotes around, inner quotes doubled.
    virtual QString QuoteValue(const QString& value) const;
    // The reverse, for a text that begins and ends with a double quote and is
    // at least 2 characters long; any other text is returned unchanged.
    virtual QString UnquoteValue(const QString& value) const;
    // Appends the text of every row, in row order.
    virtual void AssignToStrings(QStringList& strings) const;
    // Writes the header and every row to a file in the ANSI code page, CR LF
    // after each line, creating missing folders.  Throws EFCreateError
    // "Cannot create file "<path>". <reason>"; the file is replaced only once
    // the new text is completely written, so a failure keeps the old file.
    virtual void ExportCsvFile(const QString& path);
    // Writes the rows back to FileName when SavesChanges is set.
    virtual void Flush();
    // The field names joined by the separator, in definition order.
    virtual QString GetColumnsAsString() const;

    // Close, then open reading the file (LoadsFromFile is left as it was).
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) { ExportCsvFile(path); }
    // Remove every row; no file is touched unless SavesChanges is set.
    void EmptyTable();

    // The names the column numbers follow.
    const QString& HeaderRow() const { return headerRow_; }
    const TJvCsvRows& Rows() const { return rows_; }
    const TJvCsvColumns& Columns() const { return columns_; }
    const QString& FileName() const { return fileName_; }
    // Whether the open file's lines are UTF-8 (it began with EF BB BF).
    bool IsUtf8() const { return utf8_; }

protected:
    // Settings; TJvCsvDataSet makes them public.
    void SetCsvFieldDef(const QString& def);
    const QString& CsvFieldDef() const { return csvFieldDef_; }
    void SetSeparator(char separator) { separator_ = separator; }
    char Separator() const { return separator_; }
    void SetDecimalSeparator(QChar c) { decimalSeparator_ = c; }
    QChar DecimalSeparator() const { return decimalSeparator_; }
    void SetLoadsFromFile(bool on) { loadsFromFile_ = on; }
    bool LoadsFromFile() const { return loadsFromFile_; }
    void SetSavesChanges(bool on) { savesChanges_ = on; }
    bool SavesChanges() const { return savesChanges_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    int TextBufferSize() const { return DEFAULTTEXTBUFFER; }

    // Matches a header line against the fields and numbers their columns.
    void ProcessCsvHeaderRow(const QString& header);
    // Splits a decoded line into a row and adds it after the last row.
    void AddRowFromLine(const QString& line, int filePosition);
    // The same for a line already in UTF-8 that has `chars` characters.
    void AddRowFromUtf8(const QByteArray& utf8, qsizetype chars, int filePosition);

    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override { return rows_.Count(); }
    QVariant InternalGetValue(int recIndex, const TField& field) const override;
    void InternalSetValue(const TField& field, const QVariant& value) override;
    void InternalInitBuffer(int recIndex) override;
    void InternalPost(int recIndex, bool inserting) override;
    void InternalDelete(int recIndex) override { rows_.Delete(recIndex); }
    void InternalEmpty() override { rows_.Clear(); }

private:
    void LoadFile();
    [[noreturn]] void HeaderError(const QString& message) const;
    void SplitRow(const QByteArray& utf8, TJvCsvRow& row) const;
    std::string_view ColumnText(const TJvCsvRow& row, int column) const;
    void SetColumnText(TJvCsvRow& row, int column, const std::string& text) const;
    int ColumnOf(const TField& field) const;
    QString ExpandFileName(const QString& name) const;

    QString csvFieldDef_;
    char separator_ = ',';
    QChar decimalSeparator_ = QLatin1Char('.');
    bool loadsFromFile_ = true;
    bool savesChanges_ = false;
    QString fileName_;

    QString headerRow_;
    bool utf8_ = false;
    bool opened_ = false;
    TJvCsvRows rows_;
    TJvCsvColumns columns_;
    TJvCsvRow buffer_;
    std::unique_ptr<TJvCsvStream> stream_;
};

class TJvCsvDataSet : public TJvCustomCsvDataSet {
public:
    using TJvCustomCsvDataSet::CsvFieldDef;
    using TJvCustomCsvDataSet::DecimalSeparator;
    using TJvCustomCsvDataSet::LoadsFromFile;
    using TJvCustomCsvDataSet::SavesChanges;
    using TJvCustomCsvDataSet::Separator;
    using TJvCustomCsvDataSet::SetCsvFieldDef;
    using TJvCustomCsvDataSet::SetDecimalSeparator;
    using TJvCustomCsvDataSet::SetFileName;
    using TJvCustomCsvDataSet::SetLoadsFromFile;
    using TJvCustomCsvDataSet::SetSavesChanges;
    using TJvCustomCsvDataSet::SetSeparator;
    using TJvCustomCsvDataSet::TextBufferSize;
};
