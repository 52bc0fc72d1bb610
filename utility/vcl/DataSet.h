#pragma once
// The data-set layer: tables of nullable typed fields with a cursor, the
// edit/insert/post cycle and the events the forms hook into, an in-memory
// table (TJvMemoryData) and a Qt table model that shows a data set in a view.
//
// A data set reads and writes its rows through a handful of storage hooks, so
// that a subclass (the in-memory table, the CSV data set) decides how rows are
// kept.  Fields read the row under the cursor, or the edit buffer while the
// data set is in Edit or Insert state.

#include "Currency.h"
#include "Exception.h"
#include "cxGridNewRow.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

enum class TFieldType { String, Integer, Currency, Float, Boolean, DateTime };
enum class TFieldKind { Data, Calculated };
enum class TDataSetState { Inactive, Browse, Edit, Insert, CalcFields };

class TDataSet;

// One column of a data set.  Values by type: String holds a QString (the
// empty text is stored as no value, and every text is kept as the ANSI code
// page holds it, cut to Size bytes when Size > 0); Integer an int; Currency
// and Float a double (Currency fields read AsCurrency rounded to 1/10000);
// Boolean a bool; DateTime a QDateTime.  No value is the invalid QVariant.
class TField {
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const QString& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TFieldKind FieldKind() const { return kind_; }
    TDataSet* DataSet() const { return dataSet_; }
    // Position in the data set's field list.
    int Index() const { return index_; }

    // The component name the forms use (dsMemTableINTCODE ...).
    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // The caption views show; the field name when none was set.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // A FormatFloat pattern for numbers, a QDateTime pattern for dates.
    const QString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);
    // Currency fields show the system's currency format unless switched off
    // (then the general number form) or a DisplayFormat is set.
    bool CurrencyFormat() const { return currencyFormat_; }
    void SetCurrencyFormat(bool on);

    bool IsNull() const { return !Value().isValid(); }
    void Clear() { SetValue(QVariant()); }
    QVariant Value() const;
    // Converts to the field's type first; a text that does not convert to a
    // number throws EConvertError.  Throws EDatabaseError when the data set is
    // not in Edit or Insert state or the field is read-only.
    void SetValue(const QVariant& value);

    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(QVariant(value)); }
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value) { SetValue(QVariant(value.ToDouble())); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(QVariant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) {
        SetValue(value.isValid() ? QVariant(value) : QVariant());
    }

    // The text a view shows, and the text an editor starts with.
    QString DisplayText() const { return TextOf(Value(), true); }
    QString Text() const { return TextOf(Value(), false); }
    // The operator's entered text: runs OnSetText when set (an entry filter
    // stores a value or throws to refuse), else SetAsString.
    void SetText(const QString& text);

    // Entry filter: store the converted value into the field, or throw.
    std::function<void(TField& sender, const QString& text)> OnSetText;
    // Display hook: may change the text shown for the current value.
    std::function<void(TField& sender, QString& text, bool displayText)> OnGetText;

    // Value of this field in row recIndex (0-based) without moving the cursor.
    QVariant ValueAt(int recIndex) const;
    QString DisplayTextAt(int recIndex) const { return TextOf(ValueAt(recIndex), true); }
    QString TextAt(int recIndex) const { return TextOf(ValueAt(recIndex), false); }

    // Converts a value to what this field stores (see the class comment).
    QVariant Normalise(const QVariant& value) const;
    QString TextOf(const QVariant& value, bool displayText) const;

private:
    friend class TDataSet;
    TDataSet* dataSet_;
    QString fieldName_;
    TFieldType type_;
    int size_;
    TFieldKind kind_;
    int index_ = -1;
    QString name_;
    QString displayLabel_;
    QString displayFormat_;
    bool visible_ = true;
    bool readOnly_ = false;
    bool currencyFormat_ = true;
    bool isDefault_ = false; // made from FieldDefs at open, dropped at close
};

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::String;
    int Size = 0;
};

class TFieldDefs {
public:
    void Add(const QString& name, TFieldType type, int size = 0) {
        defs_.push_back({name, type, size});
    }
    void Clear() { defs_.clear(); }
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }

private:
    std::vector<TFieldDef> defs_;
};

class TFields {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    TField* operator[](int i) const { return list_.at(static_cast<size_t>(i)).get(); }
    TField* Fields(int i) const { return (*this)[i]; }

private:
    friend class TDataSet;
    std::vector<std::unique_ptr<TField>> list_;
};

// Something that follows a data set's rows (a view model).  Calls come only
// while the data set's controls are enabled; EnableControls reports what
// happened meanwhile as RecordsChanged (values only) or DataSetChanged.
class TDataLink {
public:
    virtual ~TDataLink() = default;
    virtual void ActiveChanged() {}
    virtual void LayoutChanged() {} // fields shown, captions
    virtual void RecordsInserted(int first, int count) = 0;
    virtual void RecordsRemoved(int first, int count) = 0;
    virtual void RecordChanged(int recIndex) = 0;
    // Some values of a stored row changed (field indexes); by default the
    // whole row.
    virtual void FieldsChanged(int recIndex, const std::vector<int>& fields) {
        (void)fields;
        RecordChanged(recIndex);
    }
    virtual void RecordsChanged() = 0; // any values, same rows
    virtual void DataSetChanged() = 0; // rows and values may all differ
    virtual void DataSetDestroyed() = 0;
    // A record being inserted is a row of its own before it is stored: it
    // shows at `at` from Append or Insert until it is posted (it stays, now
    // stored) or cancelled (it goes).  Links that show stored rows only take
    // the post as an inserted row.
    virtual void InsertStarted(int at) { (void)at; }
    virtual void InsertPosted(int at) { RecordsInserted(at, 1); }
    virtual void InsertCancelled(int at) { (void)at; }
};

class TDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

    // Fields: persistent ones added while closed live as long as the data
    // set; without any, Open makes fields from FieldDefs and Close drops them.
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TField* AddField(const QString& fieldName, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::Data);
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    TField* FindField(const QString& fieldName) const; // names match without regard to case
    // Throws EDatabaseError "Field '<name>' not found".
    TField* FieldByName(const QString& fieldName) const;

    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // A new row at the end / before the current row, in Insert state.
    void Append();
    void Insert();
    // Edit the current row (Append on an empty data set).
    void Edit();
    // Store the edit buffer; nothing to do in Browse state.
    void Post();
    void Cancel();
    // Delete the current row; throws on an empty data set.
    void Delete();
    // Posts a pending edit.  A pending insert is posted when it is modified
    // and cancelled when it is not: a new record nobody typed into is not
    // kept as a blank row.
    void CheckBrowseMode();
    // Whether a data field of the edit buffer holds another value than when
    // the edit or insert began (values OnNewRecord set count as the start).
    bool Modified() const;
    // 0-based place of the record being inserted; -1 outside Insert state.
    int InsertRow() const { return state_ == TDataSetState::Insert ? insertPos_ : -1; }

    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const { return Active() ? InternalRecordCount() : 0; }
    bool IsEmpty() const { return RecordCount() == 0; }

    // Bound views stop following changes until the matching EnableControls.
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Value of a field in row recIndex (0-based) without moving the cursor.
    QVariant RecordValue(int recIndex, const TField* field) const;

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSetNotifyEvent OnNewRecord;
    TDataSetNotifyEvent OnCalcFields; // runs before a row is stored; sets calculated fields
    TDataSetNotifyEvent BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeInsert, AfterInsert;
    TDataSetNotifyEvent BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeCancel, AfterCancel;
    TDataSetNotifyEvent AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent AfterScroll;

    // Used by fields: read the active buffer, write the edit buffer.
    QVariant GetFieldValue(const TField* field) const;
    void SetFieldValue(TField* field, const QVariant& normalisedValue);
    void FieldLayoutChanged();

protected:
    // Fill FieldDefs before Open makes fields from them.
    virtual void InternalInitFieldDefs() {}
    // Storage hooks.  recIndex is 0-based; -1 names the edit buffer.
    virtual void InternalOpen() {}
    virtual void InternalClose() = 0;
    virtual int InternalRecordCount() const = 0;
    virtual QVariant InternalGetValue(int recIndex, const TField& field) const = 0;
    virtual void InternalSetValue(const TField& field, const QVariant& value) = 0;
    // Fill the edit buffer: a blank row (recIndex -1) or a copy of a row.
    virtual void InternalInitBuffer(int recIndex) = 0;
    // Store the edit buffer: inserted before recIndex (== count: appended) or
    // replacing row recIndex.
    virtual void InternalPost(int recIndex, bool inserting) = 0;
    virtual void InternalDelete(int recIndex) = 0;
    virtual void InternalEmpty() = 0;

    void CheckActive() const;
    [[noreturn]] void DatabaseError(const QString& message) const;
    // Drops every row and tells the views (EmptyTable of the subclasses).
    void EmptyRows();
    void CreateFieldsFromDefs();

private:
    void Notify(const std::function<void(TDataLink*)>& call, bool structural);
    void Fire(const TDataSetNotifyEvent& event) {
        if (event)
            event(*this);
    }
    void DropDefaultFields();
    void Scrolled() { Fire(AfterScroll); }
    void BeginInsert(int at);
    void ReadBuffer(std::vector<QVariant>& values) const;

    QString name_;
    TFieldDefs fieldDefs_;
    TFields fields_;
    TDataSetState state_ = TDataSetState::Inactive;
    int cur_ = -1;                      // current row, -1 when there is none
    int insertPos_ = -1;                // where an Insert/Append goes
    int savedCur_ = -1;                 // the row to return to when an insert is cancelled
    std::vector<QVariant> startValues_; // the edit buffer as the edit or insert began
    bool eof_ = true;
    bool bof_ = true;
    int disableCount_ = 0;
    bool pendingStructural_ = false;
    bool pendingValues_ = false;
    std::vector<TDataLink*> links_;
};

// A table held in memory: rows in insertion order, no index, no key.
class TJvMemoryData : public TDataSet {
public:
    TJvMemoryData() = default;
    ~TJvMemoryData() override;

