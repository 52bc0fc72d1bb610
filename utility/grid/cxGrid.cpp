#include "cxGrid.h"

#include "cxFilterDialog.h"
#include "cxGridModels.h"
#include "cxGridNewRow.h"

#include <QAbstractProxyModel>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

const char* const kColumnMime = "application/x-korvela-grid-column";
constexpr int kFilterButtonWidth = 14;
constexpr int kEdgeWidth = 4; // a press this close to a section's edge resizes it

// The filter button of a header section: at its right edge, left of the
// strip where a drag resizes the section, and never more than a third of a
// narrow section, so that a click on the rest of it still sorts.
QRect filterButtonIn(const QRect& section) {
    const int w = section.width();
    const int width = std::min(kFilterButtonWidth, w / 3);
    const int edge = std::min(kEdgeWidth, w / 8);
    return QRect(section.right() + 1 - edge - width, section.top(), width, section.height());
}

QString text(const TcxResourceString& rs) {
    return cxGetResourceString(&rs);
}

// Context menus are shown without waiting and delete themselves when closed.
void popUp(QMenu* menu, const QPoint& globalPos) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// A header section: its frame over the whole rect, the caption (elided) and
// the sort mark within `inner`, which leaves room for what the caller adds.
void drawHeaderSection(QPainter* p, const QWidget* w, const QStyleOptionHeader& opt,
                       const QRect& inner) {
    const QStyle* style = w->style();
    p->save();
    style->drawControl(QStyle::CE_HeaderSection, &opt, p, w);
    p->restore(); // some styles leave the painter clipped to nothing
    QStyleOptionHeader within = opt;
    within.rect = inner;
    QStyleOptionHeader part = within;
    part.rect = style->subElementRect(QStyle::SE_HeaderLabel, &within, w);
    part.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, part.rect.width());
    p->save();
    style->drawControl(QStyle::CE_HeaderLabel, &part, p, w);
    p->restore();
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        part.rect = style->subElementRect(QStyle::SE_HeaderArrow, &within, w);
        p->save();
        style->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &part, p, w);
        p->restore();
    }
}

} // namespace

// The view's style with another room beside cell texts: the item view's
// text margin is the focus frame's margin plus one.
class TcxCellMarginStyle : public QProxyStyle {
public:
    TcxCellMarginStyle(int margin, QObject* owner)
        : QProxyStyle(QApplication::style()->name()), margin_(margin) {
        setParent(owner);
    }
    int margin() const { return margin_; }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin)
            return margin_ - 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int margin_;
};

// ---------------------------------------------------------------------------
// Pieces of the view.

// Header: a filter button at the right of each section; a header dragged
// above the header (onto the group-by box) groups by its column.
class TcxGridHeader : public QHeaderView {
public:
    explicit TcxGridHeader(TcxGridTableView* view) : QHeaderView(Qt::Horizontal), view_(view) {
        setSectionsClickable(true);
        setSortIndicatorShown(false);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    QRect filterButtonRect(int logical) const {
        return filterButtonIn(
            QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()));
    }

protected:
    // The caption and the sort mark keep clear of the filter button at the
    // section's right edge, drawn over them otherwise.
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        if (!rect.isValid())
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logical);
        opt.rect = rect;
        const bool filtered = view_->filter().count(logical) != 0;
        const bool button = filtered || logical == hover_;
        const QRect buttonRect = filterButtonIn(rect);
        drawHeaderSection(painter, this, opt,
                          button ? rect.adjusted(0, 0, buttonRect.left() - rect.right() + 1, 0)
                                 : rect);
        painter->save();
        if (button) {
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = QRect(buttonRect.left() + 2, rect.top() + (rect.height() - 8) / 2,
                               std::max(buttonRect.width() - 4, 4), 8);
            if (filtered) { // a column with a filter shows it in the highlight colour
                const QColor c = arrow.palette.color(QPalette::Highlight);
                arrow.palette.setColor(QPalette::ButtonText, c);
                arrow.palette.setColor(QPalette::WindowText, c);
            }
            style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
        }
        painter->restore();
    }

    void mousePressEvent(QMouseEvent* e) override {
        const int logical = logicalIndexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && logical >= 0 &&
            filterButtonRect(logical).contains(e->position().toPoint())) {
            view_->showFilterDropDown(
                logical, mapToGlobal(QPoint(sectionViewportPosition(logical), height())));
            return;
        }
        // A press on a section edge resizes; elsewhere it may start a drag.
        const bool edge = nearSectionEdge(e->position().toPoint().x());
        pressed_ = e->button() == Qt::LeftButton && !edge ? logical : -1;
        pressPos_ = e->position().toPoint();
        QHeaderView::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const int over = logicalIndexAt(e->position().toPoint());
        if (over != hover_) {
            hover_ = over;
            viewport()->update();
        }
        if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - pressPos_).manhattanLength() >=
                QApplication::startDragDistance()) {
            const int column = pressed_;
            pressed_ = -1;
            auto* mime = new QMimeData;
            mime->setData(kColumnMime, QByteArray::number(column));
            auto* drag = new QDrag(this);
            drag->setMimeData(mime);
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

    // A quick second click sorts the other way, as a slow one does; only a
    // double click on a section edge keeps its own meaning.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (nearSectionEdge(e->position().toPoint().x())) {
            QHeaderView::mouseDoubleClickEvent(e);
            return;
        }
        mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(e);
    }

    void leaveEvent(QEvent* e) override {
        hover_ = -1;
        viewport()->update();
        QHeaderView::leaveEvent(e);
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        const int logical = logicalIndexAt(e->pos());
        if (logical >= 0)
            popUp(view_->createHeaderMenu(logical, this), e->globalPos());
    }

private:
    bool nearSectionEdge(int x) const {
        const int logical = logicalIndexAt(x);
        if (logical < 0)
            return true;
        const int left = sectionViewportPosition(logical);
        return x - left < kEdgeWidth || left + sectionSize(logical) - x < kEdgeWidth;
    }

    TcxGridTableView* view_;
    int pressed_ = -1;
    int hover_ = -1;
    QPoint pressPos_;
};

// The tree view shows the "no data" text over an empty grid in a label, so
// that assistive tools read it too; the text is read when painted.
class TcxGridTree : public QTreeView {
public:
    explicit TcxGridTree(TcxGridTableView* view) : view_(view) {
        noData_ = new QLabel(viewport());
        noData_->setObjectName(QStringLiteral("noDataText"));
        noData_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        noData_->setForegroundRole(QPalette::PlaceholderText);
        noData_->setAttribute(Qt::WA_TransparentForMouseEvents);
        noData_->hide();
    }
    QLabel* noDataLabel() const { return noData_; }

    // Shown while there are no rows, over the whole viewport.  Assistive
    // tools see the view's cells and headers, not the viewport's children:
    // the view describes itself with the text while it has no rows.
    void updateNoData() {
        const bool empty = model() == nullptr || model()->rowCount() == 0;
        const QString t = view_->noDataText();
        if (noData_->text() != t)
            noData_->setText(t);
        noData_->setGeometry(viewport()->rect().adjusted(4, 8, -4, -4));
        if (noData_->isHidden() == empty)
            noData_->setVisible(empty);
        const QString description = empty ? t : QString();
        if (accessibleDescription() != description)
            setAccessibleDescription(description);
    }

private:
    // A key that moves the focused row, and the highlight with it: Shift
    // extends the highlight instead.
    bool movesHighlight(const QKeyEvent* key) const {
        return selectionMode() == ExtendedSelection && cxIsRowMoveKey(key->key()) &&
               !(key->modifiers() & Qt::ShiftModifier);
    }

protected:
    // Qt's views move only the focus on Ctrl with a move key; here every key
    // that moves the focused row moves the highlight with it (Shift still
    // extends it, Ctrl+Space still toggles a row).
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        const QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
        if (event == nullptr || event->type() != QEvent::KeyPress ||
            flags != QItemSelectionModel::NoUpdate ||
            !movesHighlight(static_cast<const QKeyEvent*>(event)))
            return flags;
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }

    // A move key that leaves the focus where it is (Ctrl+Home on the first
    // row) still leaves the highlight on the focused row alone.
    void keyPressEvent(QKeyEvent* e) override {
        const QPersistentModelIndex before = currentIndex();
        QTreeView::keyPressEvent(e);
        const QModelIndex now = currentIndex();
        if (now.isValid() && now == before && movesHighlight(e) &&
            selectionModel()->selectedRows().size() != 1)
            selectionModel()->select(now, QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    }

    void paintEvent(QPaintEvent* e) override {
        updateNoData();
        QTreeView::paintEvent(e);
    }

    // A group row is spanned over the whole row from its first column; while
    // that column is hidden the tree would draw nothing there, so the row is
    // drawn per cell and its text over the cells from the first shown one.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        QTreeView::drawRow(p, option, index);
        const TcxGridGroupModel* groups = view_->groupModel();
        if (index.model() != groups || groups->rowKind(index) != TcxGridGroupModel::GroupRow ||
            isFirstColumnSpanned(index.row(), index.parent()))
            return;
        const QModelIndex caption = index.siblingAtColumn(groups->captionColumn());
        const QRect cell = visualRect(caption);
        const QRect r(cell.left() + 4, option.rect.top(), viewport()->width() - cell.left() - 8,
                      option.rect.height());
        QFont f = option.font;
        f.setBold(true);
        p->save();
        p->setFont(f);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(
            r, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(f).elidedText(caption.data().toString(), Qt::ElideRight, r.width()));
        p->restore();
    }
    void resizeEvent(QResizeEvent* e) override {
        QTreeView::resizeEvent(e);
        updateNoData();
    }

private:
    TcxGridTableView* view_;
    QLabel* noData_;
};

