#include "IpAddressEdit.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each key goes to the field that has the focus at that moment.
void typeInto(TJvIPAddress& edit, const char* keys) {
    edit.show();
    edit.field(0)->setFocus();
    for (const char* k = keys; *k; ++k)
        QTest::keyClick(edit.focusWidget(), *k);
}

TEST(IpAddressEdit, ShowsAndReturnsADottedAddress) {
    const struct {
        const char* set;
        const char* fields[4];
        const char* text;
    } cases[] = {
        {"192.168.1.100", {"192", "168", "1", "100"}, "192.168.1.100"},
        {" 10.0.0.7 ", {"10", "0", "0", "7"}, "10.0.0.7"},
        {"010.1.2.3", {"10", "1", "2", "3"}, "10.1.2.3"},
        {"1.2.300.4", {"1", "2", "", "4"}, "1.2.0.4"},
        {"1.x.3.4", {"1", "", "3", "4"}, "1.0.3.4"},
        {"register.local", {"", "", "", ""}, "0.0.0.0"},
        {"1.2.3.4.5", {"", "", "", ""}, "0.0.0.0"},
        {"", {"", "", "", ""}, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        TJvIPAddress edit;
        edit.SetText(QString::fromUtf8(c.set));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(edit.field(i)->text(), QString::fromUtf8(c.fields[i]))
                << c.set << " field " << i;
        EXPECT_EQ(edit.Text(), QString::fromUtf8(c.text)) << c.set;
    }
}

TEST(IpAddressEdit, TypingFillsTheFieldsInTurn) {
    const struct {
        const char* typed;
        const char* text;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5"},  // dots move on
        {"192168001005", "192.168.1.5"}, // a third digit moves on
        {"999.1.1.1", "255.1.1.1"},      // above 255 is clamped
        {"1a2.3-4.5 6", "12.34.5.6"},    // only digits; a blank moves on like a dot
        {"..1.2.3.4", "1.2.3.4"},        // a dot in an empty field stays there
    };
    for (const auto& c : cases) {
        TJvIPAddress typed;
        typeInto(typed, c.typed);
        EXPECT_EQ(typed.Text(), QString::fromUtf8(c.text)) << c.typed;
    }
}

TEST(IpAddressEdit, BackspaceInAnEmptyFieldGoesBack) {
    TJvIPAddress edit;
    typeInto(edit, "12.34");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit.focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(edit.Text(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(edit.focusWidget(), edit.field(0));
}

} // namespace
