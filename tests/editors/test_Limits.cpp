/*
 * Exercises the limits window against the simulated register: filling it from a packed limits
 * record and department block, keeping the default department within the department count,
 * checking the three amount fields on save, and writing the record back. Helpers build a record,
 * pack it into a 256-byte image and make sixteen named departments. The fixture can fill the
 * window directly, store records on the register, or read the stored record back. Amounts show as
 * text with four decimal places over integer counts (25000 shows as 2.5, 3 as 0.0003). A
 * parameterised suite and a plain test pin the rounding and range rules of that conversion.
 */
#include "CaseName.h"
#include "CodePage1251.h"
#include "RegisterFixture.h"
#include "fLimits.h"
#include "uCalcEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <cstring>
#include <limits>

namespace {

using korvela_sim::Behaviour;

// Sets only the fields the tests use; the zero-initialised rest of the record stays zero.
_KorvelaLimits Limits(uint8_t count, uint8_t def, uint64_t price, uint64_t deposit, uint64_t quant,
                      uint32_t flags) {
    _KorvelaLimits l{};
    l.DEPT_COUNT = count;
    l.DEFAULT_DEPT = def;
    l.MAX_PRICE = price;
    l.MAX_DEPOSIT = deposit;
    l.MAX_QUANT = quant;
    l.FLAGS = flags;
    return l;
}

std::array<uint8_t, 256> PackLimits(const _KorvelaLimits& l) {
    std::array<uint8_t, 256> image{};
    zt_korvela_pack_limits(image.data(), &l);
    return image;
}

// Sixteen departments named "Отдел 1" ... "Отдел 16" in the ANSI code page.
std::array<uint8_t, 256> NamedDepts() {
    // Each department takes 16 bytes of the block, at offset 16*i. The name is copied without its
    // terminator into a zeroed record, so the bytes after it stay zero.
    std::array<uint8_t, 256> block{};
    for (int i = 0; i < 16; ++i) {
        _KorvelaDept d{};
        d.NUMBER = static_cast<uint8_t>(i + 1);
        const QByteArray name = ToAnsi(QStringLiteral("Отдел %1").arg(i + 1));
        std::memcpy(d.NAME, name.constData(), static_cast<size_t>(name.size()));
        zt_korvela_pack_dept(block.data() + 16 * i, &d);
    }
    return block;
}

class LimitsTest : public RegisterTest {
protected:
    // One window per test; Fill may replace its contents several times.
    TFmLimits form{nullptr};