// Cell styles and alignment from the view; edits written through the guard.
class TcxGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TcxGridCellDelegate(TcxGridTableView* view) : QStyledItemDelegate(view), view_(view) {}

    // A little room above and below the text, so rows and editors are not
    // cramped.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        if (column < 0 || column >= view_->columnCount())
            return;
        if (index.model() == view_->groupModel_ &&
            view_->groupModel_->rowKind(index) == TcxGridGroupModel::GroupRow &&
            !view_->tree_->isFirstColumnSpanned(index.row(), index.parent()))
            option->text.clear(); // drawn over the whole row by the tree
        if (index.model() == view_->groupModel_ &&
            view_->groupModel_->rowKind(index) == TcxGridGroupModel::FooterRow) {
            option->backgroundBrush = option->palette.button();
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        const Qt::Alignment a = view_->columns_[column]->alignment();
        if (a != Qt::Alignment())
            option->displayAlignment = a | Qt::AlignVCenter;
        if (!view_->style_)
            return;
        const int row = view_->sourceRowOf(index);
        if (row < 0)
            return;
        const TcxStyle* s = view_->style_(row, column);
        if (s == nullptr)
            return;
        if (s->color.isValid())
            option->backgroundBrush = s->color;
        if (s->textColor.isValid()) {
            option->palette.setColor(QPalette::Text, s->textColor);
            option->palette.setColor(QPalette::HighlightedText, s->textColor);
        }
        if (s->hasFont)
            option->font = s->font;
    }

    // Cells are edited as text in a plain line edit: the source (the data
    // set's entry filters) decides what it accepts, so the editor must let
    // through anything the operator types (a sign, more decimals, a word).
    // Only a yes/no value keeps Qt's own editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.data(Qt::EditRole).typeId() == QMetaType::Bool)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* edit = new QLineEdit(parent);
        edit->setAccessibleName(
            index.model()->headerData(index.column(), Qt::Horizontal).toString());
        edit->setFrame(false);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        edit->setAlignment((opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(editText(index));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // The text an editor starts with: the value as one would type it, with
    // no thousands separators or display format, the locale's decimal point.
    static QString editText(const QModelIndex& index) {
        const QVariant v = index.data(Qt::EditRole);
        if (cxIsBlank(v))
            return QString();
        switch (v.typeId()) {
        case QMetaType::QString:
            return v.toString();
        case QMetaType::Double:
        case QMetaType::Float: {
            QLocale locale = QLocale::system();
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(v.toDouble(), 'g', 15);
        }
        default:
            if (cxIsNumeric(v))
                return v.toString();
            return index.data(Qt::DisplayRole).toString();
        }
    }

    // The value goes straight to the source model, inside the guard: a
    // refusal thrown by the source must not unwind through Qt's frames.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QMetaProperty user = editor->metaObject()->userProperty();
        if (!user.isValid())
            return;
        const QVariant value = user.read(editor);
        QAbstractItemModel* source = view_->model();
        const int row = view_->sourceRowOf(index);
        auto write = [&] {
            if (source != nullptr && row >= 0)
                source->setData(source->index(row, index.column()), value, Qt::EditRole);
            else
                model->setData(index, value, Qt::EditRole);
        };
        if (view_->guard_) {
            view_->guard_(write);
            return;
        }
        try {
            write();
        } catch (...) {
            // Refused by the source; the cell keeps its value.
        }
    }

private:
    TcxGridTableView* view_;
};

// The box above the grid: its caption, or a button per grouped column.
// A header dropped here groups by its column; a button dragged out of the
// box ungroups; a click on a button turns its sort order round.
class TcxGroupByBox : public QWidget {
public:
    explicit TcxGroupByBox(TcxGridTableView* view) : view_(view) {
        setAcceptDrops(true);
        setMinimumHeight(fontMetrics().height() * 2 + 8);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Dark);
        // A label rather than painted text, so assistive tools read it.
        caption_ = new QLabel(this);
        caption_->setObjectName(QStringLiteral("groupByBoxCaption"));
        caption_->setForegroundRole(QPalette::BrightText);
        caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
        updateCaption();
    }

    // Texts are read when shown, so replaced texts take effect.
    void updateCaption() {
        const QString t = text(scxGridGroupByBoxCaption);
        if (caption_->text() != t)
            caption_->setText(t);
        caption_->setGeometry(rect().adjusted(8, 0, -8, 0));
        const bool show = view_->groupColumns().isEmpty();
        if (caption_->isHidden() == show)
            caption_->setVisible(show);
        QStringList names;
        for (int column : view_->groupColumns())
            names << view_->column(column)->caption();
        setAccessibleName(show ? t : names.join(QStringLiteral(", ")));
    }
    QLabel* caption() const { return caption_; }

    // A grouped column shows as a header section with its group order's
    // sort mark.
    QStyleOptionHeader buttonOption(int column) const {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.text = view_->column(column)->caption();
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.orientation = Qt::Horizontal;
        opt.state |= QStyle::State_Horizontal | QStyle::State_Raised;
        // The header's own convention for the mark's direction.
        opt.sortIndicator = view_->groupOrder(column) == Qt::AscendingOrder
                                ? QStyleOptionHeader::SortDown
                                : QStyleOptionHeader::SortUp;
        return opt;
    }

    std::vector<std::pair<int, QRect>> buttons() const {
        std::vector<std::pair<int, QRect>> out;
        int x = 6;
        int y = 4;
        const QFontMetrics fm = fontMetrics();
        for (int column : view_->groupColumns()) {
            const QStyleOptionHeader opt = buttonOption(column);
            const QSize size =
                style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
            const QRect r(x, y, std::max(size.width(), fm.horizontalAdvance(opt.text) + 32),
                          fm.height() + 8);
            out.emplace_back(column, r);
            x = r.right() + 4;
            y += 2;
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        updateCaption();
        QPainter p(this);
        const auto bs = buttons();
        if (bs.empty())
            return;
        for (const auto& [column, r] : bs) {
            QStyleOptionHeader opt = buttonOption(column);
            opt.rect = r;
            drawHeaderSection(&p, this, opt, r.adjusted(4, 0, 0, 0));
            p.setPen(palette().color(QPalette::Shadow));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(kColumnMime))
            e->acceptProposedAction();
    }

    void dropEvent(QDropEvent* e) override {
        bool ok = false;
        const int column = e->mimeData()->data(kColumnMime).toInt(&ok);
        if (!ok || column < 0 || column >= view_->columnCount())
            return;
        view_->groupByColumn(column);
        e->acceptProposedAction();
    }

    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = -1;
        for (const auto& [column, r] : buttons())
            if (r.contains(e->position().toPoint()))
                pressed_ = column;
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        const int column = pressed_;
        pressed_ = -1;
        if (column < 0)
            return;
        if (!rect().contains(e->position().toPoint())) {
            view_->ungroupColumn(column);
            return;
        }
        const bool asc = view_->groupOrder(column) == Qt::AscendingOrder;
        view_->setGroupOrder(column, asc ? Qt::DescendingOrder : Qt::AscendingOrder);
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        updateCaption();
    }

private:
    TcxGridTableView* view_;
    QLabel* caption_;
    int pressed_ = -1;
};

// Footer: one cell per shown column with the column's summary.
class TcxGridFooter : public QWidget {
public:
    explicit TcxGridFooter(TcxGridTableView* view) : view_(view) {
        setMinimumHeight(fontMetrics().height() + 8);
    }

    int columnAt(int x) const {
        const QTreeView* tree = view_->treeView();
        return tree->header()->logicalIndexAt(x - tree->viewport()->x());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QTreeView* tree = view_->treeView();
        const QHeaderView* h = tree->header();
        for (int c = 0; c < view_->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect cell(tree->viewport()->x() + h->sectionViewportPosition(c), 1,
                             h->sectionSize(c), height() - 2);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const QString s = view_->footerText(c);
            if (s.isEmpty())
                continue;
            p.setPen(palette().color(QPalette::ButtonText));
            Qt::Alignment a = view_->column(c)->alignment();
            if (a == Qt::Alignment())
                a = Qt::AlignRight;
            // Cut digits would show another number: elide instead.
            const int margin = view_->cellTextMargin();
            const QRect inner = cell.adjusted(margin, 0, -margin, 0);
            p.drawText(inner, a | Qt::AlignVCenter,
                       fontMetrics().elidedText(s, Qt::ElideRight, inner.width()));
        }
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        const int c = columnAt(e->pos().x());
        if (c >= 0)
            popUp(view_->createFooterMenu(c, this), e->globalPos());
    }

private:
    TcxGridTableView* view_;
};

// The panel under the grid while a filter is set: clear, switch on/off,
// the filter's text and the button that opens the filter dialog.
class TcxGridFilterPanel : public QWidget {
public:
    explicit TcxGridFilterPanel(TcxGridTableView* view) : view_(view) {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(4, 2, 4, 2);
        clear_ = new QToolButton(this);
        clear_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
        clear_->setAutoRaise(true);
        enabled_ = new QCheckBox(this);
        enabled_->setChecked(true);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        customize_ = new QPushButton(this);
        customize_->setObjectName(QStringLiteral("filterCustomizeButton"));
        lay->addWidget(clear_);
        lay->addWidget(enabled_);
        lay->addWidget(label_, 1);
        lay->addWidget(customize_);
        QObject::connect(clear_, &QToolButton::clicked, view_, [this] { view_->clearFilter(); });
        QObject::connect(enabled_, &QCheckBox::toggled, view_, [this](bool on) {
            view_->filterEnabled_ = on;
            view_->applyFilter();
        });
        QObject::connect(customize_, &QPushButton::clicked, view_, [this] {
            int column = view_->filter().empty() ? 0 : view_->filter().begin()->first;
            const QModelIndex current = view_->treeView()->currentIndex();
            if (current.isValid() && view_->filter().count(current.column()) != 0)
                column = current.column();
            view_->openFilterDialog(column);
        });
        updateTexts();
    }

    // Texts are read when shown and when replaced.
    void updateTexts() {
        customize_->setText(text(scxGridFilterCustomizeButtonCaption));
        clear_->setAccessibleName(text(cxSGridFilterClearButton));
        enabled_->setAccessibleName(text(cxSGridFilterActiveCheckBox));
        label_->setText(view_->filterText());
        enabled_->setChecked(view_->filterEnabled_);
    }

