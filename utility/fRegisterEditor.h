// Bases of the register editor windows.  An editor holds its own unpacked
// copy of register records: SetData fills it from what was read,
// ShowSelected loads the editors from one record, CheckInput and
// ApplySelected copy the editors back into it ("Применить"), ReadFromDevice
// reads it again ("Загрузить") and WriteToDevice packs and writes it all
// ("Выгрузить").  Each operation is a plain method, so tests run them
// without clicking; the buttons only call them, through the exception box.
#pragma once

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

class QAbstractItemView;
class QFormLayout;
class QKeyEvent;
class QPushButton;
class QSplitter;
class QWidget;

// A dialog on which Enter in an editor clicks no button: QDialog would
// otherwise pick one ("Загрузить", "Очистить", ...) as its default.
class TEditorDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A modal window with "Загрузить" and "Выгрузить" on a bottom panel.
class TFmRegisterEditor : public TEditorDialog {
    Q_OBJECT
public:
    // Tahoma, the given caption and client size.
    TFmRegisterEditor(QWidget* owner, const QString& caption, int width, int height);

    QWidget* uiBottomPanel;
    QPushButton* uiLoad; // "Загрузить"
    QPushButton* uiSave; // "Выгрузить"

    // Whether the editors hold values that may be applied; shows the
    // reason when not.  Accepts by default.
    virtual bool CheckInput() { return true; }
    // Reads the window's records again; a failure keeps them.
    virtual void ReadFromDevice() = 0;
    // Packs and writes the window's records.
    virtual void WriteToDevice() = 0;

    void uiLoadClick() { ReadFromDevice(); }
    void uiSaveClick() { WriteToDevice(); }

protected:
    // The area above the bottom panel, for the window's own widgets.
    QWidget* clientArea() const { return client_; }
    // A sunken panel filling the client area, with a form layout for the
    // window's labelled fields; the panel is the layout's parent widget.
    QFormLayout* AddFieldsPanel();

private:
    QWidget* client_;
};

// An editor of a fixed table of records: a list docked left with one row per
// record (row i is record i), a splitter, the editors of one record and
// "Применить" under them.
class TFmListEditor : public TFmRegisterEditor {
    Q_OBJECT
public:
    TFmListEditor(QWidget* owner, const QString& caption, int width, int height);

    QSplitter* uiSplitter;
    QWidget* uiEditPanel;
    QPushButton* uiApply; // "Применить"

    // Row of the selected record, -1 when none is selected.
    int SelectedIndex() const;
    // Loads the editors from the selected record.
    virtual void ShowSelected() = 0;
    // Copies the editors into the selected record; nothing goes to the register.
    virtual void ApplySelected() = 0;

    // A click on the list: shows the selected record, if any.
    void ListClick();
    // "Применить": applies when a row is selected and the input is accepted.
    void uiApplyClick();

protected:
    // Puts the list left, `width` wide, and wires its clicks.
    void SetList(QAbstractItemView* list, int width);
    // Adds a labelled editor row (no label when `label` is empty).  When
    // `editor` is a row of widgets, `field` is the one the label names.
    void AddEditorRow(const QString& label, QWidget* editor, QWidget* field = nullptr);
    // Labels above their editors, which then take the panel's whole width.
    void LabelsAbove();
    // The list gets its width once the window is laid out.
    void showEvent(QShowEvent* event) override;

private:
    QAbstractItemView* list_ = nullptr;
    int listWidth_ = 0;
    bool sized_ = false;
    QFormLayout* form_;
};

// ---- Writing back what was read ---------------------------------------------

// A field of a register record: its bytes in the caller-side record and in
// the packed image.
struct TRecordField {
    std::size_t record, recordSize;
    std::size_t packed, packedSize;
};

// Puts into `image` (the packed record as read) the freshly packed bytes of
// every field whose bytes in `record` differ from `read` (the record as
// unpacked from `image`).  The bytes of every other field, and those outside
// the fields, stay as read: what the operator did not change goes back as
// the register holds it.
void MergeChangedFields(uint8_t* image, const uint8_t* fresh, const void* record, const void* read,
                        std::initializer_list<TRecordField> fields);

// Packs the records over `dst`, which holds the images as read; record i is
// compared with read[i] and merged field by field.  Returns 0, or the first
// pack's non-zero result (the rest are not packed).
template <class Record>
int PackChanged(uint8_t* dst, const std::vector<Record>& records, const std::vector<Record>& read,
                std::size_t stride, int (*pack)(void*, const Record*),
                std::initializer_list<TRecordField> fields) {
    std::vector<uint8_t> fresh(stride);
    for (std::size_t i = 0; i < records.size() && i < read.size(); ++i) {
        if (const int rc = pack(fresh.data(), &records[i]))
            return rc;
        MergeChangedFields(dst + i * stride, fresh.data(), &records[i], &read[i], fields);
    }
    return 0;
}
