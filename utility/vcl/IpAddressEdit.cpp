/*
 * Builds the editor from four frameless line edits, with dot labels between them, on one bordered
 * strip. Each field's key presses pass through eventFilter, which moves focus between neighbours.
 * User edits reach fieldEdited, which clamps the value and advances. Text and SetText convert
 * between the fields and dotted text without touching focus.
 */
#include "IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Typed values above this are clamped to it; SetText leaves such a part empty.
constexpr int kMaxOctet = 255;

} // namespace

TJvIPAddress::TJvIPAddress(QWidget* parent) : QWidget(parent) {
    // The fields sit on one white strip, so the whole reads as one edit.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TJvIPAddress { border: 1px solid palette(mid); }"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    // The widget owns one validator shared by all four fields; it accepts zero to three digits, so
    // signs and letters never enter.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        // A label names the whole editor; each field says which byte it holds.
        edit->setAccessibleName(QStringLiteral("IP-адрес, байт %1").arg(i + 1));
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        edit->setValidator(digits);
        edit->installEventFilter(this);
        // textEdited fires only on user edits, so SetText and the clamp's own setText never
        // re-enter fieldEdited.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { fieldEdited(i); });
        fields_[static_cast<size_t>(i)] = edit;
        layout->addWidget(edit, 1);
    }
    setFocusProxy(fields_[0]);
}

QString TJvIPAddress::Text() const {
    QStringList parts;
    for (const QLineEdit* edit : fields_)
        parts << QString::number(edit->text().toInt());
    return parts.join(u'.');
}

void TJvIPAddress::SetText(const QString& text) {
    const QStringList parts = text.trimmed().split(u'.');
    for (size_t i = 0; i < fields_.size(); ++i) {
        QString shown;
        if (parts.size() == 4) {
            bool ok = false;
            const int value = parts[static_cast<qsizetype>(i)].trimmed().toInt(&ok);
            if (ok && value >= 0 && value <= kMaxOctet)
                shown = QString::number(value);
        }
        fields_[i]->setText(shown);
    }
}

void TJvIPAddress::fieldEdited(int i) {
    QLineEdit* edit = fields_[static_cast<size_t>(i)];
    // For example, "300" becomes "255".
    if (edit->text().toInt() > kMaxOctet)
        edit->setText(QString::number(kMaxOctet));
    // This needs a third digit typed at the end and a next field to move to.
    if (edit->text().size() == 3 && edit->cursorPosition() == 3 && i < 3) {
        fields_[static_cast<size_t>(i) + 1]->setFocus();
        fields_[static_cast<size_t>(i) + 1]->selectAll();
    }
}

bool TJvIPAddress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    int i = 0;
    // i reaches 4 only for an object that is not one of the fields.
    while (i < 4 && fields_[static_cast<size_t>(i)] != watched)
        ++i;
    if (i == 4)
        return QWidget::eventFilter(watched, event);
    QLineEdit* edit = fields_[static_cast<size_t>(i)];
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
    QLineEdit* next = i < 3 ? fields_[static_cast<size_t>(i) + 1] : nullptr;
    QLineEdit* prev = i > 0 ? fields_[static_cast<size_t>(i) - 1] : nullptr;

    const QString typed = key->text();
    // Separators are consumed even in an empty field, which keeps focus; in the last field they
    // pass on, and the validator refuses them.
    if ((typed == QStringLiteral(".") || typed == QStringLiteral(",") ||
         typed == QStringLiteral(" ")) &&
        next) {
        if (!edit->text().isEmpty()) {
            next->setFocus();
            next->selectAll();
        }
        return true;
    }
    if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) && atStart && prev) {
        prev->setFocus();
        prev->setCursorPosition(static_cast<int>(prev->text().size()));
        // Left is consumed, but Backspace is not, so the original field still receives it at
        // position 0.
        return key->key() == Qt::Key_Left;
    }
    if (key->key() == Qt::Key_Right && atEnd && next) {
        next->setFocus();
        next->setCursorPosition(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
