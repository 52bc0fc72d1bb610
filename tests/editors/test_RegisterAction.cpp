// The frame every editor shares: one connection per action, the outcome
// messages, the register's fixed-width texts and the pre-read of the texts.
#include "EditorFixture.h"

#include <cstring>

namespace {

using korvela_sim::Behaviour;
using korvela_sim::Fault;

// The memory map is read with the same block-read command, so kMap equals kRead; the second name
// only makes the expected command lists easier to read.
constexpr uint8_t kRead = korvela_sim::kCmdReadBlocks;
// Every connection starts with the read of the memory map.
constexpr uint8_t kMap = kRead;

using RegisterActionTest = EditorTest;

TEST_F(RegisterActionTest, UnreachableRegisterShowsTheSocketErrorAndRunsNoStep) {
    Unreachable();
    bool ran = false;
    // A single step with the load message; it must not run when no connection opens.
    EXPECT_FALSE(RunRegisterAction({{[&](ZtKorvelaHandle) {
                                         ran = true;
                                         return 0;
                                     },
                                     TRegisterMessage::Load}}));
    EXPECT_FALSE(ran);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка подключения 10061")});
    // The connect failure appears as a plain message.
    EXPECT_EQ(rec->shown.at(0).kind, TMessageRequest::Kind::ShowMessage);
}

// Open gives a null handle only when memory ran out; the library reports no
// socket error for it, yet nothing may be read from or written to it.
TEST(DeviceOpenErrorTest, NullHandleIsAConnectFailure) {
    // The library's last error for a null handle is 0, so DeviceOpenError gives its own code,
    // 10055, rather than passing 0 on.
    EXPECT_EQ(zt_korvela_getlasterror(nullptr), 0);
    EXPECT_EQ(DeviceOpenError(nullptr), 10055);
}

TEST_F(RegisterActionTest, ConnectFailureMessageCanBeTheActionsOwn) {
    Unreachable();
    // With no steps the action only connects. Passing Save makes a connect failure use the
    // save-failure text, with the code appended, in place of the connect text.
    EXPECT_FALSE(RunRegisterAction({}, TRegisterMessage::Save));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка выгрузки данных 10061")});
}

TEST_F(RegisterActionTest, FirstFailedReadEndsTheReadsAndIsReported) {
    uint8_t depts[256] = {};
    uint8_t taxes[256] = {};
    bool third = false;
    // Map read and the department read answer; the tax read gets a status.
    sim().push(Behaviour::ok(), 2);
    sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
    // ReadFromRegister runs its steps in order on one connection, stops at the first nonzero
    // result and reports it with the load-failure text.
    EXPECT_FALSE(
        ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_depts(d, depts); },
                          [&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); },
                          [&](ZtKorvelaHandle) {
                              third = true;
                              return 0;
                          }}));
    EXPECT_FALSE(third);
    EXPECT_EQ(
        Messages(),
        QStringList{QStringLiteral("Ошибка загрузки данных %1").arg(ZT_KORVELA_ERR_DEVICE_STATUS)});
    // The map read, the department read and the failed tax read; the third step sends nothing.
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{kMap, kRead, kRead}));
    EXPECT_EQ(sim().connections(), 1u);
}

TEST_F(RegisterActionTest, EachActionHasItsOwnConnectionAndSucceedsSilently) {
    uint8_t taxes[256];
    // Each call opens a connection of its own, and a success shows no message.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(
            ReadFromRegister({[&](ZtKorvelaHandle d) { return zt_korvela_read_taxes(d, taxes); }}));
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(sim().connections(), 2u);
}

TEST_F(RegisterActionTest, ConnectionUsesTheSettingsAtTheMomentOfTheAction) {
    // Adding 0x10000 leaves the low 16 bits equal to the simulator's port, so the action still
    // connects.
    DevicePort = sim().port() + 0x10000; // only the low 16 bits count
    EXPECT_TRUE(RunRegisterAction({}));
    DeviceAddress = QStringLiteral("name.invalid");
    // A name that cannot be resolved fails the connect; only the start of the code after the text
    // is checked.
    EXPECT_FALSE(RunRegisterAction({}));
    ASSERT_EQ(rec->shown.size(), 1u);
    EXPECT_TRUE(rec->shown[0].text.startsWith(QStringLiteral("Ошибка подключения 110")))
        << rec->shown[0].text.toStdString();
    // Only the first action reached the simulator.
    EXPECT_EQ(sim().connections(), 1u);
}

TEST_F(RegisterActionTest, StepMessagesCarryTheStepsCode) {
    struct Case {
        TRegisterMessage message;
        int code;
        const char* text;
    };
    // Each message kind has its own text, and the step's return value is appended as it is,
    // positive or negative.
    const Case cases[] = {
        {TRegisterMessage::Load, -21, "Ошибка загрузки данных -21"},
        {TRegisterMessage::Save, -4, "Ошибка выгрузки данных -4"},
        {TRegisterMessage::Convert, 7, "Ошибка конвертации 7"},
        {TRegisterMessage::Sync, -24, "Ошибка синхронизации -24"},
    };
    for (const Case& c : cases) {
        rec->shown.clear();
        int after = 0;
        // Any nonzero step result, positive 7 included, fails the action, and the step after it
        // never runs.
        EXPECT_FALSE(RunRegisterAction(
            {{[&](ZtKorvelaHandle) { return c.code; }, c.message},
             {[&](ZtKorvelaHandle) { return ++after, 0; }, TRegisterMessage::Save}}));
        EXPECT_EQ(after, 0);
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.text)});
    }
    EXPECT_EQ(RegisterMessageText(TRegisterMessage::SaveDone),
              QStringLiteral("Выгрузка завершена"));
}

