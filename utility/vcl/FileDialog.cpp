#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

TFileDialogHook& Hook() {
    static TFileDialogHook hook;
    return hook;
}

// Qt's own dialog (the same on every desktop), with the default extension
// left to Execute: an open must see the name as typed, so that a file without
// an extension can be opened.
class TQtFileDialog : public QFileDialog {
public:
    TQtFileDialog(const TFileDialogRequest& r) : QFileDialog(r.parent), request_(r) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        setFileMode(r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // A save replaces an existing file without asking.
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setNameFilter(r.filter);
        if (r.save)
            setDefaultSuffix(r.defaultExt);
        if (!r.fileName.isEmpty())
            selectFile(r.fileName);
    }

    void accept() override {
        // A name typed without its extension names a file that has one; the
        // dialog alone would call it missing.
        const QStringList files = selectedFiles();
        if (request_.fileMustExist && !request_.defaultExt.isEmpty() && files.size() == 1) {
            const QFileInfo typed(files.constFirst());
            if (!typed.exists() && typed.suffix().isEmpty() &&
                QFileInfo(typed.filePath() + QLatin1Char('.') + request_.defaultExt).isFile()) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    TFileDialogRequest request_;
};

QString RealDialog(const TFileDialogRequest& r) {
    TQtFileDialog dlg(r);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

} // namespace

TFileDialogHook SetFileDialogHook(TFileDialogHook hook) {
    TFileDialogHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

QString TFileDialog::QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Pairs of caption and pattern; the caption already names the patterns.
    // "*.*" means every file; here it would match only names with a dot.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString caption =
            QString(parts.at(i)).replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
        QStringList patterns = i + 1 < parts.size()
                                   ? parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                   : QStringList();
        for (QString& p : patterns) {
            if (p == QStringLiteral("*.*"))
                p = QStringLiteral("*");
        }
        if (!patterns.isEmpty() && !caption.contains(QLatin1Char('(')))
            caption += QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        out.append(caption);
    }
    return out.join(QStringLiteral(";;"));
}

bool TFileDialog::Execute(QWidget* parent) {
    TFileDialogRequest r;
    r.save = kind_ == Save;
    r.filter = QtFilter(Filter);
    r.defaultExt = DefaultExt;
    r.fileName = FileName;
    r.fileMustExist = kind_ == Open;
    r.parent = parent;
    QString chosen = Hook() ? Hook()(r) : RealDialog(r);
    if (chosen.isEmpty())
        return false;
    if (!DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) {
        const QString withExt = chosen + QLatin1Char('.') + DefaultExt;
        // An open takes the name with the extension when that file exists,
        // else the file as named: an existing file without an extension can
        // still be opened.
        if (kind_ == Save || QFileInfo::exists(withExt) || !QFileInfo::exists(chosen))
            chosen = withExt;
    }
    FileName = QFileInfo(chosen).absoluteFilePath();
    return true;
}
