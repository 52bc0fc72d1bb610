/*
 * Evaluates per-column filter conditions on cell values and turns a whole view filter into
 * readable text. compile turns each condition into a Compiled entry with its operands read ahead
 * of time as number, text and date, a LIKE pattern as a regular expression, and a date period as a
 * range of Julian days. evaluateValue then tests one cell against one entry. The helpers
 * cxIsBlank, cxToNumber and cxCompareValues give blank, numeric, date and text values a common
 * ordering. The operator texts and the date-period test both rely on the order of
 * TcxFilterOperator.
 */
#include "cxGridFilter.h"

#include "cxResourceStrings.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {

using Op = TcxFilterOperator;

bool isDateType(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// % becomes .* and _ becomes a single dot; runs of other characters are escaped, so "a%b_" gives
// \A a .* b . \z with the literal parts escaped, and the whole text must match.
QString likePattern(const QString& like) {
    QString re = QStringLiteral("\\A");
    QString literal;
    auto flush = [&] {
        re += QRegularExpression::escape(literal);
        literal.clear();
    };
    for (QChar ch : like) {
        if (ch == u'%') {
            flush();
            re += QStringLiteral(".*");
        } else if (ch == u'_') {
            flush();
            re += u'.';
        } else {
            literal += ch;
        }
    }
    flush();
    return re + QStringLiteral("\\z");
}

QDate parseDate(const QString& text) {
    const QString t = text.trimmed();
    // Tried in turn: the locale's short format, then day.month.four-digit year, then ISO; if none
    // fits, the result is an invalid date.
    QDate d = QLocale().toDate(t, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

// [from, to) in Julian days of a period relative to today.
void datePeriod(Op op, qint64* from, qint64* to) {
    const QDate today = QDate::currentDate();
    // dayOfWeek runs 1 (Monday) to 7, so a Wednesday (3) moves back 2 days.
    const QDate weekStart = today.addDays(1 - today.dayOfWeek()); // weeks start on Monday
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate yearStart(today.year(), 1, 1);
    QDate a, b;
    switch (op) {
    case Op::Yesterday:
        a = today.addDays(-1), b = today;
        break;
    case Op::Today:
        a = today, b = today.addDays(1);
        break;
    case Op::Tomorrow:
        a = today.addDays(1), b = today.addDays(2);
        break;
    case Op::LastWeek:
        a = weekStart.addDays(-7), b = weekStart;
        break;
    case Op::ThisWeek:
        a = weekStart, b = weekStart.addDays(7);
        break;
    case Op::NextWeek:
        a = weekStart.addDays(7), b = weekStart.addDays(14);
        break;
    case Op::LastMonth:
        a = monthStart.addMonths(-1), b = monthStart;
        break;
    case Op::ThisMonth:
        a = monthStart, b = monthStart.addMonths(1);
        break;
    case Op::NextMonth:
        a = monthStart.addMonths(1), b = monthStart.addMonths(2);
        break;
    case Op::LastYear:
        a = yearStart.addYears(-1), b = yearStart;
        break;
    case Op::ThisYear:
        a = yearStart, b = yearStart.addYears(1);
        break;
    default: // NextYear
        a = yearStart.addYears(1), b = yearStart.addYears(2);
        break;
    }
    *from = a.toJulianDay();
    *to = b.toJulianDay();
}

QString valueText(const QVariant& v) {
    if (cxIsBlank(v))
        return cxGetResourceString(&cxSFilterBlankCaption);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QLocale().toString(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QDate)
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    if (isIntegral(v) || cxIsNumeric(v))
        return v.toString();
    return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
}

} // namespace

const TcxResourceString* cxFilterOperatorText(TcxFilterOperator op) {
    static const TcxResourceString* const texts[] = {
        &cxSFilterOperatorEqual,      &cxSFilterOperatorNotEqual,
        &cxSFilterOperatorLess,       &cxSFilterOperatorLessEqual,
        &cxSFilterOperatorGreater,    &cxSFilterOperatorGreaterEqual,
        &cxSFilterOperatorLike,       &cxSFilterOperatorNotLike,
        &cxSFilterOperatorBetween,    &cxSFilterOperatorNotBetween,
        &cxSFilterOperatorInList,     &cxSFilterOperatorNotInList,
        &cxSFilterOperatorIsNull,     &cxSFilterOperatorIsNotNull,
        &cxSFilterOperatorBeginsWith, &cxSFilterOperatorDoesNotBeginWith,
        &cxSFilterOperatorEndsWith,   &cxSFilterOperatorDoesNotEndWith,
        &cxSFilterOperatorContains,   &cxSFilterOperatorDoesNotContain,
        &cxSFilterOperatorYesterday,  &cxSFilterOperatorToday,
        &cxSFilterOperatorTomorrow,   &cxSFilterOperatorLastWeek,
        &cxSFilterOperatorLastMonth,  &cxSFilterOperatorLastYear,
        &cxSFilterOperatorThisWeek,   &cxSFilterOperatorThisMonth,
        &cxSFilterOperatorThisYear,   &cxSFilterOperatorNextWeek,
        &cxSFilterOperatorNextMonth,  &cxSFilterOperatorNextYear,
    };
    // Texts are indexed by the operator's numeric value, so the table must follow the order of the
    // enumeration.
    return texts[static_cast<int>(op)];
}

bool cxFilterOperatorIsDatePeriod(TcxFilterOperator op) {
    // Every operator from Yesterday to the end of the enumeration is a date period.
    return static_cast<int>(op) >= static_cast<int>(Op::Yesterday);
}

int cxFilterOperatorArity(TcxFilterOperator op) {
    if (op == Op::IsNull || op == Op::IsNotNull || cxFilterOperatorIsDatePeriod(op))
        return 0;
    if (op == Op::Between || op == Op::NotBetween)
        return 2;
    // -1 means the operands are a list of any length, read from the condition's values.
    if (op == Op::InList || op == Op::NotInList)
        return -1;
    return 1;
}

bool cxIsBlank(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return true;
    // Invalid, null and empty string values are all blank; a string of spaces is not.
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

bool cxIsNumeric(const QVariant& v) {
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool cxToNumber(const QVariant& v, double* out) {
    if (cxIsNumeric(v)) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString t = v.toString().trimmed();
    bool ok = false;
    double d = QLocale().toDouble(t, &ok);
    // Text is read in the current locale first, and in the C locale if that fails; *out is left
    // untouched on failure.
    if (!ok)
        d = QLocale::c().toDouble(t, &ok);
    if (ok)
        *out = d;
    return ok;
}

int cxCompareValues(const QVariant& a, const QVariant& b) {
    const bool na = cxIsBlank(a), nb = cxIsBlank(b);
    // Blank values sort before all others, and two blank values compare equal.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    if (cxIsNumeric(a) && cxIsNumeric(b)) {
        // Values of type ULongLong go through double, since those above the qlonglong range would
        // not survive toLongLong.
        if (isIntegral(a) && isIntegral(b) && a.typeId() != QMetaType::ULongLong &&
            b.typeId() != QMetaType::ULongLong) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDateType(a) && isDateType(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed or non-numeric kinds compare as locale-aware text.
    return QString::localeAwareCompare(a.toString(), b.toString());
}

bool TcxCompiledColumnFilter::compile(const TcxColumnFilter& filter) {
    orJoin_ = filter.orJoin;
    conds_.clear();
    bool ok = true;
    for (const TcxFilterCondition& cond : filter.conditions) {
        // Each operand is read ahead into a Value, so evaluating a cell does not parse the
        // condition's operands again.
        Compiled c;
        c.op = cond.op;
        const int arity = cxFilterOperatorArity(cond.op);
        QVariantList raw;
        if (arity == 1)
            raw = {cond.value};
        else if (arity == 2)
            raw = {cond.value, cond.value2};
        else if (arity < 0)
            raw = cond.values;
        for (const QVariant& v : raw) {
            Value val;
            val.v = v;
            val.isNumber = cxToNumber(v, &val.number);
            val.text = cxIsBlank(v) ? QString() : v.toString();
            val.date = isDateType(v)
                           ? v.toDate()
                           : (v.typeId() == QMetaType::QString ? parseDate(val.text) : QDate());
            c.values.push_back(val);
        }
        // A between-style condition with a blank bound makes the whole column filter unusable.
        if (arity == 2 && (cxIsBlank(cond.value) || cxIsBlank(cond.value2)))
            ok = false;
        if (cond.op == Op::Like || cond.op == Op::NotLike) {
            // Only the first operand is used as the pattern; matching ignores case, and the dot
            // also matches line breaks.
            c.re = QRegularExpression(likePattern(cond.value.toString()),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
        }
        if (cxFilterOperatorIsDatePeriod(cond.op))
            datePeriod(cond.op, &c.fromDay, &c.toDay);
        conds_.push_back(std::move(c));
    }
    if (!ok) {
        // An unusable filter shows no rows rather than all of them.
        orJoin_ = false;
        conds_.clear();
        Compiled none;
        none.op = Op::IsNull;
        conds_.push_back(none);
        Compiled notNone;
        notNone.op = Op::IsNotNull;
        conds_.push_back(notNone);
    }
    return ok;
}

bool TcxCompiledColumnFilter::evaluateValue(const Compiled& c, const QVariant& cell,
                                            const QString& cellText) const {
    if (cxFilterOperatorIsDatePeriod(c.op)) {
        const QDate d = cell.toDate();
        if (!d.isValid())
            return false;
        const qint64 j = d.toJulianDay();
        return j >= c.fromDay && j < c.toDay;
    }
    double n = 0;
    // Only cells that already hold a number compare as numbers; numeric text in a cell compares as
    // text.
    const bool cellNumber = cxIsNumeric(cell) && cxToNumber(cell, &n);
    const bool cellDate = isDateType(cell);
    auto cmp = [&](const Value& v) -> int {
        if (cellNumber && v.isNumber)
            return n < v.number ? -1 : (n > v.number ? 1 : 0);
        if (cellDate && v.date.isValid()) {
            const QDate d = cell.toDate();
            return d < v.date ? -1 : (d > v.date ? 1 : 0);
        }
        // Case-insensitive text comparison is the fallback when the cell and the operand have no
        // number or valid date in common.
        return cellText.compare(v.text, Qt::CaseInsensitive);
    };
    const Value* v = c.values.empty() ? nullptr : &c.values.front();
    switch (c.op) {
    case Op::Equal:
        return v && cmp(*v) == 0;
    case Op::NotEqual:
        // With no operand, the negated operators (NotEqual and the DoesNot... ones) hold for every
        // cell and the others hold for none.
        return !v || cmp(*v) != 0;
    case Op::Less:
        return v && cmp(*v) < 0;
    case Op::LessEqual:
        return v && cmp(*v) <= 0;
    case Op::Greater:
        return v && cmp(*v) > 0;
    case Op::GreaterEqual:
        return v && cmp(*v) >= 0;
    case Op::Between:
    case Op::NotBetween: {
        if (c.values.size() < 2)
            return false;
        int lo = cmp(c.values[0]), hi = cmp(c.values[1]);
        // Bounds given in either order.
        const bool inside = (lo >= 0 && hi <= 0) || (lo <= 0 && hi >= 0);
        return (c.op == Op::Between) == inside;
    }
    case Op::InList:
    case Op::NotInList: {
        bool found = false;
        for (const Value& item : c.values)
            if (cmp(item) == 0) {
                found = true;
                break;
            }
        return (c.op == Op::InList) == found;
    }
    case Op::Like:
        return c.re.match(cellText).hasMatch();
    case Op::NotLike:
        return !c.re.match(cellText).hasMatch();
    case Op::BeginsWith:
        return v && cellText.startsWith(v->text, Qt::CaseInsensitive);
    case Op::DoesNotBeginWith:
        return !v || !cellText.startsWith(v->text, Qt::CaseInsensitive);
    case Op::EndsWith:
        return v && cellText.endsWith(v->text, Qt::CaseInsensitive);
    case Op::DoesNotEndWith:
        return !v || !cellText.endsWith(v->text, Qt::CaseInsensitive);
    case Op::Contains:
        return v && cellText.contains(v->text, Qt::CaseInsensitive);
    case Op::DoesNotContain:
        return !v || !cellText.contains(v->text, Qt::CaseInsensitive);
    default:
        return false;
    }
}

QString cxFilterText(const TcxViewFilter& filter, const std::map<int, QString>& captions) {
    QStringList columns;
    for (const auto& [column, cf] : filter) {
        if (cf.isEmpty())
            continue;
        const auto cap = captions.find(column);
        // A column with no caption is named by its number.
        const QString caption = cap == captions.end() ? QString::number(column) : cap->second;
        QStringList parts;
        for (const TcxFilterCondition& c : cf.conditions) {
            QString part =
                caption + QLatin1Char(' ') + cxGetResourceString(cxFilterOperatorText(c.op));
            const int arity = cxFilterOperatorArity(c.op);
            if (arity == 1) {
                part += QLatin1Char(' ') + valueText(c.value);
            } else if (arity == 2) {
                part += QLatin1Char(' ') + valueText(c.value) + QLatin1Char(' ') +
                        cxGetResourceString(&cxSFilterAndCaption) + QLatin1Char(' ') +
                        valueText(c.value2);
            } else if (arity < 0) {
                QStringList items;
                for (const QVariant& item : c.values)
                    items << valueText(item);
                part += QStringLiteral(" (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            parts << part;
        }
        const QString join =
            QLatin1Char(' ') +
            cxGetResourceString(cf.orJoin ? &cxSFilterOrCaption : &cxSFilterAndCaption) +
            QLatin1Char(' ');
        QString text = parts.join(join);
        // Several conditions of one column are put in brackets only when the filter holds more
        // than one column entry, empty entries included.
        if (parts.size() > 1 && filter.size() > 1)
            text = QLatin1Char('(') + text + QLatin1Char(')');
        columns << text;
    }
    // Columns are always joined with the AND caption, whatever each column's own join.
    return columns.join(QLatin1Char(' ') + cxGetResourceString(&cxSFilterAndCaption) +
                        QLatin1Char(' '));
}
