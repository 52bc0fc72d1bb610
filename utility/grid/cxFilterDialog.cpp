/*
 * Lets the operator build one grid column's filter as rows of conditions, each an operator with
 * its values, joined by AND or OR. setColumn guesses from the column's first non-blank cell
 * whether it holds texts, numbers or dates, narrows the operator list to fit, and has load rebuild
 * the rows from the view's current filter. buildFilter turns the typed texts into values of that
 * kind, and apply hands the result to the view. OK closes the dialog only when apply succeeds.
 */
#include "cxFilterDialog.h"

#include "cxGrid.h"
#include "cxResourceStrings.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString text(const TcxResourceString& rs) {
    return cxGetResourceString(&rs);
}

QString valueToText(const QVariant& v) {
    if (cxIsBlank(v))
        return QString();
    // Numbers keep up to 15 significant digits in the current locale, so 0.1 shows as "0.1", or
    // "0,1" with a decimal comma.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QLocale().toString(v.toDouble(), 'g', 15);
    // A date-time shows its date only, in the locale's short form, which is the first format
    // convert tries when reading it back.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    return v.toString();
}

} // namespace

TcxFilterDialog::TcxFilterDialog(TcxGridTableView* view, int column, QWidget* parent)
    : QDialog(parent), view_(view), column_(column) {
    setWindowTitle(text(cxSFilterDialogCaption));
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(text(cxSFilterDialogRows), this));
    columnBox_ = new QComboBox(this);
    // Each item keeps its column number as data, so findData maps a column back to its item.
    for (int c = 0; c < view_->columnCount(); ++c)
        columnBox_->addItem(view_->column(c)->caption(), c);
    top->addWidget(columnBox_, 1);
    lay->addLayout(top);

    rowsLayout_ = new QVBoxLayout;
    lay->addLayout(rowsLayout_);
    empty_ = new QLabel(text(cxSFilterFooterAddCondition), this);
    lay->addWidget(empty_);

    auto* join = new QHBoxLayout;
    and_ = new QRadioButton(text(cxSFilterDialogOperationAnd), this);
    or_ = new QRadioButton(text(cxSFilterDialogOperationOr), this);
    and_->setChecked(true);
    join->addWidget(and_);
    join->addWidget(or_);
    join->addStretch(1);
    add_ = new QPushButton(text(cxSFilterAddCondition), this);
    clear_ = new QPushButton(text(cxSFilterClearAll), this);
    join->addWidget(add_);
    join->addWidget(clear_);
    lay->addLayout(join);

    const QString use = text(cxSFilterDialogUse);
    lay->addWidget(
        new QLabel(use + QStringLiteral(" _ ") + text(cxSFilterDialogSingleCharacter), this));
    lay->addWidget(
        new QLabel(use + QStringLiteral(" % ") + text(cxSFilterDialogCharactersSeries), this));
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color: red"));
    error_->hide();
    lay->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(text(cxSFilterControlDialogActionOkCaption), this);
    cancel_ = new QPushButton(text(cxSFilterControlDialogActionCancelCaption), this);
    apply_ = new QPushButton(text(cxSFilterControlDialogActionApplyCaption), this);
    ok_->setDefault(true);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    lay->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &TcxFilterDialog::addCondition);
    connect(clear_, &QPushButton::clicked, this, &TcxFilterDialog::clearConditions);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (apply())
            accept();
    });
    connect(apply_, &QPushButton::clicked, this, &TcxFilterDialog::apply);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing another item switches the dialog to that column, replacing the rows shown with that
    // column's conditions.
    connect(columnBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setColumn(columnBox_->itemData(i).toInt()); });

    // With column_ at -1, the first setColumn cannot return early. If the wanted item is already
    // current (column 0 as the first item), no index signal comes, so setColumn is called
    // directly. Otherwise setCurrentIndex emits currentIndexChanged and the connection above calls
    // it.
    column_ = -1;
    const int at = columnBox_->findData(column);
    if (at == columnBox_->currentIndex())
        setColumn(column);
    else
        columnBox_->setCurrentIndex(at);
}