    QPushButton* customize() const { return customize_; }

protected:
    void paintEvent(QPaintEvent* e) override {
        updateTexts();
        QWidget::paintEvent(e);
    }
    void showEvent(QShowEvent* e) override {
        updateTexts();
        QWidget::showEvent(e);
    }

private:
    TcxGridTableView* view_;
    QToolButton* clear_;
    QCheckBox* enabled_;
    QLabel* label_;
    QPushButton* customize_;
};

bool cxIsRowMoveKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Columns.

QString TcxGridColumn::fieldName() const {
    const QAbstractItemModel* m = view_->model();
    if (m == nullptr)
        return QString();
    const QVariant user = m->headerData(index_, Qt::Horizontal, Qt::UserRole);
    if (user.isValid() && !user.toString().isEmpty())
        return user.toString();
    return m->headerData(index_, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString TcxGridColumn::caption() const {
    const QAbstractItemModel* m = view_->model();
    return m ? m->headerData(index_, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void TcxGridColumn::setVisible(bool visible) {
    visible_ = visible;
    view_->columnStateChanged(index_);
}

void TcxGridColumn::setWidth(int width) {
    width_ = std::max(width, 0);
    view_->applyColumnWidths();
}

void TcxGridColumn::setAlignment(Qt::Alignment a) {
    alignment_ = a;
    view_->columnStateChanged(index_);
}

void TcxGridColumn::setSummaryKind(TcxSummaryKind kind) {
    summary_ = kind;
    view_->columnStateChanged(index_);
}

// ---------------------------------------------------------------------------
// The view.

TcxGridTableView::TcxGridTableView(QWidget* parent) : QWidget(parent) {
    proxy_ = new TcxGridDataProxy(this);
    groupModel_ = new TcxGridGroupModel(
        proxy_, [this](int c) { return c < columnCount() ? columns_[c]->caption() : QString(); },
        this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    groupBox_ = new TcxGroupByBox(this);
    lay->addWidget(groupBox_);

    tree_ = new TcxGridTree(this);
    auto* header = new TcxGridHeader(this);
    tree_->setHeader(header);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    tree_->setUniformRowHeights(true);
    tree_->setRootIsDecorated(false);
    tree_->setItemsExpandable(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    tree_->setItemDelegate(new TcxGridCellDelegate(this));
    lay->addWidget(tree_, 1);

    footer_ = new TcxGridFooter(this);
    footer_->setVisible(false);
    lay->addWidget(footer_);
    filterPanel_ = new TcxGridFilterPanel(this);
    filterPanel_->setVisible(false);
    lay->addWidget(filterPanel_);

    connect(header, &QHeaderView::sectionClicked, this, [this](int c) {
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            if (c == sortColumn_)
                clearSorting();
            return;
        }
        const bool flip = c == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
        sortByColumn(c, flip ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    auto repaintFooter = [this] { footer_->update(); };
    connect(header, &QHeaderView::sectionResized, this,
            [this](int c, int, int size) { sectionResized(c, size); });
    connect(header, &QHeaderView::sectionResized, footer_, repaintFooter);
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, repaintFooter);
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (detailFactory_ && i.model() == groupModel_ &&
            groupModel_->rowKind(i) == TcxGridGroupModel::DataRow)
            makeDetail(i);
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!detailFactory_ || i.model() != groupModel_ ||
            groupModel_->rowKind(i) != TcxGridGroupModel::DataRow)
            return;
        const int row = sourceRowOf(i);
        openDetails_.removeIf(
            [&](const QPersistentModelIndex& p) { return !p.isValid() || p.row() == row; });
        dropDetail(row);
    });
    // Widths that follow the cells follow their changes.
    auto refit = [this] {
        if (autoWidth_ && fitContents_)
            fitColumns();
    };
    connect(proxy_, &QAbstractItemModel::modelReset, this, refit);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, refit);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, refit);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(proxy_, &QAbstractItemModel::layoutChanged, footer_, repaintFooter);
    connect(proxy_, &QAbstractItemModel::modelReset, footer_, repaintFooter);
    connect(proxy_, &QAbstractItemModel::rowsInserted, footer_, repaintFooter);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, footer_, repaintFooter);
    connect(proxy_, &QAbstractItemModel::dataChanged, footer_, repaintFooter);
    // Before the proxy's rows change, while the group rows still match them.
    auto capture = [this] { captureFocus(); };
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, capture);
    connect(proxy_, &QAbstractItemModel::layoutAboutToBeChanged, this, capture);
    connect(proxy_, &QAbstractItemModel::rowsAboutToBeInserted, this, capture);
    connect(proxy_, &QAbstractItemModel::rowsAboutToBeRemoved, this, capture);
    connect(proxy_, &QAbstractItemModel::rowsAboutToBeMoved, this, capture);
    // The no-data text follows the rows also while nothing is painted.
    auto noData = [this] { static_cast<TcxGridTree*>(tree_)->updateNoData(); };
    connect(proxy_, &QAbstractItemModel::modelReset, this, noData);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, noData);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, noData);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, noData);
    connect(cxResourceStringsChanged(), &TcxResourceStringsNotifier::changed, this,
            &TcxGridTableView::refreshTexts);
    // A click elsewhere in the window leaves the new row; another window (a
    // message box, a popup) taking the focus does not.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            const auto inTree = [this](const QWidget* w) {
                return w != nullptr && (w == tree_ || tree_->isAncestorOf(w));
            };
            if (inTree(old) && now != nullptr && !inTree(now) && now->window() == window())
                leaveNewRowLater();
        });
}

// The tree goes after this body; its focus leaving it then is no click elsewhere.
TcxGridTableView::~TcxGridTableView() {
    disconnect(focusWatch_);
}

void TcxGridTableView::setModel(QAbstractItemModel* sourceModel) {
    for (const auto& c : sourceConnections_)
        disconnect(c);
    sourceConnections_.clear();
    source_ = sourceModel;
    filter_.clear();
    groups_.clear();
    groupOrders_.clear();
    sortColumn_ = -1;
    proxy_->setViewFilter({});
    proxy_->setSortKeys({});
    proxy_->setSourceModel(sourceModel);
    groupModel_->setGroupColumns({});
    auto makeColumns = [this] {
        const int n = source_ ? source_->columnCount() : 0;
        if (n == columnCount())
            return;
        // A field that stays in the source keeps its column's settings.
        std::map<QString, std::unique_ptr<TcxGridColumn>> old;
        for (auto& c : columns_)
            if (!c->field_.isEmpty())
                old[c->field_] = std::move(c);
        columns_.clear();
        for (int i = 0; i < n; ++i) {
            auto c = std::make_unique<TcxGridColumn>(this, i);
            c->field_ = c->fieldName();
            if (auto it = old.find(c->field_); it != old.end()) {
                const TcxGridColumn& was = *it->second;
                c->visible_ = was.visible_;
                c->customizable_ = was.customizable_;
                c->width_ = was.width_;
                c->alignment_ = was.alignment_;
                c->summary_ = was.summary_;
            }
            columns_.push_back(std::move(c));
        }
        dropGoneColumns(n);
        updateSectionVisibility();
    };
    columns_.clear();
    makeColumns();
    if (source_) {
        // A source destroyed first leaves an empty view, not stale rows.
        sourceConnections_.push_back(
            connect(source_, &QObject::destroyed, this, [this] { setModel(nullptr); }));
        sourceConnections_.push_back(
            connect(source_, &QAbstractItemModel::modelReset, this, makeColumns));
        sourceConnections_.push_back(
            connect(source_, &QAbstractItemModel::columnsInserted, this, makeColumns));
        sourceConnections_.push_back(
            connect(source_, &QAbstractItemModel::columnsRemoved, this, makeColumns));
    }
    grouped_ = true; // force the switch below to set the view's model
    switchModel();
    filterPanel_->setVisible(false);
}

TcxGridColumn* TcxGridTableView::column(int i) {
    return i >= 0 && i < columnCount() ? columns_[i].get() : nullptr;
}

