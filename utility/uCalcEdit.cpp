/*
 * Keeps a number as a plain decimal text, so digits typed or set are never rounded through binary
 * floating point; only the calculator's Compute converts to long double and back. TCalcEdit
 * switches between the full value while focused and DisplayText otherwise, and uses shown_, the
 * text it last wrote itself, to tell the operator's typing from its own display. ParseNumber turns
 * typed text into the normalised form that value_ and set_ hold. The popup is made on the first
 * DropDown, started from the typed number or the held value, and on OK puts its result back as
 * typed text, which focus-out or TakeValue then takes.
 */
#include "uCalcEdit.h"

#include "Conversions.h"
#include "Dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Leading zeros of the whole part, trailing zeros of the fraction and the
// sign of zero dropped: "-007.50" gives "-7.5", "-0.0" gives "0".
QString Normalise(QString text) {
    const bool minus = text.startsWith(QLatin1Char('-'));
    if (minus)
        text.remove(0, 1);
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        // Trailing zeros are cut only when a point exists, so "100" keeps its zeros.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    point = text.indexOf(QLatin1Char('.'));
    const qsizetype whole = point < 0 ? text.size() : point;
    qsizetype zeros = 0;
    // Stopping one short of the whole part keeps its last digit: "000" becomes "0" and "00.5"
    // becomes "0.5", never empty.
    while (zeros < whole - 1 && text.at(zeros) == QLatin1Char('0'))
        ++zeros;
    text.remove(0, zeros);
    // A text with no whole digit, as ".5", gets a leading zero: "0.5".
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    if (minus && text != QLatin1String("0"))
        text.prepend(QLatin1Char('-'));
    return text;
}

// A plain decimal text rounded to `decimals` places, halves away from zero,
// with exactly that many decimals.
QString RoundedFixed(const QString& decimal, int decimals) {
    QString text = decimal;
    const bool minus = text.startsWith(QLatin1Char('-'));
    if (minus)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // Pads so the digit after the kept places always exists; a longer fraction is not cut here, as
    // leftJustified does not truncate by default.
    fraction = fraction.leftJustified(decimals + 1, QLatin1Char('0'));
    // Only the first dropped digit decides the rounding.
    const bool up = fraction.at(decimals) >= QLatin1Char('5');
    QString digits = whole + fraction.left(decimals);
    // The carry runs over the digits with the point removed: "2.995" at 2 places gives "299",
    // rounded up to "300", written as "3.00".
    if (up) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        // All nines carry into a new leading digit: "9.99" at 1 place gives "99", then "100",
        // written as "10.0".
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString out = digits.left(digits.size() - decimals);
    if (decimals > 0)
        out += QLatin1Char('.') + digits.right(decimals);
    // A negative value that rounds to zero loses its sign: "-0.004" at 2 places gives "0.00".
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (minus && !zero ? QStringLiteral("-") : QString()) + out;
}

