// A simulated register on 127.0.0.1 for each test, with the program's
// settings pointed at it, messages recorded and modal windows not entered.
#pragma once

#include "Conversions.h"
#include "LoopbackPort.h"
#include "MessageRecorder.h"
#include "SimRegister.h"
#include "uParams.h"
#include "uRegisterAction.h"

#include <zt_korvela.h>

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EditorTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    QTemporaryDir dir;
    std::unique_ptr<korvela_sim::SimRegister> sim_;
    std::unique_ptr<MessageRecorder> rec = std::make_unique<MessageRecorder>();
    // Windows the commands showed; onShown runs while one is shown (it is
    // destroyed right after).
    std::vector<QDialog*> shownForms;
    std::function<void(QDialog&)> onShown;
    TModalFormHook previousHook;

    QChar separator_;
    std::optional<ClosedLoopbackPort> closedPort_;

    void SetUp() override {
        // Rates and amounts show with a point unless a test says otherwise.
        separator_ = FormatSettings().DecimalSeparator;
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        SetParamsFile(dir.filePath(QStringLiteral("config.ini")));
        sim_ = std::make_unique<korvela_sim::SimRegister>();
        ASSERT_TRUE(sim_->start(0));
        DeviceAddress = QStringLiteral("127.0.0.1");
        DevicePort = sim_->port();
        previousHook = SetModalFormHook([this](QDialog& form) {
            shownForms.push_back(&form);
            if (onShown)
                onShown(form);
            return 0;
        });
    }
    void TearDown() override {
        SetModalFormHook(previousHook);
        sim_->stop();
        SetParamsFile(QString());
        FormatSettings().DecimalSeparator = separator_;
    }

    korvela_sim::SimRegister& sim() { return *sim_; }

    // Points the settings at a loopback port where nothing listens, held
    // closed until the test ends.
    void Unreachable() {
        closedPort_.emplace();
        ASSERT_NE(closedPort_->port(), 0);
        DevicePort = closedPort_->port();
    }

    // Runs f on a device of the test's own, outside the code under test;
    // the frames it causes are then forgotten.
    template <class F> void Direct(F f) {
        ZtKorvelaHandle d = zt_korvela_open("127.0.0.1", sim_->port());
        ASSERT_EQ(zt_korvela_getlasterror(d), 0);
        f(d);
        zt_korvela_close(d);
        sim_->clear_received();
    }

    // What a read of the test's own gives (`size` bytes).
    template <class T> Bytes ReadBack(int (*read)(ZtKorvelaHandle, T*), std::size_t size) {
        Bytes out(size);
        Direct([&](ZtKorvelaHandle d) { ASSERT_EQ(read(d, reinterpret_cast<T*>(out.data())), 0); });
        return out;
    }

    // Zeroes the register's settings region.
    void ForgetSettings() {
        const auto r = sim_->region(korvela_sim::kRegionSettings);
        sim_->fill(r.first, r.count, 0);
    }

    // Commands of the frames received (the memory-map read at open included).
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> out;
        for (const auto& r : sim_->received())
            out.push_back(r.command);
        return out;
    }

    // Packs records one after another into an image of `size` bytes.
    template <class Record>
    static Bytes Pack(const std::vector<Record>& records, std::size_t stride, std::size_t size,
                      int (*pack)(void*, const Record*)) {
        Bytes out(size, 0);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(pack(out.data() + i * stride, &records[i]), 0);
        return out;
    }

    QStringList Messages() const {
        QStringList out;
        for (const auto& m : rec->shown)
            out << m.text;
        return out;
    }
};
