// The calculator edit: exact values, what it takes and refuses, and its
// drop-down calculator, driven with keys on the real widgets.
#include "Conversions.h"
#include "MessageRecorder.h"
#include "uCalcEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The locale's separator for one test, restored afterwards.
class SeparatorGuard {
public:
    // Saves the separator in force before replacing it, so the destructor puts back whatever the
    // process had, whatever the test set in between.
    explicit SeparatorGuard(QChar c) : saved_(FormatSettings().DecimalSeparator) {
        FormatSettings().DecimalSeparator = c;
    }
    ~SeparatorGuard() { FormatSettings().DecimalSeparator = saved_; }

private:
    QChar saved_;
};

// Members are built in declaration order, so the comma separator is in place before the edit
// exists and is restored only after the window is gone. The two edits are children of the window
// and are deleted with it.
class CalcEditTest : public ::testing::Test {
protected:
    SeparatorGuard comma{QLatin1Char(',')};
    MessageRecorder rec;
    QWidget window;
    TCalcEdit* edit = new TCalcEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    // Waiting for the window to be active lets key clicks and focus changes take effect. Ending on
    // Leave starts every test with the calculator edit unfocused, so a test's first setFocus is a
    // real focus-in.
    void SetUp() override {
        edit->setGeometry(0, 0, 120, 24);
        other->setGeometry(0, 30, 120, 24);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Leave();
    }
    // Types the text over the edit's contents, as the operator does.
    void Type(const QString& text) {
        // Focus, select all, then Delete, so the typed text replaces the whole contents instead of
        // going in at the cursor.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Moving focus to the second edit is the focus-out the tests rely on before reading TakeValue
    // or Modified.
    void Leave() { other->setFocus(); }
};

TEST_F(CalcEditTest, TakesNumbersInTheLocaleOrPointFormAndRefusesTheRest) {
    edit->SetDisplayFormat(2, QStringLiteral("%"));
    // Each row gives the text typed, the point-separated decimal expected after a successful take,
    // and the message expected on refusal. A plus sign, leading zeros, outer spaces and the "%"
    // display suffix are all dropped when taken.
    const struct {
        const char* typed;
        const char* decimal; // nullptr: refused
        const char* message;
    } cases[] = {
        {"12,5", "12.5", nullptr},
        {"12.5", "12.5", nullptr},
        {"-3", "-3", nullptr},
        {"+7", "7", nullptr},
        {" 0,019 ", "0.019", nullptr},
        {"99,99%", "99.99", nullptr},
        {",5", "0.5", nullptr},
        {"007,50", "7.5", nullptr},
        {"922337203685477,5807", "922337203685477.5807", nullptr},
        {"12abc", nullptr, "«12abc» не является числом"},
        {"1,2,3", nullptr, "«1,2,3» не является числом"},
        {"1e5", nullptr, "«1e5» не является числом"},
        {"1 000", nullptr, "«1 000» не является числом"},
        {"-", nullptr, "«-» не является числом"},
        {"", nullptr, "Введите число"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Resetting the held value to 4 before each case lets a refused case prove that nothing
        // was taken: the value must still read 4.
        edit->SetDecimal(QStringLiteral("4"));
        rec.shown.clear();
        Type(QString::fromUtf8(c.typed));
        Leave();
        const bool taken = edit->TakeValue();
        if (c.decimal) {
            EXPECT_TRUE(taken);
            EXPECT_TRUE(rec.shown.empty());
            EXPECT_EQ(edit->Decimal(), QString::fromLatin1(c.decimal));
        } else {
            EXPECT_FALSE(taken);
            ASSERT_EQ(rec.shown.size(), 1u);
            EXPECT_EQ(rec.shown[0].text, QString::fromUtf8(c.message));
            // Nothing silently goes back: the text stays as typed and the
            // held value is not taken from it.
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(edit->Decimal(), QStringLiteral("4"));
            EXPECT_TRUE(edit->hasFocus());
            EXPECT_TRUE(edit->Modified());
        }
    }
}

// The display shows the value rounded to two places with the suffix, while the edit keeps every
// digit. For example, 18.559 shows as 18,56% but is still 18.559 when taken back.
TEST_F(CalcEditTest, ShowsTheDisplayFormatButEditsAndHoldsTheWholeValue) {
    edit->SetDisplayFormat(2, QStringLiteral("%"));
    EXPECT_EQ(edit->text(), QStringLiteral("0,00%"));
    edit->SetDecimal(QStringLiteral("18.559"));
    EXPECT_EQ(edit->text(), QStringLiteral("18,56%"));
    EXPECT_FALSE(edit->Modified());
    // Focus-in swaps the rounded text for the full held value, so editing never starts from 18,56.
    edit->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("18,559"));
    Leave();
    EXPECT_TRUE(edit->TakeValue());
    EXPECT_EQ(edit->Decimal(), QStringLiteral("18.559"));
    EXPECT_FALSE(edit->Modified());
    // 18,5590 parses to the same number as the held 18.559, so Modified stays false.
    Type(QStringLiteral("18,5590")); // the same number is no change
    Leave();
    EXPECT_FALSE(edit->Modified());
    Type(QStringLiteral("18,5"));
    Leave();
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(edit->text(), QStringLiteral("18,50%"));

    // An edit with no display format shows every digit. This value has 19 significant digits, more
    // than a double carries exactly, so the expected text checks that all of them survive.
    TCalcEdit general;
    general.SetDecimal(QStringLiteral("9223372036854775.807"));
    EXPECT_EQ(general.text(), QStringLiteral("9223372036854775,807"));
    EXPECT_EQ(general.cursorPosition(), 0); // read from its start
}

TEST_F(CalcEditTest, CalculatorDropsDownAndItsResultBecomesTheValue) {
    edit->SetDecimal(QStringLiteral("12.5"));
    edit->setFocus();
    // Alt+Down opens the popup, and its display starts from the held value 12.5.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    TCalcPopup* calc = edit->Calculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->isVisible());
    EXPECT_EQ(calc->Display(), QStringLiteral("12,5"));
    // Small: it fits beside the editors of a window.
    EXPECT_LE(calc->width(), 160);
    EXPECT_LE(calc->height(), 180);

    // Rows are typed one after another on the same popup, and only a leading C clears it, so each
    // row goes on from the last display. So 50/8 gives 6,25, then minus 10 gives -3,75, then plus
    // 0,25 gives -3,5. The row C2+3*4 gives 20, so operators are applied left to right. The bare 7
    // after the error display starts a new entry.
    const struct {
        const char* keys; // typed on the calculator
        const char* display;
    } cases[] = {
        {"*4=", "50"},
        {"/8=", "6,25"},
        {"-10=", "-3,75"},
        {"+0,25=", "-3,5"},
        {"C1/3=", "0,333333333333333"},
        {"C2+3*4=", "20"},
        {"C5/0=", "Ошибка"},
        {"7", "7"},
        {"C0,1+0,2=", "0,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QTest::keyClicks(calc, QString::fromUtf8(c.keys));
        EXPECT_EQ(calc->Display(), QString::fromUtf8(c.display));
    }
    // The buttons do the same as the keys.
    calc->findChild<QPushButton*>(QStringLiteral("uiKeyC"))->click();
    for (const char* key : {"uiKey9", "uiKey×", "uiKey3", "uiKey="})
        calc->findChild<QPushButton*>(QString::fromUtf8(key))->click();
    EXPECT_EQ(calc->Display(), QStringLiteral("27"));

    // Return accepts: the popup hides and its display becomes the edit's text, which TakeValue
    // then reads as 27.
    QTest::keyClick(calc, Qt::Key_Return); // OK
    EXPECT_FALSE(calc->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("27"));
    EXPECT_TRUE(edit->TakeValue());
    EXPECT_EQ(edit->Decimal(), QStringLiteral("27"));

    // Escape closes it without a change; the button opens it too.
    edit->DropButton()->click();
    ASSERT_TRUE(calc->isVisible());
    QTest::keyClicks(calc, QStringLiteral("5"));
    QTest::keyClick(calc, Qt::Key_Escape);
    EXPECT_FALSE(calc->isVisible());
    EXPECT_EQ(edit->Decimal(), QStringLiteral("27"));
    EXPECT_TRUE(rec.shown.empty());
}

} // namespace
