// KorvelaUtility: the entry.  Starts the application with Qt's own Russian
// texts, creates the main window (the only window made at start) and runs the
// message loop.
#include "Exception.h"
#include "ExceptionBox.h"
#include "fMain.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.setApplicationName(ProgramTitle);
    app.setApplicationDisplayName(ProgramTitle);

    // Standard buttons and dialogs in Russian; without the file they stay English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    try {
        const auto form = std::make_unique<TFmMain>();
        FmMain = form.get();
        form->show();
        QApplication::exec();
    } catch (const Exception& e) {
        ShowException(e.Message);
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