TcxGridColumn* TcxGridTableView::columnByFieldName(const QString& name) {
    for (const auto& c : columns_)
        if (c->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TcxGridTableView::setDataOptions(const DataOptions& options) {
    dataOptions_ = options;
    tree_->setEditTriggers(
        options.editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                        : QAbstractItemView::NoEditTriggers);
}

void TcxGridTableView::setDeleteConfirmation(std::function<bool(int)> confirm) {
    confirmDelete_ = std::move(confirm);
}

namespace {

// Runs a change of the source inside the view's guard: a refusal thrown by
// the source must not unwind through Qt's frames.
void runGuarded(const TcxGridTableView::EditGuard& guard, const std::function<void()>& change) {
    if (guard) {
        guard(change);
        return;
    }
    try {
        change();
    } catch (...) {
        // Refused by the source; nothing changed.
    }
}

} // namespace

void TcxGridTableView::insertRow() {
    if (source_ == nullptr)
        return;
    const int focused = focusedSourceRow();
    // Insert on a new row nobody typed into keeps that one where it is.
    TcxNewRowSource* rows = TcxNewRowSource::of(source_);
    if (isNewRow(focused) && rows != nullptr && !rows->newRowModified())
        return;
    // The focused record, not its row number: leaving a new row may move it.
    const QPersistentModelIndex at(focused >= 0 ? source_->index(focused, 0) : QModelIndex());
    leaveNewRow();
    const int row = at.isValid() ? at.row() : source_->rowCount();
    bool inserted = false;
    runGuarded(guard_, [&] { inserted = source_->insertRows(row, 1); });
    if (inserted)
        setFocusedSourceRow(row);
}

void TcxGridTableView::deleteSelectedRows() {
    if (source_ == nullptr)
        return;
    // The highlighted rows, not the focused one: the operator sees those.
    const QList<int> rows = selectedSourceRows();
    if (rows.isEmpty())
        return;
    if (confirmDelete_ && !confirmDelete_(int(rows.size())))
        return;
    const int place = visibleSourceRows().indexOf(rows.front());
    // By record: removing one row (a new row going first) moves the others.
    QList<QPersistentModelIndex> records;
    for (int r : rows)
        records << QPersistentModelIndex(source_->index(r, 0));
    runGuarded(guard_, [&] {
        for (const QPersistentModelIndex& p : records)
            if (p.isValid())
                source_->removeRows(p.row(), 1);
    });
    setFocusedVisibleRow(place);
}

// Columns the source no longer has (a closed or destroyed data set) take
// their grouping, sorting and filter with them.
void TcxGridTableView::dropGoneColumns(int columns) {
    const auto gone = [columns](int c) { return c >= columns; };
    const bool regroup = std::any_of(groups_.begin(), groups_.end(), gone);
    std::erase_if(groups_, gone);
    std::erase_if(groupOrders_, [&](const auto& g) { return gone(g.first); });
    const bool resort = sortColumn_ >= columns;
    if (resort)
        sortColumn_ = -1;
    if (std::erase_if(filter_, [&](const auto& f) { return gone(f.first); }) != 0) {
        proxy_->setViewFilter(filterEnabled_ ? filter_ : TcxViewFilter());
        filterPanel_->setVisible(!filter_.empty());
    }
    if (!regroup && !resort)
        return;
    applySort();
    if (regroup) {
        groupModel_->setGroupColumns(groups_);
        switchModel();
    }
    groupBox_->update();
}

bool TcxGridTableView::isNewRow(int sourceRow) const {
    return source_ != nullptr && sourceRow >= 0 && sourceRow == TcxNewRowSource::newRowIn(source_);
}

void TcxGridTableView::leaveNewRow() {
    TcxNewRowSource* rows = TcxNewRowSource::of(source_);
    if (rows == nullptr || endingNewRow_ || TcxNewRowSource::newRowIn(source_) < 0)
        return;
    const QScopedValueRollback<bool> once(endingNewRow_, true);
    runGuarded(guard_, [&] { rows->leaveNewRow(); });
    // A dropped row took the highlight with it: the focused row gets it back.
    if (TcxNewRowSource::newRowIn(source_) < 0)
        selectFocusedRow();
}

// Called while the models may still be in the middle of a change (a focus
// moved by a removal, say): the leave waits until they are settled.  The new
// row is not left when the operator is back in it by then.
void TcxGridTableView::leaveNewRowLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QWidget* focus = QApplication::focusWidget();
            const bool inTree = focus != nullptr && (focus == tree_ || tree_->isAncestorOf(focus));
            if (isNewRow(focusedSourceRow()) && (inTree || focus == nullptr))
                return;
            leaveNewRow();
        },
        Qt::QueuedConnection);
}

// Escape on the new row: it goes when nothing was typed into it, and the
// row that stood where it was (the last one, after an append) takes the
// focus and the highlight.  One with typed values stays.
bool TcxGridTableView::cancelNewRow() {
    const int row = focusedSourceRow();
    TcxNewRowSource* rows = TcxNewRowSource::of(source_);
    if (!isNewRow(row) || rows == nullptr)
        return false;
    const int place = visibleSourceRows().indexOf(row);
    bool dropped = false;
    runGuarded(guard_, [&] { dropped = rows->cancelNewRow(); });
    if (dropped)
        setFocusedVisibleRow(place);
    return true;
}

// The focus moved from the new row to another row: the new row is left once
// the models are settled.
void TcxGridTableView::focusedRowMoved(const QModelIndex& current, const QModelIndex& previous) {
    const int was = sourceRowOf(previous);
    if (was != sourceRowOf(current) && isNewRow(was))
        leaveNewRowLater();
}

void TcxGridTableView::setFocusedVisibleRow(int visibleRow) {
    const int rows = proxy_->rowCount();
    if (source_ == nullptr || rows == 0 || visibleRow < 0)
        return;
    setFocusedSourceRow(
        proxy_->mapToSource(proxy_->index(std::min(visibleRow, rows - 1), 0)).row());
}

// The focused row is the highlighted one after the view's own changes.
void TcxGridTableView::selectFocusedRow() {
    const QModelIndex current = tree_->currentIndex();
    if (!current.isValid())
        return;
    QItemSelectionModel* selection = tree_->selectionModel();
    if (!selection->isRowSelected(current.row(), current.parent()))
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(current);
}

bool TcxGridTableView::handleKey(QKeyEvent* e) {
    // (An open cell editor gets its own keys; they do not come here.)
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && cancelNewRow())
        return true;
    if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier && dataOptions_.inserting) {
        insertRow();
        return true;
    }
    if (e->key() == Qt::Key_Delete && mods == Qt::ControlModifier && dataOptions_.deleting) {
        deleteSelectedRows();
        return true;
    }
    return false;
}

void TcxGridTableView::columnStateChanged(int) {
    updateSectionVisibility();
    tree_->viewport()->update();
    footer_->update();
}

void TcxGridTableView::updateSectionVisibility() {
    {
        const QScopedValueRollback<bool> own(sizing_, true);
        applyColumnOrder();
        for (const auto& c : columns_) {
            const bool grouped =
                std::find(groups_.begin(), groups_.end(), c->index()) != groups_.end();
            tree_->setColumnHidden(c->index(), !c->visible() || grouped);
        }
    }
    std::vector<int> hidden;
    for (const auto& c : columns_)
        if (!c->visible())
            hidden.push_back(c->index());
    proxy_->setHiddenColumns(hidden);
    updateCaptionColumn();
    updateAccessibleTexts();
    applyColumnWidths();
}

void TcxGridTableView::setColumnOrder(const QStringList& fieldNames) {
    order_.assign(fieldNames.begin(), fieldNames.end());
    updateSectionVisibility();
}

QList<int> TcxGridTableView::columnOrder() const {
    QList<int> out;
    const QHeaderView* h = tree_->header();
    for (int v = 0; v < h->count(); ++v)
        out << h->logicalIndex(v);
    return out;
}

// The header forgets the order when the view's model is switched, so it is
// put back each time the sections change.
void TcxGridTableView::applyColumnOrder() {
    QHeaderView* h = tree_->header();
    std::vector<int> wanted;
    for (const QString& name : order_) {
        const auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) {
            return c->field_.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != columns_.end() && (*it)->index() < h->count())
            wanted.push_back((*it)->index());
    }
    for (const auto& c : columns_)
        if (std::find(wanted.begin(), wanted.end(), c->index()) == wanted.end() &&
            c->index() < h->count())
            wanted.push_back(c->index());
    for (int to = 0; to < int(wanted.size()); ++to) {
        const int from = h->visualIndex(wanted[size_t(to)]);
        if (from != to && from >= 0)
            h->moveSection(from, to);
    }
}

// Group rows show their text in the first column shown, whichever it is.
void TcxGridTableView::updateCaptionColumn() {
    const QHeaderView* h = tree_->header();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c)) {
            groupModel_->setCaptionColumn(c);
            tree_->setTreePosition(c);
            break;
        }
    }
    spanGroupRows(QModelIndex());
}

// Group rows span the whole row (their text is not cut at the first column)
// while the source's first column stands first; otherwise see the tree's
// drawRow.
void TcxGridTableView::spanGroupRows(const QModelIndex& parent) {
    if (!grouped_ || tree_->model() != groupModel_)
        return;
    const bool span = groupModel_->captionColumn() == 0;
    const int n = groupModel_->rowCount(parent);
    for (int r = 0; r < n; ++r) {
        const QModelIndex idx = groupModel_->index(r, 0, parent);
        if (groupModel_->rowKind(idx) != TcxGridGroupModel::GroupRow)
            return;
        tree_->setFirstColumnSpanned(r, parent, span);
        spanGroupRows(idx);
    }
}

// The group-by box names the grouped columns (or shows its caption) for
// assistive tools; hidden columns give them no text (the proxy's data).
void TcxGridTableView::updateAccessibleTexts() {
    if (auto* box = static_cast<TcxGroupByBox*>(groupBox_))
        box->updateCaption();
}

// Sections get the columns' own widths back: a model switch rebuilds the
// header, and a section hidden meanwhile (a grouped column) has no size to
// read.
void TcxGridTableView::applyColumnWidths() {
    if (autoWidth_) {
        fitColumns();
        return;
    }
    const QScopedValueRollback<bool> own(sizing_, true);
    QHeaderView* h = tree_->header();
    for (const auto& c : columns_)
        if (c->width() > 0 && c->index() < h->count() && !h->isSectionHidden(c->index()) &&
            h->sectionSize(c->index()) != c->width())
            h->resizeSection(c->index(), c->width());
}

void TcxGridTableView::setColumnAutoWidth(bool on) {
    autoWidth_ = on;
    applyColumnWidths();
}

namespace {

// The shown columns, left to right.
std::vector<int> shownSections(const QHeaderView* h) {
    std::vector<int> out;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c))
            out.push_back(c);
    }
    return out;
}

} // namespace

// Shares the viewport's width out in proportion to the columns' widths,
// which are left as they are, so repeated resizes do not drift.
void TcxGridTableView::fitColumns() {
    QHeaderView* h = tree_->header();
    const std::vector<int> shown = shownSections(h);
    const int room = tree_->viewport()->width();
    if (shown.empty() || room <= 0)
        return;
    const std::vector<double> content =
        fitContents_ ? contentShares(shown, room) : std::vector<double>();
    auto share = [&](int c) {
        const int w = c < columnCount() ? columns_[c]->width() : 0;
        if (w > 0)
            return double(w);
        if (!content.empty())
            return content[size_t(std::find(shown.begin(), shown.end(), c) - shown.begin())];
        return double(h->defaultSectionSize());
    };
    double total = 0;
    for (int c : shown)
        total += share(c);
    const QScopedValueRollback<bool> own(sizing_, true);
    // The view sizes the sections itself; a section left to the header's
    // own stretching could neither be sized here nor by the operator.
    for (int c = 0; c < h->count(); ++c)
        if (h->sectionResizeMode(c) != QHeaderView::Interactive)
            h->setSectionResizeMode(c, QHeaderView::Interactive);
    double sum = 0;
    int left = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        sum += share(shown[i]);
        const int right = i + 1 == shown.size() ? room : int(std::lround(room * sum / total));
        const int size = std::max(right - left, h->minimumSectionSize());
        h->resizeSection(shown[i], size);
        left += size;
    }
}

