// Row filters of the grid's table view: conditions on one column joined by
// AND or OR; the filters of different columns all have to match. Also the
// value comparison the view sorts and summarises with.
#pragma once

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

struct TcxResourceString;

enum class TcxFilterOperator {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Like,
    NotLike,
    Between,
    NotBetween,
    InList,
    NotInList,
    IsNull,
    IsNotNull,
    BeginsWith,
    DoesNotBeginWith,
    EndsWith,
    DoesNotEndWith,
    Contains,
    DoesNotContain,
    Yesterday,
    Today,
    Tomorrow,
    LastWeek,
    LastMonth,
    LastYear,
    ThisWeek,
    ThisMonth,
    ThisYear,
    NextWeek,
    NextMonth,
    NextYear,
};

// The text of an operator (from the resource-string table).
const TcxResourceString* cxFilterOperatorText(TcxFilterOperator op);
// How many values an operator takes: 0 (blank tests, date periods), 1, 2
// (between) or -1 (a list).
int cxFilterOperatorArity(TcxFilterOperator op);
bool cxFilterOperatorIsDatePeriod(TcxFilterOperator op);

// One condition. value/value2 hold what was picked from the column or typed
// (text is converted to the column's kind of value when it is compared);
// an InList condition compares against values.
struct TcxFilterCondition {
    TcxFilterOperator op = TcxFilterOperator::Equal;
    QVariant value;
    QVariant value2;
    QVariantList values;
};

struct TcxColumnFilter {
    bool orJoin = false; // false: every condition must match; true: any
    std::vector<TcxFilterCondition> conditions;
    bool isEmpty() const { return conditions.empty(); }
};

// Column index -> its filter. Columns are joined by AND.
using TcxViewFilter = std::map<int, TcxColumnFilter>;

// A cell holds no value when it is invalid, null or the empty text.
bool cxIsBlank(const QVariant& v);
// Orders two cell values: blanks first, numbers by value, dates by time,
// texts by the locale. Returns <0, 0 or >0.
int cxCompareValues(const QVariant& a, const QVariant& b);
// Numbers (of any numeric type, or text in the user's or the C locale).
bool cxToNumber(const QVariant& v, double* out);
bool cxIsNumeric(const QVariant& v);

// A column filter prepared for evaluating many rows.
class TcxCompiledColumnFilter {
public:
    // Returns false (and leaves the filter matching nothing) when a value
    // cannot be used for its operator, for example text in a Between on
    // numbers that is not a number.
    bool compile(const TcxColumnFilter& filter);
    // `cell` is the cell's edit value; `text` gives its shown text when a
    // text operator needs it.
    template <class TextFn> bool matches(const QVariant& cell, TextFn&& text) const {
        if (conds_.empty())
            return true;
        for (const Compiled& c : conds_) {
            const bool m = evaluate(c, cell, text);
            if (orJoin_ && m)
                return true;
            if (!orJoin_ && !m)
                return false;
        }
        return !orJoin_;
    }

private:
    struct Value {
        QVariant v;
        bool isNumber = false;
        double number = 0;
        QDate date;
        QString text;
    };
    struct Compiled {
        TcxFilterOperator op;
        std::vector<Value> values;
        QRegularExpression re;
        qint64 fromDay = 0, toDay = 0; // date periods: Julian days [from, to)
    };
    template <class TextFn>
    bool evaluate(const Compiled& c, const QVariant& cell, TextFn&& text) const {
        if (c.op == TcxFilterOperator::IsNull)
            return cxIsBlank(cell);
        if (c.op == TcxFilterOperator::IsNotNull)
            return !cxIsBlank(cell);
        if (cxIsBlank(cell))
            return c.op == TcxFilterOperator::NotEqual || c.op == TcxFilterOperator::NotLike ||
                   c.op == TcxFilterOperator::NotInList || c.op == TcxFilterOperator::NotBetween ||
                   c.op == TcxFilterOperator::DoesNotBeginWith ||
                   c.op == TcxFilterOperator::DoesNotEndWith ||
                   c.op == TcxFilterOperator::DoesNotContain;
        const bool cellText = cell.typeId() == QMetaType::QString;
        return evaluateValue(c, cell, cellText ? cell.toString() : QString(text()));
    }
    bool evaluateValue(const Compiled& c, const QVariant& cell, const QString& cellText) const;

    bool orJoin_ = false;
    std::vector<Compiled> conds_;
};

// The filter as the filter panel shows it: "<caption> <operator> <value>",
// conditions of a column joined by the and/or caption, columns by "and".
QString cxFilterText(const TcxViewFilter& filter, const std::map<int, QString>& captions);
