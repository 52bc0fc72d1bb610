/*
 * Tests the organisation and text window TFmText against the simulated register. They cover its
 * static line splitting and joining, export and import of the taxpayer number, name, address,
 * header and footer, typing limits, the clear buttons, failed steps and the Enter key. The
 * TextTest fixture writes and reads the register through OnRegister, apart from the window, so a
 * test can seed stored bytes with Store, drive the form, then check the exact stored bytes with
 * Read. Fields are compared whole, trailing zero bytes included, against values built with Padded.
 * Failure tests queue simulator behaviours first, so the order of answered frames decides which
 * step fails.
 */
#include "CodePage1251.h"
#include "RegisterFixture.h"
#include "fText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>

namespace {

using korvela_sim::Behaviour;

// What the register holds, as bytes of each field or block.
struct Stored {
    // Each member holds the full fixed-size field, so a comparison also checks that the bytes
    // after the text are zero.
    std::string inn, name, address, header, footer; // whole fields, NULs included
};

// Takes exactly n bytes, embedded and trailing NULs included, rather than stopping at the first
// zero as a C string would.
std::string Field(const char* p, size_t n) {
    return std::string(p, n);
}

// The bytes of a text in a field of n bytes: the text, then zero bytes.
std::string Padded(const std::string& text, size_t n) {
    // For example, Padded("2", 13) gives "2" followed by 12 zero bytes. A text longer than n is
    // cut to n bytes.
    std::string s = text;
    s.resize(n, '\0');
    return s;
}

// Each test gets a fresh form built with no parent. Store and Read reach the register on their own
// connection, so what they see does not depend on the window's state.
class TextTest : public RegisterTest {
protected:
    TFmText form{nullptr};

    // Seeds the register with raw bytes, bypassing the form. The three writes run in order and
    // stop at the first non-zero result, which OnRegister receives.
    void Store(const std::string& inn, const std::string& name, const std::string& address,
               const std::string& header, const std::string& footer) {
        _KorvelaOrgInfo org{};
        // Texts longer than a field are cut to its size with no terminating zero, so a
        // 15-character number fills all 13 bytes of INN.
        std::memcpy(org.INN, inn.data(), std::min(inn.size(), sizeof org.INN));
        std::memcpy(org.ORG_NAME, name.data(), std::min(name.size(), sizeof org.ORG_NAME));
        std::memcpy(org.ORG_ADDR, address.data(), std::min(address.size(), sizeof org.ORG_ADDR));
        _KorvelaTextBlock block{};
        OnRegister([&](ZtKorvelaHandle d) {
            zt_korvela_pack_orginfo(&block, &org);
            int r = zt_korvela_write_orginfo(d, &block);
            // The block is reused for the header and then the footer. Zeroing it first keeps every
            // byte after each text zero.
            std::memset(&block, 0, sizeof block);
            std::memcpy(block.TEXT, header.data(), std::min(header.size(), sizeof block.TEXT));
            if (r == 0)
                r = zt_korvela_write_header(d, &block);
            std::memset(&block, 0, sizeof block);
            std::memcpy(block.TEXT, footer.data(), std::min(footer.size(), sizeof block.TEXT));
            return r != 0 ? r : zt_korvela_write_footer(d, &block);
        });
    }
    // Reads organisation, header and footer in that order, stopping the reads at the first
    // failure. Every field is copied whole so tests can check its padding.
    Stored Read() {
        Stored s;
        OnRegister([&](ZtKorvelaHandle d) {
            _KorvelaTextBlock block{};
            int r = zt_korvela_read_orginfo(d, &block);
            _KorvelaOrgInfo org{};
            zt_korvela_unpack_orginfo(&org, &block);
            s.inn = Field(org.INN, sizeof org.INN);
            s.name = Field(org.ORG_NAME, sizeof org.ORG_NAME);
            s.address = Field(org.ORG_ADDR, sizeof org.ORG_ADDR);
            if (r == 0)
                r = zt_korvela_read_header(d, &block);
            s.header = Field(block.TEXT, sizeof block.TEXT);
            if (r == 0)
                r = zt_korvela_read_footer(d, &block);
            s.footer = Field(block.TEXT, sizeof block.TEXT);
            return r;
        });
        return s;
    }
    static QStringList Texts(const std::vector<QLineEdit*>& lines) {
        QStringList out;
        for (QLineEdit* l : lines)
            out << l->text();
        return out;
    }
    // Lines past the end of texts are emptied, so an empty list blanks the whole group.
    static void Type(const std::vector<QLineEdit*>& lines, const QStringList& texts) {
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i]->setText(i < size_t(texts.size()) ? texts[qsizetype(i)] : QString());
    }
};

