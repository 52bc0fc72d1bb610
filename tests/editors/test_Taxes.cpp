// The taxes window against the simulated register.
#include "EditorFixture.h"
#include "fTaxes.h"
#include "uCalcEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

using korvela_sim::Behaviour;

// Builds a record from zero; strncpy copies at most one byte fewer than NAME holds, so the name
// always ends in a NUL.
_KorvelaTax Tax(uint8_t number, const char* name, uint16_t rate, uint8_t inclusive) {
    _KorvelaTax t{};
    t.NUMBER = number;
    std::strncpy(t.NAME, name, sizeof t.NAME - 1);
    t.RATE = rate;
    t.INCLUSIVE = inclusive;
    return t;
}

class TaxesTest : public EditorTest {
protected:
    // Rates are in hundredths of a percent, so 1850 is shown as 18.50%. The records include an
    // empty name, the flag set to 2 and 9999, the largest rate that can be entered.
    std::vector<_KorvelaTax> seeded = {Tax(1, "\xcd\xc4\xd1 18%", 1850, 1), Tax(2, "Low", 5, 0),
                                       Tax(3, "", 0, 0), Tax(4, "Incl2", 1000, 2),
                                       Tax(5, "Last", 9999, 1)};
    Bytes image; // the 120 bytes the register holds
    std::unique_ptr<TFmTaxes> form;

    void SetUp() override {
        EditorTest::SetUp();
        // Five 24-byte records packed into the 120-byte block the register stores.
        image = Pack(seeded, 24, 120, zt_korvela_pack_tax);
        // Written directly, so the register and the form start from the same records.
        Direct([&](ZtKorvelaHandle d) { ASSERT_EQ(zt_korvela_write_taxes(d, image.data()), 0); });
        form = std::make_unique<TFmTaxes>(nullptr);
        Bytes buffer(256, 0xEE); // callers pass 256 bytes; only 120 count
        std::memcpy(buffer.data(), image.data(), image.size());
        // Only the buffer's first 120 bytes hold records; the 0xEE filler past them must not show
        // up in the list.
        form->SetData(buffer.data());
    }
    // The register's 120-byte tax block, for comparison with image.
    Bytes RegisterTaxes() { return ReadBack(zt_korvela_read_taxes, 120); }
    // Changing the current row is what fills the editors from its record.
    void Select(int row) { form->uiTaxList->setCurrentRow(row); }
    // Selects the row, puts name and rate into the editors and applies.
    void Apply(int row, const QString& name, const QString& rate) {
        Select(row);
        form->uiName->setText(name);
        form->uiValue->setText(rate);
        form->uiApplyClick();
    }
};

TEST_F(TaxesTest, FillListsTheFiveNamesWithNothingSelected) {
    ASSERT_EQ(form->uiTaxList->count(), 5);
    EXPECT_EQ(form->uiTaxList->item(0)->text(), QStringLiteral("НДС 18%"));
    EXPECT_EQ(form->uiTaxList->item(2)->text(), QString());
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Налоги"));
    // A 19-character name still leaves NAME[19] free for the NUL.
    EXPECT_EQ(form->uiName->maxLength(), 19);
}

TEST_F(TaxesTest, SelectingShowsNameRateAndFlag) {
    Select(0);
    EXPECT_EQ(form->uiName->text(), QStringLiteral("НДС 18%"));
    // 1850 hundredths shown with two decimals and a percent sign.
    EXPECT_EQ(form->uiValue->text(), QStringLiteral("18.50%"));
    EXPECT_TRUE(form->uiInclusive->isChecked());
    Select(3); // INCLUSIVE 2 counts as checked
    EXPECT_TRUE(form->uiInclusive->isChecked());
    Select(1);
    EXPECT_EQ(form->uiValue->text(), QStringLiteral("0.05%"));
    EXPECT_FALSE(form->uiInclusive->isChecked());
}

