#pragma once
// Open and save dialogs as the forms use them: a filter in the forms' syntax
// ("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*"), a default extension added
// to a name typed without one, and the file name chosen last time shown
// again.  Every dialog goes through one hook, which tests replace so that no
// test waits on a modal window.

#include <QString>
#include <functional>

class QWidget;

struct TFileDialogRequest {
    bool save = false;
    QString filter;     // Qt's syntax: "Файлы CSV (*.csv);;Все файлы (*.*)"
    QString defaultExt; // without the dot
    QString fileName;   // shown when the dialog opens
    bool fileMustExist = false;
    QWidget* parent = nullptr;
};

// Returns the chosen path, or an empty text when the operator cancelled.
using TFileDialogHook = std::function<QString(const TFileDialogRequest&)>;
// Installs a hook (an empty one restores the real dialogs); returns the old one.
TFileDialogHook SetFileDialogHook(TFileDialogHook hook);

class TFileDialog {
public:
    enum Kind { Open, Save };
    TFileDialog(Kind kind, const QString& defaultExt, const QString& filter)
        : kind_(kind), DefaultExt(defaultExt), Filter(filter) {}

    // Shows the dialog; true when the operator confirmed, and FileName then
    // holds the full path (with DefaultExt added to a name without extension;
    // an open keeps the name as chosen when only that file exists).
    bool Execute(QWidget* parent);

    // The forms' filter syntax turned into Qt's.
    static QString QtFilter(const QString& filter);

private:
    Kind kind_;

public:
    QString DefaultExt;
    QString Filter;
    QString FileName;
};
