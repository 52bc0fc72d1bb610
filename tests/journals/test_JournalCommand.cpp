// The main window's "Смены" command: the summary pre-read, then the journal.
#include "EditorFixture.h"
#include "JournalFixture.h"
#include "cxGridCardView.h"
#include "fMain.h"
#include "fShiftLog.h"

#include <QAction>

using namespace journal_test;

namespace {

// Each test gets a main window of its own; onShown checks that the shift log dialog is parented to
// it and records its card count. cards stays -1 when no dialog is shown.
class JournalCommandTest : public EditorTest {
protected:
    std::unique_ptr<TFmMain> main_;
    int cards = -1;

    void SetUp() override {
        EditorTest::SetUp();
        main_ = std::make_unique<TFmMain>();
        onShown = [this](QDialog& d) {
            auto* form = qobject_cast<TFmShiftLog*>(&d);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->parent(), main_.get());
            cards = form->uiLogView->cardCount();
        };
    }
    void TearDown() override {
        main_.reset();
        EditorTest::TearDown();
    }
    // Starts a register of the given layout in place of the fixture's.
    void UseRegister(const korvela_sim::Layout& layout) {
        // The old register is stopped before it is replaced, and DevicePort is set to the new
        // one's port so the command connects there.
        sim_->stop();
        sim_ = std::make_unique<korvela_sim::SimRegister>(layout);
        ASSERT_TRUE(sim_->start(0));
        DevicePort = sim_->port();
    }
    void Run() { main_->cmShiftLog->trigger(); }
};

TEST_F(JournalCommandTest, ReadsTheSummariesThenShowsOneCardPerShift) {
    korvela_sim::seed_sample_data(sim());
    Run();
    EXPECT_EQ(shownForms.size(), 1u);
    EXPECT_EQ(cards, 3);
    // The summary pre-read and the journal share one connection to the register.
    EXPECT_EQ(sim().connections(), 1u);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(JournalCommandTest, ShortShiftRegionLeavesTheOtherSlotsEmpty) {
    UseRegister(korvela_sim::Layout::standard(500, 2));
    Bytes summaries;
    // Designated initializers leave every other summary field at its default.
    PutSummary(summaries, 0, {.shift = 1});
    PutSummary(summaries, 1, {.shift = 2});
    const auto r = sim().region(korvela_sim::kRegionShifts);
    for (uint32_t b = 0; b < 2; ++b)
        sim().set_memory(r.first + b, 0,
                         Bytes(summaries.begin() + b * kSummarySize,
                               summaries.begin() + (b + 1) * kSummarySize));
    Run();
    EXPECT_EQ(cards, 2);
}

// The summary read writes 162 bytes for every block of the region; a region
// far larger than the 64 shown slots must not overrun the command's buffer.
TEST_F(JournalCommandTest, LargeShiftRegionIsReadWithoutOverrun) {
    constexpr uint16_t kBlocks = 1200;
    UseRegister(korvela_sim::Layout::standard(500, kBlocks));
    const auto r = sim().region(korvela_sim::kRegionShifts);
    ASSERT_EQ(r.count, kBlocks);
    // 1200 blocks, each with its own shift number, are far more than can be shown; the cards stop
    // at kShownSlots.
    for (uint32_t b = 0; b < kBlocks; ++b) {
        Bytes one;
        PutSummary(one, 0, {.shift = b + 1});
        sim().set_memory(r.first + b, 0, one);
    }
    Run();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(cards, TFmShiftLog::kShownSlots);
}

TEST_F(JournalCommandTest, FailedPreReadOpensNoWindow) {
    struct Case {
        const char* name;
        bool unreachable;
        uint16_t shiftBlocks;
        QString prefix;
    };
    // An unreachable register must give a connection error, and a region of zero shift blocks must
    // give load error -3; in both cases exactly one message appears and no window opens.
    const Case cases[] = {
        {"no register", true, 64, QStringLiteral("Ошибка подключения ")},
        {"no shift region", false, 0, QStringLiteral("Ошибка загрузки данных -3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorded messages makes each case count only its own.
        rec->shown.clear();
        UseRegister(korvela_sim::Layout::standard(500, c.shiftBlocks));
        if (c.unreachable)
            Unreachable();
        Run();
        EXPECT_TRUE(shownForms.empty());
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith(c.prefix)) << Messages()[0].toStdString();
    }
}

} // namespace