    // Fills the window without contacting the register. The default argument builds a fresh named
    // block for each call.
    void Fill(const _KorvelaLimits& l, const std::array<uint8_t, 256>& depts = NamedDepts()) {
        form.SetData(PackLimits(l).data(), depts.data());
    }
    // Puts the record and departments on the register.
    void Store(const _KorvelaLimits& l, const std::array<uint8_t, 256>& depts = NamedDepts()) {
        // Writes the limits first. If that fails, its code is returned and the departments are not
        // written.
        OnRegister([&](ZtKorvelaHandle d) {
            const int r = zt_korvela_write_limits(d, PackLimits(l).data());
            return r != 0 ? r : zt_korvela_write_depts(d, depts.data());
        });
    }
    _KorvelaLimits Stored() {
        uint8_t image[256] = {};
        // Reads the 256-byte image back from the register and unpacks it, so tests compare fields
        // rather than bytes.
        OnRegister([&](ZtKorvelaHandle d) { return zt_korvela_read_limits(d, image); });
        _KorvelaLimits l{};
        zt_korvela_unpack_limits(&l, image);
        return l;
    }
    void SetAmounts(const QString& price, const QString& deposit, const QString& quant) {
        form.uiMaxPrice->setText(price);
        form.uiMaxDeposit->setText(deposit);
        form.uiMaxQuant->setText(quant);
    }
};

TEST_F(LimitsTest, FillShowsTheRecordAndTheDepartmentNames) {
    // Default department 5 shows as index 4. Counts 25000, 3 and 2900 show as 2.5, 0.0003 and
    // 0.29. Flags 2 sets only the edit-price switch, and the second fill's flags 1 sets only the
    // auto-collection switch.
    Fill(Limits(16, 5, 25000, 3, 2900, 2));
    EXPECT_EQ(form.uiMaxDept->value(), 16);
    ASSERT_EQ(form.uiDefDept->count(), 16);
    EXPECT_EQ(form.uiDefDept->itemText(0), QStringLiteral("Отдел 1"));
    EXPECT_EQ(form.uiDefDept->itemText(15), QStringLiteral("Отдел 16"));
    EXPECT_EQ(form.uiDefDept->currentIndex(), 4);
    EXPECT_EQ(form.uiMaxPrice->text(), QStringLiteral("2.5"));
    EXPECT_EQ(form.uiMaxDeposit->text(), QStringLiteral("0.0003"));
    EXPECT_EQ(form.uiMaxQuant->text(), QStringLiteral("0.29"));
    EXPECT_FALSE(form.uiAutoIncass->isChecked());
    EXPECT_TRUE(form.uiEditPrice->isChecked());
    EXPECT_TRUE(rec->shown.empty()) << "a fill never moves the default department";

    // A second fill replaces the records and the items, without a selection
    // left over from the first.
    std::array<uint8_t, 256> empty{};
    // A zeroed block still gives sixteen items with empty names, and default 0 leaves no
    // selection. Each item's data is the address of the window's own department object.
    Fill(Limits(3, 0, 1, 1, 1, 1), empty);
    EXPECT_EQ(form.uiDefDept->count(), 16);
    EXPECT_EQ(form.uiDefDept->currentIndex(), -1);
    EXPECT_EQ(form.uiDefDept->itemText(2), QString());
    EXPECT_TRUE(form.uiAutoIncass->isChecked());
    EXPECT_FALSE(form.uiEditPrice->isChecked());
    ASSERT_EQ(form.Depts().size(), 16u);
    EXPECT_EQ(form.uiDefDept->itemData(2).value<quintptr>(),
              reinterpret_cast<quintptr>(form.Depts()[2].get()));
}

TEST_F(LimitsTest, LoweringTheCountBelowTheDefaultDepartmentMovesIt) {
    // Default department 5 sits above the new count of 3, so it moves to the last allowed one,
    // department 3 (index 2), with one message.
    Fill(Limits(16, 5, 1, 1, 1, 0));
    form.uiMaxDept->setValue(3);
    EXPECT_EQ(form.uiDefDept->currentIndex(), 2);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Отдел по умолчанию изменен!")});
    form.uiMaxDept->setValue(16);
    EXPECT_EQ(form.uiDefDept->currentIndex(), 2) << "raising the count moves nothing";
    EXPECT_EQ(rec->shown.size(), 1u);

    Fill(Limits(16, 5, 1, 1, 1, 0));
    // Going from 16 straight to 1 leaves the default at index 4 with no new message.
    form.uiMaxDept->setValue(1);
    EXPECT_EQ(form.uiDefDept->currentIndex(), 4) << "a count of 1 never moves it";
    EXPECT_EQ(rec->shown.size(), 1u);
}

TEST_F(LimitsTest, TypingTwelveOverTheCountMovesTheDefaultOnce) {
    // Typing 12 over the selected 16 passes through the value 1, which moves nothing. Then 12
    // moves the default from 15 to 12 (index 11), with exactly one message.
    Fill(Limits(16, 15, 1, 1, 1, 0));
    form.show();
    QLineEdit* line = form.uiMaxDept->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("12"));
    EXPECT_EQ(form.uiMaxDept->value(), 12);
    EXPECT_EQ(form.uiDefDept->currentIndex(), 11);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Отдел по умолчанию изменен!")});
}

