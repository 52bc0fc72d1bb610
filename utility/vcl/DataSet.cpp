/*
 * Implements fields bound to a cursor-driven dataset, an in-memory dataset and a Qt table model
 * that mirrors it. A TField reads and writes through its TDataSet. Index -1 stands for the edit
 * buffer and any other index for a stored row, and the dataset reaches both through its Internal*
 * methods. Edit or Insert fills the buffer, and Post moves it into storage. Each change is
 * announced to the registered TDataLinks, and announcements are deferred while controls are
 * disabled. TDataSetModel is such a link: it shows an insert under way as an extra new row and
 * maps view rows to record indexes.
 */
#include "DataSet.h"

#include "CodePage1251.h"
#include "Conversions.h"
#include "ExceptionBox.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// ================================================================ TField

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size,
               TFieldKind kind)
    : dataSet_(dataSet), fieldName_(fieldName), type_(type), size_(size), kind_(kind) {}

// Returns early when nothing changes, so views redo their layout only on a real change. The other
// setters below notify every time.
void TField::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    dataSet_->FieldLayoutChanged();
}

void TField::SetDisplayLabel(const QString& label) {
    displayLabel_ = label;
    dataSet_->FieldLayoutChanged();
}

void TField::SetDisplayFormat(const QString& format) {
    displayFormat_ = format;
    dataSet_->FieldLayoutChanged();
}

void TField::SetCurrencyFormat(bool on) {
    currencyFormat_ = on;
    dataSet_->FieldLayoutChanged();
}

// GetFieldValue decides the source: the edit buffer while editing, inserting or calculating, the
// current record in Browse, and null otherwise.
QVariant TField::Value() const {
    return dataSet_->GetFieldValue(this);
}

// Reads any stored record regardless of the cursor. It gives null for a closed dataset or an
// out-of-range index.
QVariant TField::ValueAt(int recIndex) const {
    return dataSet_->RecordValue(recIndex, this);
}

// The value is converted to the field's storage type before it reaches the buffer. SetFieldValue
// then refuses it unless the dataset is editing and the field is writable.
void TField::SetValue(const QVariant& value) {
    dataSet_->SetFieldValue(this, Normalise(value));
}

