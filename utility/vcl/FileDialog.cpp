#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

TFileDialogHook& Hook() {
    static TFileDialogHook hook;
    return hook;
}

QString RealDialog(const TFileDialogRequest& r) {
    QFileDialog dlg(r.parent);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A save replaces an existing file without asking.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setNameFilter(r.filter);
    dlg.setDefaultSuffix(r.defaultExt);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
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
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString caption = parts.at(i);
        const QString patterns =
            i + 1 < parts.size()
                ? QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '))
                : QString();
        if (!patterns.isEmpty() && !caption.contains(QLatin1Char('(')))
            caption += QStringLiteral(" (") + patterns + QLatin1Char(')');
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
