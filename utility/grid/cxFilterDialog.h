// The filter dialog of the grid view: the conditions of one column, each an
// operator and its value(s), joined by AND or OR. OK and Apply set the
// column's filter; a value that does not fit the column (not a number in a
// column of numbers, not a date in a column of dates) is refused with the
// dialog's invalid-value text and nothing is applied.
#pragma once

#include "cxGridFilter.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TcxGridTableView;

class TcxFilterDialog : public QDialog {
    Q_OBJECT
public:
    TcxFilterDialog(TcxGridTableView* view, int column, QWidget* parent = nullptr);

    int column() const { return column_; }
    // Switches to another column, loading that column's conditions.
    void setColumn(int column);

    int conditionCount() const { return static_cast<int>(rows_.size()); }
    void addCondition();
    void removeCondition(int i);
    void clearConditions();
    // For a list operator the values are separated by ";".
    void setCondition(int i, TcxFilterOperator op, const QString& value,
                      const QString& value2 = QString());
    void setOrJoin(bool orJoin);

    // The conditions as entered; false (and the invalid-value text shown)
    // when a value does not fit the column.
    bool buildFilter(TcxColumnFilter* out);
    // Sets the column's filter; false when a value was refused.
    bool apply();
    QString errorText() const;

    QComboBox* columnBox() const { return columnBox_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* addButton() const { return add_; }

private:
    struct Row {
        QWidget* widget;
        QComboBox* op;
        QLineEdit* value;
        QLineEdit* value2;
    };
    enum class Kind { Text, Number, Date };
    void load(const TcxColumnFilter& filter);
    void updateRow(const Row& row);
    void updateHint();
    bool convert(const QString& text, QVariant* out) const;

    TcxGridTableView* view_;
    int column_;
    Kind kind_ = Kind::Text;
    std::vector<TcxFilterOperator> ops_;
    QComboBox* columnBox_;
    QVBoxLayout* rowsLayout_;
    std::vector<Row> rows_;
    QLabel* empty_;
    QLabel* error_;
    QRadioButton* and_;
    QRadioButton* or_;
    QPushButton* add_;
    QPushButton* clear_;
    QPushButton* ok_;
    QPushButton* apply_;
    QPushButton* cancel_;
};