// Invalid values, null values and empty text all become a null QVariant. Other text is parsed with
// StrToInt or StrToFloat, which throw EConvertError on bad syntax.
QVariant TField::Normalise(const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int typeId = value.metaType().id();
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray ||
                        typeId == QMetaType::QChar;
    switch (type_) {
    case TFieldType::String: {
        QString text = value.toString();
        if (text.isEmpty())
            return QVariant();
        return QVariant(AnsiClip(text, size_));
    }
    case TFieldType::Integer:
        if (isText) {
            const QString text = value.toString();
            if (text.isEmpty())
                return QVariant();
            return QVariant(StrToInt(text));
        }
        if (typeId == QMetaType::Double || typeId == QMetaType::Float)
            return QVariant(static_cast<int>(std::llround(value.toDouble())));
        return QVariant(value.toInt());
    case TFieldType::Currency:
    case TFieldType::Float:
        if (isText) {
            const QString text = value.toString();
            if (text.isEmpty())
                return QVariant();
            return QVariant(StrToFloat(text));
        }
        // Currency and Float fields both store a double, so Currency values are widened here.
        if (typeId == qMetaTypeId<Currency>())
            return QVariant(value.value<Currency>().ToDouble());
        return QVariant(value.toDouble());
    case TFieldType::Boolean:
        return QVariant(value.toBool());
    case TFieldType::DateTime: {
        QDateTime dt = value.toDateTime();
        // A date that does not convert is stored as null rather than as an invalid QDateTime.
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return QVariant();
}

// A null value gives empty text without calling OnGetText. Otherwise the edit form is used: no
// display format or currency symbol, though OnGetText still runs.
QString TField::AsString() const {
    const QVariant v = Value();
    if (!v.isValid())
        return QString();
    return TextOf(v, false);
}

void TField::SetAsString(const QString& text) {
    // Empty text clears the field instead of parsing, so blanking a numeric field never throws.
    if (text.isEmpty()) {
        Clear();
        return;
    }
    SetValue(QVariant(text));
}

// Null gives 0. String fields are parsed and may throw, and floating values round halves away from
// zero.
int TField::AsInteger() const {
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    switch (type_) {
    case TFieldType::String:
        return StrToInt(v.toString());
    case TFieldType::Currency:
    case TFieldType::Float:
        return static_cast<int>(std::llround(v.toDouble()));
    default:
        return v.toInt();
    }
}

// Null gives zero. String fields go through StrToCurr, which rounds the decimal text halves to
// even. Integer fields convert exactly as whole units. Floating values use Currency(double), which
// throws EInvalidOp on NaN, infinities or out-of-range values.
Currency TField::AsCurrency() const {
    const QVariant v = Value();
    if (!v.isValid())
        return Currency();
    switch (type_) {
    case TFieldType::String:
        return StrToCurr(v.toString());
    case TFieldType::Integer:
        return Currency(v.toInt());
    default:
        return Currency(v.toDouble());
    }
}

double TField::AsFloat() const {
    const QVariant v = Value();
    if (!v.isValid())
        return 0.0;
    if (type_ == TFieldType::String)
        return StrToFloat(v.toString());
    return v.toDouble();
}

bool TField::AsBoolean() const {
    const QVariant v = Value();
    return v.isValid() && v.toBool();
}

QDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    return v.isValid() ? v.toDateTime() : QDateTime();
}

void TField::SetText(const QString& text) {
    // A set OnSetText handler replaces the default parsing entirely, so storing the value is up to
    // the handler.
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

// displayText chooses the display form, where DisplayFormat and the currency format apply, over
// the plain edit form.
QString TField::TextOf(const QVariant& value, bool displayText) const {
    QString text;
    if (value.isValid()) {
        switch (type_) {
        case TFieldType::String:
            text = value.toString();
            break;
        case TFieldType::Integer:
            text = displayText && !displayFormat_.isEmpty()
                       ? FormatFloat(displayFormat_, value.toInt())
                       : QString::number(value.toInt());
            break;
        case TFieldType::Currency:
        case TFieldType::Float: {
            const double d = value.toDouble();
            Currency c;
            // DisplayFormat takes precedence over the currency format. The currency form is used
            // only for Currency fields whose double fits a Currency, and every other case falls
            // back to FloatToStr.
            if (displayText && !displayFormat_.isEmpty())
                text = FormatFloat(displayFormat_, d);
            else if (displayText && type_ == TFieldType::Currency && currencyFormat_ &&
                     Currency::TryFromDouble(d, c))
                text = CurrToStrCurrency(c);
            else
                text = FloatToStr(d);
            break;
        }
        case TFieldType::Boolean:
            text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case TFieldType::DateTime: {
            const QDateTime dt = value.toDateTime();
            text = displayText && !displayFormat_.isEmpty()
                       ? dt.toString(displayFormat_)
                       : QLocale::system().toString(dt, QLocale::ShortFormat);
            break;
        }
        }
    }
    // OnGetText receives the text already formatted and may replace it. It also runs for a null
    // value in this method, where the text starts empty.
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, displayText);
    return text;
}

// ================================================================ TDataSet

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // The list is copied because a link's handler may add or remove links while the loop runs.
    const auto links = links_;
    for (TDataLink* link : links)
        link->DataSetDestroyed();
}

void TDataSet::DatabaseError(const QString& message) const {
    // The dataset's name, when set, prefixes the message to show which dataset refused.
    throw EDatabaseError(name_.isEmpty() ? message : name_ + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const {
    if (!Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Fields are added only while closed and must be unique ignoring case. Index is the position in
// the list, which storage uses as the column offset.
TField* TDataSet::AddField(const QString& fieldName, TFieldType type, int size, TFieldKind kind) {
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (FindField(fieldName))
        DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(fieldName));
    auto field = std::make_unique<TField>(this, fieldName, type, size, kind);
    field->index_ = fields_.Count();
    fields_.list_.push_back(std::move(field));
    return fields_.list_.back().get();
}

TField* TDataSet::FindField(const QString& fieldName) const {
    for (const auto& f : fields_.list_) {
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& fieldName) const {
    TField* f = FindField(fieldName);
    if (!f)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
    return f;
}

// Fields made from the definitions are marked default so that Close, or a failed Open, removes
// them and leaves only fields added by hand.
void TDataSet::CreateFieldsFromDefs() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& d = fieldDefs_[i];
        TField* f = AddField(d.Name, d.DataType, d.Size);
        f->isDefault_ = true;
    }
}

void TDataSet::DropDefaultFields() {
    auto& list = fields_.list_;
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const auto& f) { return f->isDefault_; }),
        list.end());
    // Renumbering after removal keeps Index() equal to the list position.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->index_ = static_cast<int>(i);
}

