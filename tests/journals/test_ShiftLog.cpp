// The shift journal: cards from a summary buffer, and a double-click that
// reads one shift's operations from the simulated register.
#include "AccessibleWalk.h"
#include "EditorFixture.h"
#include "JournalFixture.h"
#include "cxGridCardView.h"
#include "fOperLog.h"
#include "fShiftLog.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

using namespace journal_test;

namespace {

// Each test fills `buffer` with summary slots and shows them in the form. Any operations window
// the form opens is seen through the onShown hook of EditorTest.
class ShiftLogTest : public EditorTest {
protected:
    // Created in SetUp and reset in TearDown before the base tear-down, so a form never outlives
    // the fixture it reports to.
    std::unique_ptr<TFmShiftLog> form;
    // Sized to exactly the kShownSlots slots of kSummarySize bytes that ShowSummaries is handed.
    // It starts all zero, so every slot a test leaves alone is empty.
    Bytes buffer = Bytes(TFmShiftLog::kShownSlots * kSummarySize, 0);
    // Documents the operations window showed, -1 when none opened.
    int shownDocuments = -1;

    void SetUp() override {
        EditorTest::SetUp();
        form = std::make_unique<TFmShiftLog>(nullptr);
        // Every dialog shown during a test must be an operations window whose parent is this form.
        // Its record count lands in shownDocuments, so the last window opened decides the value.
        onShown = [this](QDialog& d) {
            auto* oper = qobject_cast<TFmOperLog*>(&d);
            ASSERT_NE(oper, nullptr);
            EXPECT_EQ(oper->parent(), form.get());
            shownDocuments = oper->memOper.RecordCount();
        };
    }
    void TearDown() override {
        form.reset();
        EditorTest::TearDown();
    }
    void Show() {
        // ShowSummaries gets only a raw pointer, so the buffer must hold its full size at this
        // call.
        form->ShowSummaries(buffer.data());
        form->uiLogView->cardWidget(0); // build the cards now
    }
    // Reads one field of a memLog row by field name. An invalid QVariant is how the form leaves a
    // value empty, as the date and amount tests rely on.
    QVariant Value(int row, const char* field) {
        return form->memLog.RecordValue(row, form->memLog.FieldByName(QString::fromLatin1(field)));
    }
    // `documents` sale documents at byte `at` of the operation-log region.
    void PutOperations(uint32_t at, int documents) {
        Bytes log;
        for (int i = 0; i < documents; ++i)
            PutDocument(log, Document{.d = uint16_t(i + 1)});
        const auto r = sim().region(korvela_sim::kRegionOperlog);
        // The byte offset is split into a 256-byte block and an offset inside it. For example, at
        // 96 writes at block r.first + 0, offset 96, while at 300 would write at block r.first +
        // 1, offset 44.
        sim().set_memory(r.first + at / 256, at % 256, log);
    }
    void DoubleClickCard(int row) {
        // Sets the focused row and calls the handler directly, without a mouse event, so the form
        // need not be on screen.
        form->uiLogView->setFocusedSourceRow(row);
        form->uiLogViewDblClick();
    }
};

// A shift of 0 and a shift of all ones both mark an empty slot. With no card, a double-click
// neither connects to the simulated register nor opens a window.
TEST_F(ShiftLogTest, EmptySlotsGiveNoCards) {
    PutSummary(buffer, 1, {.shift = 0});
    PutSummary(buffer, 2, {.shift = 0xFFFFFFFF});
    Show();
    EXPECT_EQ(form->memLog.RecordCount(), 0);
    EXPECT_EQ(form->uiLogView->cardCount(), 0);
    EXPECT_TRUE(form->Summaries.empty());
    DoubleClickCard(0);
    EXPECT_EQ(sim().connections(), 0u);
    EXPECT_TRUE(shownForms.empty());
}

// Slots 0, 5 and 63 are filled, so the cards must keep slot order (7, 2, 9) and not sort by shift
// number. The copy `more` also carries a summary in slot 64, and that summary must give no card.
TEST_F(ShiftLogTest, CardsStandInSlotOrderAndShowFromTheSlotsOnly) {
    PutSummary(buffer, 0, {.shift = 7});
    PutSummary(buffer, 5, {.shift = 2});
    PutSummary(buffer, 63, {.shift = 9});
    // Slot 64 lies past what the journal reads.
    Bytes more = buffer;
    PutSummary(more, 64, {.shift = 11});
    // Handing over `more` instead of `buffer` checks that the form reads no further than the slots
    // it shows.
    form->ShowSummaries(more.data());
    ASSERT_EQ(form->memLog.RecordCount(), 3);
    EXPECT_EQ(Value(0, "SHIFT_ID").toInt(), 7);
    EXPECT_EQ(Value(1, "SHIFT_ID").toInt(), 2);
    EXPECT_EQ(Value(2, "SHIFT_ID").toInt(), 9);
    EXPECT_EQ(form->uiLogView->cardCount(), 3);
    // Checks the captions of rows 0 and 26. cardText(1, 0) is row 0 of the second card, shift 2.
    EXPECT_EQ(form->uiLogView->rowCaption(0), QStringLiteral("Номер смены"));
    EXPECT_EQ(form->uiLogView->rowCaption(26), QStringLiteral("Наличность в кассе"));
    EXPECT_EQ(form->uiLogView->cardText(1, 0), QStringLiteral("2"));
}

// Each case puts its start date in slot i with shift i + 1. Only START_DATE and card row 1 of a
// rejected date may go empty.
TEST_F(ShiftLogTest, InvalidDatesLeaveOnlyTheirOwnRowBlank) {
    struct Case {
        const char* name;
        When when;
        bool valid;
    };
    const Case cases[] = {
        {"ordinary", {2026, 12, 14, 9, 0}, true},
        {"month 0", {2026, 0, 14, 9, 0}, false},
        {"month 13", {2026, 13, 14, 9, 0}, false},
        {"31 April", {2026, 4, 31, 9, 0}, false},
        {"29 February, common year", {2027, 2, 29, 9, 0}, false},
        {"29 February, leap year", {2028, 2, 29, 23, 59}, true},
        {"hour 24", {2026, 12, 14, 24, 0}, false},
        {"minute 60", {2026, 12, 14, 9, 60}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        PutSummary(buffer, i, {.shift = uint32_t(i + 1), .start = cases[i].when});
    Show();
    ASSERT_EQ(form->memLog.RecordCount(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QVariant start = Value(int(i), "START_DATE");
        EXPECT_EQ(start.isValid(), c.valid);
        EXPECT_EQ(form->uiLogView->cardText(int(i), 1).isEmpty(), !c.valid);
        if (c.valid) {
            // Starts are compared in UTC, so the stored hour and minute must not move into the
            // local zone.
            EXPECT_EQ(start.toDateTime(), QDateTime(QDate(c.when.year, c.when.month, c.when.day),
                                                    QTime(c.when.hour, c.when.minute), Qt::UTC));
        }
        // The cases never set a close date, so every row must show the default 21:05 on 2026-12-14
        // whatever its start date.
        EXPECT_EQ(Value(int(i), "CLOSE_DATE").toDateTime(),
                  QDateTime(QDate(2026, 12, 14), QTime(21, 5), Qt::UTC));
    }
}

// A start in the daylight-saving gap of this machine's zone (the tests run
// under Europe/Berlin) shows as the register wrote it.
TEST_F(ShiftLogTest, DateInADaylightSavingGapShows) {
    // Asserting the zone makes the test fail on another machine rather than pass without meeting a
    // gap.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    PutSummary(buffer, 0, {.shift = 3, .start = {2017, 3, 26, 2, 30}});
    Show();
    const QDateTime start = Value(0, "START_DATE").toDateTime();
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start.date(), QDate(2017, 3, 26));
    EXPECT_EQ(start.time(), QTime(2, 30));
    // Row 1 of the card must still hold 2:30 as the register wrote it, not a time shifted out of
    // the gap.
    EXPECT_TRUE(form->uiLogView->cardText(0, 1).contains(QStringLiteral("2:30")))
        << form->uiLogView->cardText(0, 1).toStdString();
}

// An erased slot reads as all ones: its amounts are beyond the currency
// range and show empty in that card only; every shift shows, nothing is
// reported.
TEST_F(ShiftLogTest, AmountsBeyondTheCurrencyRangeShowEmpty) {
    // Slots 0 and 2 hold ordinary amounts, and slot 1 becomes the erased one below.
    PutSummary(buffer, 0, {.shift = 1, .paidCash = 12345600});
    PutSummary(buffer, 1, {.shift = 2});
    PutSummary(buffer, 2, {.shift = 3, .paidCash = 5000});
    for (std::size_t at : {28u, 36u, 44u, 52u, 152u})
        Put<uint64_t>(buffer, kSummarySize + at, ~uint64_t(0));
    Show();
    ASSERT_EQ(form->memLog.RecordCount(), 3);
    // An out-of-range amount is not an error: no message is recorded.
    EXPECT_TRUE(rec->shown.empty());
    for (const char* f : {"PAID_CASH", "PAID_CREDIT", "RET_CASH", "RET_CREDIT", "TOTAL_CASH"})
        EXPECT_FALSE(Value(1, f).isValid()) << f;
    // Row 3 of card 1 is blank, the same row that shows PAID_CASH for a normal slot.
    EXPECT_TRUE(form->uiLogView->cardText(1, 3).isEmpty());
    EXPECT_EQ(Value(1, "SHIFT_ID").toInt(), 2);
    // The neighbouring slots keep their exact unit counts.
    EXPECT_EQ(Currency(Value(0, "PAID_CASH").toDouble()).Units(), 12345600);
    EXPECT_EQ(Currency(Value(2, "PAID_CASH").toDouble()).Units(), 5000);
}

// The keys move the focus from card to card; Enter opens the focused shift,
// and so does a double-click on the scroll bar.
TEST_F(ShiftLogTest, KeysMoveBetweenCardsAndEnterOpensTheShift) {
    // Operation logs of 1, 2 and 3 documents at bytes 0, 32 and 96. Each document takes 32 bytes,
    // as the ranges 0–32, 32–96 and 96–192 show.
    PutOperations(0, 1);
    PutOperations(32, 2);
    PutOperations(96, 3);
    PutSummary(buffer, 0, {.shift = 1, .oplogStart = 0, .oplogEnd = 32});
    PutSummary(buffer, 1, {.shift = 2, .oplogStart = 32, .oplogEnd = 96});
    PutSummary(buffer, 2, {.shift = 3, .oplogStart = 96, .oplogEnd = 192});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TcxGridCardView* cards = form->uiLogView;
    ASSERT_EQ(cards->focusedSourceRow(), 0);
    // Down, End and Up move the focus 0, 1, 2, 1. Return then opens shift 2, whose range holds two
    // documents.
    QTest::keyClick(cards, Qt::Key_Down);
    EXPECT_EQ(cards->focusedSourceRow(), 1);
    QTest::keyClick(cards, Qt::Key_End);
    EXPECT_EQ(cards->focusedSourceRow(), 2);
    QTest::keyClick(cards, Qt::Key_Up);
    EXPECT_EQ(cards->focusedSourceRow(), 1);
    QTest::keyClick(cards, Qt::Key_Return);
    EXPECT_EQ(shownDocuments, 2);

    // Home goes back to card 0. The double-click on the scroll bar then opens that card's
    // one-document shift as the second window.
    QTest::keyClick(cards, Qt::Key_Home);
    QScrollBar* bar = cards->scrollArea()->verticalScrollBar();
    // The cards must overflow the viewport, or there is no bar to click.
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->rect().center());
    EXPECT_EQ(shownDocuments, 1);
    EXPECT_EQ(shownForms.size(), 2u);
    EXPECT_FALSE(cards->accessibleName().isEmpty());
    // A card's accessible name is its row 0 caption followed by its value.
    EXPECT_EQ(cards->cardWidget(2)->accessibleName(), QStringLiteral("Номер смены: 3"));
}

// A screen reader hears the cards in sight as showing and those scrolled
// out of it, with their texts, as not; and no control without a name.
TEST_F(ShiftLogTest, CardsOutOfSightAreNotShowing) {
    // Six cards do not fit in the window, so Home and End each scroll to one end.
    for (uint32_t i = 0; i < 6; ++i)
        PutSummary(buffer, i, {.shift = 1 + i});
    Show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TcxGridCardView* cards = form->uiLogView;
    QWidget* viewport = cards->scrollArea()->viewport();
    // Whether the walk from the window hears card r (and every text on it)
    // as showing; it must meet the card.
    auto heardShowing = [&](const std::vector<TAccessibleNode>& nodes, int r) {
        const QWidget* card = cards->cardWidget(r);
        int found = 0, showing = 0;
        for (int i = 0; i < int(nodes.size()); ++i) {
            if (!UnderObject(nodes, i, card))
                continue;
            ++found;
            showing += nodes[std::size_t(i)].showing;
        }
        EXPECT_GT(found, 1) << "card " << r << " and its texts are in the tree";
        EXPECT_TRUE(showing == 0 || showing == found) << "card " << r;
        return showing > 0;
    };
    auto inSight = [&](int r) {
        // The card's top-left is mapped into viewport coordinates. A card partly in the viewport
        // counts as in sight.
        const QWidget* card = cards->cardWidget(r);
        return QRect(card->mapTo(viewport, QPoint(0, 0)), card->size())
            .intersects(viewport->rect());
    };
    for (const int key : {Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(cards, Qt::Key(key));
        // Lets the scroll that follows the key finish before positions are measured.
        QApplication::processEvents();
        ASSERT_TRUE(inSight(cards->focusedSourceRow()));
        // After Home card 5, and after End card 0, must be out of sight, so each pass meets a
        // hidden card.
        ASSERT_FALSE(inSight(key == Qt::Key_Home ? 5 : 0)) << "the cards do not all fit";
        const std::vector<TAccessibleNode> nodes = WalkAccessible(form.get());
        for (int r = 0; r < cards->cardCount(); ++r)
            EXPECT_EQ(heardShowing(nodes, r), inSight(r)) << "card " << r;
        const QStringList nameless = NamelessControls(form.get());
        // Every nameless control is listed, one per line, in the failure message.
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
    }
}

// Amounts are integer counts of ten-thousandths. 12345600 shows as 1234.56 and 5000 as 0.50. Row 1
// uses 0xFFFFFFFFFFFF and 0xFFFFFFFF, which must come back exactly through the double in the
// variant.
TEST_F(ShiftLogTest, AmountsAreCountsOfTenThousandths) {
    PutSummary(buffer, 0, {.shift = 4, .paidCash = 12345600, .salesSum = 5000});
    PutSummary(buffer, 1, {.shift = 5, .paidCash = 0xFFFFFFFFFFFFull, .salesSum = 0xFFFFFFFF});
    Show();
    auto units = [&](int row, const char* field) {
        return Currency(Value(row, field).toDouble()).Units();
    };
    EXPECT_EQ(units(0, "PAID_CASH"), 12345600);
    EXPECT_EQ(units(0, "S_SALES"), 5000);
    EXPECT_EQ(units(1, "PAID_CASH"), 0xFFFFFFFFFFFFll);
    EXPECT_EQ(units(1, "S_SALES"), 0xFFFFFFFFll);
    EXPECT_TRUE(form->uiLogView->cardText(0, 3).contains(QStringLiteral("234.56")))
        << form->uiLogView->cardText(0, 3).toStdString();
    EXPECT_TRUE(form->uiLogView->cardText(0, 9).contains(QStringLiteral("0.50")))
        << form->uiLogView->cardText(0, 9).toStdString();
}

TEST_F(ShiftLogTest, DoubleClickReadsTheRangeOfTheFocusedShift) {
    PutOperations(0, 2);
    PutOperations(64, 5);
    PutSummary(buffer, 0, {.shift = 1, .oplogStart = 0, .oplogEnd = 64});
    // This shift number has its top bit set, so SHIFT_ID reads as a negative int and the card
    // shows a minus sign. The range 64 to 224 holds five documents.
    PutSummary(buffer, 1, {.shift = 0x80000001u, .oplogStart = 64, .oplogEnd = 64 + 5 * 32});
    Show();
    EXPECT_EQ(Value(1, "SHIFT_ID").toInt(), int(0x80000001u));
    EXPECT_TRUE(form->uiLogView->cardText(1, 0).startsWith(QLatin1Char('-')));

    // Each double-click connects anew and reads only the focused shift's range. Neither leaves a
    // message.
    DoubleClickCard(1);
    EXPECT_EQ(shownDocuments, 5);
    DoubleClickCard(0);
    EXPECT_EQ(shownDocuments, 2);
    EXPECT_EQ(sim().connections(), 2u); // one per double-click
    EXPECT_TRUE(Messages().isEmpty());
}

// Slots 3 and 10 both hold shift 6. Both get cards, but Summaries keeps one entry, so card 0 (slot
// 3) opens slot 10's range 32–128, which holds three documents.
TEST_F(ShiftLogTest, RepeatedShiftNumberTakesTheLaterSlotsRange) {
    PutOperations(0, 1);
    PutOperations(32, 3);
    PutSummary(buffer, 3, {.shift = 6, .oplogStart = 0, .oplogEnd = 32});
    PutSummary(buffer, 10, {.shift = 6, .oplogStart = 32, .oplogEnd = 128});
    Show();
    ASSERT_EQ(form->uiLogView->cardCount(), 2);
    EXPECT_EQ(form->Summaries.size(), 1u);
    DoubleClickCard(0);
    EXPECT_EQ(shownDocuments, 3);
}

TEST_F(ShiftLogTest, MouseDoubleClickOnACardFocusesAndOpensIt) {
    PutOperations(0, 1);
    PutOperations(32, 2);
    PutSummary(buffer, 0, {.shift = 1, .oplogStart = 0, .oplogEnd = 32});
    PutSummary(buffer, 1, {.shift = 2, .oplogStart = 32, .oplogEnd = 96});
    Show();
    form->show();
    QWidget* card = form->uiLogView->cardWidget(1);
    ASSERT_NE(card, nullptr);
    // Scrolls card 1 into the viewport so the click lands on it.
    form->uiLogView->scrollArea()->ensureWidgetVisible(card);
    // Aims at the child widget under (10, 10) of the card when there is one, else the card itself.
    QTest::mouseDClick(card->childAt(QPoint(10, 10)) ? card->childAt(QPoint(10, 10)) : card,
                       Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(form->uiLogView->focusedSourceRow(), 1);
    EXPECT_EQ(shownDocuments, 2);
    EXPECT_EQ(shownForms.size(), 1u);
}

// Start equals end at 96: the form still connects once and opens a window with no documents.
TEST_F(ShiftLogTest, EmptyRangeStillConnectsAndOpensAnEmptyWindow) {
    PutSummary(buffer, 0, {.shift = 3, .oplogStart = 96, .oplogEnd = 96});
    Show();
    DoubleClickCard(0);
    EXPECT_EQ(sim().connections(), 1u);
    EXPECT_EQ(shownDocuments, 0);
}

// Each case shows one summary in a fresh form and double-clicks it. It expects exactly one
// message, no window, and a fixed number of new connections.
TEST_F(ShiftLogTest, FailuresOpenNoWindow) {
    struct Case {
        const char* name;
        Summary summary;
        bool unreachable;
        QString message; // empty: starts with the connect message
        std::size_t connections;
    };
    const auto region = sim().region(korvela_sim::kRegionOperlog);
    // The byte just past the operation-log region: region.count blocks of 256 bytes. The third
    // case's range straddles it, so it connects once and fails in the read.
    const uint32_t end = uint32_t(region.count) * 256;
    const Case cases[] = {
        {"backwards range",
         {.shift = 1, .oplogStart = 64, .oplogEnd = 32},
         false,
         QStringLiteral("Неверный диапазон журнала операций смены 1"),
         0},
        {"longer than any region",
         {.shift = 1, .oplogStart = 0, .oplogEnd = 0xFFFFFFF0u},
         false,
         QStringLiteral("Неверный диапазон журнала операций смены 1"),
         0},
        {"past the region",
         {.shift = 1, .oplogStart = end - 32, .oplogEnd = end + 32},
         false,
         QStringLiteral("Ошибка загрузки данных -4"),
         1},
        {"no register", {.shift = 1, .oplogStart = 0, .oplogEnd = 32}, true, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->shown.clear();
        shownForms.clear();
        const std::size_t before = sim().connections();
        // Zeroing keeps an earlier case's summary out of this one.
        buffer.assign(buffer.size(), 0);
        PutSummary(buffer, 0, c.summary);
        // A new form per case, so Summaries holds only this case's shift.
        form = std::make_unique<TFmShiftLog>(nullptr);
        Show();
        if (c.unreachable)
            Unreachable();
        DoubleClickCard(0);
        EXPECT_TRUE(shownForms.empty());
        ASSERT_EQ(Messages().size(), 1);
        if (c.message.isEmpty())
            EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Ошибка подключения ")))
                << Messages()[0].toStdString();
        else
            EXPECT_EQ(Messages()[0], c.message);
        EXPECT_EQ(sim().connections() - before, c.connections);
        // Points DevicePort at the simulator again before the next case.
        DevicePort = sim().port();
    }
}

} // namespace