long double ToLongDouble(const QString& decimal) {
    const std::string s = decimal.toStdString();
    long double v = 0;
    // The result code is ignored, so text from_chars cannot read gives 0; the callers pass only
    // normalised texts with a point.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// At most 15 significant digits, as a plain decimal text (no exponent).
QString FromLongDouble(long double v) {
    char buf[64];
    // 14 digits after the point in scientific form make 15 significant digits: 1/3 gives
    // "3.33333333333333e-01".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    const bool minus = s[0] == '-';
    std::string digits;
    for (std::size_t i = minus ? 1 : 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    const int exponent = std::stoi(s.substr(e + 1));
    std::string out;
    // A negative exponent puts zeros after "0.": the 1/3 above becomes "0.333333333333333".
    if (exponent < 0) {
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        out = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0');
    } else {
        // The point goes inside the digits: 12.5 gives digits "125000000000000" and exponent 1, so
        // "12.5000000000000".
        out = digits.substr(0, std::size_t(exponent) + 1) + "." +
              digits.substr(std::size_t(exponent) + 1);
    }
    // Normalise drops the padding zeros ("12.5000000000000" to "12.5") and the sign of a negative
    // zero.
    return Normalise((minus ? QStringLiteral("-") : QString()) + QString::fromStdString(out));
}

} // namespace

// ---------------------------------------------------------------- edit

TCalcEdit::TCalcEdit(QWidget* parent) : QLineEdit(parent) {
    // The button is a child of the edit; resizeEvent places it inside the edit's right end.
    dropButton_ = new QToolButton(this);
    dropButton_->setObjectName(QStringLiteral("uiCalcButton"));
    dropButton_->setArrowType(Qt::DownArrow);
    dropButton_->setCursor(Qt::ArrowCursor);
    // A click on the button leaves the focus in the edit, so no focus-out takes a half-typed value
    // before the calculator opens.
    dropButton_->setFocusPolicy(Qt::NoFocus);
    dropButton_->setAutoRaise(true);
    // An arrow alone says nothing to a screen reader.
    dropButton_->setAccessibleName(QStringLiteral("Калькулятор"));
    connect(dropButton_, &QToolButton::clicked, this, &TCalcEdit::DropDown);
    // Sets shown_ from the start, so text() == shown_ holds until the operator types.
    Show(DisplayText());
}

bool TCalcEdit::ParseNumber(const QString& text, QString& decimal) const {
    QString t = text.trimmed();
    // The display suffix is removed before the characters are checked: "12,50 %" with suffix "%"
    // and separator "," gives "12.50", normalised to "12.5".
    if (!suffix_.isEmpty() && t.endsWith(suffix_))
        t = t.chopped(suffix_.size()).trimmed();
    const QChar separator = FormatSettings().DecimalSeparator;
    QString plain;
    bool digits = false;
    bool point = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // A sign counts only as the first character after trimming; "+" is accepted but not kept.
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            if (c == QLatin1Char('-'))
                plain += c;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += c;
            digits = true;
        } else if ((c == separator || c == QLatin1Char('.')) && !point) {
            plain += QLatin1Char('.');
            point = true;
        } else {
            return false;
        }
    }
    // A sign or separator alone, or an empty text, is no number.
    if (!digits)
        return false;
    decimal = Normalise(plain);
    return true;
}

QString TCalcEdit::NotANumberMessage(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("Введите число");
    return QStringLiteral("«%1» не является числом").arg(text.trimmed());
}

QString TCalcEdit::LocaleText(const QString& decimal) const {
    QString text = decimal;
    // Only the point is replaced; no digit grouping is added.
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

void TCalcEdit::Show(const QString& text) {
    // Comparing text() with shown_ later tells whether the operator has typed since the edit last
    // wrote.
    shown_ = text;
    setText(text);
    // A long value is read from its start.
    setCursorPosition(hasFocus() ? int(text.size()) : 0);
}

void TCalcEdit::SetDecimal(const QString& value) {
    QString d;
    // The given value goes through ParseNumber too, so it is normalised and may use the locale
    // separator or the suffix.
    value_ = ParseNumber(value, d) ? d : QStringLiteral("0");
    // With set_ equal to value_ and text() equal to shown_, Modified gives false.
    set_ = value_;
    Show(hasFocus() ? LocaleText(value_) : DisplayText());
}

bool TCalcEdit::TakeValue() {
    // Untouched text means value_ is already current; reparsing a rounded display such as "3.00"
    // for "2.995" would lose digits.
    if (text() == shown_)
        return true;
    QString d;
    // On failure value_ stays as before.
    if (!ParseNumber(text(), d)) {
        ShowMessage(NotANumberMessage(text()));
        setFocus();
        selectAll();
        return false;
    }
    value_ = d;
    Show(hasFocus() ? LocaleText(value_) : DisplayText());
    return true;
}

bool TCalcEdit::Modified() const {
    // The text may be the edit's own while value_ differs from set_, after focus-out or TakeValue
    // took a typed number.
    if (text() == shown_)
        return value_ != set_;
    QString d;
    // Text that is no number counts as changed.
    return !ParseNumber(text(), d) || d != set_;
}

void TCalcEdit::SetDisplayFormat(int decimals, const QString& suffix) {
    decimals_ = decimals;
    suffix_ = suffix;
    // Redisplays only the edit's own text while unfocused, so neither typing nor the full value
    // shown while editing is overwritten.
    if (!hasFocus() && text() == shown_)
        Show(DisplayText());
}

QString TCalcEdit::DisplayText() const {
    // A negative decimals_ means no display format: the full value with the locale separator.
    if (decimals_ < 0)
        return LocaleText(value_);
    return LocaleText(RoundedFixed(value_, decimals_)) + suffix_;
}

void TCalcEdit::focusInEvent(QFocusEvent* event) {
    // The operator edits the whole value, not its rounded display.
    if (text() == shown_)
        Show(LocaleText(value_));
    QLineEdit::focusInEvent(event);
}

void TCalcEdit::focusOutEvent(QFocusEvent* event) {
    // A number is taken at once; anything else stays as typed, to be
    // refused when the value is taken.
    QString d;
    if (text() == shown_) {
        Show(DisplayText());
    } else if (ParseNumber(text(), d)) {
        // value_ changes but set_ does not, so Modified reports the change.
        value_ = d;
        Show(DisplayText());
    }
    QLineEdit::focusOutEvent(event);
}

void TCalcEdit::keyPressEvent(QKeyEvent* event) {
    // Alt+Down or F4 opens the calculator and is not passed on to the line edit.
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
        event->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCalcEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // The button is a square inset 2 pixels: at height 24 its side is 20, placed at x = width −
    // 22, y = 2; the right text margin keeps text from under it.
    const int side = height() - 4;
    dropButton_->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side, 0);
}

