// TJvIPAddress: an IPv4 address editor of four numeric fields (0..255)
// separated by dots.  A field takes digits only and at most three of them; a
// value above 255 becomes 255.  Typing a third digit or a dot moves to the
// next field, Backspace in an empty field back to the previous one.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QLineEdit;

class TJvIPAddress : public QWidget {
    Q_OBJECT
public:
    explicit TJvIPAddress(QWidget* parent = nullptr);

    // The address as "a.b.c.d"; an empty field counts as 0.
    QString Text() const;
    // Shows a dotted address.  Parts that are not numbers 0..255 leave their
    // field empty, and a text of other than four parts empties them all.
    void SetText(const QString& text);

    QLineEdit* field(int i) const { return fields_.at(static_cast<size_t>(i)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldEdited(int i);
    std::array<QLineEdit*, 4> fields_{};
};