void TcxFilterDialog::setColumn(int column) {
    // This early return also ends the re-entry caused by setCurrentIndex below.
    if (column == column_)
        return;
    column_ = column;
    const int at = columnBox_->findData(column);
    if (at >= 0 && at != columnBox_->currentIndex()) {
        columnBox_->setCurrentIndex(at); // comes back here with column_ set
    }
    // The kind of the column's values decides how typed values are read
    // and which operators make sense.
    kind_ = Kind::Text;
    if (const QAbstractItemModel* m = view_->model()) {
        for (int r = 0; r < m->rowCount(); ++r) {
            const QVariant v = m->index(r, column).data(Qt::EditRole);
            if (cxIsBlank(v))
                continue;
            if (cxIsNumeric(v))
                kind_ = Kind::Number;
            else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                kind_ = Kind::Date;
            break;
        }
    }
    ops_.clear();
    // Operators are walked by numeric value up to NextYear, so the enum's order decides both the
    // BeginsWith to DoesNotContain range and the order of each row's combo box.
    for (int i = 0; i <= static_cast<int>(TcxFilterOperator::NextYear); ++i) {
        const auto op = static_cast<TcxFilterOperator>(i);
        const bool textOnly = op == TcxFilterOperator::Like || op == TcxFilterOperator::NotLike ||
                              (i >= static_cast<int>(TcxFilterOperator::BeginsWith) &&
                               i <= static_cast<int>(TcxFilterOperator::DoesNotContain));
        if (textOnly && kind_ != Kind::Text)
            continue;
        if (cxFilterOperatorIsDatePeriod(op) && kind_ != Kind::Date)
            continue;
        ops_.push_back(op);
    }
    // ops_ must be complete before load, because addCondition fills each new row's combo box from
    // it.
    load(view_->columnFilter(column));
}

void TcxFilterDialog::load(const TcxColumnFilter& filter) {
    // Rows are removed from the end, so no index shifts while the loop runs.
    while (!rows_.empty())
        removeCondition(conditionCount() - 1);
    for (const TcxFilterCondition& c : filter.conditions) {
        addCondition();
        QStringList list;
        for (const QVariant& v : c.values)
            list << valueToText(v);
        // A list operator (negative arity) gets its values joined by ';', the form buildFilter
        // splits again. For example, values "1" and "2" become "1;2".
        setCondition(conditionCount() - 1, c.op,
                     cxFilterOperatorArity(c.op) < 0 ? list.join(QLatin1Char(';'))
                                                     : valueToText(c.value),
                     valueToText(c.value2));
    }
    // load always leaves at least one row, even for a column with no filter.
    if (rows_.empty())
        addCondition();
    setOrJoin(filter.orJoin);
}

void TcxFilterDialog::addCondition() {
    Row row;
    row.widget = new QWidget(this);
    auto* lay = new QHBoxLayout(row.widget);
    lay->setContentsMargins(0, 0, 0, 0);
    row.op = new QComboBox(row.widget);
    for (TcxFilterOperator op : ops_)
        row.op->addItem(cxGetResourceString(cxFilterOperatorText(op)), static_cast<int>(op));
    row.value = new QLineEdit(row.widget);
    row.value2 = new QLineEdit(row.widget);
    auto* remove = new QPushButton(text(cxSFilterRemoveRow), row.widget);
    lay->addWidget(row.op);
    lay->addWidget(row.value, 1);
    lay->addWidget(row.value2, 1);
    lay->addWidget(remove);
    rowsLayout_->addWidget(row.widget);
    QWidget* w = row.widget;
    // The row is looked up by its widget at click time, because earlier removals shift indices.
    connect(remove, &QPushButton::clicked, this, [this, w] {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].widget == w) {
                removeCondition(static_cast<int>(i));
                return;
            }
    });
    rows_.push_back(row);
    // The copy holds only pointers to the row's widgets, and the connection ends when the combo
    // box is deleted along with its row.
    const Row copy = row;
    connect(row.op, &QComboBox::currentIndexChanged, this, [this, copy] { updateRow(copy); });
    updateRow(row);
    updateHint();
}

