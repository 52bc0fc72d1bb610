// The main window's editor commands: the pre-read, then the window.
#include "EditorFixture.h"
#include "fDepts.h"
#include "fMain.h"
#include "fTaxes.h"
#include "fUsers.h"

#include <QAction>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

namespace {

using korvela_sim::Behaviour;

// One row per main-window command: the action to trigger through a member pointer, how many reads
// its pre-read makes, and a function counting the rows of the window it shows.
struct Command {
    const char* name;
    QAction* TFmMain::*action;
    int reads; // reads of the pre-read
    // Rows the window lists after a successful pre-read.
    int (*rows)(QDialog&);
};

// Users and departments pre-read with two reads, taxes with one. Each lambda casts the shown
// dialog to the window type of its own command.
const Command kCommands[] = {
    {"users", &TFmMain::cmUsers, 2,
     [](QDialog& f) { return qobject_cast<TFmUsers*>(&f)->uiUserList->topLevelItemCount(); }},
    {"depts", &TFmMain::cmDepts, 2,
     [](QDialog& f) { return qobject_cast<TFmDepts*>(&f)->uiDeptList->count(); }},
    {"taxes", &TFmMain::cmTaxes, 1,
     [](QDialog& f) { return qobject_cast<TFmTaxes*>(&f)->uiTaxList->count(); }},
};

class CommandTest : public EditorTest {
protected:
    std::unique_ptr<TFmMain> main_;
    void SetUp() override {
        EditorTest::SetUp();
        main_ = std::make_unique<TFmMain>();
    }
    void TearDown() override {
        main_.reset();
        EditorTest::TearDown();
    }
    // Triggers the action through the member pointer, as a menu click would.
    void Run(const Command& c) { (main_.get()->*c.action)->trigger(); }
};

TEST_F(CommandTest, SuccessfulPreReadShowsTheFilledWindowOwnedByTheMainWindow) {
    // Expected row counts, in the order of kCommands.
    const int expectedRows[] = {8, 16, 5};
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const Command& c = kCommands[i];
        SCOPED_TRACE(c.name);
        shownForms.clear();
        sim().clear_received();
        QPointer<QDialog> shown;
        int rows = -1;
        // onShown runs while the window is up, so its parent, its row count and the requests made
        // so far are captured before it is destroyed.
        onShown = [&](QDialog& form) {
            shown = &form;
            rows = c.rows(form);
            EXPECT_EQ(form.parent(), main_.get());
            EXPECT_EQ(sim().received_count(), std::size_t(1 + c.reads)); // map, then the reads
        };
        // Each run must add exactly one connection to the count taken here.
        const std::size_t connections = sim().connections();
        Run(c);
        ASSERT_EQ(shownForms.size(), 1u);
        EXPECT_EQ(rows, expectedRows[i]);
        // A QPointer turns null once its QObject is deleted, so this checks that the command
        // destroys the window after showing it.
        EXPECT_TRUE(shown.isNull()); // destroyed once shown
        EXPECT_EQ(sim().connections(), connections + 1);
    }
    EXPECT_TRUE(rec->shown.empty());
}

TEST_F(CommandTest, UnreachableRegisterOpensNoWindow) {
    Unreachable();
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        rec->shown.clear();
        Run(c);
        // The connection error is shown once per command, and the window is never reached.
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка подключения 10061")});
    }
    EXPECT_TRUE(shownForms.empty());
}

TEST_F(CommandTest, AnyFailedReadOpensNoWindow) {
    for (const Command& c : kCommands) {
        // failing picks which read breaks, from the first read to the last of that command's
        // pre-read.
        for (int failing = 1; failing <= c.reads; ++failing) {
            SCOPED_TRACE(std::string(c.name) + " read " + std::to_string(failing));
            rec->shown.clear();
            sim().clear_received();
            // Queues success for the map request and the failing-1 reads before the broken one.
            // For taxes with failing 1, that is only the map, and read 1 gets the bad status.
            sim().push(Behaviour::ok(), failing); // map and the reads before
            sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
            Run(c);
            EXPECT_EQ(
                Messages(),
                QStringList{
                    QStringLiteral("Ошибка загрузки данных %1").arg(ZT_KORVELA_ERR_DEVICE_STATUS)});
            EXPECT_EQ(sim().received_count(), std::size_t(1 + failing)); // no read after it
        }
    }
    EXPECT_TRUE(shownForms.empty());
}

TEST_F(CommandTest, EachCommandMakesItsOwnConnection) {
    const std::size_t connections = sim().connections();
    // Two clicks of the same command must each show a window and each open a connection of their
    // own.
    main_->cmTaxesClick();
    main_->cmTaxesClick();
    EXPECT_EQ(shownForms.size(), 2u);
    EXPECT_EQ(sim().connections(), connections + 2);
}

} // namespace