TEST_F(LimitsTest, NoDefaultDepartmentStaysNoneAndIsWrittenAsZero) {
    Fill(Limits(16, 0, 1, 1, 1, 0));
    EXPECT_EQ(form.uiDefDept->currentIndex(), -1);
    // With no default, lowering the count to 2 and then 1 selects nothing. Saving writes 0 for the
    // default and 1 for the count.
    form.uiMaxDept->setValue(2);
    form.uiMaxDept->setValue(1);
    EXPECT_EQ(form.uiDefDept->currentIndex(), -1);
    form.uiSaveClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    const _KorvelaLimits l = Stored();
    EXPECT_EQ(l.DEFAULT_DEPT, 0);
    EXPECT_EQ(l.DEPT_COUNT, 1);
}

TEST_F(LimitsTest, EmptyDepartmentNamesStillGiveSixteenItems) {
    std::array<uint8_t, 256> empty{};
    Fill(Limits(16, 0, 1, 1, 1, 0), empty);
    ASSERT_EQ(form.uiDefDept->count(), 16);
    // Index 2 is written as department 3: the stored number is the index plus one.
    form.uiDefDept->setCurrentIndex(2);
    form.uiSaveClick();
    EXPECT_EQ(Stored().DEFAULT_DEPT, 3);
}

struct AmountCase {
    const char* name;
    const char* price;
    const char* deposit;
    const char* message; // nullptr: accepted
    // Counts are ten-thousandths of the unit: 2.5 is written as 25000.
    uint64_t written;    // price count written when accepted
};

class LimitsAmountTest : public LimitsTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(LimitsAmountTest, AmountsAreRoundedHalvesToEvenAndMustBePositive) {
    const AmountCase& c = GetParam();
    // The register holds 77 in every amount while the window holds 1. A refused save is proven
    // when 77 is read back unchanged.
    Store(Limits(4, 1, 77, 77, 77, 0));
    Fill(Limits(4, 1, 1, 1, 1, 0));
    SetAmounts(QString::fromUtf8(c.price), QString::fromUtf8(c.deposit), QStringLiteral("1"));
    form.uiSaveClick();
    if (c.message) {
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Stored().MAX_PRICE, 77u) << "nothing is written";
        EXPECT_EQ(form.uiMaxPrice->text(), QString::fromUtf8(c.price)) << "the editor keeps it";
    } else {
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
        EXPECT_EQ(Stored().MAX_PRICE, c.written);
    }
}

const char* const kBadPrice = "Некорректное значением Макс.цены";
const char* const kBadDeposit = "Некорректное значением Макс.депозита";

// Halves round to even: 0.03125 is 312.5 counts, written 312, and 0.03135 is 313.5, written 314.
// 0.00004 rounds to 0 and is refused as not positive. 922337203685477.5807 is the signed 64-bit
// maximum; one count more, or 1000000000000000 (10^19 counts), is refused. When price and deposit
// are both bad, only the price is named. The comma is refused here because the locale's separator
// is the point.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsAmountTest,
    ::testing::Values(
        AmountCase{"zero", "0", "1", kBadPrice, 0}, AmountCase{"negative", "-5", "1", kBadPrice, 0},
        AmountCase{"below_half_a_unit", "0.00004", "1", kBadPrice, 0},
        AmountCase{"both_zero_names_the_price_only", "0", "0", kBadPrice, 0},
        AmountCase{"deposit_checked_after_price", "1", "0", kBadDeposit, 0},
        AmountCase{"smallest", "0.0001", "1", nullptr, 1},
        AmountCase{"two_and_a_half", "2.5", "1", nullptr, 25000},
        AmountCase{"binary_inexact", "0.29", "1", nullptr, 2900},
        AmountCase{"half_to_even_down", "0.03125", "1", nullptr, 312},
        AmountCase{"half_to_even_up", "0.03135", "1", nullptr, 314},
        AmountCase{"just_above_half", "0.031251", "1", nullptr, 313},
        AmountCase{"beyond_signed_64_bits", "1000000000000000", "1", kBadPrice, 0},
        AmountCase{"seventeen_digits", "1234567890123.4567", "1", nullptr, 12345678901234567ull},
        AmountCase{"ten_to_the_17_plus_1", "10000000000000.0001", "1", nullptr,
                   100000000000000001ull},
        AmountCase{"largest", "922337203685477.5807", "1", nullptr, 9223372036854775807ull},
        AmountCase{"one_above_largest", "922337203685477.5808", "1", kBadPrice, 0},
        AmountCase{"not_a_number", "12abc", "1", "«12abc» не является числом", 0},
        AmountCase{"emptied", "", "1", "Введите число", 0},
        AmountCase{"comma_in_a_point_locale", "2,5", "1", "«2,5» не является числом", 0},
        AmountCase{"deposit_not_a_number", "1", "x", "«x» не является числом", 0}),
    CaseName<::testing::TestParamInfo<AmountCase>>);