// Definitions become fields only when no fields exist. If InternalOpen throws, the dataset is
// closed and the default fields are dropped, so a retry starts from the same state. The cursor
// lands on the first record, or on -1 when there are none.
void TDataSet::Open() {
    if (Active())
        return;
    if (fields_.Count() == 0) {
        InternalInitFieldDefs();
        CreateFieldsFromDefs();
    }
    try {
        InternalOpen();
    } catch (...) {
        InternalClose();
        DropDefaultFields();
        throw;
    }
    state_ = TDataSetState::Browse;
    cur_ = InternalRecordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = cur_ < 0;
    Notify([](TDataLink* l) { l->ActiveChanged(); }, true);
    Fire(AfterOpen);
}

void TDataSet::Close() {
    if (!Active())
        return;
    // BeforeClose fires while the dataset is still open.
    Fire(BeforeClose);
    state_ = TDataSetState::Browse; // a pending edit is dropped
    InternalClose();
    state_ = TDataSetState::Inactive;
    DropDefaultFields();
    cur_ = -1;
    eof_ = bof_ = true;
    Notify([](TDataLink* l) { l->ActiveChanged(); }, true);
    Fire(AfterClose);
}

// An unmodified insert is dropped silently, and a modified insert or any edit is posted.
// Navigation calls this, so leaving a record saves it. A failing Post propagates and leaves the
// edit in place.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::Insert && !Modified())
        Cancel();
    else if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        Post();
}

// Into `values`, keeping its room: bulk loads take a snapshot per row.
void TDataSet::ReadBuffer(std::vector<QVariant>& values) const {
    // Only Data fields enter the snapshot, so changes to calculated fields never count as a
    // modification.
    values.clear();
    for (const auto& f : fields_.list_)
        if (f->FieldKind() == TFieldKind::Data)
            values.push_back(InternalGetValue(-1, *f));
}

// Compares the buffer with the snapshot taken when editing began, after OnNewRecord ran. Defaults
// set there are not modifications, and a value typed back to its original is not one either.
bool TDataSet::Modified() const {
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return false;
    std::vector<QVariant> now;
    ReadBuffer(now);
    return now != startValues_;
}

void TDataSet::Append() {
    CheckBrowseMode();
    // The new record goes after the last one.
    BeginInsert(InternalRecordCount());
    eof_ = true;
}

void TDataSet::Insert() {
    CheckBrowseMode();
    // The new record goes before the current one, or at 0 when the dataset is empty.
    BeginInsert(cur_ < 0 ? 0 : cur_);
}

// savedCur_ lets Cancel return to the record that was current before the insert.
void TDataSet::BeginInsert(int at) {
    Fire(BeforeInsert);
    InternalInitBuffer(-1);
    savedCur_ = cur_;
    insertPos_ = at;
    state_ = TDataSetState::Insert;
    try {
        Fire(OnNewRecord);
    } catch (...) {
        state_ = TDataSetState::Browse;
        throw;
    }
    ReadBuffer(startValues_);
    Notify([at](TDataLink* l) { l->InsertStarted(at); }, true);
    Fire(AfterInsert);
}