TEST(TextLines, SplitTakesLinesUpToEachLf) {
    const struct {
        const char* text;
        int n;
        QStringList lines;
    } cases[] = {
        {"", 3, {"", "", ""}},
        {"a\nb", 5, {"a", "b", "", "", ""}},
        {"a\r\nb\r\n", 3, {"a\r", "b\r", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8", 6, {"1", "2", "3", "4", "5", "6"}},
        {"\n\nx", 3, {"", "", "x"}},
    };
    // SCOPED_TRACE tags any failure with the case's input text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TFmText::SplitLines(QString::fromUtf8(c.text), c.n), c.lines);
    }
}

// JoinLines cuts trailing whitespace from each line, including a trailing CR. It drops empty lines
// at the end but keeps inner and leading ones, and yields ANSI bytes.
TEST(TextLines, JoinCutsTrailingBlanksAndDropsBlankLinesAtTheEnd) {
    const struct {
        QStringList lines;
        QByteArray text;
    } cases[] = {
        {{"Ромашка", "", "ООО", "", ""}, ToAnsi(QStringLiteral("Ромашка\n\nООО"))},
        {{"", " ", "\t", "", ""}, QByteArray()},
        {{"  слово  ", "", "", "", ""}, ToAnsi(QStringLiteral("  слово"))},
        {{"", "x", "", "", ""}, QByteArray("\nx")},
        {{"a\r", "  ", "b\r", "", ""}, QByteArray("a\n\nb")},
    };
    for (const auto& c : cases) {
        // owned keeps the editors alive for the call, while JoinLines receives only the raw
        // pointers.
        std::vector<QLineEdit*> edits;
        std::vector<std::unique_ptr<QLineEdit>> owned;
        for (const QString& l : c.lines) {
            owned.push_back(std::make_unique<QLineEdit>(l));
            edits.push_back(owned.back().get());
        }
        // The streamed text marks a failing case with its lines joined by '|'.
        EXPECT_EQ(TFmText::JoinLines(edits), c.text)
            << c.lines.join(QLatin1Char('|')).toStdString();
    }
}

// Shows how export treats each field. Spaces around the taxpayer number are trimmed, an inner
// blank name line survives as "\n\n", an address of blanks is stored as all zeros, and a header
// keeps its leading spaces but loses trailing ones.
TEST_F(TextTest, WriteJoinsTheLinesIntoFieldsAndBlocksThatEndInZeros) {
    form.uiOrgInn->setText(QStringLiteral(" 7701234567 "));
    Type(form.NameLines(), {QStringLiteral("Ромашка"), "", QStringLiteral("ООО"), "", ""});
    Type(form.AddrLines(), {" ", "", "", "", ""});
    Type(form.HeaderLines(), {QStringLiteral("  Добро  "), QStringLiteral("пожаловать")});
    Type(form.FooterLines(), {});
    // A successful export reports the completion message checked next.
    form.uiExportBtn->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    const Stored s = Read();
    EXPECT_EQ(s.inn, Padded("7701234567", 13));
    EXPECT_EQ(s.name, Padded(ToAnsi(QStringLiteral("Ромашка\n\nООО")).toStdString(), 111));
    EXPECT_EQ(s.address, std::string(111, '\0'));
    EXPECT_EQ(s.header, Padded(ToAnsi(QStringLiteral("  Добро\nпожаловать")).toStdString(), 256));
    EXPECT_EQ(s.footer, std::string(256, '\0'));

    // Read back into a fresh window, line by line.
    TFmText other(nullptr);
    other.uiImportBtn->click();
    EXPECT_EQ(other.uiOrgInn->text(), QStringLiteral("7701234567"));
    EXPECT_EQ(Texts(other.NameLines()),
              (QStringList{QStringLiteral("Ромашка"), "", QStringLiteral("ООО"), "", ""}));
    EXPECT_EQ(
        Texts(other.HeaderLines()),
        (QStringList{QStringLiteral("  Добро"), QStringLiteral("пожаловать"), "", "", "", ""}));
}

// Worked number: the five joined name lines come to 5 × 22 + 4 = 114 bytes. The 111-byte name
// field keeps 110 of them plus a zero, and the cut falls 18 characters into the fifth line.
TEST_F(TextTest, LongTextsAreCutToTheirFields) {
    // Five lines of 22 join to 114 bytes; the name field keeps 110.
    QStringList name;
    for (char c : std::string("ABCDE"))
        name << QString(22, QLatin1Char(c));
    // A header line from the register may exceed what the operator can type.
    form.SetData({}, {}, {}, QString(300, QLatin1Char('h')), QString(256, QLatin1Char('f')));
    // SetData places the 300-character header text in the first line whole, beyond the typing
    // limit.
    EXPECT_EQ(form.uiHeader1->text().size(), 300);
    Type(form.NameLines(), name);
    form.uiExportBtnClick();
    const Stored s = Read();
    EXPECT_EQ(s.name.substr(0, 110), name.join(QLatin1Char('\n')).toStdString().substr(0, 110));
    EXPECT_EQ(s.name[110], '\0');
    // Both 256-byte blocks keep 255 characters and a final zero.
    EXPECT_EQ(s.header, Padded(std::string(255, 'h'), 256));
    EXPECT_EQ(s.footer, Padded(std::string(255, 'f'), 256));

    form.uiImportBtnClick();
    // The fifth name line after import is 110 − (4 × 22 + 4) = 18 characters.
    EXPECT_EQ(form.uiOrgName5->text(), QString(18, QLatin1Char('E')));
}

TEST_F(TextTest, ReadSplitsTheStoredTexts) {
    // The 15-digit number is cut by Store to the 13-byte field. The header has eight lines, some
    // ending in CR LF, and the footer fills its block with no zero.
    Store("123456789012345", ToAnsi(QStringLiteral("Ромашка")).toStdString(), "",
          "1\r\n2\r\n3\n4\n5\n6\n7\n8", std::string(256, 'z'));
    form.uiImportBtnClick();
    // A successful import shows no message, unlike export.
    EXPECT_TRUE(rec->shown.empty());
    // The taxpayer field has no NUL in its 13 bytes: all of them are the text.
    EXPECT_EQ(form.uiOrgInn->text(), QStringLiteral("1234567890123"));
    EXPECT_EQ(form.uiOrgName1->text(), QStringLiteral("Ромашка"));
    EXPECT_EQ(Texts(form.HeaderLines()), (QStringList{"1\r", "2\r", "3", "4", "5", "6"}));
    // A footer block without a zero byte gives 256 characters, never more.
    EXPECT_EQ(Texts(form.FooterLines()).join(QString()), QString(256, QLatin1Char('z')));

    // Written back unchanged: as read, all eight lines and their CRs.
    form.uiExportBtnClick();
    EXPECT_EQ(Read().header, Padded("1\r\n2\r\n3\n4\n5\n6\n7\n8", 256));
    // The 13-byte number without a zero is written back as 13 bytes, again with no zero.
    EXPECT_EQ(Read().inn, "1234567890123");
    // Once edited, the six lines only, with LF alone.
    form.uiHeader6->setText(QStringLiteral("six"));
    form.uiExportBtnClick();
    EXPECT_EQ(Read().header, Padded("1\n2\n3\n4\n5\nsix", 256));
}

// Register data may be longer than the typing limit. The limit stops growth but does not cut text
// that SetData loaded.
TEST_F(TextTest, TypingLimitsBindEveryLineAlsoAfterALongerRegisterLine) {
    const QString longLine = QString(30, QLatin1Char('L'));
    form.SetData(QStringLiteral("7701234567890"), longLine, {}, longLine + "\nshort", {});
    struct Case {
        QLineEdit* edit;
        int limit;
        QString loaded;
    };
    // The taxpayer editor allows 12 characters, and every name, header and footer line allows 22.
    const Case cases[] = {{form.uiOrgInn, 12, QStringLiteral("7701234567890")},
                          {form.uiOrgName1, 22, longLine},
                          {form.uiHeader1, 22, longLine},
                          {form.uiHeader2, 22, QStringLiteral("short")},
                          {form.uiFooter6, 22, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        EXPECT_EQ(TFmText::TypingLimit(c.edit), c.limit);
        // Shown whole, from its start.
        EXPECT_EQ(c.edit->text(), c.loaded);
        EXPECT_EQ(c.edit->cursorPosition(), 0);
        // Typing at the end adds nothing to a line at or over its limit...
        c.edit->end(false);
        QTest::keyClicks(c.edit, QString(40, QLatin1Char('7')));
        // A 13-digit number over its limit of 12 stays unchanged, while an empty footer line takes
        // 22 of the 40 typed sevens.
        const QString typed = c.loaded.size() >= c.limit
                                  ? c.loaded
                                  : (c.loaded + QString(40, QLatin1Char('7'))).left(c.limit);
        EXPECT_EQ(c.edit->text(), typed);
        // ...which may only shrink until it is within the limit again.
        if (c.loaded.size() > c.limit) {
            QTest::keyClick(c.edit, Qt::Key_Backspace);
            EXPECT_EQ(c.edit->text().size(), c.loaded.size() - 1);
            QTest::keyClicks(c.edit, QStringLiteral("x"));
            EXPECT_EQ(c.edit->text().size(), c.loaded.size() - 1);
        }
        // Typing over a full selection replaces it, and the new text is cut at the limit.
        c.edit->selectAll();
        QTest::keyClicks(c.edit, QString(40, QLatin1Char('n')));
        EXPECT_EQ(c.edit->text(), QString(c.limit, QLatin1Char('n')));
    }
}

TEST_F(TextTest, ClearButtonsEmptyTheirGroupOnly) {
    // Each pass refills all groups, so only the clicked button's group can end up empty.
    const auto fill = [this] {
        form.SetData(QStringLiteral("1"), "n1\nn2", "a1\na2", "h1\nh2", "f1\nf2");
    };
    using Group = std::vector<QLineEdit*> (TFmText::*)() const;
    const struct {
        QPushButton* TFmText::*button;
        Group group;
    } cases[] = {{&TFmText::uiClearNameBtn, &TFmText::NameLines},
                 {&TFmText::uiClearAddrBtn, &TFmText::AddrLines},
                 {&TFmText::uiClearHeaderBtn, &TFmText::HeaderLines},
                 {&TFmText::uiClearFooterBtn, &TFmText::FooterLines}};
    const Group groups[] = {&TFmText::NameLines, &TFmText::AddrLines, &TFmText::HeaderLines,
                            &TFmText::FooterLines};
    for (const auto& c : cases) {
        fill();
        (form.*c.button)->click();
        for (auto group : groups) {
            const QStringList texts = Texts((form.*group)());
            const bool cleared = group == c.group;
            EXPECT_EQ(texts.join(QString()).isEmpty(), cleared);
        }
        // The taxpayer number belongs to no group and survives every clear button.
        EXPECT_EQ(form.uiOrgInn->text(), QStringLiteral("1"));
    }
    // Clearing only edits the window, so the register receives no frame.
    EXPECT_EQ(sim().received_count(), 0u);
}

TEST_F(TextTest, FailedHeaderWriteKeepsTheOrganisationAndTheOldFooter) {
    Store("1", "old", "old", "old header", "old footer");
    form.SetData(QStringLiteral("2"), "new", "new", "new header", "new footer");
    // The first two frames are answered normally, so the header write, the third frame, fails with
    // status 1.
    sim().push(Behaviour::ok(), 2); // memory map, organisation
    sim().push(Behaviour::with_status(1));
    form.uiExportBtnClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка выгрузки данных -25")});
    // Only the organisation write and the failed header write reach the register as block writes.
    EXPECT_EQ(CountOf(korvela_sim::kCmdWriteBlocks), 2u) << "the footer is not written";
    const Stored s = Read();
    EXPECT_EQ(s.inn, Padded("2", 13));
    // The stored number is the new one while the footer keeps its old text, so the steps before
    // the failure stay written.
    EXPECT_EQ(s.footer, Padded("old footer", 256));
    // A failed export leaves the editors as typed.
    EXPECT_EQ(form.uiFooter1->text(), QStringLiteral("new footer"));
}

TEST_F(TextTest, FailedFooterReadChangesNoEditor) {
    Store("1", "stored", "stored", "stored", "stored");
    form.SetData(QStringLiteral("9"), "mine", "mine", "mine", "mine");
    // The fourth frame, the footer read, fails.
    sim().push(Behaviour::ok(), 3); // memory map, organisation, header
    sim().push(Behaviour::with_status(1));
    form.uiImportBtnClick();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка загрузки данных -25")});
    // Even the parts read before the failure are not shown, so import changes the editors only
    // once all three reads succeed.
    EXPECT_EQ(form.uiOrgInn->text(), QStringLiteral("9"));
    EXPECT_EQ(form.uiOrgName1->text(), QStringLiteral("mine"));
    EXPECT_EQ(form.uiHeader1->text(), QStringLiteral("mine"));
}

TEST_F(TextTest, UnreachableRegisterIsAWriteErrorOnSaveAndAConnectionErrorOnLoad) {
    form.SetData(QStringLiteral("9"), "mine", "", "", "");
    Unreachable();
    form.uiExportBtnClick();
    form.uiImportBtnClick();
    // The same connection failure code appears under different wording for export and for import.
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка выгрузки данных 10061"),
                                       QStringLiteral("Ошибка подключения 10061")}));
    // The failed import leaves the typed name in place.
    EXPECT_EQ(form.uiOrgName1->text(), QStringLiteral("mine"));
}

TEST_F(TextTest, EnterInALineClicksNoButton) {
    // The operator ends a line with Enter; that must not clear a group or
    // reach the register.
    form.SetData(QStringLiteral("123"), QStringLiteral("Name"), QStringLiteral("Addr"),
                 QStringLiteral("Head"), QStringLiteral("Foot"));
    // The form is shown so that focus and key events reach its editors as they would for the
    // operator.
    form.show();
    // The connection count is noted so the test can prove Enter opened no connection.
    const std::size_t connections = sim().connections();
    for (QLineEdit* line : {form.uiOrgInn, form.uiOrgName1, form.uiHeader1, form.uiFooter6}) {
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Return);
        QTest::keyClick(line, Qt::Key_Enter);
    }
    EXPECT_EQ(form.uiOrgName1->text(), QStringLiteral("Name"));
    EXPECT_EQ(form.uiOrgAddr1->text(), QStringLiteral("Addr"));
    EXPECT_EQ(form.uiHeader1->text(), QStringLiteral("Head"));
    EXPECT_EQ(form.uiFooter1->text(), QStringLiteral("Foot"));
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(sim().connections(), connections);
}

} // namespace