TEST_F(LimitsTest, TypedTextThatIsNoNumberIsRefusedOnSaveNotReverted) {
    Store(Limits(4, 1, 77, 77, 77, 0));
    // Loads the 77s from the register, then shows the window so focus and key clicks work.
    form.uiLoadClick();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* typed : {"12abc", ""}) {
        SCOPED_TRACE(typed);
        rec->shown.clear();
        form.uiMaxDeposit->setFocus();
        form.uiMaxDeposit->selectAll();
        QTest::keyClick(form.uiMaxDeposit, Qt::Key_Delete);
        QTest::keyClicks(form.uiMaxDeposit, QString::fromLatin1(typed));
        // Leaving the field must not restore the loaded value: the typed or emptied text stays
        // until save.
        form.uiMaxQuant->setFocus(); // leaving the field keeps what was typed
        EXPECT_EQ(form.uiMaxDeposit->text(), QString::fromLatin1(typed));
        form.uiSave->click();
        EXPECT_EQ(Messages(),
                  QStringList{TCalcEdit::NotANumberMessage(QString::fromLatin1(typed))});
        EXPECT_EQ(Stored().MAX_DEPOSIT, 77u) << "nothing is written";
        // A refused save puts focus back on the field at fault.
        EXPECT_TRUE(form.uiMaxDeposit->hasFocus());
    }
    // The field is empty and focused after the last loop pass, so the keys make 0.0078, that is 78
    // counts.
    QTest::keyClicks(form.uiMaxDeposit, QStringLiteral("0.0078"));
    form.uiSave->click();
    EXPECT_EQ(Messages().last(), QStringLiteral("Выгрузка завершена"));
    EXPECT_EQ(Stored().MAX_DEPOSIT, 78u);
}

TEST_F(LimitsTest, QuantityIsCheckedLast) {
    Fill(Limits(4, 1, 1, 1, 1, 0));
    // Price and deposit pass, so the quantity of -1 count is the first failure. CheckInput reports
    // it without saving.
    SetAmounts(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("-0.0001"));
    EXPECT_FALSE(form.CheckInput());
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Некорректное значением Макс.количества")});
}

TEST_F(LimitsTest, LoadAndSaveWithoutChangeWritesEveryCountAsRead) {
    // Bit 4 of the flags is not the window's; it stays while the switches do.
    const _KorvelaLimits stored = Limits(7, 3, 3, 2900, 123456789012345ull, 0x10 | 1);
    Store(stored);
    form.uiLoadClick();
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(form.uiMaxPrice->text(), QStringLiteral("0.0003"));
    EXPECT_EQ(form.uiDefDept->currentText(), QStringLiteral("Отдел 3"));
    const size_t connections = sim().connections();
    form.uiSaveClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    // The save uses exactly one new connection.
    EXPECT_EQ(sim().connections(), connections + 1);
    const _KorvelaLimits l = Stored();
    EXPECT_EQ(l.DEPT_COUNT, 7);
    EXPECT_EQ(l.DEFAULT_DEPT, 3);
    EXPECT_EQ(l.MAX_PRICE, 3u);
    EXPECT_EQ(l.MAX_DEPOSIT, 2900u);
    EXPECT_EQ(l.MAX_QUANT, 123456789012345ull);
    EXPECT_EQ(l.FLAGS, 0x11u);
}