// Calling this while editing or inserting does nothing. On an empty dataset it starts an append
// instead. Otherwise the buffer becomes a copy of the current record.
void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        return;
    if (cur_ < 0) {
        Append();
        return;
    }
    Fire(BeforeEdit);
    InternalInitBuffer(cur_);
    state_ = TDataSetState::Edit;
    ReadBuffer(startValues_);
    Fire(AfterEdit);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return;
    Fire(BeforePost);
    // OnCalcFields runs in CalcFields state, where reads come from the buffer and only Calculated
    // fields accept values. If it throws, the earlier state is restored so the record stays
    // editable.
    if (OnCalcFields) {
        const TDataSetState was = state_;
        state_ = TDataSetState::CalcFields;
        try {
            OnCalcFields(*this);
        } catch (...) {
            state_ = was;
            throw;
        }
        state_ = was;
    }
    if (state_ == TDataSetState::Insert) {
        InternalPost(insertPos_, true);
        state_ = TDataSetState::Browse;
        // After an insert is posted, the inserted record becomes current.
        cur_ = insertPos_;
        eof_ = bof_ = false;
        const int at = insertPos_;
        Notify([at](TDataLink* l) { l->InsertPosted(at); }, true);
    } else {
        // Views hear only of the values that changed: storing what they
        // already show changes nothing for them.
        std::vector<int> changed;
        // Stored values are compared with the buffer before InternalPost overwrites the stored
        // row.
        for (const auto& f : fields_.list_)
            if (InternalGetValue(cur_, *f) != InternalGetValue(-1, *f))
                changed.push_back(f->Index());
        InternalPost(cur_, false);
        state_ = TDataSetState::Browse;
        const int at = cur_;
        if (!changed.empty())
            Notify([at, &changed](TDataLink* l) { l->FieldsChanged(at, changed); }, false);
    }
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return;
    Fire(BeforeCancel);
    const bool inserting = state_ == TDataSetState::Insert;
    // Views hear of a dropped new record in Browse state, so that what they
    // do on hearing it cannot reach the record again.
    state_ = TDataSetState::Browse;
    if (inserting) {
        // The dataset returns to the record current before the insert, clamped to the last record.
        // An insert into an empty dataset leaves the cursor at -1 with both bof and eof set.
        cur_ = std::min(savedCur_, InternalRecordCount() - 1);
        eof_ = cur_ < 0;
        bof_ = cur_ < 0;
        const int at = insertPos_;
        Notify([at](TDataLink* l) { l->InsertCancelled(at); }, true);
    }
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting the new record only cancels the insert.
    if (state_ == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (cur_ < 0)
        DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Any pending edit is dropped without Post or Cancel events.
    state_ = TDataSetState::Browse;
    Fire(BeforeDelete);
    const int at = cur_;
    InternalDelete(at);
    const int count = InternalRecordCount();
    // The row after the deleted one becomes current; deleting the last row
    // leaves the cursor on the new last row at the end.
    eof_ = at >= count;
    // For example, deleting index 2 of 3 records leaves count 2, cur 1 and eof true. Deleting
    // index 0 leaves the old second record current with eof false.
    cur_ = std::min(at, count - 1);
    bof_ = count == 0;
    Notify([at](TDataLink* l) { l->RecordsRemoved(at, 1); }, true);
    Fire(AfterDelete);
    Scrolled();
}

// Leaving the current record may post it, and a failed post stops the move.
void TDataSet::First() {
    CheckBrowseMode();
    cur_ = InternalRecordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = cur_ < 0;
    Scrolled();
}

void TDataSet::Last() {
    CheckBrowseMode();
    // eof is set even though the cursor is on a record. bof is set only for an empty dataset.
    cur_ = InternalRecordCount() - 1;
    eof_ = true;
    bof_ = cur_ < 0;
    Scrolled();
}

void TDataSet::Next() {
    CheckBrowseMode();
    // On the last record the cursor stays where it is and only eof is set.
    if (cur_ + 1 < InternalRecordCount()) {
        ++cur_;
        eof_ = false;
    } else {
        eof_ = true;
    }
    bof_ = cur_ < 0;
    Scrolled();
}

void TDataSet::Prior() {
    CheckBrowseMode();
    // On the first record the cursor stays where it is and only bof is set.
    if (cur_ > 0) {
        --cur_;
        bof_ = false;
    } else {
        bof_ = true;
    }
    eof_ = cur_ < 0;
    Scrolled();
}

// Stops early once eof or bof is reached. Each step may post and calls Scrolled, so a move of n is
// n single moves.
void TDataSet::MoveBy(int distance) {
    for (; distance > 0 && !eof_; --distance)
        Next();
    for (; distance < 0 && !bof_; ++distance)
        Prior();
}

int TDataSet::RecNo() const {
    // During an insert, the 1-based number is the insert position. An empty dataset gives 0.
    if (state_ == TDataSetState::Insert)
        return insertPos_ + 1;
    return cur_ + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    const int count = InternalRecordCount();
    if (count == 0)
        return;
    // The number is clamped to the records that exist. With 3 records, 7 selects index 2 and 0
    // selects index 0. An empty dataset does nothing and does not call Scrolled.
    cur_ = std::clamp(recNo, 1, count) - 1;
    eof_ = bof_ = false;
    Scrolled();
}