    // Opens with the fields given (the same as Open).
    void CreateDataSet() { Open(); }
    // Remove every row; a pending edit is dropped.
    void EmptyTable();
    // One call per row for bulk loads: a new row (OnNewRecord runs), the
    // values in field order (missing ones stay as OnNewRecord left them),
    // posted at the end.
    void AppendRecord(const QVariantList& values);
    void Reserve(int rows) {
        cells_.reserve(static_cast<size_t>(rows) * static_cast<size_t>(Fields().Count()));
    }

protected:
    void InternalOpen() override;
    void InternalClose() override {
        cells_.clear();
        count_ = 0;
    }
    int InternalRecordCount() const override { return count_; }
    QVariant InternalGetValue(int recIndex, const TField& field) const override;
    void InternalSetValue(const TField& field, const QVariant& value) override;
    void InternalInitBuffer(int recIndex) override;
    void InternalPost(int recIndex, bool inserting) override;
    void InternalDelete(int recIndex) override;
    void InternalEmpty() override {
        cells_.clear();
        count_ = 0;
    }

private:
    // Every row's values one after another, stride_ values a row: one
    // growing block rather than an allocation per row.
    std::vector<QVariant> cells_;
    size_t stride_ = 0;
    int count_ = 0;
    std::vector<QVariant> buffer_;
};

// Shows a data set to Qt views: one row per record, one column per visible
// field (or per field with setIncludeHiddenFields).  Header DisplayRole is the
// field's DisplayLabel, header Qt::UserRole its field name; cell DisplayRole
// the field's display text, EditRole and Qt::UserRole the typed value (int,
// double, QString, bool, QDateTime; no value = invalid QVariant), so that
// views sort numbers as numbers.  setData goes through the field's entry
// filter; a refused text throws the filter's error unless an error (or
// refusal) handler is set (then the handler gets it and setData returns false).
//
// A record being inserted is a row too (the new row), before it is stored:
// values set on it wait in the data set's edit buffer.  Any change of another
// row first leaves the new row: it is stored when it holds a typed value and
// dropped when it does not.  Views tell the model that the operator left the
// new row (leaveNewRow) or pressed Escape on it (cancelNewRow), through the
// grid's new-row interface; its vertical header data for NewRowRole marks it.
class TDataSetModel : public QAbstractTableModel, public TcxNewRowSource, private TDataLink {
    Q_OBJECT
public:
    static constexpr int ValueRole = Qt::UserRole;
    static constexpr int FieldVisibleRole = Qt::UserRole + 1; // header: the field's Visible
    using TcxNewRowSource::NewRowRole;

    explicit TDataSetModel(TDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSet* dataSet() const { return dataSet_; }
    void setIncludeHiddenFields(bool include);
    // The field shown in a column; nullptr for a bad column.
    TField* fieldAt(int column) const;
    // The column of a field name, -1 when not shown.
    int columnOf(const QString& fieldName) const;
    // Any value as the column's field shows it (a footer's sum, say): its
    // display format or the currency format.
    Q_INVOKABLE QString displayTextOf(int column, const QVariant& value) const;
    void setErrorHandler(std::function<void(const Exception&)> handler) {
        errorHandler_ = std::move(handler);
    }
    // Takes the place of the error handler when set, and is also told the cell
    // and the value that were refused.
    using RefusalHandler =
        std::function<void(const Exception&, const QModelIndex& cell, const QVariant& value)>;
    void setRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // One row at a time: the new row (OnNewRecord runs), before the record
    // shown at `row`, at the end for row == rowCount().
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Removing the new row cancels it.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The row of the record being inserted, -1 when there is none.
    int newRow() const override { return newRow_; }
    bool newRowModified() const override;
    // The record shown in a row; -1 for the new row.
    int recordOf(int row) const;
    // The new row is left: stored when it holds a typed value, else dropped.
    // A failed store goes to the error handler, else to the exception box.
    void leaveNewRow() override;
    // Escape on the new row: dropped when nothing was typed into it.
    bool cancelNewRow() override;

private:
    void ActiveChanged() override { Rebuild(); }
    void LayoutChanged() override { Rebuild(); }
    void RecordsInserted(int first, int count) override;
    void RecordsRemoved(int first, int count) override;
    void RecordChanged(int recIndex) override;
    void FieldsChanged(int recIndex, const std::vector<int>& fields) override;
    void RecordsChanged() override;
    void DataSetChanged() override { Rebuild(); }
    void DataSetDestroyed() override;
    void InsertStarted(int at) override;
    void InsertPosted(int at) override;
    void InsertCancelled(int at) override;
    void Rebuild();
    void CollectColumns();
    QVariant ValueAt(TField* field, int row) const;
    // Leaves the new row unless it is `row`; returns the record shown at
    // `row` afterwards (-1: `row` is the new row).
    int LeaveNewRowFor(int row);
    bool HandleError(const Exception& e, const QModelIndex& cell, const QVariant& value);

    TDataSet* dataSet_;
    std::vector<TField*> columns_;
    int rows_ = 0;
    int newRow_ = -1;
    bool includeHidden_ = false;
    std::function<void(const Exception&)> errorHandler_;
    RefusalHandler refusalHandler_;
};