void TcxGridTableView::setColumnFitContents(bool on) {
    fitContents_ = on;
    // Narrow numbers give their room to wide texts.
    tree_->header()->setMinimumSectionSize(on ? 16 : -1);
    applyColumnWidths();
}

void TcxGridTableView::setCellTextMargin(int pixels) {
    QStyle* old = marginStyle_;
    marginStyle_ = pixels >= 0 ? new TcxCellMarginStyle(pixels, this) : nullptr;
    tree_->setStyle(marginStyle_);
    delete old;
    footer_->update();
    applyColumnWidths();
}

int TcxGridTableView::cellTextMargin() const {
    return tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1;
}

// The width a column's texts need: its widest cell (the first column also
// holds the tree's indentation) and its footer.
int TcxGridTableView::contentWidth(int column) const {
    const QHeaderView* h = tree_->header();
    int width = 0;
    const int rows = std::min(proxy_->rowCount(), 5000);
    QStyleOptionViewItem option;
    option.initFrom(tree_);
    option.widget = tree_; // the view's own style measures the text margin
    option.font = tree_->font();
    option.fontMetrics = QFontMetrics(option.font);
    QAbstractItemDelegate* delegate = tree_->itemDelegate();
    for (int r = 0; r < rows; ++r) {
        const QModelIndex idx = proxy_->index(r, column);
        if (!idx.data(Qt::DisplayRole).toString().isEmpty())
            width = std::max(width, delegate->sizeHint(option, idx).width());
    }
    if (footerVisible_ && column < columnCount() &&
        columns_[size_t(column)]->summaryKind() != TcxSummaryKind::None) {
        const QString f = footerText(column);
        if (!f.isEmpty())
            width =
                std::max(width, footer_->fontMetrics().horizontalAdvance(f) + 2 * cellTextMargin());
    }
    const int treeColumn = tree_->treePosition() >= 0 ? tree_->treePosition() : h->logicalIndex(0);
    if (column == treeColumn) {
        const int depth = int(groups_.size()) + (tree_->rootIsDecorated() ? 1 : 0);
        width += depth * tree_->indentation();
    }
    return std::max(width, h->minimumSectionSize());
}

// Widths that hold every column's texts; what the view has beyond that goes
// first to captions that would be cut, then to all in proportion. When the
// texts need more than the view has, the narrow columns keep their whole
// texts and the widest ones are cut to one common width, so as few texts as
// possible are cut and none by more than it must.
std::vector<double> TcxGridTableView::contentShares(const std::vector<int>& shown, int room) const {
    const QHeaderView* h = tree_->header();
    std::vector<double> want, caption;
    double total = 0, deficit = 0;
    for (int c : shown) {
        const double w = contentWidth(c);
        // Room for the caption, the sort mark and the filter button.
        const double hw = h->sectionSizeHint(c) + kFilterButtonWidth + kEdgeWidth;
        want.push_back(w);
        caption.push_back(std::max(0.0, hw - w));
        total += w;
        deficit += std::max(0.0, hw - w);
    }
    double extra = room - total;
    if (extra < 0) {
        std::vector<double> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        double level = 0, below = 0; // the common width, and what narrower columns take
        for (size_t i = 0; i < sorted.size(); ++i) {
            level = (room - below) / double(sorted.size() - i);
            if (level <= sorted[i])
                break;
            below += sorted[i];
        }
        for (double& w : want)
            w = std::min(w, level);
        return want;
    }
    const double toCaptions = std::min(extra, deficit);
    for (size_t i = 0; i < want.size(); ++i)
        if (deficit > 0)
            want[i] += caption[i] * toCaptions / deficit;
    extra -= toCaptions;
    const double sum = total + toCaptions;
    if (extra > 0 && sum > 0) {
        const std::vector<double> base = want;
        for (size_t i = 0; i < want.size(); ++i)
            want[i] += extra * base[i] / sum;
    }
    return want;
}

void TcxGridTableView::sectionResized(int column, int newSize) {
    if (sizing_ || newSize <= 0 || column < 0 || column >= columnCount())
        return;
    if (!autoWidth_) {
        columns_[column]->width_ = newSize;
        return;
    }
    // The operator's resize: the columns to the right share what is left.
    QHeaderView* h = tree_->header();
    const std::vector<int> shown = shownSections(h);
    const auto at = std::find(shown.begin(), shown.end(), column);
    const int room = tree_->viewport()->width();
    if (at == shown.end() || at + 1 == shown.end() || room <= 0) {
        fitColumns(); // the last column keeps the grid's right edge
        return;
    }
    const QScopedValueRollback<bool> own(sizing_, true);
    int before = 0;
    for (auto it = shown.begin(); it != at; ++it)
        before += h->sectionSize(*it);
    const std::vector<int> after(at + 1, shown.end());
    const int minimum = h->minimumSectionSize();
    const int limit = room - before - minimum * int(after.size());
    int size = newSize;
    if (size > limit && limit >= minimum) {
        size = limit;
        h->resizeSection(column, size);
    }
    const int rest = room - before - size;
    double total = 0;
    for (int c : after)
        total += std::max(h->sectionSize(c), 1);
    double sum = 0;
    int left = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        sum += std::max(h->sectionSize(after[i]), 1);
        const int right = i + 1 == after.size() ? rest : int(std::lround(rest * sum / total));
        const int s = std::max(right - left, minimum);
        h->resizeSection(after[i], s);
        left += s;
    }
    for (int c : shown)
        columns_[c]->width_ = h->sectionSize(c);
}

bool TcxGridTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Also when shown: section modes set after the auto width was turned on
    // are put right before the operator sees them.
    if (autoWidth_ && watched == tree_->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Model switch between the plain proxy and the group tree: the header is
// rebuilt, and updateSectionVisibility gives the sections their widths back.
void TcxGridTableView::switchModel() {
    // Details hang under the rows of the group model (flat without groups).
    const bool wantGrouped = !groups_.empty() || bool(detailFactory_);
    if (wantGrouped == grouped_)
        return;
    QItemSelectionModel* old = tree_->selectionModel();
    grouped_ = wantGrouped;
    {
        const QScopedValueRollback<bool> own(sizing_, true); // sections made anew
        tree_->setModel(grouped_ ? static_cast<QAbstractItemModel*>(groupModel_) : proxy_);
    }
    if (tree_->selectionModel() != old)
        delete old; // the view does not delete the selection model it replaced
    tree_->setRootIsDecorated(grouped_);
    tree_->setUniformRowHeights(!detailFactory_);
    // After the view's own handlers, which close every group on a reset.
    disconnect(groupModel_, &QAbstractItemModel::modelAboutToBeReset, this,
               &TcxGridTableView::saveExpanded);
    disconnect(groupModel_, &QAbstractItemModel::modelReset, this,
               &TcxGridTableView::restoreExpanded);
    if (grouped_) {
        connect(groupModel_, &QAbstractItemModel::modelAboutToBeReset, this,
                &TcxGridTableView::saveExpanded);
        connect(groupModel_, &QAbstractItemModel::modelReset, this,
                &TcxGridTableView::restoreExpanded);
    }
    tree_->header()->setSectionsClickable(true); // setModel turns clicks off
    connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TcxGridTableView::focusedRowMoved);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TcxGridTableView::focusedRowChanged);
    updateSectionVisibility();
    applySort();
    restoreExpanded();
}

int TcxGridTableView::sourceRowOf(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid() || source_ == nullptr)
        return -1;
    int proxyRow = viewIndex.row();
    if (viewIndex.model() == groupModel_)
        proxyRow = groupModel_->proxyRow(viewIndex);
    else if (viewIndex.model() != proxy_)
        return -1;
    if (proxyRow < 0)
        return -1;
    return proxy_->mapToSource(proxy_->index(proxyRow, 0)).row();
}

int TcxGridTableView::focusedSourceRow() const {
    return sourceRowOf(tree_->currentIndex());
}

void TcxGridTableView::setFocusedSourceRow(int sourceRow) {
    setFocusedSourceRow(sourceRow, tree_->currentIndex().column());
}

void TcxGridTableView::setFocusedSourceRow(int sourceRow, int column) {
    if (source_ == nullptr)
        return;
    const QModelIndex p = proxy_->mapFromSource(source_->index(sourceRow, 0));
    if (!p.isValid())
        return;
    column = std::clamp(column, 0, std::max(columnCount() - 1, 0));
    const QModelIndex v =
        grouped_ ? groupModel_->indexOfProxyRow(p.row(), column) : proxy_->index(p.row(), column);
    for (QModelIndex g = v.parent(); g.isValid(); g = g.parent())
        tree_->expand(g);
    tree_->selectionModel()->setCurrentIndex(v, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    tree_->scrollTo(v);
}

QList<int> TcxGridTableView::selectedSourceRows() const {
    std::vector<std::pair<int, int>> rows; // (proxy row, source row)
    std::set<int> seen;
    for (const QItemSelectionRange& range : tree_->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex idx = tree_->model()->index(r, range.left(), range.parent());
            const int proxyRow = grouped_ ? groupModel_->proxyRow(idx) : r;
            if (proxyRow < 0 || !seen.insert(proxyRow).second)
                continue;
            rows.emplace_back(proxyRow, sourceRowOf(idx));
        }
    }
    std::sort(rows.begin(), rows.end());
    QList<int> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows)
        out.push_back(r.second);
    return out;
}

QList<int> TcxGridTableView::visibleSourceRows() const {
    QList<int> out;
    if (source_ == nullptr)
        return out;
    const int n = proxy_->rowCount();
    out.reserve(n);
    for (int r = 0; r < n; ++r)
        out.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
    return out;
}

void TcxGridTableView::setStyleCallback(StyleCallback callback) {
    style_ = std::move(callback);
    refresh();
}

void TcxGridTableView::setEditGuard(EditGuard guard) {
    guard_ = std::move(guard);
}

void TcxGridTableView::refreshTexts() {
    static_cast<TcxGridFilterPanel*>(filterPanel_)->updateTexts();
    static_cast<TcxGroupByBox*>(groupBox_)->updateCaption();
    static_cast<TcxGridTree*>(tree_)->updateNoData();
    refresh();
}