// Calls nest, and only the outermost one sends anything. A pending structural change sends
// DataSetChanged. Pending value changes alone send RecordsChanged. If nothing is pending, no link
// is called.
void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    const bool structural = pendingStructural_, values = pendingValues_;
    pendingStructural_ = pendingValues_ = false;
    const auto links = links_;
    for (TDataLink* link : links) {
        if (structural)
            link->DataSetChanged();
        else if (values)
            link->RecordsChanged();
    }
}

void TDataSet::Notify(const std::function<void(TDataLink*)>& call, bool structural) {
    // While disabled, the announcement itself is dropped and only whether it was structural is
    // remembered.
    if (disableCount_ > 0) {
        (structural ? pendingStructural_ : pendingValues_) = true;
        return;
    }
    const auto links = links_;
    for (TDataLink* link : links)
        call(link);
}

// Layout changes bypass the disable count and always reach links at once.
void TDataSet::FieldLayoutChanged() {
    const auto links = links_;
    for (TDataLink* link : links)
        link->LayoutChanged();
}

void TDataSet::EmptyRows() {
    // A pending edit is discarded without Cancel events before the rows go.
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        state_ = TDataSetState::Browse;
    InternalEmpty();
    cur_ = -1;
    eof_ = bof_ = true;
    Notify([](TDataLink* l) { l->DataSetChanged(); }, true);
}

QVariant TDataSet::RecordValue(int recIndex, const TField* field) const {
    if (!Active() || recIndex < 0 || recIndex >= InternalRecordCount())
        return QVariant();
    return InternalGetValue(recIndex, *field);
}

QVariant TDataSet::GetFieldValue(const TField* field) const {
    switch (state_) {
    case TDataSetState::Edit:
    case TDataSetState::Insert:
    case TDataSetState::CalcFields:
        return InternalGetValue(-1, *field);
    case TDataSetState::Browse:
        return cur_ < 0 ? QVariant() : InternalGetValue(cur_, *field);
    default:
        return QVariant();
    }
}

// Outside Edit or Insert, only a Calculated field may be written, and only during OnCalcFields.
// Read-only fields refuse every write.
void TDataSet::SetFieldValue(TField* field, const QVariant& normalisedValue) {
    const bool editing = state_ == TDataSetState::Edit || state_ == TDataSetState::Insert;
    const bool calculating =
        state_ == TDataSetState::CalcFields && field->FieldKind() == TFieldKind::Calculated;
    if (!editing && !calculating)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->ReadOnly())
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()));
    InternalSetValue(*field, normalisedValue);
}

void TDataSet::AddLink(TDataLink* link) {
    // A link is registered at most once, so it is notified once per event.
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void TDataSet::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ================================================================ TJvMemoryData

TJvMemoryData::~TJvMemoryData() = default;

void TJvMemoryData::EmptyTable() {
    EmptyRows();
}

// Values are matched to fields by position, and extras are ignored. An invalid QVariant leaves
// that field as OnNewRecord set it. Any failure cancels the new record before rethrowing.
void TJvMemoryData::AppendRecord(const QVariantList& values) {
    Append();
    try {
        const int n = std::min(static_cast<int>(values.size()), Fields().Count());
        for (int i = 0; i < n; ++i) {
            if (values.at(i).isValid())
                Fields()[i]->SetValue(values.at(i));
        }
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void TJvMemoryData::InternalOpen() {
    // Cells are stored row-major with a stride fixed at open. Fields cannot be added while open,
    // so the stride stays valid until close.
    stride_ = static_cast<size_t>(Fields().Count());
    cells_.clear();
    count_ = 0;
}

// -1 reads the buffer. With a stride of 3, field 1 of record 2 is cell 2*3+1 = 7.
QVariant TJvMemoryData::InternalGetValue(int recIndex, const TField& field) const {
    const auto i = static_cast<size_t>(field.Index());
    if (recIndex < 0)
        return i < buffer_.size() ? buffer_[i] : QVariant();
    return i < stride_ ? cells_[static_cast<size_t>(recIndex) * stride_ + i] : QVariant();
}

void TJvMemoryData::InternalSetValue(const TField& field, const QVariant& value) {
    buffer_[static_cast<size_t>(field.Index())] = value;
}

void TJvMemoryData::InternalInitBuffer(int recIndex) {
    // An insert starts with null values. An edit starts with a copy of the stored row.
    buffer_.assign(stride_, QVariant());
    if (recIndex < 0)
        return;
    const auto first =
        cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(recIndex) * stride_);
    std::copy(first, first + static_cast<ptrdiff_t>(stride_), buffer_.begin());
}

// An edit moves the buffer over the stored row. An insert splices stride cells in at the record's
// offset and shifts later rows. Either way the buffer is left moved-from until the next
// InternalInitBuffer.
void TJvMemoryData::InternalPost(int recIndex, bool inserting) {
    const auto at =
        cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(recIndex) * stride_);
    if (!inserting) {
        std::move(buffer_.begin(), buffer_.end(), at);
    } else {
        cells_.insert(at, std::make_move_iterator(buffer_.begin()),
                      std::make_move_iterator(buffer_.end()));
        ++count_;
    }
}

void TJvMemoryData::InternalDelete(int recIndex) {
    const auto first =
        cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(recIndex) * stride_);
    cells_.erase(first, first + static_cast<ptrdiff_t>(stride_));
    --count_;
}

