/*
 * Drives the network settings window. ShowNetwork turns a 16-byte record into four dotted texts,
 * Save checks the four edits and writes them, and Load reads the record back into the edits. The
 * record holds the address, mask, gateway and DNS, four bytes each, first octet first. Type fills
 * the edits and Shown reads them back. Stored and Store read or write the register's record
 * directly, so a test can check what a save wrote or set the state before it. A refusal or a
 * failed action must leave both the register and the edits as they were.
 */
#include "CaseName.h"
#include "RegisterFixture.h"
#include "fNetConfig.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

using korvela_sim::Behaviour;

using Bytes16 = std::array<uint8_t, 16>;

class NetConfigTest : public RegisterTest {
protected:
    // No parent and never shown; buttons and slots are called directly.
    TFmNetConfig form{nullptr};

    void Type(const char* addr, const char* mask, const char* gate, const char* dns) {
        form.uiAddr->setText(QString::fromLatin1(addr));
        form.uiMask->setText(QString::fromLatin1(mask));
        form.uiGate->setText(QString::fromLatin1(gate));
        form.uiDNS->setText(QString::fromLatin1(dns));
    }
    QStringList Shown() const {
        return {form.uiAddr->text(), form.uiMask->text(), form.uiGate->text(), form.uiDNS->text()};
    }
    // Reads the record over a connection of its own, apart from the window.
    Bytes16 Stored() {
        Bytes16 b{};
        OnRegister([&](ZtKorvelaHandle d) {
            return zt_korvela_read_network(d, reinterpret_cast<_KorvelaNetwork*>(b.data()));
        });
        return b;
    }
    void Store(const Bytes16& b) {
        OnRegister([&](ZtKorvelaHandle d) {
            return zt_korvela_write_network(d, reinterpret_cast<const _KorvelaNetwork*>(b.data()));
        });
    }
};

TEST_F(NetConfigTest, ShowsTheFourAddressesFirstOctetFirst) {
    const Bytes16 zeros{};
    form.ShowNetwork(zeros.data());
    EXPECT_EQ(Shown(), (QStringList{"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"}));
    // Bytes map in order: 10, 0, 0, 7 is the address, 255, 255, 255, 0 the mask, then the gateway
    // and the DNS.
    const Bytes16 record{10, 0, 0, 7, 255, 255, 255, 0, 10, 0, 0, 1, 8, 8, 4, 4};
    form.ShowNetwork(record.data());
    EXPECT_EQ(Shown(), (QStringList{"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.4.4"}));
}

TEST_F(NetConfigTest, SaveWritesNetworkOrderAndLoadShowsItAgain) {
    Type("192.168.5.20", "255.255.255.0", "0.0.0.0", "1.2.3.4");
    form.uiSave->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    EXPECT_EQ(Stored(), (Bytes16{192, 168, 5, 20, 255, 255, 255, 0, 0, 0, 0, 0, 1, 2, 3, 4}));

    // The edits are cleared first, so only the load can refill them.
    Type("", "", "", "");
    form.uiLoad->click();
    EXPECT_EQ(Shown(), (QStringList{"192.168.5.20", "255.255.255.0", "0.0.0.0", "1.2.3.4"}));
}

struct CheckCase {
    const char* name;
    std::array<const char*, 4> texts;
    const char* message; // nullptr: accepted
};

class NetConfigCheckTest : public NetConfigTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(NetConfigCheckTest, OnlyTheFirstRefusedFieldIsReported) {
    const CheckCase& c = GetParam();
    // A known record is written first, so a refused save can be shown to have written nothing.
    const Bytes16 before{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    Store(before);
    Type(c.texts[0], c.texts[1], c.texts[2], c.texts[3]);
    form.uiSaveClick();
    // A refused save shows the message of the first refused field only and leaves the edits as
    // typed.
    if (c.message) {
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Stored(), before) << "nothing is written";
        EXPECT_EQ(form.uiAddr->text(), QString::fromLatin1(c.texts[0]));
    } else {
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetConfigCheckTest,
    ::testing::Values(
        CheckCase{"all_good", {"1.2.3.4", "255.0.0.0", "0.0.0.0", "9.9.9.9"}, nullptr},
        CheckCase{"broadcast_address",
                  {"255.255.255.255", "255.0.0.0", "1.1.1.1", "1.1.1.1"},
                  "Некорректное значение IP адреса"},
        CheckCase{"broadcast_mask",
                  {"1.2.3.4", "255.255.255.255", "1.1.1.1", "1.1.1.1"},
                  "Некорректное значение маски"},
        CheckCase{"broadcast_gateway",
                  {"1.2.3.4", "255.0.0.0", "255.255.255.255", "1.1.1.1"},
                  "Некорректное значение шлюза"},
        CheckCase{"broadcast_dns",
                  {"1.2.3.4", "255.0.0.0", "1.1.1.1", "255.255.255.255"},
                  "Некорректное значение DNS сервера"},
        CheckCase{"bad_address_and_dns",
                  {"1.2.3.400", "255.0.0.0", "1.1.1.1", "dns"},
                  "Некорректное значение IP адреса"},
        CheckCase{
            "empty_mask", {"1.2.3.4", "", "1.1.1.1", "1.1.1.1"}, "Некорректное значение маски"}),
    CaseName<::testing::TestParamInfo<CheckCase>>);

TEST_F(NetConfigTest, FailedActionsKeepTheEdits) {
    Type("1.2.3.4", "255.0.0.0", "1.1.1.1", "8.8.8.8");
    // For each action the memory map read is answered and the action's own read or write then
    // fails.
    for (int action = 0; action < 2; ++action) {
        sim().push(Behaviour::ok()); // memory map
        sim().push(Behaviour::with_status(1));
    }
    form.uiLoadClick();
    form.uiSaveClick();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка загрузки данных -25"),
                                       QStringLiteral("Ошибка выгрузки данных -25")}));
    // Neither the failed load nor the failed save touches the edits.
    EXPECT_EQ(Shown(), (QStringList{"1.2.3.4", "255.0.0.0", "1.1.1.1", "8.8.8.8"}));

    rec->shown.clear();
    // With the register unreachable, both actions stop at the connection with the same connect
    // message, and the edits are kept.
    Unreachable();
    form.uiLoadClick();
    form.uiSaveClick();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("Ошибка подключения 10061"),
                                       QStringLiteral("Ошибка подключения 10061")}));
    EXPECT_EQ(Shown(), (QStringList{"1.2.3.4", "255.0.0.0", "1.1.1.1", "8.8.8.8"}));
}

} // namespace