void TCalcEdit::DropDown() {
    // Made once as the edit's child and reused for later drops.
    if (!popup_)
        popup_ = new TCalcPopup(this);
    QString d;
    // A typed but not yet taken number is what the calculator starts from; otherwise the held
    // value.
    popup_->Start(ParseNumber(text(), d) ? d : value_);
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Without room below the edit, the popup opens above it.
        if (at.y() + popup_->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
        // Shifted left so its right edge stays on the screen's available area.
        at.setX(std::min(at.x(), area.right() - popup_->width()));
    }
    popup_->move(at);
    popup_->show();
    popup_->setFocus();
}

void TCalcEdit::AcceptCalculator(const QString& decimal) {
    // Only the text changes; value_ follows when focus-out or TakeValue takes it.
    setText(LocaleText(decimal));
    setFocus();
}

// ---------------------------------------------------------------- calculator

namespace {

// Button captions; Press maps them to the operator characters that Compute switches on.
const QString kMinus = QStringLiteral("−");
const QString kTimes = QStringLiteral("×");
const QString kDivide = QStringLiteral("÷");

} // namespace

// A Qt::Popup frame, so it closes when the operator clicks outside it.
TCalcPopup::TCalcPopup(TCalcEdit* edit) : QFrame(edit, Qt::Popup), edit_(edit) {
    setObjectName(QStringLiteral("uiCalculator"));
    setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    uiDisplay = new QLabel(this);
    uiDisplay->setObjectName(QStringLiteral("uiDisplay"));
    uiDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uiDisplay->setFrameShape(QFrame::StyledPanel);
    uiDisplay->setFrameShadow(QFrame::Sunken);
    grid->addWidget(uiDisplay, 0, 0, 1, 4);
    const QString separator(FormatSettings().DecimalSeparator);
    // Empty cells stay without a button; OK spans the last two columns of the bottom row.
    const QString keys[5][4] = {{"7", "8", "9", kDivide},
                                {"4", "5", "6", kTimes},
                                {"1", "2", "3", kMinus},
                                {"0", separator, "=", "+"},
                                {"C", QString(), QString(), "OK"}};
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QString key = keys[row][column];
            if (key.isEmpty())
                continue;
            auto* button = new QPushButton(key, this);
            button->setObjectName(QStringLiteral("uiKey") + key);
            // The buttons never take the focus, so keys keep going to the popup's keyPressEvent.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            button->setFixedSize(key == QLatin1String("OK") ? QSize(50, 22) : QSize(24, 22));
            // key is captured by value, as the loop's string goes out of scope.
            connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
            grid->addWidget(button, row + 1, key == QLatin1String("OK") ? 2 : column, 1,
                            key == QLatin1String("OK") ? 2 : 1, Qt::AlignRight);
        }
    }
}

void TCalcPopup::Start(const QString& decimal) {
    entry_ = decimal;
    accumulator_.clear();
    operation_ = QChar();
    // fresh_ makes the first digit replace the start value rather than extend it.
    fresh_ = true;
    failed_ = false;
    ShowEntry();
}

QString TCalcPopup::Display() const {
    return uiDisplay->text();
}

void TCalcPopup::ShowEntry() {
    if (failed_) {
        uiDisplay->setText(QStringLiteral("Ошибка"));
        return;
    }
    QString text = entry_;
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    uiDisplay->setText(text);
}