// ================================================================ TDataSetModel

TDataSetModel::TDataSetModel(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet) {
    // The model registers before reading the dataset, so it hears every change after that
    // snapshot.
    dataSet_->AddLink(this);
    CollectColumns();
    // An insert already under way is the new row from the start.
    newRow_ = dataSet_->InsertRow();
    rows_ = dataSet_->RecordCount() + (newRow_ >= 0 ? 1 : 0);
}

TDataSetModel::~TDataSetModel() {
    if (dataSet_)
        dataSet_->RemoveLink(this);
}

// The model empties itself and forgets the dataset, so later calls find dataSet_ null and the
// destructor does not touch it.
void TDataSetModel::DataSetDestroyed() {
    beginResetModel();
    dataSet_ = nullptr;
    columns_.clear();
    rows_ = 0;
    newRow_ = -1;
    endResetModel();
}

void TDataSetModel::setIncludeHiddenFields(bool include) {
    includeHidden_ = include;
    Rebuild();
}

void TDataSetModel::CollectColumns() {
    columns_.clear();
    if (!dataSet_)
        return;
    const TFields& fields = dataSet_->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        // Hidden fields get no column unless includeHidden_ is set.
        if (includeHidden_ || fields[i]->Visible())
            columns_.push_back(fields[i]);
    }
}

// Sits between beginResetModel and endResetModel, so views drop every index and rebuild from the
// dataset as it now stands.
void TDataSetModel::Rebuild() {
    beginResetModel();
    CollectColumns();
    newRow_ = dataSet_ ? dataSet_->InsertRow() : -1;
    rows_ = dataSet_ ? dataSet_->RecordCount() + (newRow_ >= 0 ? 1 : 0) : 0;
    endResetModel();
}

// Rows after the new row show the record one index lower. With newRow_ 2, rows 0 and 1 are records
// 0 and 1, row 2 is -1 and row 3 is record 2.
int TDataSetModel::recordOf(int row) const {
    if (newRow_ < 0 || row < newRow_)
        return row;
    return row == newRow_ ? -1 : row - 1;
}

QVariant TDataSetModel::ValueAt(TField* field, int row) const {
    const int record = recordOf(row);
    if (record >= 0)
        return field->ValueAt(record);
    // The new row's values wait in the edit buffer.
    return dataSet_ && dataSet_->InsertRow() == newRow_ ? field->Value() : QVariant();
}

TField* TDataSetModel::fieldAt(int column) const {
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return nullptr;
    return columns_[static_cast<size_t>(column)];
}

