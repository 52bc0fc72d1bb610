// The departments window against the simulated register.
#include "EditorFixture.h"
#include "fDepts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>

namespace {

// Builds one department record. strncpy is given the field size minus one, so a longer name is cut
// and the last byte of the zeroed record stays its terminator.
_KorvelaDept Dept(uint8_t number, const char* name, uint8_t tax, uint8_t digits) {
    _KorvelaDept d{};
    d.NUMBER = number;
    std::strncpy(d.NAME, name, sizeof d.NAME - 1);
    d.TAX_ID = tax;
    d.DIGITS = digits;
    return d;
}

// Builds a tax record the same way, with the rate stored as a raw number.
_KorvelaTax Tax(const char* name, uint16_t rate) {
    _KorvelaTax t{};
    std::strncpy(t.NAME, name, sizeof t.NAME - 1);
    t.RATE = rate;
    return t;
}

class DeptsTest : public EditorTest {
protected:
    Bytes depts;
    Bytes taxes;
    std::unique_ptr<TFmDepts> form;

    void SetUp() override {
        EditorTest::SetUp();
        // Sixteen slots, four of them filled. The rest stay zeroed, with empty names and no tax.
        std::vector<_KorvelaDept> d(16);
        d[0] = Dept(1, "\xd5\xeb\xe5\xe1", 1, 5); // Хлеб
        d[1] = Dept(2, "NoTax", 0, 3);
        d[2] = Dept(3, "Third", 3, 8);
        d[3] = Dept(4, "Beyond", 7, 12); // a tax and a digit count the editors cannot hold
        // The same packed blocks go to the register and to the window, so both start equal. The
        // save test compares the register against depts.
        depts = Pack(d, 16, 256, zt_korvela_pack_dept);
        // Rates 1850 and 5 show later as 18.50% and 0.05%, so the rate counts hundredths of a
        // percent. The fourth tax has an empty name.
        taxes = Pack(std::vector<_KorvelaTax>{Tax("A", 1850), Tax("B", 5), Tax("C", 0),
                                              Tax("", 1000), Tax("E", 9999)},
                     24, 256, zt_korvela_pack_tax);
        Direct([&](ZtKorvelaHandle h) {
            ASSERT_EQ(zt_korvela_write_depts(h, depts.data()), 0);
            ASSERT_EQ(zt_korvela_write_taxes(h, taxes.data()), 0);
        });
        // SetData fills the window from the blocks without contacting the register.
        form = std::make_unique<TFmDepts>(nullptr);
        form->SetData(depts.data(), taxes.data());
    }
    Bytes RegisterDepts() { return ReadBack(zt_korvela_read_depts, 256); }
    void Select(int row) { form->uiDeptList->setCurrentRow(row); }
};

// An empty slot lists with empty text, and the tax with no name still takes its combo place. With
// nothing selected, the rate caption shows its starting 00.00%.
TEST_F(DeptsTest, FillListsSixteenDepartmentsAndFiveTaxes) {
    ASSERT_EQ(form->uiDeptList->count(), 16);
    EXPECT_EQ(form->uiDeptList->item(0)->text(), QStringLiteral("Хлеб"));
    EXPECT_EQ(form->uiDeptList->item(15)->text(), QString());
    ASSERT_EQ(form->uiTax->count(), 5);
    EXPECT_EQ(form->uiTax->itemText(4), QStringLiteral("E"));
    EXPECT_EQ(form->uiTax->itemText(3), QString());
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_EQ(form->uiTaxValue->text(), QStringLiteral("00.00%"));
    EXPECT_EQ(form->uiName->maxLength(), 12);
    EXPECT_EQ(form->uiDigits->minimum(), 3);
    EXPECT_EQ(form->uiDigits->maximum(), 8);
}

TEST_F(DeptsTest, SelectingShowsTheDepartmentAndItsTaxRate) {
    // TAX_ID is one-based: tax 1 is combo index 0, tax 3 is index 2, and 0 means no tax (index
    // -1). Slot 14 has DIGITS 0, yet the spin box shows its minimum of 3.
    struct Case {
        int row;
        const char* name;
        int taxIndex;
        int digits;
        const char* rate;
    };
    const Case cases[] = {
        {0, "Хлеб", 0, 5, "18.50%"},
        {2, "Third", 2, 8, "0.00%"},
        {1, "NoTax", -1, 3, "00.00%"}, // back at no tax: the starting caption
        {14, "", -1, 3, "00.00%"},     // an empty slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Select(c.row);
        EXPECT_EQ(form->uiName->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form->uiTax->currentIndex(), c.taxIndex);
        EXPECT_EQ(form->uiDigits->value(), c.digits);
        EXPECT_EQ(form->uiTaxValue->text(), QString::fromUtf8(c.rate));
    }
    form->uiTax->setCurrentIndex(1); // the operator picks a tax
    EXPECT_EQ(form->uiTaxValue->text(), QStringLiteral("0.05%"));
}

TEST_F(DeptsTest, RateFollowsTheLocalesDecimalSeparator) {
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    Select(0);
    EXPECT_EQ(form->uiTaxValue->text(), QStringLiteral("18,50%"));
}

TEST_F(DeptsTest, ApplyStoresNameDigitsAndTaxPosition) {
    // Checks that the name is trimmed and stored as single-byte text. Combo index 2 is stored as
    // TAX_ID 3, and NUMBER is left as it was.
    Select(1);
    form->uiName->setText(QStringLiteral("  Молоко \t"));
    form->uiTax->setCurrentIndex(2);
    form->uiDigits->setValue(6);
    form->uiApply->click();
    const _KorvelaDept& d = form->Depts[1];
    EXPECT_STREQ(d.NAME, "\xcc\xee\xeb\xee\xea\xee");
    EXPECT_EQ(d.TAX_ID, 3);
    EXPECT_EQ(d.DIGITS, 6);
    EXPECT_EQ(d.NUMBER, 2);
    EXPECT_EQ(form->uiDeptList->item(1)->text(), QStringLiteral("Молоко"));
    EXPECT_TRUE(rec->shown.empty());

    Select(1); // TAX_ID 3 shows again; a department without a tax keeps 0
    EXPECT_EQ(form->uiTax->currentIndex(), 2);
    Select(14);
    // Twelve characters fill the name editor's limit, and the byte after them stays zero. Slot 14
    // never had a tax chosen, so its TAX_ID stays 0.
    form->uiName->setText(QString(12, QLatin1Char('z')));
    form->uiApplyClick();
    EXPECT_EQ(form->Depts[14].TAX_ID, 0);
    EXPECT_EQ(QByteArray(form->Depts[14].NAME), QByteArray(12, 'z'));
    EXPECT_EQ(form->Depts[14].NAME[12], 0);
}

// Department 4 holds tax 7 of only five taxes and 12 digits, above the spin maximum of 8. The
// editors show no tax and 8, yet renaming alone writes back 7 and 12. Only when the operator picks
// index 1 and 5 digits are they stored as 2 and 5.
TEST_F(DeptsTest, ValuesTheEditorsCannotHoldStayUntilTheOperatorChangesThem) {
    Select(3);
    EXPECT_EQ(form->uiTax->currentIndex(), -1);
    EXPECT_EQ(form->uiDigits->value(), 8);
    form->uiName->setText(QStringLiteral("Renamed"));
    form->uiApplyClick();
    EXPECT_STREQ(form->Depts[3].NAME, "Renamed");
    EXPECT_EQ(form->Depts[3].TAX_ID, 7);
    EXPECT_EQ(form->Depts[3].DIGITS, 12);
    Select(3);
    form->uiTax->setCurrentIndex(1);
    form->uiDigits->setValue(5);
    form->uiApplyClick();
    EXPECT_EQ(form->Depts[3].TAX_ID, 2);
    EXPECT_EQ(form->Depts[3].DIGITS, 5);
}

TEST_F(DeptsTest, RefusedOrUnselectedApplyChangesNothing) {
    // Copies all sixteen records, so the memcmp below proves that neither apply touched a single
    // byte.
    const auto before = form->Depts;
    form->uiName->setText(QStringLiteral("Free"));
    form->uiApplyClick(); // nothing selected
    EXPECT_TRUE(rec->shown.empty());
    Select(0);
    // Only blanks and a control character remain, which the window treats as an empty name.
    form->uiName->setText(QStringLiteral("\t \x01"));
    form->uiApplyClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Имя не может быть пустым")});
    EXPECT_EQ(std::memcmp(before.data(), form->Depts.data(), 16 * sizeof(_KorvelaDept)), 0);
}

TEST_F(DeptsTest, SaveWritesAllSixteenFromTheWindowAlone) {
    ForgetSettings();
    form->uiSaveClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    EXPECT_EQ(RegisterDepts(), depts);
    // Only one write command: no fresh read of the departments, no taxes.
    Select(0);
    form->uiName->setText(QStringLiteral("Edited"));
    form->uiApplyClick();
    form->uiSaveClick();
    EXPECT_EQ(Commands(),
              (std::vector<uint8_t>{korvela_sim::kCmdReadBlocks, korvela_sim::kCmdWriteBlocks}));
    // A second window reading the register sees the edited name and all five taxes, so the second
    // save reached the register.
    TFmDepts other(nullptr);
    other.ReadFromDevice();
    EXPECT_EQ(other.uiDeptList->item(0)->text(), QStringLiteral("Edited"));
    EXPECT_EQ(other.uiTax->count(), 5);
}

// The department list and the selection survive both a failed load and a failed save.
TEST_F(DeptsTest, UnreachableRegisterLeavesTheListAsItWas) {
    Select(0);
    form->uiName->setText(QStringLiteral("Kept"));
    form->uiApplyClick();
    Unreachable();
    form->uiLoad->click();
    form->uiSave->click();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка подключения 10061"),
                                       QStringLiteral("Ошибка подключения 10061")}));
    EXPECT_EQ(form->uiDeptList->item(0)->text(), QStringLiteral("Kept"));
    EXPECT_EQ(form->SelectedIndex(), 0);
}

} // namespace
