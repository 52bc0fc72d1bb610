// The open and save dialogs as the operator uses them: Qt's real dialog,
// driven while it is shown, with the goods file's filter.
#include "FileDialog.h"

#include "TestFiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kFilter = QStringLiteral("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*");

// Runs the dialog; while it is shown, `use` gets it (and must accept or
// reject it).  Whatever modal window is still up after a while (the dialog,
// or a box of its own) is closed, so a fault fails the test and never hangs it.
bool RunDialog(TFileDialog& dialog, const std::function<void(QFileDialog&)>& use) {
    QTimer watchdog;
    watchdog.setInterval(10000);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    watchdog.start();
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) {
            ADD_FAILURE() << "no file dialog shown";
            return;
        }
        use(*shown);
    });
    return dialog.Execute(nullptr);
}

// The names the dialog's file list shows, once it has read the folder.
QStringList Listed(QFileDialog& dialog, const QString& mustShow) {
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list == nullptr || list->model() == nullptr)
        return {};
    QStringList names;
    (void)QTest::qWaitFor(
        [&] {
            names.clear();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                names << list->model()->index(r, 0, root).data().toString();
            return names.contains(mustShow);
        },
        5000);
    return names;
}

// Types the name into the dialog's name field and confirms it, as the
// "Открыть" or "Сохранить" button does.
void TypeName(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // The folder read (it shows list.csv under either filter), and nothing
    // picked in the list: the typed name alone counts.
    Listed(dialog, QStringLiteral("list.csv"));
    if (auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
        list->clearSelection();
    edit->clear();
    QTest::keyClicks(edit, name);
    if (edit->completer() != nullptr && edit->completer()->popup() != nullptr)
        edit->completer()->popup()->hide();
    QMetaObject::invokeMethod(&dialog, "accept");
}

class RealFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"plain", "list.csv", "notes.txt"})
            ASSERT_TRUE(WriteTestFile(dir.filePath(QString::fromLatin1(name)), "x"));
    }
    QTemporaryDir dir;
};

TEST_F(RealFileDialog, AllFilesListsEveryFileAndOpensOneWithoutExtension) {
    TFileDialog open(TFileDialog::Open, QStringLiteral("csv"), kFilter);
    open.FileName = dir.filePath(QStringLiteral("list.csv"));
    QStringList csvOnly, all;
    ASSERT_TRUE(RunDialog(open, [&](QFileDialog& d) {
        csvOnly = Listed(d, QStringLiteral("list.csv"));
        d.selectNameFilter(d.nameFilters().at(1));
        all = Listed(d, QStringLiteral("plain"));
        TypeName(d, QStringLiteral("plain"));
    }));
    EXPECT_EQ(open.FileName, dir.filePath(QStringLiteral("plain")));
    EXPECT_EQ(csvOnly, QStringList{QStringLiteral("list.csv")});
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("list.csv"), QStringLiteral("notes.txt"),
                                QStringLiteral("plain")}));
}

// A name typed without its extension: the open finds the file with ".csv",
// the save adds it.
TEST_F(RealFileDialog, NameWithoutExtensionGetsTheDefaultOne) {
    TFileDialog open(TFileDialog::Open, QStringLiteral("csv"), kFilter);
    open.FileName = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(RunDialog(open, [&](QFileDialog& d) { TypeName(d, QStringLiteral("list")); }));
    EXPECT_EQ(open.FileName, dir.filePath(QStringLiteral("list.csv")));

    // A name that is nowhere keeps the dialog open.
    bool stayed = false;
    EXPECT_FALSE(RunDialog(open, [&](QFileDialog& d) {
        QTimer::singleShot(0, [&] { // the dialog's own "not found" box
            if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &d)
                box->close();
        });
        TypeName(d, QStringLiteral("missing"));
        stayed = d.isVisible();
        d.reject();
    }));
    EXPECT_TRUE(stayed);

    TFileDialog save(TFileDialog::Save, QStringLiteral("csv"), kFilter);
    save.FileName = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(RunDialog(save, [&](QFileDialog& d) { TypeName(d, QStringLiteral("new")); }));
    EXPECT_EQ(save.FileName, dir.filePath(QStringLiteral("new.csv")));
}

} // namespace