TEST_F(TaxesTest, EnteredRatesBecomeHundredthsOrAreRefused) {
    struct Case {
        const char* typed;
        int rate; // -1: refused
        const char* message = "Значение ставки некорректное";
    };
    // The fixture's locale writes decimals with a point.
    const Case cases[] = {{"99.99", 9999},
                          {"100", -1},
                          {"0", 0},
                          {"-0.01", -1},
                          {"-0.001", -1},
                          {"18.29", 1829},
                          {"0.29", 29},
                          {"18.555", 1855},
                          {"1.1", 110},
                          {"0.07", 7},
                          {"150", -1},
                          {"99.9999999999999999", 9999},
                          {"18,5", -1, "«18,5» не является числом"},
                          {"", -1, "Введите число"}};
    // Accepted rates run from 0 to 99.99. Digits past the second decimal are cut, not rounded, so
    // 18.555 gives 1855, and 99.9999999999999999 stays 9999 instead of becoming 100. Refused are
    // 100 and above, any negative (even one that would cut to zero), a comma and an empty text;
    // the last two have their own messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rec->shown.clear();
        // Reset on each pass, so a refused entry can be told from an accepted one.
        form->Taxes[1].RATE = 4321;
        Apply(1, QStringLiteral("Low"), QString::fromUtf8(c.typed));
        if (c.rate < 0) {
            EXPECT_EQ(form->Taxes[1].RATE, 4321);
            // A refusal leaves the record as it was and shows exactly one message.
            EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_EQ(form->Taxes[1].RATE, c.rate);
            EXPECT_TRUE(rec->shown.empty());
        }
    }
}

TEST_F(TaxesTest, ShownRateAppliedUnchangedKeepsItsValue) {
    // Each pass sets the record directly, shows it by selecting the row and applies the shown text
    // unchanged; the rate must come back exactly.
    for (uint16_t rate : {1850, 5, 1829, 29, 9999, 1}) {
        form->Taxes[4].RATE = rate;
        Select(4);
        form->uiApplyClick();
        EXPECT_EQ(form->Taxes[4].RATE, rate);
        form->uiTaxList->clearSelection();
    }
}

TEST_F(TaxesTest, BlankNameIsRefusedBeforeTheRate) {
    const _KorvelaTax before = form->Taxes[0];
    // 150 would be refused too, but the blank name is checked first, so only its message shows.
    Apply(0, QStringLiteral(" \t "), QStringLiteral("150"));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Имя не может быть пустым")});
    // The record is unchanged byte for byte, and the row keeps its name.
    EXPECT_EQ(std::memcmp(&form->Taxes[0], &before, sizeof before), 0);
    EXPECT_EQ(form->uiTaxList->item(0)->text(), QStringLiteral("НДС 18%"));
}

TEST_F(TaxesTest, ApplyTrimsTheNameAndRenamesOnlyItsRow) {
    // The name is trimmed before it is stored; the number stays 3 and the rate text 7 becomes 700.
    Apply(2, QStringLiteral("  Акциз  "), QStringLiteral("7"));
    const _KorvelaTax& t = form->Taxes[2];
    EXPECT_STREQ(t.NAME, "\xc0\xea\xf6\xe8\xe7");
    EXPECT_EQ(t.NUMBER, 3);
    EXPECT_EQ(t.RATE, 700);
    EXPECT_EQ(t.INCLUSIVE, 0);
    // Only row 2 is renamed, and it stays current.
    EXPECT_EQ(form->uiTaxList->item(2)->text(), QStringLiteral("Акциз"));
    EXPECT_EQ(form->uiTaxList->currentRow(), 2);

    const QString longest = QString(19, QLatin1Char('x'));
    Apply(3, longest, QStringLiteral("1"));
    EXPECT_EQ(QByteArray(form->Taxes[3].NAME), longest.toLatin1());
    EXPECT_EQ(form->Taxes[3].NAME[19], 0);
    // Shown checked for 2; the box left as shown keeps 2, a changed one
    // stores 1 or 0.
    EXPECT_EQ(form->Taxes[3].INCLUSIVE, 2);
    Select(3);
    form->uiInclusive->setChecked(false);
    form->uiApplyClick();
    EXPECT_EQ(form->Taxes[3].INCLUSIVE, 0);
    Select(3);
    form->uiInclusive->setChecked(true);
    form->uiApplyClick();
    EXPECT_EQ(form->Taxes[3].INCLUSIVE, 1);
}

TEST_F(TaxesTest, ApplyWithNoRowSelectedDoesNothing) {
    // Editors filled with no row selected: apply must neither show a message nor change any of the
    // five records.
    form->uiName->setText(QStringLiteral("X"));
    form->uiValue->setText(QStringLiteral("500"));
    const auto before = form->Taxes;
    form->uiApply->click();
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(std::memcmp(before.data(), form->Taxes.data(), sizeof(_KorvelaTax) * 5), 0);
}

