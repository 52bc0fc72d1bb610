/*
 * Lays out the editor windows. TFmRegisterEditor stacks a client area over a bottom panel holding
 * "Загрузить" and "Выгрузить". TFmListEditor splits that client area into a list on the left and a
 * form with "Применить" on the right. TEditorDialog swallows Enter. Every button and list signal
 * is wired through Guarded, so exceptions from the virtual operations reach the exception box.
 * MergeChangedFields writes back only the fields the operator changed and leaves every other byte
 * of the packed image as read.
 */
#include "fRegisterEditor.h"

#include "ExceptionBox.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

TFmRegisterEditor::TFmRegisterEditor(QWidget* owner, const QString& caption, int width, int height)
    : TEditorDialog(owner) {
    setWindowTitle(caption);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(width, height);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    client_ = new QWidget(this);
    // Stretch 1 gives the client area all extra height; the bottom panel keeps its own size.
    layout->addWidget(client_, 1);

    uiBottomPanel = new QWidget(this);
    uiBottomPanel->setObjectName(QStringLiteral("uiBottomPanel"));
    auto* buttons = new QHBoxLayout(uiBottomPanel);
    uiLoad = new QPushButton(QStringLiteral("Загрузить"), uiBottomPanel);
    uiLoad->setObjectName(QStringLiteral("uiLoad"));
    uiSave = new QPushButton(QStringLiteral("Выгрузить"), uiBottomPanel);
    uiSave->setObjectName(QStringLiteral("uiSave"));
    buttons->addStretch(1);
    buttons->addWidget(uiLoad);
    buttons->addWidget(uiSave);
    layout->addWidget(uiBottomPanel);

    connect(uiLoad, &QPushButton::clicked, this, Guarded([this] { uiLoadClick(); }));
    connect(uiSave, &QPushButton::clicked, this, Guarded([this] { uiSaveClick(); }));
}

QFormLayout* TFmRegisterEditor::AddFieldsPanel() {
    // A widget takes only one layout, so a window uses either AddFieldsPanel or the layout
    // TFmListEditor's constructor puts on the client area, never both.
    auto* area = new QVBoxLayout(clientArea());
    auto* panel = new QFrame(clientArea());
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    area->addWidget(panel);
    return new QFormLayout(panel);
}

void TEditorDialog::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the keypad key. Accepting either one stops QDialog from
    // pressing a default button, while every other key, Escape included, still reaches QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TFmListEditor::TFmListEditor(QWidget* owner, const QString& caption, int width, int height)
    : TFmRegisterEditor(owner, caption, width, height) {
    auto* layout = new QHBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    uiSplitter = new QSplitter(Qt::Horizontal, clientArea());
    uiSplitter->setObjectName(QStringLiteral("uiSplitter"));
    // Neither the list nor the edit panel can be dragged down to zero width.
    uiSplitter->setChildrenCollapsible(false);
    layout->addWidget(uiSplitter);

    uiEditPanel = new QWidget(uiSplitter);
    uiEditPanel->setObjectName(QStringLiteral("uiEditPanel"));
    auto* panel = new QVBoxLayout(uiEditPanel);
    form_ = new QFormLayout;
    panel->addLayout(form_);
    auto* applyRow = new QHBoxLayout;
    uiApply = new QPushButton(QStringLiteral("Применить"), uiEditPanel);
    uiApply->setObjectName(QStringLiteral("uiApply"));
    applyRow->addStretch(1);
    applyRow->addWidget(uiApply);
    panel->addLayout(applyRow);
    panel->addStretch(1);
    uiSplitter->addWidget(uiEditPanel);

    connect(uiApply, &QPushButton::clicked, this, Guarded([this] { uiApplyClick(); }));
}

void TFmListEditor::SetList(QAbstractItemView* list, int width) {
    list_ = list;
    listWidth_ = width;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are only selected, never edited in place; all editing goes through the form and
    // "Применить".
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Index 0 places the list left of the edit panel, which the constructor already added.
    uiSplitter->insertWidget(0, list);
    // Factors 0 and 1 make the list keep its width on resize and give the edit panel the rest.
    uiSplitter->setStretchFactor(0, 0);
    uiSplitter->setStretchFactor(1, 1);
    // For a 600-wide window and width 200 this asks for 200 and 400; showEvent corrects the sizes
    // once the splitter has its real width.
    uiSplitter->setSizes({width, std::max(0, this->width() - width)});
    // A click, and a selection moved with the keyboard, both show the row.
    connect(list, &QAbstractItemView::clicked, this, Guarded([this] { ListClick(); }));
    // The list needs its model before SetList, since selectionModel() is what gets connected. One
    // mouse click may emit both signals and so run ShowSelected twice.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guarded([this] { ListClick(); }));
}

void TFmListEditor::showEvent(QShowEvent* event) {
    TFmRegisterEditor::showEvent(event);
    if (sized_ || !list_)
        return;
    sized_ = true;
    // Sizes given before the splitter had its width are rescaled when it
    // gets one; set them again now that it has it.
    const int rest = uiSplitter->width() - uiSplitter->handleWidth() - listWidth_;
    uiSplitter->setSizes({listWidth_, std::max(0, rest)});
}

void TFmListEditor::LabelsAbove() {
    form_->setRowWrapPolicy(QFormLayout::WrapAllRows);
}

void TFmListEditor::AddEditorRow(const QString& label, QWidget* editor, QWidget* field) {
    // Without a label, the editor spans both columns of the form.
    if (label.isEmpty()) {
        form_->addRow(editor);
        return;
    }
    auto* caption = new QLabel(label, uiEditPanel);
    caption->setBuddy(field ? field : editor);
    // Assistive tools take a buddy's name only from a label beside it; a
    // field inside a row widget gets the label's text as its own name.
    if (field && field != editor)
        field->setAccessibleName(label);
    form_->addRow(caption, editor);
}

int TFmListEditor::SelectedIndex() const {
    if (!list_ || !list_->selectionModel())
        return -1;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    // With single selection, the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFmListEditor::ListClick() {
    if (SelectedIndex() >= 0)
        ShowSelected();
}

void TFmListEditor::uiApplyClick() {
    // && stops early, so CheckInput runs, and may show its reason, only when a row is selected.
    if (SelectedIndex() >= 0 && CheckInput())
        ApplySelected();
}

void MergeChangedFields(uint8_t* image, const uint8_t* fresh, const void* record, const void* read,
                        std::initializer_list<TRecordField> fields) {
    const auto* now = static_cast<const uint8_t*>(record);
    const auto* then = static_cast<const uint8_t*>(read);
    // Each field is compared over recordSize bytes at its offset in the unpacked records. When
    // they differ, packedSize bytes at its packed offset are copied from fresh. For example, a
    // field {4, 2, 10, 1} whose record bytes 4..5 changed sets image[10] to fresh[10].
    for (const TRecordField& f : fields) {
        if (std::memcmp(now + f.record, then + f.record, f.recordSize) != 0)
            std::memcpy(image + f.packed, fresh + f.packed, f.packedSize);
    }
}