int TDataSetModel::columnOf(const QString& fieldName) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString TDataSetModel::displayTextOf(int column, const QVariant& value) const {
    const TField* field = fieldAt(column);
    // Without a field for the column, the value's own text is used.
    return field ? field->TextOf(value, true) : value.toString();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    TField* field = fieldAt(index.column());
    if (!field || index.row() < 0 || index.row() >= rows_)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return field->TextOf(ValueAt(field, index.row()), true);
    case Qt::EditRole: // views sort, filter and sum on the typed value
    case ValueRole:
        // Typed values are also returned for EditRole, so views sort, filter and sum on numbers
        // rather than on formatted text.
        return ValueAt(field, index.row());
    case Qt::TextAlignmentRole:
        if (field->DataType() != TFieldType::String && field->DataType() != TFieldType::Boolean)
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // NewRowRole lets views mark the row that is still only in the edit buffer.
        if (role == NewRowRole)
            return section == newRow_ && newRow_ >= 0;
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    TField* field = fieldAt(section);
    if (!field)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return field->DisplayLabel();
    case Qt::UserRole:
        return field->FieldName();
    case FieldVisibleRole:
        return field->Visible();
    default:
        return QVariant();
    }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    TField* field = fieldAt(index.column());
    if (!field)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Calculated and other non-Data fields are never editable in views.
    if (!field->ReadOnly() && field->FieldKind() == TFieldKind::Data)
        f |= Qt::ItemIsEditable;
    return f;
}

namespace {

// Typed values from editors reach the entry filter as the text the operator
// would have typed, in the locale's number format.
void StoreEntry(TField* field, const QVariant& value) {
    const int typeId = value.metaType().id();
    // An invalid value becomes empty text, which SetAsString turns into clearing the field.
    if (!value.isValid() || typeId == QMetaType::QString) {
        field->SetText(value.toString());
    } else if (field->OnSetText) {
        // A field with an OnSetText handler receives typed values as text: FloatToStr for floats
        // and CurrToStr for Currency.
        QString text;
        if (typeId == QMetaType::Double || typeId == QMetaType::Float)
            text = FloatToStr(value.toDouble());
        else if (typeId == qMetaTypeId<Currency>())
            text = CurrToStr(value.value<Currency>());
        else
            text = value.toString();
        field->SetText(text);
    } else {
        // Without a handler, the typed value is stored directly and skips the text round trip.
        field->SetValue(value);
    }
}

} // namespace

// A refusal handler, which is also given the cell and the value, takes precedence over the plain
// error handler. Returning false tells the caller to rethrow.
bool TDataSetModel::HandleError(const Exception& e, const QModelIndex& cell,
                                const QVariant& value) {
    if (refusalHandler_)
        refusalHandler_(e, cell, value);
    else if (errorHandler_)
        errorHandler_(e);
    else
        return false;
    return true;
}

// For a stored record, any pending new row is left first, then the cursor moves, and the edit is
// made and posted. Any failure cancels the edit before the error handlers see it. Only Exception
// is caught, so any other exception propagates.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TField* field = fieldAt(index.column());
    if (!field || role != Qt::EditRole || index.row() < 0 || index.row() >= rows_)
        return false;
    try {
        const int record = LeaveNewRowFor(index.row());
        if (record < 0) {
            // The new row keeps its value in the edit buffer until it is left;
            // a refused one leaves the buffer as it was.
            StoreEntry(field, value);
            emit dataChanged(index, index);
            return true;
        }
        dataSet_->SetRecNo(record + 1);
        dataSet_->Edit();
        try {
            StoreEntry(field, value);
            dataSet_->Post();
        } catch (...) {
            dataSet_->Cancel();
            throw;
        }
    } catch (const Exception& e) {
        if (!HandleError(e, index, value))
            throw;
        return false;
    }
    return true;
}

// Maps a view row to its record after finishing a pending insert, or returns -1 for the new row
// itself. With newRow_ 2 and row 4, a posted insert keeps row 4 as record 4. A cancelled insert
// makes it record 3.
int TDataSetModel::LeaveNewRowFor(int row) {
    if (newRow_ < 0 || !dataSet_)
        return row;
    if (row == newRow_)
        return -1;
    const int at = newRow_;
    // Whether the insert was stored is judged by the record count rising, because CheckBrowseMode
    // may post or cancel.
    const int stored = dataSet_->RecordCount();
    dataSet_->CheckBrowseMode();
    const bool kept = dataSet_->RecordCount() > stored;
    // Rows above the new row keep their records; rows below it show the
    // record after theirs when it was stored.
    return row < at || kept ? row : row - 1;
}

bool TDataSetModel::newRowModified() const {
    return newRow_ >= 0 && dataSet_ && dataSet_->Modified();
}