void TcxGridTableView::refresh() {
    tree_->viewport()->update();
    groupBox_->update();
    footer_->update();
    filterPanel_->update();
}

// ---------------------------------------------------------------------------
// Sorting and grouping.

// The focused row and column stay focused across a change of the order or
// the grouping of the rows (a rebuilt group tree or a new item model forgets
// them).
void TcxGridTableView::keepFocus(const std::function<void()>& change) {
    const QModelIndex current = tree_->currentIndex();
    const int row = focusedSourceRow();
    const QPersistentModelIndex at(
        row >= 0 && source_ ? source_->index(row, std::max(current.column(), 0)) : QModelIndex());
    change();
    if (at.isValid() &&
        (focusedSourceRow() != at.row() || tree_->currentIndex().column() != at.column()))
        setFocusedSourceRow(at.row(), at.column());
}

void TcxGridTableView::sortByColumn(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount())
        return;
    leaveNewRow();
    keepFocus([&] {
        sortColumn_ = column;
        sortOrder_ = order;
        applySort();
    });
    selectFocusedRow();
}

void TcxGridTableView::clearSorting() {
    leaveNewRow();
    keepFocus([&] {
        sortColumn_ = -1;
        applySort();
    });
    selectFocusedRow();
}

void TcxGridTableView::applySort() {
    std::vector<TcxSortKey> keys;
    for (int g : groups_)
        keys.push_back({g, groupOrder(g)});
    if (sortColumn_ >= 0 && std::find(groups_.begin(), groups_.end(), sortColumn_) == groups_.end())
        keys.push_back({sortColumn_, sortOrder_});
    proxy_->setSortKeys(keys);
    QHeaderView* h = tree_->header();
    h->setSortIndicatorShown(sortColumn_ >= 0);
    if (sortColumn_ >= 0)
        h->setSortIndicator(sortColumn_, sortOrder_);
}

void TcxGridTableView::groupByColumn(int column) {
    if (column < 0 || column >= columnCount() ||
        std::find(groups_.begin(), groups_.end(), column) != groups_.end())
        return;
    leaveNewRow();
    keepFocus([&] {
        groups_.push_back(column);
        if (!groupOrders_.count(column))
            groupOrders_[column] = column == sortColumn_ ? sortOrder_ : Qt::AscendingOrder;
        applySort();
        groupModel_->setGroupColumns(groups_);
        switchModel();
        updateSectionVisibility();
    });
    groupBox_->update();
}

void TcxGridTableView::ungroupColumn(int column) {
    auto it = std::find(groups_.begin(), groups_.end(), column);
    if (it == groups_.end())
        return;
    leaveNewRow();
    keepFocus([&] {
        groups_.erase(it);
        groupOrders_.erase(column);
        applySort();
        groupModel_->setGroupColumns(groups_);
        switchModel();
        updateSectionVisibility();
    });
    groupBox_->update();
}

void TcxGridTableView::clearGrouping() {
    while (!groups_.empty())
        ungroupColumn(groups_.back());
}

QList<int> TcxGridTableView::groupColumns() const {
    return QList<int>(groups_.begin(), groups_.end());
}

Qt::SortOrder TcxGridTableView::groupOrder(int column) const {
    auto it = groupOrders_.find(column);
    return it == groupOrders_.end() ? Qt::AscendingOrder : it->second;
}

void TcxGridTableView::setGroupOrder(int column, Qt::SortOrder order) {
    if (std::find(groups_.begin(), groups_.end(), column) == groups_.end())
        return;
    groupOrders_[column] = order;
    keepFocus([&] { applySort(); });
}

void TcxGridTableView::setGroupByBoxVisible(bool visible) {
    groupBox_->setVisible(visible);
}

bool TcxGridTableView::groupByBoxVisible() const {
    return !groupBox_->isHidden();
}

QWidget* TcxGridTableView::groupByBox() const {
    return groupBox_;
}

void TcxGridTableView::saveExpanded() {
    expanded_.clear();
    if (!grouped_)
        return;
    captureFocus();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = groupModel_->rowCount(parent);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = groupModel_->index(r, 0, parent);
            if (groupModel_->rowKind(idx) != TcxGridGroupModel::GroupRow)
                return;
            if (tree_->isExpanded(idx)) {
                expanded_ << groupModel_->groupKey(idx);
                walk(idx);
            }
        }
    };
    walk(QModelIndex());
}

// After a rebuild: the groups that were open are opened again, and so are
// the details.
void TcxGridTableView::restoreExpanded() {
    if (!grouped_) {
        focusCaptured_ = false;
        return;
    }
    // The rebuild took the detail widgets with it (the view deletes them).
    details_.clear();
    const QSet<QString> keys(expanded_.begin(), expanded_.end());
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = groupModel_->rowCount(parent);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = groupModel_->index(r, 0, parent);
            if (groupModel_->rowKind(idx) != TcxGridGroupModel::GroupRow)
                return;
            if (keys.contains(groupModel_->groupKey(idx)))
                tree_->expand(idx);
            walk(idx);
        }
    };
    walk(QModelIndex());
    spanGroupRows(QModelIndex());
    const QList<QPersistentModelIndex> open = openDetails_;
    for (const QPersistentModelIndex& p : open)
        if (p.isValid())
            setDetailExpanded(p.row(), true);
    restoreFocus();
}

// A rebuild of the group rows forgets the focus and the highlight: they are
// kept as source rows while the group rows still match the proxy's.
void TcxGridTableView::captureFocus() {
    if (!grouped_ || focusCaptured_ || source_ == nullptr)
        return;
    focusCaptured_ = true;
    savedFocus_ = QPersistentModelIndex();
    savedSelection_.clear();
    if (const int focused = focusedSourceRow(); focused >= 0)
        savedFocus_ =
            QPersistentModelIndex(source_->index(focused, tree_->currentIndex().column()));
    for (int row : selectedSourceRows())
        savedSelection_ << QPersistentModelIndex(source_->index(row, 0));
}

