// Every editor opened from its menu command and written back at once, with
// nothing changed, leaves the register's settings exactly as they were: the
// bytes of values the editors cannot show, or would convert, included.
#include "RegisterFixture.h"
#include "fDepts.h"
#include "fLimits.h"
#include "fMain.h"
#include "fNetConfig.h"
#include "fTaxes.h"
#include "fText.h"
#include "fUsers.h"

#include <QPushButton>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le64(uint64_t v) {
    Bytes out(8);
    for (int i = 0; i < 8; ++i)
        out[size_t(i)] = uint8_t(v >> (8 * i));
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class WriteBackTest : public RegisterTest {
protected:
    std::unique_ptr<TFmMain> main;
    uint32_t settings = 0; // first block of the settings region

    void SetUp() override {
        RegisterTest::SetUp();
        main = std::make_unique<TFmMain>();
        DeviceAddress = QStringLiteral("127.0.0.1");
        DevicePort = sim().port();
        korvela_sim::seed_sample_data(sim());
        settings = sim().region(korvela_sim::kRegionSettings).first;
        StoreAwkwardValues();
    }
    void TearDown() override {
        main.reset();
        RegisterTest::TearDown();
    }
    void Put(uint32_t block, std::size_t offset, const Bytes& bytes) {
        sim().set_memory(settings + block, offset, bytes);
    }

    // Values a plain unpack and pack would change.
    void StoreAwkwardValues() {
        // Cashier 1: an 8-digit barcode, FLAGS with a high byte, the largest
        // password, non-zero spare bytes and a wrong checksum.
        Bytes user = {1, 0x41, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x70, 0x04, 0x80};
        const Bytes name = Text("\xca\xe0\xf1\xf1\xe8\xf0"); // Кассир
        user.insert(user.end(), name.begin(), name.end());
        user.resize(25, 0);
        user[18] = 'x'; // behind the name's NUL
        for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD, 0x5A})
            user.push_back(b);
        Put(2, 0, user);
        Put(2, 32, Bytes(32, 0));    // an empty slot of zeros
        Put(2, 64, Bytes(32, 0xFF)); // and one of 0xFF
        Put(0, 80, {0, 0x77});       // no auto-start cashier, a spare byte

        // Department 1: a tax and digit count the editors cannot hold, bytes
        // behind its name.
        Put(4, 0, {1, 'A', 'B', 0, 'z', 'z', 0, 0, 0, 0, 0, 0, 0, 0x33, 9, 0});
        // Tax 1: 100 % (which the rate edit refuses), INCLUSIVE 2, bytes
        // behind its name.
        Put(6, 0,
            {1, 'V', 'A', 'T', 0, 'q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 2});

        // Limits: department count 0 and default 20, a 17-digit count, the
        // largest signed 64-bit count, 10^17 + 1, the spare bytes, bit 4.
        Put(0, 32, {20, 0});
        Put(0, 44, Le64(12345678901234567ull));
        Put(0, 52, {1, 2, 3, 4, 5, 6, 7, 8});
        Put(0, 60, Le64(9223372036854775807ull));
        Put(0, 68, Le64(100000000000000001ull));
        Put(0, 76, {0x11, 0, 0, 0});

        // Texts: a 13-byte taxpayer number, a name with CR LF and trailing
        // blanks, spare bytes; a header with a 40-character line and eight
        // lines; a footer of 256 bytes without a zero byte.
        Bytes org(256, 0);
        const std::string inn = "7701234567890", orgName = "Romashka  \r\nLLC ";
        std::memcpy(org.data(), inn.data(), inn.size());
        std::memcpy(org.data() + 16, orgName.data(), orgName.size());
        org[14] = 0x5E;
        org[250] = 0x7F;
        Put(1, 0, org);
        Bytes header(256, 0);
        const std::string h = std::string(40, 'H') + "\n2\n3\n4\n5\n6\n7\n8";
        std::memcpy(header.data(), h.data(), h.size());
        header[200] = 'r'; // behind the text's zero byte
        Put(7, 0, header);
        Put(8, 0, Bytes(256, 'f'));

        // Network: a DNS server of 255.255.255.255.
        Put(0, 16, {10, 1, 2, 3, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255});
    }
};

TEST_F(WriteBackTest, EveryEditorWritesBackUnchangedWhatItRead) {
    const struct {
        const char* window;
        void (TFmMain::*command)();
        const char* saveButton;
    } cases[] = {
        {"cashiers", &TFmMain::cmUsersClick, "uiSave"},
        {"departments", &TFmMain::cmDeptsClick, "uiSave"},
        {"taxes", &TFmMain::cmTaxesClick, "uiSave"},
        {"limits", &TFmMain::cmLimitsClick, "uiSave"},
        {"texts", &TFmMain::cmTextsClick, "uiExportBtn"},
        {"network", &TFmMain::cmNetworkClick, "uiSave"},
    };
    const auto region = sim().region(korvela_sim::kRegionSettings);
    const Bytes before = sim().memory(region.first, region.count);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        rec->shown.clear();
        sim().clear_received();
        bool shown = false;
        onShown = [&](QDialog& form) {
            shown = true;
            auto* save = form.findChild<QPushButton*>(QString::fromLatin1(c.saveButton));
            ASSERT_NE(save, nullptr);
            save->click();
        };
        ((*main).*c.command)();
        onShown = nullptr;
        EXPECT_TRUE(shown);
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка завершена")});
        EXPECT_GE(CountOf(korvela_sim::kCmdWriteBlocks), 1u) << "something was written";
        const Bytes after = sim().memory(region.first, region.count);
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << "settings block " << i / 256 << " byte " << i % 256;
    }
}

} // namespace
