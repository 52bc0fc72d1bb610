/*
 * Shows each row of an item model as a framed card of caption/value labels inside a vertical
 * scroll area. Model signals only mark the cards stale; a zero-delay timer, a show event or a call
 * that needs the widgets then rebuilds every card at once. The focused card is kept as a source
 * row in focused_ and marked by tinting its palette. Key presses and mouse presses, caught by
 * event filters on the content, viewport and scroll bar, move that focus and give the view
 * keyboard focus. An accessibility factory, installed once, reports cards scrolled out of the
 * viewport as invisible and off-screen.
 */
#include "cxGridCardView.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The scrolled area: shows the "no data" text over an empty view in a label
// (so assistive tools read it), read when painted so a replaced text shows
// at once.
class TcxCardContent : public QWidget {
public:
    TcxCardContent(TcxGridCardView* view, QLabel* noData)
        : QWidget(view), view_(view), noData_(noData) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The label is shown only while the model has no rows; its visibility is changed only when
        // it differs from that, so an unchanged state issues no show or hide.
        const bool empty = view_->cardCount() == 0;
        const QString t = view_->noDataText();
        if (noData_->text() != t)
            noData_->setText(t);
        // The label covers the whole content widget less an 8-pixel margin on each side; it is
        // positioned by hand because the layout holds only the cards.
        noData_->setGeometry(rect().adjusted(8, 8, -8, -8));
        if (noData_->isHidden() == empty)
            noData_->setVisible(empty);
    }

private:
    TcxGridCardView* view_;
    QLabel* noData_;
};

} // namespace

// One card: a framed grid of caption and value labels.
class TcxGridCard : public QFrame {
public:
    // row_ is fixed when the card is built, so any change to the model's rows needs a rebuild to
    // keep cards and rows paired.
    TcxGridCard(TcxGridCardView* view, int row, QWidget* parent) : QFrame(parent), row_(row) {
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
        setFocused(false);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(4, 3, 4, 3);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(1);
        const int columns = view->model()->columnCount();
        // Named by its first row (the shift number of the journal's cards).
        setAccessibleName(columns > 0
                              ? view->rowCaption(0) + QStringLiteral(": ") + view->cardText(row, 0)
                              : QString());
        for (int c = 0; c < columns; ++c) {
            auto* caption = new QLabel(view->rowCaption(c) + QLatin1Char(':'), this);
            caption->setForegroundRole(QPalette::PlaceholderText);
            auto* value = new QLabel(view->cardText(row, c), this);
            // An ignored horizontal size hint keeps a long value from widening the card past the
            // view, whose scroll area has no horizontal scroll bar.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addWidget(caption, c, 0);
            grid->addWidget(value, c, 1);
        }
        // Only the value column stretches, so captions keep their natural width.
        grid->setColumnStretch(1, 1);
    }
    int row() const { return row_; }
    void setFocused(bool on) {
        QPalette p = palette();
        const QColor base = p.color(QPalette::Base);
        const QColor mark = p.color(QPalette::Highlight);
        // The focused card in a light tint of the highlight colour.
        p.setColor(QPalette::Window, on ? QColor((base.red() * 3 + mark.red()) / 4,
                                                 (base.green() * 3 + mark.green()) / 4,
                                                 (base.blue() * 3 + mark.blue()) / 4)
                                        : base);
        setPalette(p);
    }

private:
    int row_;
};

namespace {

// Whether any of a card lies in the scroll area's viewport, which holds the
// cards' content widget.
bool CardInSight(const QWidget* card) {
    // The card's parent is the content widget, and the scroll area makes the viewport that
    // widget's parent; a card without that chain counts as not in sight.
    const QWidget* content = card->parentWidget();
    const QWidget* viewport = content ? content->parentWidget() : nullptr;
    if (viewport == nullptr)
        return false;
    // The card's rectangle in viewport coordinates is tested against the viewport, so even a
    // partly visible card counts as in sight.
    return QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()).intersects(viewport->rect());
}

// The scroll area keeps every card a shown widget; assistive tools hear a
// card scrolled out of sight, and its texts, as not showing.
class TcxCardAccessible : public QAccessibleWidget {
public:
    TcxCardAccessible(QWidget* widget, const QWidget* card, QAccessible::Role role)
        : QAccessibleWidget(widget, role), card_(card) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!CardInSight(card_)) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }
    // A text reads as what it shows.
    QString text(QAccessible::Text t) const override {
        // Labels inside a card name themselves by their text; the card itself keeps the accessible
        // name set when it was built.
        if (t == QAccessible::Name && widget() != card_)
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        return QAccessibleWidget::text(t);
    }

private:
    const QWidget* card_;
};