void TcxFilterDialog::removeCondition(int i) {
    if (i < 0 || i >= conditionCount())
        return;
    // Deleting the container widget also deletes its combo box, editors and remove button, and
    // with them their connections.
    delete rows_[i].widget;
    rows_.erase(rows_.begin() + i);
    updateHint();
}

void TcxFilterDialog::clearConditions() {
    while (!rows_.empty())
        removeCondition(conditionCount() - 1);
}

void TcxFilterDialog::setCondition(int i, TcxFilterOperator op, const QString& value,
                                   const QString& value2) {
    if (i < 0 || i >= conditionCount())
        return;
    const Row& row = rows_[i];
    // An operator not offered for this column's kind (a text-only one in a numeric column) leaves
    // the combo box on its current item. The texts are still set.
    const int at = row.op->findData(static_cast<int>(op));
    if (at >= 0)
        row.op->setCurrentIndex(at);
    row.value->setText(value);
    row.value2->setText(value2);
    updateRow(row);
}

void TcxFilterDialog::setOrJoin(bool orJoin) {
    (orJoin ? or_ : and_)->setChecked(true);
}

void TcxFilterDialog::updateRow(const Row& row) {
    const auto op = static_cast<TcxFilterOperator>(row.op->currentData().toInt());
    const int arity = cxFilterOperatorArity(op);
    // Arity 0 hides both editors, 1 shows the first, 2 shows both, and a negative (list) arity
    // shows the first only.
    row.value->setVisible(arity != 0);
    row.value2->setVisible(arity == 2);
}

void TcxFilterDialog::updateHint() {
    empty_->setVisible(rows_.empty());
}

bool TcxFilterDialog::convert(const QString& typed, QVariant* out) const {
    const QString t = typed.trimmed();
    switch (kind_) {
    // Text keeps the typed text untrimmed. The other kinds read the trimmed text.
    case Kind::Text:
        *out = typed;
        return true;
    case Kind::Number: {
        double d = 0;
        if (!cxToNumber(t, &d))
            return false;
        *out = d;
        return true;
    }
    case Kind::Date: {
        // The locale's short format is tried first, then day.month.year, then ISO. The first valid
        // result wins.
        QDate d = QLocale().toDate(t, QLocale::ShortFormat);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return false;
        *out = d;
        return true;
    }
    }
    return false;
}

bool TcxFilterDialog::buildFilter(TcxColumnFilter* out) {
    TcxColumnFilter f;
    f.orJoin = or_->isChecked();
    bool ok = true;
    for (const Row& row : rows_) {
        TcxFilterCondition c;
        c.op = static_cast<TcxFilterOperator>(row.op->currentData().toInt());
        const int arity = cxFilterOperatorArity(c.op);
        // convert runs before "&& ok", so every value is still converted after an earlier failure.
        if (arity == 1 || arity == 2)
            ok = convert(row.value->text(), &c.value) && ok;
        if (arity == 2)
            ok = convert(row.value2->text(), &c.value2) && ok;
        if (arity < 0) {
            // Every ';'-separated part becomes a value, including the empty part after a trailing
            // ';'.
            for (const QString& part : row.value->text().split(QLatin1Char(';'))) {
                QVariant v;
                ok = convert(part, &v) && ok;
                c.values << v;
            }
        }
        f.conditions.push_back(c);
    }
    // The error label shows only while the latest build failed, and out is left untouched then.
    error_->setText(ok ? QString() : text(cxSFilterDialogInvalidValue));
    error_->setVisible(!ok);
    if (ok)
        *out = f;
    return ok;
}

bool TcxFilterDialog::apply() {
    TcxColumnFilter f;
    if (!buildFilter(&f))
        return false;
    // column_ is the column chosen last in the combo box, which may differ from the one the dialog
    // opened with.
    view_->setColumnFilter(column_, f);
    return true;
}

QString TcxFilterDialog::errorText() const {
    // The result is empty while the label is hidden, so only the latest build's failure is
    // reported.
    return error_->isVisible() ? error_->text() : QString();
}
