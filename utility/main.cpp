// KorvelaUtility: the entry.  Starts the application with Qt's own Russian
// texts, creates the main window (the only window made at start) and runs the
// message loop.
#include "Dialogs.h"
#include "Exception.h"
#include "ExceptionBox.h"
#include "ProcessSetup.h"
#include "fMain.h"

#include <memory>

int main(int argc, char** argv) {
    // Before any thread or file exists: a save over the file-size limit must
    // fail as a save, not end the program.
    SetUpProcess();
    TApplication app(argc, argv);
    app.setApplicationName(ProgramTitle);
    app.setApplicationDisplayName(ProgramTitle);

    InstallQtRussianTexts();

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