// Returning nullptr for every other object lets Qt use its default accessible interfaces for them.
QAccessibleInterface* CardAccessibleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (auto* card = dynamic_cast<TcxGridCard*>(widget))
        return new TcxCardAccessible(widget, card, QAccessible::Grouping);
    // Only labels whose direct parent is a card are wrapped; each gets the state of its card, so
    // the labels hide and show with it.
    if (qobject_cast<QLabel*>(widget) != nullptr)
        if (auto* card = dynamic_cast<TcxGridCard*>(widget->parentWidget()))
            return new TcxCardAccessible(widget, card, QAccessible::StaticText);
    return nullptr;
}

} // namespace

TcxGridCardView::TcxGridCardView(QWidget* parent) : QWidget(parent) {
    // A function-local static runs the installation once per process, however many views are
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CardAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label is made without a parent because the content widget it belongs to needs its
    // pointer first; it is reparented right after.
    noData_ = new QLabel;
    noData_->setObjectName(QStringLiteral("noDataText"));
    noData_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noData_->setForegroundRole(QPalette::PlaceholderText);
    noData_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_ = new TcxCardContent(this, noData_);
    noData_->setParent(content_);
    noData_->hide();
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(indent_, indent_, indent_, indent_);
    layout_->setSpacing(indent_);
    // The trailing stretch keeps the cards packed at the top; rebuild inserts each card at its row
    // index, which stays in front of it.
    layout_->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);
    // Presses on a card's labels reach the content widget unhandled.
    content_->installEventFilter(this);
    // Keys go to the view, which moves the focus from card to card; a double
    // click on the scroll bar counts as one on the view.
    setFocusPolicy(Qt::StrongFocus);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The viewport and the scroll bar are watched for presses, which give the view focus, and for
    // double clicks, which count as double clicks on the view.
    scroll_->verticalScrollBar()->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
}

TcxGridCardView::~TcxGridCardView() {
    for (const auto& c : connections_)
        disconnect(c);
}

void TcxGridCardView::setModel(QAbstractItemModel* sourceModel) {
    // Connections to the previous model are dropped first, so a replaced model no longer triggers
    // rebuilds.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = sourceModel;
    if (sourceModel) {
        // Every structural or data change rebuilds all cards; the view makes no finer-grained
        // updates.
        auto changed = [this] { invalidate(); };
        QAbstractItemModel* m = sourceModel;
        connections_ = {
            connect(m, &QAbstractItemModel::modelReset, this, changed),
            connect(m, &QAbstractItemModel::layoutChanged, this, changed),
            connect(m, &QAbstractItemModel::rowsInserted, this, changed),
            connect(m, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(m, &QAbstractItemModel::columnsInserted, this, changed),
            connect(m, &QAbstractItemModel::columnsRemoved, this, changed),
            connect(m, &QAbstractItemModel::dataChanged, this, changed),
            connect(m, &QAbstractItemModel::headerDataChanged, this, changed),
        };
    }
    invalidate();
}

int TcxGridCardView::cardCount() const {
    return source_ ? source_->rowCount() : 0;
}

void TcxGridCardView::setFocusedSourceRow(int sourceRow) {
    // Any row outside 0..cardCount()-1 turns into -1, so no card is focused.
    if (sourceRow < -1 || sourceRow >= cardCount())
        sourceRow = -1;
    if (sourceRow == focused_)
        return;
    focused_ = sourceRow;
    updateHighlight();
    // Scrolling needs built cards with current geometry, so it is skipped while the cards are
    // stale; the focus still moves.
    if (QWidget* card = focused_ >= 0 && !dirty_ ? cards_[std::size_t(focused_)] : nullptr) {
        // A card taller than the view shows from its top.
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int top = card->y() - indent_;
        const int bottom = card->y() + card->height() + indent_;
        // With a viewport 300 high, the bar at 0, indent 7 and a card at y 400 of height 80: top
        // 393, bottom 487, and 487 > 300 sets the bar to 187.
        if (top < bar->value() || bottom - top > scroll_->viewport()->height())
            bar->setValue(top);
        else if (bottom > bar->value() + scroll_->viewport()->height())
            bar->setValue(bottom - scroll_->viewport()->height());
    }
    emit focusedRowChanged();
}

void TcxGridCardView::setCardIndent(int indent) {
    indent_ = indent;
    // Only the layout is updated; the scroll and page arithmetic read indent_ directly.
    layout_->setContentsMargins(indent, indent, indent, indent);
    layout_->setSpacing(indent);
}

QString TcxGridCardView::rowCaption(int column) const {
    return source_ ? source_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()
                   : QString();
}

QString TcxGridCardView::cardText(int sourceRow, int column) const {
    return source_ ? source_->index(sourceRow, column).data(Qt::DisplayRole).toString() : QString();
}

QWidget* TcxGridCardView::cardWidget(int sourceRow) {
    // Builds stale cards at once, so the pointer returned belongs to the current rows; the next
    // rebuild deletes it.
    ensureBuilt();
    if (sourceRow < 0 || std::size_t(sourceRow) >= cards_.size())
        return nullptr;
    return cards_[std::size_t(sourceRow)];
}

QString TcxGridCardView::noDataText() const {
    return cxGetResourceString(&scxGridNoDataInfoText);
}

void TcxGridCardView::invalidate() {
    // The focus is clamped to the new last row, and set to the first row when none was focused, so
    // whenever rows exist after a change one card is focused; no rows gives -1.
    if (focused_ >= cardCount())
        focused_ = cardCount() > 0 ? cardCount() - 1 : -1;
    if (focused_ < 0 && cardCount() > 0)
        focused_ = 0;
    // While a rebuild is already queued, further changes only adjust the focus, so a burst of
    // model signals builds the cards once.
    if (dirty_)
        return;
    dirty_ = true;
    QTimer::singleShot(0, this, [this] { ensureBuilt(); });
}

void TcxGridCardView::ensureBuilt() {
    if (dirty_)
        rebuild();
}

void TcxGridCardView::rebuild() {
    dirty_ = false;
    for (TcxGridCard* card : cards_)
        delete card;
    cards_.clear();
    const int rows = cardCount();
    cards_.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        auto* card = new TcxGridCard(this, r, content_);
        layout_->insertWidget(r, card);
        cards_.push_back(card);
    }
    // dirty_ is already false here, so the highlight is applied to the new cards.
    updateHighlight();
    // Repaints the content so the no-data label follows the new row count.
    content_->update();
}

