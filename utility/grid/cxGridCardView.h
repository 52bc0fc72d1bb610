// A card view: one card per source row, the rows of a card being the source
// columns, each on a line of its own with its caption (the source's
// horizontal header) on the left.  Cards stand in source order, take the
// view's width and scroll vertically.  Read-only: no editing, inserting,
// deleting or cell selection; a click focuses a card, and so do the arrow,
// page, Home and End keys.
//
// The cards are rebuilt lazily after the model changes, so a bulk load
// builds them once.
#pragma once

#include "cxResourceStrings.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QScrollArea;
class QVBoxLayout;
class TcxGridCard;

class TcxGridCardView : public QWidget {
    Q_OBJECT
public:
    explicit TcxGridCardView(QWidget* parent = nullptr);
    ~TcxGridCardView() override;

    // The view does not own the model.
    void setModel(QAbstractItemModel* sourceModel);
    QAbstractItemModel* model() const { return source_.data(); }

    int cardCount() const;
    // The focused card's source row, -1 when none.
    int focusedSourceRow() const { return focused_; }
    void setFocusedSourceRow(int sourceRow);

    // Space around and between the cards.
    int cardIndent() const { return indent_; }
    void setCardIndent(int indent);

    // What a card shows: the caption of a row and the text of a card's row.
    QString rowCaption(int column) const;
    QString cardText(int sourceRow, int column) const;
    // The widget of a card (built on demand), nullptr for a bad row.
    QWidget* cardWidget(int sourceRow);
    QString noDataText() const;
    QScrollArea* scrollArea() const { return scroll_; }

signals:
    void focusedRowChanged();
    // A double-click anywhere in the view, its scroll bar too (on a card it
    // focuses that card first).
    void dblClick();
    // Enter or Return on the focused card.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TcxGridCard;
    void invalidate();
    void ensureBuilt();
    void rebuild();
    void updateHighlight();
    int cardsPerPage() const;

    QPointer<QAbstractItemModel> source_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QLabel* noData_ = nullptr;
    std::vector<TcxGridCard*> cards_;
    std::vector<QMetaObject::Connection> connections_;
    int focused_ = -1;
    int indent_ = 7;
    bool dirty_ = false;
};