void TcxGridTableView::restoreFocus() {
    focusCaptured_ = false;
    const QPersistentModelIndex focus = std::exchange(savedFocus_, QPersistentModelIndex());
    const QList<QPersistentModelIndex> selected = std::exchange(savedSelection_, {});
    if (!focus.isValid())
        return;
    setFocusedSourceRow(focus.row(), focus.column());
    QItemSelectionModel* selection = tree_->selectionModel();
    for (const QPersistentModelIndex& p : selected) {
        const QModelIndex at = p.isValid() ? proxy_->mapFromSource(p) : QModelIndex();
        if (!at.isValid())
            continue;
        const QModelIndex v = grouped_ ? groupModel_->indexOfProxyRow(at.row(), 0) : at;
        selection->select(v, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// ---------------------------------------------------------------------------
// Details.

void TcxGridTableView::setDetailFactory(DetailFactory factory) {
    for (auto& [row, w] : details_)
        delete w.data();
    details_.clear();
    openDetails_.clear();
    detailFactory_ = std::move(factory);
    groupModel_->setDetailRows(detailFactory_ ? std::function<int(int)>([this](int proxyRow) {
        const int row = proxy_->mapToSource(proxy_->index(proxyRow, 0)).row();
        const auto it = details_.find(row);
        const QWidget* w = it == details_.end() ? nullptr : it->second.data();
        if (w == nullptr)
            return 0;
        return w->minimumHeight() > 0 ? w->minimumHeight() : w->sizeHint().height();
    })
                                              : std::function<int(int)>());
    switchModel();
    tree_->setUniformRowHeights(!detailFactory_);
}

void TcxGridTableView::makeDetail(const QModelIndex& dataIndex) {
    const int row = sourceRowOf(dataIndex);
    const int proxyRow = groupModel_->proxyRow(dataIndex);
    const QModelIndex place = groupModel_->detailIndexOfProxyRow(proxyRow);
    if (row < 0 || !place.isValid())
        return;
    if (!detailExpanded(row))
        openDetails_ << QPersistentModelIndex(source_->index(row, 0));
    if (const auto it = details_.find(row);
        it != details_.end() && it->second && tree_->indexWidget(place) == it->second)
        return;
    QWidget* w = detailFactory_(row);
    if (w == nullptr)
        return;
    tree_->setFirstColumnSpanned(0, dataIndex.siblingAtColumn(0), true);
    details_[row] = w;
    tree_->setIndexWidget(place, w);
    groupModel_->detailHeightChanged(proxyRow);
}

void TcxGridTableView::dropDetail(int sourceRow) {
    const auto it = details_.find(sourceRow);
    if (it == details_.end())
        return;
    QPointer<QWidget> w = it->second;
    details_.erase(it);
    if (w) {
        const QModelIndex p = proxy_->mapFromSource(source_->index(sourceRow, 0));
        const QModelIndex place = groupModel_->detailIndexOfProxyRow(p.row());
        if (place.isValid() && tree_->indexWidget(place) == w)
            tree_->setIndexWidget(place, nullptr); // the view deletes it later
        else
            delete w.data();
    }
}

void TcxGridTableView::setDetailExpanded(int sourceRow, bool expanded) {
    if (!detailFactory_ || source_ == nullptr || sourceRow < 0 || sourceRow >= source_->rowCount())
        return;
    const QModelIndex p = proxy_->mapFromSource(source_->index(sourceRow, 0));
    const QModelIndex v = p.isValid() ? groupModel_->indexOfProxyRow(p.row(), 0) : QModelIndex();
    if (!expanded) {
        openDetails_.removeIf(
            [&](const QPersistentModelIndex& i) { return !i.isValid() || i.row() == sourceRow; });
        if (v.isValid())
            tree_->collapse(v);
        dropDetail(sourceRow);
        return;
    }
    if (!v.isValid()) { // filtered out: opens when it shows again
        if (!detailExpanded(sourceRow))
            openDetails_ << QPersistentModelIndex(source_->index(sourceRow, 0));
        return;
    }
    for (QModelIndex g = v.parent(); g.isValid(); g = g.parent())
        tree_->expand(g);
    if (tree_->isExpanded(v))
        makeDetail(v);
    else
        tree_->expand(v); // makes the detail
}

bool TcxGridTableView::detailExpanded(int sourceRow) const {
    return std::any_of(
        openDetails_.begin(), openDetails_.end(),
        [&](const QPersistentModelIndex& i) { return i.isValid() && i.row() == sourceRow; });
}

QWidget* TcxGridTableView::detailWidget(int sourceRow) const {
    const auto it = details_.find(sourceRow);
    return it == details_.end() ? nullptr : it->second.data();
}

void TcxGridTableView::updateDetailHeight(int sourceRow) {
    if (source_ == nullptr || sourceRow < 0 || sourceRow >= source_->rowCount())
        return;
    const QModelIndex p = proxy_->mapFromSource(source_->index(sourceRow, 0));
    if (p.isValid())
        groupModel_->detailHeightChanged(p.row());
}

// ---------------------------------------------------------------------------
// Filtering.

void TcxGridTableView::setColumnFilter(int column, const TcxColumnFilter& filter) {
    if (column < 0 || column >= columnCount())
        return;
    if (filter.isEmpty())
        filter_.erase(column);
    else
        filter_[column] = filter;
    filterEnabled_ = true;
    applyFilter();
}

TcxColumnFilter TcxGridTableView::columnFilter(int column) const {
    auto it = filter_.find(column);
    return it == filter_.end() ? TcxColumnFilter() : it->second;
}

void TcxGridTableView::clearFilter() {
    filter_.clear();
    filterEnabled_ = true;
    applyFilter();
}

void TcxGridTableView::applyFilter() {
    leaveNewRow();
    proxy_->setViewFilter(filterEnabled_ ? filter_ : TcxViewFilter());
    filterPanel_->setVisible(!filter_.empty());
    static_cast<TcxGridFilterPanel*>(filterPanel_)->updateTexts();
    tree_->header()->viewport()->update();
    emit filterChanged();
}

std::map<int, QString> TcxGridTableView::captions() const {
    std::map<int, QString> out;
    for (const auto& c : columns_)
        out[c->index()] = c->caption();
    return out;
}

QString TcxGridTableView::filterText() const {
    return cxFilterText(filter_, captions());
}

QWidget* TcxGridTableView::filterPanel() const {
    return filterPanel_;
}

QAbstractButton* TcxGridTableView::filterCustomizeButton() const {
    return static_cast<TcxGridFilterPanel*>(filterPanel_)->customize();
}

namespace {

// The distinct values of a column, ordered, blanks left out.
// Each with the first row that holds it.
std::vector<std::pair<QVariant, int>> distinctValues(const QAbstractItemModel* m, int column) {
    std::vector<std::pair<QVariant, int>> values;
    if (m == nullptr)
        return values;
    const int rows = m->rowCount();
    values.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariant v = m->index(r, column).data(Qt::EditRole);
        if (!cxIsBlank(v))
            values.emplace_back(std::move(v), r);
    }
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return cxCompareValues(a.first, b.first) < 0;
    });
    values.erase(std::unique(values.begin(), values.end(),
                             [](const auto& a, const auto& b) {
                                 return cxCompareValues(a.first, b.first) == 0;
                             }),
                 values.end());
    return values;
}

QString shownValue(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QLocale().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

constexpr int kFixedDropDownItems = 4;

} // namespace

QStringList TcxGridTableView::filterDropDownItems(int column) const {
    QStringList items{text(cxSFilterBoxAllCaption), text(cxSFilterBoxCustomCaption),
                      text(cxSFilterBoxBlanksCaption), text(cxSFilterBoxNonBlanksCaption)};
    if (column < 0 || column >= columnCount())
        return items;
    // The values as the cells show them.
    for (const auto& v : distinctValues(source_, column)) {
        const QString shown = source_->index(v.second, column).data(Qt::DisplayRole).toString();
        items << (shown.isEmpty() ? shownValue(v.first) : shown);
    }
    return items;
}

void TcxGridTableView::chooseFilterDropDownItem(int column, int item) {
    if (column < 0 || column >= columnCount() || item < 0)
        return;
    TcxColumnFilter f;
    switch (item) {
    case 0:
        break;
    case 1:
        openFilterDialog(column);
        return;
    case 2:
        f.conditions.push_back({TcxFilterOperator::IsNull, {}, {}, {}});
        break;
    case 3:
        f.conditions.push_back({TcxFilterOperator::IsNotNull, {}, {}, {}});
        break;
    default: {
        const auto values = distinctValues(source_, column);
        const size_t i = static_cast<size_t>(item - kFixedDropDownItems);
        if (i >= values.size())
            return;
        f.conditions.push_back({TcxFilterOperator::Equal, values[i].first, {}, {}});
        break;
    }
    }
    setColumnFilter(column, f);
}

// A list as tall as its items (up to a limit, then it scrolls), as wide as
// the widest of them, kept on the screen; the item under the mouse is
// highlighted, a click or Enter chooses it.
void TcxGridTableView::showFilterDropDown(int column, const QPoint& globalPos) {
    // Lets go of the keys and the mouse as a menu does.  A list view keeps
    // Escape and the presses outside itself: here Escape closes it, and a
    // press outside closes it and goes on to what lies under it, but for
    // one on the button that opened it, which only closes it.
    class DropDown : public QListWidget {
    public:
        DropDown(QWidget* parent, const QRect& opener) : QListWidget(parent), opener_(opener) {}

    protected:
        void keyPressEvent(QKeyEvent* e) override {
            if (e->matches(QKeySequence::Cancel)) {
                close();
                return;
            }
            QListWidget::keyPressEvent(e);
        }
        // Presses on the items reach the viewport; the list itself gets
        // those on its frame and outside it, which a scroll area drops.
        bool event(QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
                const auto* m = static_cast<const QMouseEvent*>(e);
                if (!rect().contains(m->position().toPoint())) {
                    // Qt passes such a press on only where the popup could
                    // grab the mouse; here it goes on always, and once.
                    setAttribute(Qt::WA_NoMouseReplay);
                    close();
                    if (!opener_.contains(m->globalPosition().toPoint()))
                        passOn(*m);
                    return true;
                }
            }
            return QListWidget::event(e);
        }

    private:
        static void passOn(const QMouseEvent& m) {
            QWidget* target = QApplication::widgetAt(m.globalPosition().toPoint());
            if (target == nullptr || !target->isEnabled())
                return;
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != target->window() && !modal->isAncestorOf(target))
                return; // a window under a modal one takes no clicks
            // The focus moves as a click moves it.
            for (QWidget* w = target; w; w = w->parentWidget()) {
                if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                    w->setFocus(Qt::MouseFocusReason);
                    break;
                }
                if (w->isWindow())
                    break;
            }
            const QPointF global = m.globalPosition();
            QCoreApplication::postEvent(
                target, new QMouseEvent(QEvent::MouseButtonPress, target->mapFromGlobal(global),
                                        target->window()->mapFromGlobal(global), global, m.button(),
                                        m.buttons(), m.modifiers(), m.pointingDevice()));
        }

        QRect opener_; // the filter button, in screen coordinates
    };
    QRect opener;
    if (const auto* h = dynamic_cast<const TcxGridHeader*>(tree_->header())) {
        const QRect r = h->filterButtonRect(column);
        opener = QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    auto* popup = new DropDown(this, opener);
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setMouseTracking(true);
    popup->setUniformItemSizes(true);
    popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup->setAccessibleName(columns_[column]->caption()); // the column it filters
    const QStringList items = filterDropDownItems(column);
    const QFontMetrics fm = popup->fontMetrics();
    const int rowHeight = fm.height() + 6;
    const int frame = 2 * popup->frameWidth();
    int textWidth = 0;
    for (const QString& t : items)
        textWidth = std::max(textWidth, fm.horizontalAdvance(t));
    const int shownRows = std::min(static_cast<int>(items.size()), 15);
    const bool scrolls = shownRows < items.size();
    const int width =
        std::max({tree_->header()->sectionSize(column), 150,
                  textWidth + 16 + frame +
                      (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0)});
    for (const QString& t : items) {
        auto* it = new QListWidgetItem(t, popup);
        it->setSizeHint(QSize(width - frame, rowHeight));
    }
    popup->resize(width, shownRows * rowHeight + frame);
    connect(popup, &QListWidget::itemEntered, popup,
            [popup](QListWidgetItem* it) { popup->setCurrentItem(it); });
    auto choose = [this, popup, column](QListWidgetItem* it) {
        if (!popup->isVisible())
            return; // chosen already (a click may also activate)
        const int row = popup->row(it);
        popup->close();
        chooseFilterDropDownItem(column, row);
    };
    connect(popup, &QListWidget::itemClicked, this, choose);
    connect(popup, &QListWidget::itemActivated, this, choose);
    popup->move(globalPos);
    popup->show();
    // Moved onto the screen once its frame is known: left of the screen's
    // right edge, above the header when there is no room below.
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect room = screen->availableGeometry();
        const QRect g = popup->frameGeometry();
        QPoint shift;
        if (g.right() > room.right())
            shift.setX(std::max(room.right() - g.right(), room.left() - g.left()));
        if (g.bottom() > room.bottom())
            shift.setY(std::max(-g.height() - tree_->header()->height(), room.top() - g.top()));
        popup->move(popup->pos() + shift);
    }
    popup->setCurrentRow(0);
}

