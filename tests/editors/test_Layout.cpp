// The editors' layouts with long Cyrillic names: lists keep their widths,
// names are not cut where the window leaves them room.
#include "EditorFixture.h"
#include "fDepts.h"
#include "fTaxes.h"
#include "fUsers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTreeWidget>

#include <cstring>

namespace {

// The widest names the records hold, in Cyrillic capitals.
const QString kTaxName = QStringLiteral("НАЛОГ С ПРОДАЖ ШЖЩЮ"); // 19
const QString kUserName = QStringLiteral("ЖУКОВСКАЯ-ЩЕРБ");     // 14
const QString kDeptName = QStringLiteral("ХОЗТОВАРЫ ШЖ");       // 12

// Builds a tax record, putting the name into its field through SetFieldText.
_KorvelaTax Tax(uint8_t number, const QString& name, uint16_t rate) {
    _KorvelaTax t{};
    t.NUMBER = number;
    SetFieldText(t.NAME, name);
    t.RATE = rate;
    return t;
}

// Room for text inside a line edit.
int TextRoom(const QLineEdit* edit) {
    // Fills the frame option the way the edit paints itself, so the style reports the contents
    // rectangle the edit really uses.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins m = edit->textMargins();
    return r.width() - m.left() - m.right() - 4; // the edit's own horizontal margin
}

class LayoutTest : public EditorTest {
protected:
    // Five taxes, all with the widest name, so any selected tax shows the longest text.
    std::vector<uint8_t> Taxes() {
        std::vector<_KorvelaTax> taxes;
        for (uint8_t k = 1; k <= 5; ++k)
            taxes.push_back(Tax(k, kTaxName, 1850));
        return Pack(taxes, 24, 256, zt_korvela_pack_tax);
    }
    // Being in a helper, the ASSERT only ends Show itself, not the calling test.
    static void Show(QWidget& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
};

// Every department points at tax 1, whose name is wider than the combo. The department list must
// stay 192 wide in the 414-wide window.
TEST_F(LayoutTest, DepartmentListKeepsItsWidthWhateverTheTaxNames) {
    std::vector<_KorvelaDept> depts(16);
    for (uint8_t i = 0; i < 16; ++i) {
        depts[i].NUMBER = uint8_t(i + 1);
        SetFieldText(depts[i].NAME, kDeptName);
        depts[i].TAX_ID = 1;
    }
    const Bytes block = Pack(depts, 16, 256, zt_korvela_pack_dept);
    const Bytes taxes = Taxes();
    TFmDepts form(nullptr);
    form.SetData(block.data(), taxes.data());
    Show(form);
    form.uiDeptList->setCurrentRow(0);
    EXPECT_EQ(form.width(), 414);
    EXPECT_EQ(form.uiDeptList->width(), 192);
    EXPECT_GE(form.uiDeptList->viewport()->width(),
              form.uiDeptList->fontMetrics().horizontalAdvance(FieldText(depts[0].NAME)));
    // The combo shows its tax's name elided within its own width.
    EXPECT_EQ(form.uiTax->currentText(), kTaxName);
    // ShownText is what the combo paints, not the item text. It must end in an ellipsis (U+2026),
    // fit inside the combo, and leave the combo clear of the rate caption.
    const QString shown = form.uiTax->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(form.uiTax->fontMetrics().horizontalAdvance(shown), form.uiTax->width());
    EXPECT_LE(form.uiTax->geometry().right(), form.uiTaxValue->geometry().left());
}

// Eight cashiers, each with the same flag value and the widest name. The flags column gets between
// one and two widths of its text, and the name column takes the rest of the viewport.
TEST_F(LayoutTest, CashierNamesGetTheRoomTheFlagsDoNotNeed) {
    std::vector<_KorvelaUser> users(16);
    for (uint8_t i = 0; i < 8; ++i) {
        users[i].NUMBER = uint8_t(i + 1);
        users[i].FLAGS = 0x04;
        SetFieldText(users[i].NAME, kUserName);
    }
    const Bytes image = Pack(users, 32, 512, zt_korvela_pack_user);
    const uint8_t cfg[2] = {1, 0};
    TFmUsers form(nullptr);
    form.SetData(image.data(), cfg);
    Show(form);
    EXPECT_EQ(form.uiUserList->width(), 169);
    const QFontMetrics fm = form.uiUserList->fontMetrics();
    const int nameColumn = form.uiUserList->columnWidth(0);
    const int flagsColumn = form.uiUserList->columnWidth(1);
    EXPECT_EQ(form.uiUserList->topLevelItem(0)->text(1), QStringLiteral("AS"));
    EXPECT_GE(flagsColumn, fm.horizontalAdvance(QStringLiteral("AS")));
    EXPECT_LE(flagsColumn, 2 * fm.horizontalAdvance(QStringLiteral("AS")));
    EXPECT_EQ(nameColumn + flagsColumn, form.uiUserList->viewport()->width());
    // A 14-character name and the margins of its cell fit.
    EXPECT_GE(nameColumn, fm.horizontalAdvance(kUserName) + 8);
    form.uiUserList->setCurrentItem(form.uiUserList->topLevelItem(0));
}

// With all five taxes at 19 characters, the name edit's text room must hold the whole name
// unelided.
TEST_F(LayoutTest, TaxNameEditShowsTheLongestName) {
    const Bytes taxes = Taxes();
    TFmTaxes form(nullptr);
    form.SetData(taxes.data());
    Show(form);
    form.uiTaxList->setCurrentRow(0);
    EXPECT_EQ(form.width(), 414);
    EXPECT_EQ(form.uiTaxList->width(), 192);
    EXPECT_EQ(form.uiName->text(), kTaxName);
    EXPECT_GE(TextRoom(form.uiName), form.uiName->fontMetrics().horizontalAdvance(kTaxName));
}

} // namespace