void TCalcPopup::Compute() {
    // Without a pending operator and left operand, "=" leaves the entry as it is.
    if (operation_.isNull() || accumulator_.isEmpty())
        return;
    const long double a = ToLongDouble(accumulator_);
    const long double b = ToLongDouble(entry_);
    long double r = 0;
    switch (operation_.toLatin1()) {
    case '+':
        r = a + b;
        break;
    case '-':
        r = a - b;
        break;
    case '*':
        r = a * b;
        break;
    // The only remaining operator is '/'.
    default:
        if (b == 0) {
            failed_ = true;
            break;
        }
        r = a / b;
    }
    // An overflow to infinity counts as an error like a division by zero.
    if (!std::isfinite(r))
        failed_ = true;
    // After an error the entry becomes "0", while failed_ makes ShowEntry show the error text.
    entry_ = failed_ ? QStringLiteral("0") : FromLongDouble(r);
    // Clearing the operator keeps a second "=" from repeating it.
    operation_ = QChar();
    accumulator_.clear();
}

void TCalcPopup::Press(const QString& key) {
    const QChar separator = FormatSettings().DecimalSeparator;
    if (key == QLatin1String("C")) {
        Start(QStringLiteral("0"));
        return;
    }
    if (key == QLatin1String("OK")) {
        // A pending operation is finished first: 2 + 3 then OK gives 5 to the edit; after an error
        // the edit is left unchanged but the popup still closes.
        Compute();
        if (!failed_)
            edit_->AcceptCalculator(entry_);
        hide();
        return;
    }
    if (key.size() == 1 && key.at(0).isDigit()) {
        // A digit after an operator, "=" or an error starts a new entry.
        if (fresh_ || failed_) {
            entry_.clear();
            failed_ = false;
        }
        // The 15-digit limit below matches the precision of results; a lone "0" is replaced by the
        // digit, not extended.
        fresh_ = false;
        // 15 significant digits at most, as the results.
        if (entry_.count(QRegularExpression(QStringLiteral("[0-9]"))) < 15)
            entry_ = entry_ == QLatin1String("0") ? key : entry_ + key;
    } else if (key == QString(separator) || key == QLatin1String(".")) {
        // A separator that starts a new entry gives "0.".
        if (fresh_ || failed_) {
            entry_ = QStringLiteral("0");
            failed_ = false;
        }
        fresh_ = false;
        // A second separator in one entry is ignored.
        if (!entry_.contains(QLatin1Char('.')))
            entry_ += QLatin1Char('.');
    } else if (key == QLatin1String("=")) {
        Compute();
        fresh_ = true;
    } else if (!failed_) {
        const QChar op = key == QLatin1String("+") ? QLatin1Char('+')
                         : key == kMinus           ? QLatin1Char('-')
                         : key == kTimes           ? QLatin1Char('*')
                         : key == kDivide          ? QLatin1Char('/')
                                                   : QChar();
        if (op.isNull())
            return;
        // Chains: in 2 + 3 × the 5 is computed first and becomes the left operand; an operator
        // pressed right after another only replaces it, so 2 + × gives 2 × with no computation.
        if (!fresh_)
            Compute();
        accumulator_ = entry_;
        operation_ = op;
        fresh_ = true;
    }
    ShowEntry();
}

void TCalcPopup::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys with their own meaning are matched by key code before the typed text.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Press(QStringLiteral("OK"));
        return;
    case Qt::Key_Escape:
        // Escape closes without touching the edit.
        hide();
        return;
    case Qt::Key_Delete:
        Press(QStringLiteral("C"));
        return;
    case Qt::Key_Asterisk:
        Press(kTimes);
        return;
    case Qt::Key_Slash:
        Press(kDivide);
        return;
    case Qt::Key_Minus:
        Press(kMinus);
        return;
    default:
        break;
    }
    // Either mark maps to the locale separator, the one caption Press compares besides the point.
    if (text == QLatin1String(",") || text == QLatin1String(".")) {
        Press(QString(FormatSettings().DecimalSeparator));
        return;
    }
    // "+" comes through its text, as Key_Plus has no case above.
    if (text.size() == 1 &&
        (text.at(0).isDigit() || text == QLatin1String("+") || text == QLatin1String("="))) {
        Press(text);
        return;
    }
    if (text.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0) {
        Press(QStringLiteral("C"));
        return;
    }
    // Any other key goes to the frame unchanged.
    QFrame::keyPressEvent(event);
}