// FieldText is given the array itself, so it knows the field's size. It stops at the first NUL,
// takes every byte when there is none, and returns an empty text when the first byte is NUL, even
// if bytes follow.
TEST(RegisterTextTest, FieldsReadUpToTheirFirstNulOrWhole) {
    const char withNul[6] = {'\xC0', 'b', 0, 'c', 0, 0};
    EXPECT_EQ(FieldText(withNul), QStringLiteral("Аb"));
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(FieldText(full), QStringLiteral("abcd"));
    const char empty[3] = {0, 'x', 'y'};
    EXPECT_TRUE(FieldText(empty).isEmpty());
}

TEST(RegisterTextTest, StoredTextsAreCutAndZeroFilled) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    // One byte per character: a three-letter text fills three bytes and the other five are zeroed.
    SetFieldText(field, QStringLiteral("Жук"));
    EXPECT_EQ(std::memcmp(field, "\xC6\xF3\xEA\0\0\0\0\0", 8), 0);

    std::memset(field, 'x', sizeof field);
    SetFieldText(field, QStringLiteral("abcdefghij")); // 7 bytes and the NUL
    EXPECT_EQ(std::memcmp(field, "abcdefg\0", 8), 0);

    // A third argument caps the length below the field's size, and the rest is zero-filled.
    SetFieldText(field, QStringLiteral("abcdefghij"), 3);
    EXPECT_EQ(std::memcmp(field, "abc\0\0\0\0\0", 8), 0);
}

// TrimBlanks removes characters with codes up to 32 from both ends, controls and line breaks
// included. It keeps those inside the text and turns a text made only of blanks into an empty one.
TEST(RegisterTextTest, NamesLoseBlanksAndControlsAtBothEnds) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("  Иванов \t"), QStringLiteral("Иванов")},
        {QStringLiteral("\x01Ан на\x1f"), QStringLiteral("Ан на")},
        {QStringLiteral(" \t\r\n "), QString()},
        {QStringLiteral("\u00a0x\u00a0"), QStringLiteral("\u00a0x\u00a0")}, // above 32: kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimBlanks(c.in), c.out) << c.in.toStdString();
}

TEST_F(RegisterActionTest, TextsPreReadTakesEachFieldUpToItsNul) {
    // The records are written directly and cover the edge cases: a name and a header with no NUL,
    // and an address holding a line break.
    _KorvelaOrgInfo org{};
    std::memcpy(org.INN, "123456789012", 12);
    std::memset(org.ORG_NAME, 'N', sizeof org.ORG_NAME); // no NUL at all
    std::memcpy(org.ORG_ADDR, "\xCC\xEE\xF1\xEA\xE2\xE0\nline", 11);
    _KorvelaTextBlock header;
    std::memset(header.TEXT, 'H', sizeof header.TEXT);
    _KorvelaTextBlock footer{};
    std::memcpy(footer.TEXT, "one\ntwo", 7);
    Direct([&](ZtKorvelaHandle d) {
        uint8_t packed[256];
        zt_korvela_pack_orginfo(packed, &org);
        ASSERT_EQ(zt_korvela_write_orginfo(d, packed), 0);
        ASSERT_EQ(zt_korvela_write_header(d, &header), 0);
        ASSERT_EQ(zt_korvela_write_footer(d, &footer), 0);
    });

    TRegisterTexts texts;
    EXPECT_TRUE(ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}));
    EXPECT_EQ(texts.Inn, QStringLiteral("123456789012"));
    // With no NUL, the whole 111-byte name field is taken.
    EXPECT_EQ(texts.OrgName, QString(111, QLatin1Char('N')));
    // The line break inside the address is kept.
    EXPECT_EQ(texts.OrgAddr, QStringLiteral("Москва\nline"));
    // The header has no NUL either, so all 256 bytes are taken.
    EXPECT_EQ(texts.Header, QString(256, QLatin1Char('H')));
    EXPECT_EQ(texts.Footer, QStringLiteral("one\ntwo"));
}

TEST_F(RegisterActionTest, TextsPreReadStopsAtTheFailedReadAndKeepsTheTexts) {
    TRegisterTexts texts;
    texts.Inn = QStringLiteral("kept");
    sim().push(Behaviour::ok(), 3); // map, organisation, header
    sim().push(Behaviour::with_status(korvela_sim::kStatusBadRequest));
    EXPECT_FALSE(
        ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}));
    // The organisation read succeeded, yet Inn keeps its old value: a pre-read that fails partway
    // leaves the texts untouched.
    EXPECT_EQ(texts.Inn, QStringLiteral("kept"));
    // The map, organisation and header reads, then the failed footer read.
    EXPECT_EQ(Commands().size(), 4u);
    EXPECT_EQ(rec->shown.size(), 1u);
}

} // namespace