TcxFilterDialog* TcxGridTableView::openFilterDialog(int column) {
    if (column < 0 || column >= columnCount())
        return nullptr;
    auto* dlg = new TcxFilterDialog(this, column, this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->open();
    return dlg;
}

bool TcxGridTableView::columnIsNumeric(int column) const {
    if (source_ == nullptr)
        return false;
    const int rows = source_->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QVariant v = source_->index(r, column).data(Qt::EditRole);
        if (!cxIsBlank(v))
            return cxIsNumeric(v);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Footer summaries.

void TcxGridTableView::setFooterVisible(bool visible) {
    footerVisible_ = visible;
    footer_->setVisible(visible);
}

void TcxGridTableView::setGroupFootersVisible(bool visible) {
    groupFootersVisible_ = visible;
    if (visible)
        groupModel_->setGroupFooter(
            [this](int c, int first, int count) { return summaryText(c, first, count); });
    else
        groupModel_->setGroupFooter(nullptr);
}

QWidget* TcxGridTableView::footer() const {
    return footer_;
}

QString TcxGridTableView::summaryText(int column, int firstProxyRow, int count) const {
    if (column < 0 || column >= columnCount())
        return QString();
    const TcxSummaryKind kind = columns_[column]->summaryKind();
    if (kind == TcxSummaryKind::None)
        return QString();
    if (kind == TcxSummaryKind::Count)
        return QLocale().toString(count);
    const QLocale locale;
    double sum = 0;
    int numbers = 0;
    bool integral = true;
    QVariant best;
    for (int r = firstProxyRow; r < firstProxyRow + count; ++r) {
        const QVariant v = proxy_->index(r, column).data(Qt::EditRole);
        if (cxIsBlank(v))
            continue;
        if (kind == TcxSummaryKind::Min || kind == TcxSummaryKind::Max) {
            const int c = best.isValid() ? cxCompareValues(v, best) : 0;
            if (!best.isValid() || (kind == TcxSummaryKind::Min ? c < 0 : c > 0))
                best = v;
            continue;
        }
        double d = 0;
        if (!cxIsNumeric(v) || !cxToNumber(v, &d))
            continue;
        integral = integral && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
        sum += d;
        ++numbers;
    }
    // In the column's own format, as its cells show values.
    if (kind == TcxSummaryKind::Min || kind == TcxSummaryKind::Max)
        return best.isValid() ? valueText(column, best) : QString();
    if (kind == TcxSummaryKind::Sum) {
        if (!integral)
            return valueText(column, sum);
        if (sum >= std::numeric_limits<int>::min() && sum <= std::numeric_limits<int>::max())
            return valueText(column, int(sum));
        return locale.toString(static_cast<qlonglong>(sum));
    }
    // Average
    if (numbers == 0)
        return QString();
    return integral ? locale.toString(sum / numbers, 'f', 2) : valueText(column, sum / numbers);
}

QString TcxGridTableView::valueText(int column, const QVariant& value) const {
    // The model that knows the column's format may lie under proxies that
    // keep the columns (a detail's key filter).
    QAbstractItemModel* m = source_;
    while (m != nullptr) {
        if (m->metaObject()->indexOfMethod("displayTextOf(int,QVariant)") >= 0) {
            QString out;
            if (QMetaObject::invokeMethod(m, "displayTextOf", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, out), Q_ARG(int, column),
                                          Q_ARG(QVariant, value)))
                return out;
            break;
        }
        auto* proxy = qobject_cast<QAbstractProxyModel*>(m);
        m = proxy ? proxy->sourceModel() : nullptr;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QLocale().toString(value.toDouble(), 'f', 2);
    if (cxIsNumeric(value))
        return QLocale().toString(value.toLongLong());
    return value.toString();
}

QString TcxGridTableView::footerText(int column) const {
    return summaryText(column, 0, proxy_->rowCount());
}

// ---------------------------------------------------------------------------
// Menus.

QMenu* TcxGridTableView::createHeaderMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent ? parent : this);
    auto add = [&](QMenu* m, const TcxResourceString& rs, auto&& slot) {
        QAction* a = m->addAction(text(rs));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* asc = add(menu, cxSGridSortColumnAsc,
                       [this, column] { sortByColumn(column, Qt::AscendingOrder); });
    QAction* desc = add(menu, cxSGridSortColumnDesc,
                        [this, column] { sortByColumn(column, Qt::DescendingOrder); });
    asc->setCheckable(true);
    desc->setCheckable(true);
    asc->setChecked(sortColumn_ == column && sortOrder_ == Qt::AscendingOrder);
    desc->setChecked(sortColumn_ == column && sortOrder_ == Qt::DescendingOrder);
    add(menu, cxSGridClearSorting, [this] { clearSorting(); })->setEnabled(sortColumn_ >= 0);
    menu->addSeparator();
    const bool isGrouped = std::find(groups_.begin(), groups_.end(), column) != groups_.end();
    QAction* group = add(menu, cxSGridGroupByThisField, [this, column, isGrouped] {
        if (isGrouped)
            ungroupColumn(column);
        else
            groupByColumn(column);
    });
    group->setCheckable(true);
    group->setChecked(isGrouped);
    QAction* box =
        add(menu, cxSGridGroupByBox, [this] { setGroupByBoxVisible(!groupByBoxVisible()); });
    box->setCheckable(true);
    box->setChecked(groupByBoxVisible());
    menu->addSeparator();
    QAction* foot = add(menu, cxSGridShowFooter, [this] { setFooterVisible(!footerVisible_); });
    foot->setCheckable(true);
    foot->setChecked(footerVisible_);
    QAction* groupFoot = add(menu, cxSGridShowGroupFooter,
                             [this] { setGroupFootersVisible(!groupFootersVisible_); });
    groupFoot->setCheckable(true);
    groupFoot->setChecked(groupFootersVisible_);
    menu->addSeparator();
    add(menu, cxSGridRemoveColumn, [this, column] { columns_[column]->setVisible(false); });
    add(menu, cxSGridFieldChooser, [this] { showFieldChooser(); });
    menu->addSeparator();
    QMenu* align = menu->addMenu(text(cxSGridAlignmentSubMenu));
    const std::pair<const TcxResourceString*, Qt::Alignment> aligns[] = {
        {&cxSGridAlignLeft, Qt::AlignLeft},
        {&cxSGridAlignRight, Qt::AlignRight},
        {&cxSGridAlignCenter, Qt::AlignHCenter},
    };
    // One of them is checked: the column's own, else the way its cells are
    // drawn (numbers to the right).
    Qt::Alignment current = columns_[column]->alignment() & Qt::AlignHorizontal_Mask;
    if (current == Qt::Alignment()) {
        const QVariant cell = proxy_->rowCount() > 0
                                  ? proxy_->index(0, column).data(Qt::TextAlignmentRole)
                                  : QVariant();
        current = Qt::Alignment(cell.toInt()) & Qt::AlignHorizontal_Mask;
        if (current == Qt::Alignment() || current == Qt::AlignLeading)
            current = Qt::AlignLeft;
        if (current == Qt::AlignTrailing)
            current = Qt::AlignRight;
    }
    auto* alignGroup = new QActionGroup(align);
    for (const auto& [rs, a] : aligns) {
        QAction* act =
            add(align, *rs, [this, column, a = a] { columns_[column]->setAlignment(a); });
        act->setCheckable(true);
        act->setActionGroup(alignGroup);
        act->setChecked(current == a);
    }
    add(menu, cxSGridBestFit, [this, column] { bestFit(column); });
    add(menu, cxSGridBestFitAllColumns, [this] { bestFitAllColumns(); });
    return menu;
}

QMenu* TcxGridTableView::createFooterMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent ? parent : this);
    auto* group = new QActionGroup(menu);
    const bool numeric = columnIsNumeric(column);
    const std::pair<const TcxResourceString*, TcxSummaryKind> kinds[] = {
        {&cxSGridSumMenuItem, TcxSummaryKind::Sum},
        {&cxSGridMinMenuItem, TcxSummaryKind::Min},
        {&cxSGridMaxMenuItem, TcxSummaryKind::Max},
        {&cxSGridCountMenuItem, TcxSummaryKind::Count},
        {&cxSGridAvgMenuItem, TcxSummaryKind::Average},
        {&cxSGridNone, TcxSummaryKind::None},
    };
    for (const auto& [rs, kind] : kinds) {
        QAction* a = menu->addAction(text(*rs));
        a->setCheckable(true);
        a->setActionGroup(group);
        a->setChecked(columns_[column]->summaryKind() == kind);
        // Sums and averages only of numbers.
        a->setEnabled(numeric || (kind != TcxSummaryKind::Sum && kind != TcxSummaryKind::Average));
        connect(a, &QAction::triggered, this,
                [this, column, kind = kind] { columns_[column]->setSummaryKind(kind); });
    }
    return menu;
}

void TcxGridTableView::bestFit(int column) {
    if (column >= 0 && column < columnCount())
        tree_->resizeColumnToContents(column);
}

void TcxGridTableView::bestFitAllColumns() {
    for (int c = 0; c < columnCount(); ++c)
        if (!tree_->isColumnHidden(c))
            tree_->resizeColumnToContents(c);
}

// The field chooser lists the hidden columns; a double click shows one again.
QWidget* TcxGridTableView::showFieldChooser() {
    if (fieldChooser_ == nullptr) {
        auto* dlg = new QDialog(this, Qt::Tool);
        auto* lay = new QVBoxLayout(dlg);
        auto* list = new QListWidget(dlg);
        list->setObjectName(QStringLiteral("fieldChooserList"));
        lay->addWidget(list);
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* it) {
            const int c = it->data(Qt::UserRole).toInt();
            delete list->takeItem(list->row(it));
            if (TcxGridColumn* col = column(c))
                col->setVisible(true);
        });
        fieldChooser_ = dlg;
    }
    auto* list = fieldChooser_->findChild<QListWidget*>(QStringLiteral("fieldChooserList"));
    list->clear();
    for (const auto& c : columns_) {
        if (c->visible() || !c->visibleForCustomization())
            continue;
        auto* it = new QListWidgetItem(c->caption(), list);
        it->setData(Qt::UserRole, c->index());
    }
    fieldChooser_->setWindowTitle(text(cxSGridFieldChooser));
    fieldChooser_->show();
    fieldChooser_->raise();
    return fieldChooser_;
}

QString TcxGridTableView::noDataText() const {
    return text(scxGridNoDataInfoText);
}

QAbstractItemView* TcxGridTableView::itemView() const {
    return tree_;
}

QHeaderView* TcxGridTableView::header() const {
    return tree_->header();
}

// ---------------------------------------------------------------------------

TcxGrid::TcxGrid(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    view_ = new TcxGridTableView(this);
    lay->addWidget(view_);
}