// With an error handler set, a refused post is reported there and swallowed.
void TDataSetModel::leaveNewRow() {
    if (!dataSet_ || dataSet_->InsertRow() < 0)
        return;
    if (errorHandler_) {
        try {
            dataSet_->CheckBrowseMode();
        } catch (const Exception& e) {
            errorHandler_(e);
        }
        return;
    }
    GuardedCall([this] { dataSet_->CheckBrowseMode(); });
}

bool TDataSetModel::cancelNewRow() {
    // Only an insert with no entries is cancelled. A false return lets the caller decide what to
    // do with typed values.
    if (!dataSet_ || dataSet_->InsertRow() < 0 || dataSet_->Modified())
        return false;
    dataSet_->Cancel();
    return true;
}

bool TDataSetModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !dataSet_ || !dataSet_->Active() || row < 0 || row > rows_ ||
        count != 1)
        return false;
    // Model rows are not added here: the new row appears through InsertStarted when the dataset
    // begins the insert. A row past the last record appends.
    const bool atEnd = row == rows_;
    const int record = atEnd ? -1 : LeaveNewRowFor(row);
    if (atEnd || record < 0 || record >= dataSet_->RecordCount()) {
        dataSet_->Append();
    } else {
        dataSet_->SetRecNo(record + 1);
        dataSet_->Insert();
    }
    return true;
}

bool TDataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !dataSet_ || !dataSet_->Active() || row < 0 || count < 1 ||
        row + count > rows_)
        return false;
    // When the span covers the new row, cancelling the insert removes that row, and count-1 stored
    // records remain to delete.
    const bool dropsNewRow = newRow_ >= row && newRow_ < row + count;
    int first = row;
    int records = count;
    if (dropsNewRow) {
        dataSet_->Cancel();
        --records;
    } else {
        first = LeaveNewRowFor(row);
    }
    if (records == 0)
        return true;
    dataSet_->SetRecNo(first + 1);
    // Delete makes the following record current, and the span ends within the rows, so repeated
    // deletes at one position remove consecutive records.
    for (int i = 0; i < records; ++i)
        dataSet_->Delete();
    return true;
}

void TDataSetModel::RecordsInserted(int first, int count) {
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ += count;
    endInsertRows();
}

void TDataSetModel::RecordsRemoved(int first, int count) {
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_ -= count;
    endRemoveRows();
}

// The row index is used as given. InsertPosted clears newRow_ first, so record and row match.
void TDataSetModel::RecordChanged(int recIndex) {
    if (columns_.empty())
        return;
    emit dataChanged(index(recIndex, 0), index(recIndex, static_cast<int>(columns_.size()) - 1));
}

void TDataSetModel::FieldsChanged(int recIndex, const std::vector<int>& fields) {
    // The record index is shifted past the new row. With newRow_ 1, record 3 is row 4. Changed
    // fields without a column are skipped.
    const int row = newRow_ >= 0 && recIndex >= newRow_ ? recIndex + 1 : recIndex;
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (std::find(fields.begin(), fields.end(), columns_[c]->Index()) != fields.end()) {
            const QModelIndex cell = index(row, static_cast<int>(c));
            emit dataChanged(cell, cell);
        }
    }
}

void TDataSetModel::RecordsChanged() {
    // An empty model emits nothing, which would otherwise form an invalid range.
    if (columns_.empty() || rows_ == 0)
        return;
    emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
}

// The row appears at the insert position and becomes the new row.
void TDataSetModel::InsertStarted(int at) {
    beginInsertRows(QModelIndex(), at, at);
    newRow_ = at;
    ++rows_;
    endInsertRows();
}

// The row keeps its values; only now do the views' filter, sort and groups
// place it.
void TDataSetModel::InsertPosted(int at) {
    // Clearing newRow_ makes recordOf map rows one to one. The row count is unchanged because the
    // new row is now the stored record at the same position.
    newRow_ = -1;
    emit headerDataChanged(Qt::Vertical, at, at);
    RecordChanged(at);
}

void TDataSetModel::InsertCancelled(int at) {
    // The row stops being the new row before views hear it go.
    newRow_ = -1;
    // The row count shrinks by one, and rows below move up.
    beginRemoveRows(QModelIndex(), at, at);
    --rows_;
    endRemoveRows();
}