void TcxGridCardView::updateHighlight() {
    // Stale cards may no longer match the rows, so they are left as they are until the rebuild.
    if (dirty_)
        return;
    for (std::size_t i = 0; i < cards_.size(); ++i)
        cards_[i]->setFocused(int(i) == focused_);
}

void TcxGridCardView::showEvent(QShowEvent* event) {
    // Builds any pending cards before the first paint, so the view is never shown with stale
    // cards.
    ensureBuilt();
    QWidget::showEvent(event);
}

int TcxGridCardView::cardsPerPage() const {
    const QWidget* first = !dirty_ && !cards_.empty() ? cards_.front() : nullptr;
    // Every card is taken to be as tall as the first one; with a viewport of 300 and a step of
    // 80+7 a page is 3 cards, and never fewer than 1.
    const int step = first ? first->height() + indent_ : 0;
    return step > 0 ? std::max(1, scroll_->viewport()->height() / step) : 1;
}

void TcxGridCardView::keyPressEvent(QKeyEvent* event) {
    const int count = cardCount();
    int to = focused_;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // From no focus (-1) both directions clamp to the first card.
        to = focused_ - 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        to = focused_ + 1;
        break;
    case Qt::Key_PageUp:
        to = focused_ - cardsPerPage();
        break;
    case Qt::Key_PageDown:
        to = focused_ + cardsPerPage();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused_ >= 0)
            emit activated();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (count > 0) {
        // Built cards are needed so that setFocusedSourceRow can scroll the newly focused card
        // into view.
        ensureBuilt();
        setFocusedSourceRow(std::clamp(to, 0, count - 1));
    }
}

void TcxGridCardView::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit dblClick();
}

bool TcxGridCardView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Presses on the viewport and the scroll bar give the view focus here; presses on the content
    // do so further down, after the card is picked.
    if (type == QEvent::MouseButtonPress && watched != content_)
        setFocus(Qt::MouseFocusReason);
    if (type == QEvent::MouseButtonDblClick &&
        (watched == scroll_->verticalScrollBar() || watched == scroll_->viewport())) {
        emit dblClick();
        // The double click is not consumed, so the scroll bar and viewport still handle it.
        return false;
    }
    if (watched != content_ ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return QWidget::eventFilter(watched, event);
    // The card under the press, through the labels it holds.
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A press on a label is propagated up to the content widget; its position, relative to the
    // content, leads back through childAt and the parent chain to the card, while a press between
    // cards finds none and leaves the focus as it is.
    for (QObject* o = content_->childAt(pos); o && o != content_; o = o->parent()) {
        if (auto* card = dynamic_cast<TcxGridCard*>(o)) {
            setFocusedSourceRow(card->row());
            break;
        }
    }
    setFocus(Qt::MouseFocusReason);
    if (type == QEvent::MouseButtonDblClick) {
        emit dblClick();
        return true; // counted once, not again by the viewport
    }
    return QWidget::eventFilter(watched, event);
}