TEST_F(LimitsTest, SwitchesAreWrittenAsTheTwoLowFlagBits) {
    const struct {
        bool incass, edit;
        uint32_t flags;
    } cases[] = {{false, true, 2},
                 {true, false, 1},
                 {false, false, 0},
                 {true, true, 0xFFFFFFFF}}; // as filled: the flags as read
    // The cases run in order on one window. The window is filled with every flag bit set, so both
    // switches start checked, and each row gives the whole flags word stored after that save.
    Fill(Limits(4, 1, 1, 1, 1, 0xFFFFFFFF));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        form.uiAutoIncass->setChecked(c.incass);
        form.uiEditPrice->setChecked(c.edit);
        form.uiSaveClick();
        EXPECT_EQ(Stored().FLAGS, c.flags);
    }
}

TEST_F(LimitsTest, FailedActionsShowTheirCodeAndKeepTheEditors) {
    // The register and the window hold different values, so a failed action that changed the
    // editors would show in unchanged().
    Store(Limits(9, 2, 50000, 60000, 70000, 3));
    Fill(Limits(4, 1, 11, 12, 13, 0));
    const auto unchanged = [this] {
        EXPECT_EQ(form.uiMaxDept->value(), 4);
        EXPECT_EQ(form.uiDefDept->currentIndex(), 0);
        EXPECT_EQ(form.uiMaxPrice->text(), QStringLiteral("0.0011"));
        EXPECT_FALSE(form.uiAutoIncass->isChecked());
    };

    // Department read fails after the limits were read: nothing changes.
    sim().push(Behaviour::ok(), 2); // memory map, limits
    sim().push(Behaviour::with_status(1));
    form.uiLoadClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка загрузки данных -25")});
    unchanged();

    rec->shown.clear();
    // Only the memory map succeeds, so the first write fails, and the save error shows the same
    // code as the load.
    sim().push(Behaviour::ok()); // memory map
    sim().push(Behaviour::with_status(1));
    form.uiSaveClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка выгрузки данных -25")});
    unchanged();

    rec->shown.clear();
    Unreachable();
    form.uiLoadClick();
    form.uiSaveClick();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка подключения 10061"),
                                       QStringLiteral("Ошибка подключения 10061")}));
    unchanged();
}

// Every count up to the signed 64-bit maximum must survive text and back.
TEST(LimitAmounts, CountsRoundTripThroughTheShownText) {
    for (const uint64_t count :
         {0ull, 1ull, 3ull, 2900ull, 25000ull, 123456789012345ull, 12345678901234567ull,
          100000000000000001ull, 9223372036854775807ull}) {
        SCOPED_TRACE(count);
        const auto back = LimitTextToCount(LimitCountToText(count));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(static_cast<uint64_t>(*back), count);
    }
    EXPECT_EQ(LimitCountToText(3), QStringLiteral("0.0003"));
    EXPECT_EQ(LimitCountToText(9223372036854775807ull), QStringLiteral("922337203685477.5807"));
    // The text form can show a count up to the unsigned maximum, but parsing that same text gives
    // no value (in the cases below), as it is above the signed range.
    EXPECT_EQ(LimitCountToText(18446744073709551615ull), QStringLiteral("1844674407370955.1615"));
    const struct {
        const char* text;
        std::optional<int64_t> count;
    } cases[] = {{"0.03125", 312},
                 {"0.03135", 314},
                 {"0.00005", 0},
                 {"0.000050001", 1},
                 {"0.00004", 0},
                 {"-5", -50000},
                 {"922337203685477.58075", std::nullopt},
                 {"922337203685477.58074", INT64_MAX},
                 {"1844674407370955.1615", std::nullopt},
                 {"99999999999999999999", std::nullopt},
                 {"12abc", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LimitTextToCount(QString::fromLatin1(c.text)), c.count);
    }
}

} // namespace
