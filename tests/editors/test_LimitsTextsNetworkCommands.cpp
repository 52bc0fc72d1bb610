// The main window's commands of the limits, receipt texts, network settings
// and key macro windows: the pre-read, then the window.
#include "RegisterFixture.h"
#include "fLimits.h"
#include "fMacros.h"
#include "fMain.h"
#include "fNetConfig.h"
#include "fText.h"
#include "uCalcEdit.h"
#include "uRegisterAction.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace {

using korvela_sim::Behaviour;

// The main window over the fixture's config.ini, pointed at the register.
class LimitsTextsNetworkCommandTest : public RegisterTest {
protected:
    // Created in SetUp after the base fixture and destroyed in TearDown before it, so the window
    // never outlives the fixture's settings or simulated register.
    std::unique_ptr<TFmMain> main;

    void SetUp() override {
        RegisterTest::SetUp();
        main = std::make_unique<TFmMain>();
        // Set after the window is built; each command connects with the address and port current
        // when it runs.
        DeviceAddress = QStringLiteral("127.0.0.1");
        DevicePort = sim().port();
    }
    void TearDown() override {
        main.reset();
        RegisterTest::TearDown();
    }

    // Runs the command; the window it shows, if any, is handed to inspect
    // in place of being shown.  Returns the window's class name, or empty.
    QString Run(void (TFmMain::*command)(), const std::function<void(QWidget*)>& inspect = {}) {
        QString opened;
        QPointer<QDialog> seen;
        QWidget* owner = nullptr;
        shownForms.clear();
        // Records the window the command would show and lets inspect check it while the window
        // still exists.
        onShown = [&](QDialog& form) {
            seen = &form;
            opened = QString::fromLatin1(form.metaObject()->className());
            owner = form.parentWidget();
            if (inspect)
                inspect(&form);
        };
        ((*main).*command)();
        // The hook refers to this call's locals, so it must not stay set once the call returns.
        onShown = nullptr;
        // A command shows at most one window.
        EXPECT_LE(shownForms.size(), 1u);
        if (!opened.isEmpty()) {
            EXPECT_EQ(owner, main.get());
            // A QPointer turns null once its dialog is deleted, so a non-null pointer here means
            // the command left its window alive.
            EXPECT_TRUE(seen.isNull()) << "the window outlives its command";
        }
        return opened;
    }
};

TEST_F(LimitsTextsNetworkCommandTest, CommandsReadFirstAndFillTheirWindow) {
    // This read and the texts read below each run on a connection of their own; they are the 2 in
    // the connection count at the end, and the three commands are the 3.
    korvela_sim::seed_sample_data(sim());
    uint8_t limits[256] = {};
    _KorvelaNetwork network{};
    OnRegister([&](ZtKorvelaHandle d) {
        const int r = zt_korvela_read_limits(d, limits);
        return r != 0 ? r : zt_korvela_read_network(d, &network);
    });
    _KorvelaLimits l{};
    // The limits arrive packed; unpacking gives the price field that the window's price editor is
    // compared against.
    zt_korvela_unpack_limits(&l, limits);
    TRegisterTexts texts;
    OnRegister([&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); });

    EXPECT_EQ(Run(&TFmMain::cmLimitsClick,
                  [&](QWidget* w) {
                      auto* form = qobject_cast<TFmLimits*>(w);
                      ASSERT_NE(form, nullptr);
                      EXPECT_EQ(form->uiDefDept->count(), 16);
                      EXPECT_EQ(form->uiMaxPrice->Decimal(), LimitCountToText(l.MAX_PRICE));
                  }),
              QStringLiteral("TFmLimits"));
    EXPECT_EQ(Run(&TFmMain::cmTextsClick,
                  [&](QWidget* w) {
                      auto* form = qobject_cast<TFmText*>(w);
                      ASSERT_NE(form, nullptr);
                      EXPECT_EQ(form->uiOrgInn->text(), texts.Inn);
                      // The expected first header line comes from the window's own SplitLines over
                      // the header that was read.
                      EXPECT_EQ(form->uiHeader1->text(), TFmText::SplitLines(texts.Header, 1)[0]);
                  }),
              QStringLiteral("TFmText"));
    // The address bytes are taken in memory order, first byte first, so a record holding 10, 0, 0,
    // 7 is expected as 10.0.0.7.
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&network.IP_ADDR);
    EXPECT_EQ(
        Run(&TFmMain::cmNetworkClick,
            [&](QWidget* w) {
                auto* form = qobject_cast<TFmNetConfig*>(w);
                ASSERT_NE(form, nullptr);
                EXPECT_EQ(
                    form->uiAddr->text(),
                    QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]));
            }),
        QStringLiteral("TFmNetConfig"));
    // Successful pre-reads and opened windows raise no message.
    EXPECT_TRUE(rec->shown.empty());
    EXPECT_EQ(sim().connections(), 2u + 3u) << "one connection per command";

    // The macro window reads nothing before it opens.
    sim().clear_received();
    EXPECT_EQ(Run(&TFmMain::N6Click), QStringLiteral("TFmMacros"));
    // No request at all, not even the memory map read that starts a connection.
    EXPECT_EQ(sim().received_count(), 0u);
}

TEST_F(LimitsTextsNetworkCommandTest, FailedPreReadOpensNoWindow) {
    // Each case answers okRequests replies and fails the next one, so the count follows the order
    // of a command's pre-read. The texts command reads the map, the organisation, the header and
    // then the footer, so 3 fails the footer.
    const struct {
        const char* name;
        void (TFmMain::*command)();
        int okRequests; // answered before the failing one, memory map included
    } cases[] = {{"limits read", &TFmMain::cmLimitsClick, 1},
                 {"department read", &TFmMain::cmLimitsClick, 2},
                 {"organisation read", &TFmMain::cmTextsClick, 1},
                 {"footer read", &TFmMain::cmTextsClick, 3},
                 {"network read", &TFmMain::cmNetworkClick, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec->shown.clear();
        sim().push(Behaviour::ok(), c.okRequests);
        sim().push(Behaviour::with_status(1));
        EXPECT_EQ(Run(c.command), QString());
        // Whichever read fails, one load-failure message carrying the failing code is shown and no
        // window opens.
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка загрузки данных -25")});
    }

    // With the register unreachable, each command stops at the connection and reports the connect
    // failure instead.
    Unreachable();
    for (auto command :
         {&TFmMain::cmLimitsClick, &TFmMain::cmTextsClick, &TFmMain::cmNetworkClick}) {
        rec->shown.clear();
        EXPECT_EQ(Run(command), QString());
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка подключения 10061")});
    }
}

} // namespace