TEST_F(TaxesTest, ClicksDriveTheSameOperations) {
    // Shown on screen, so clicks go through the list's viewport and the buttons as a user's would.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect row = form->uiTaxList->visualItemRect(form->uiTaxList->item(1));
    QTest::mouseClick(form->uiTaxList->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(form->uiName->text(), QStringLiteral("Low"));
    // Toggles the unchecked box, so apply stores 1; the shown 0.05% is parsed back to 5.
    form->uiInclusive->click();
    QTest::mouseClick(form->uiApply, Qt::LeftButton);
    EXPECT_EQ(form->Taxes[1].INCLUSIVE, 1);
    EXPECT_EQ(form->Taxes[1].RATE, 5);
}

TEST_F(TaxesTest, SaveWithoutChangesWritesTheTaxesAsRead) {
    ForgetSettings(); // the register lost them since
    form->uiSaveClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    // With no edits, the saved block equals the block first read, flag 2 and empty name included.
    EXPECT_EQ(RegisterTaxes(), image);
}

TEST_F(TaxesTest, SavedEditsComeBackOnLoad) {
    Apply(0, QStringLiteral("Новый"), QStringLiteral("12.34"));
    // Changed after the apply, so it never reaches the record: the save writes the applied
    // records, not the editors, and row 0 keeps flag 1.
    form->uiInclusive->setChecked(false);
    form->uiSave->click();
    ASSERT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});

    // A second window loads the saved block from the register.
    TFmTaxes other(nullptr);
    other.uiLoad->click();
    ASSERT_EQ(other.uiTaxList->count(), 5);
    EXPECT_EQ(other.uiTaxList->item(0)->text(), QStringLiteral("Новый"));
    EXPECT_EQ(other.Taxes[0].RATE, 1234);
    EXPECT_EQ(other.Taxes[0].INCLUSIVE, 1);
    EXPECT_EQ(other.Taxes[3].INCLUSIVE, 2); // untouched: written back as read
    // Only the save's completion message; a successful load shows none.
    EXPECT_EQ(rec->shown.size(), 1u);
}

TEST_F(TaxesTest, FailedActionsKeepTheWindowsRecords) {
    // The rate text 1 stores 100.
    Apply(1, QStringLiteral("Edited"), QStringLiteral("1"));
    rec->shown.clear();
    Select(1);

    // With the register unreachable, both actions show the connect failure and leave the list, the
    // edited name and the selection alone.
    Unreachable();
    form->ReadFromDevice();
    form->WriteToDevice();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка подключения 10061"),
                                       QStringLiteral("Ошибка подключения 10061")}));
    EXPECT_EQ(form->uiTaxList->item(1)->text(), QStringLiteral("Edited"));
    EXPECT_EQ(form->SelectedIndex(), 1);

    rec->shown.clear();
    // Restores the simulator's port so the next actions connect.
    DevicePort = sim().port();
    sim().push(Behaviour::ok()); // memory map
    sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
    // The read gets a failing status after the map, and the edited row survives it.
    form->ReadFromDevice();
    EXPECT_EQ(form->uiTaxList->item(1)->text(), QStringLiteral("Edited"));

    // The write reads the tax block first, then writes it.
    sim().push(Behaviour::ok(), 2);
    sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
    // The read's failure message is still listed, the write adds the save failure, and the edited
    // rate 100 survives both.
    form->WriteToDevice();
    const QString failed =
        QStringLiteral("Ошибка загрузки данных %1").arg(ZT_KORVELA_ERR_DEVICE_STATUS);
    EXPECT_EQ(Messages(), (QStringList{failed, QStringLiteral("Ошибка выгрузки данных %1")
                                                   .arg(ZT_KORVELA_ERR_DEVICE_STATUS)}));
    EXPECT_EQ(form->Taxes[1].RATE, 100);
}

// PercentToRate works on the text, so no digit past the second decimal can round up: 0.019 gives
// 1, 1.005 gives 100 and 18.2999999999 gives 1829.
TEST(PercentToRateTest, CutsAfterTheSecondDecimalOfTheExactText) {
    const struct {
        const char* percent;
        int rate;
    } cases[] = {{"0", 0},
                 {"0.01", 1},
                 {"0.019", 1},
                 {"18.29", 1829},
                 {"18.555", 1855},
                 {"99.99", 9999},
                 {"99.999", 9999},
                 {"12.3", 1230},
                 {"50", 5000},
                 {"0.29", 29},
                 {"1.005", 100},
                 {"64.5", 6450},
                 // Digits past the second decimal never carry into it.
                 {"99.9999999999999999", 9999},
                 {"18.2999999999", 1829},
                 {"0.00001", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PercentToRate(QString::fromLatin1(c.percent)), c.rate) << c.percent;
    // Every stored rate is shown as a text that gives it back.
    for (int rate = 0; rate <= 0xFFFF; ++rate)
        ASSERT_EQ(PercentToRate(RateToPercent(uint16_t(rate))), std::min(rate, 9999)) << rate;
}

} // namespace
