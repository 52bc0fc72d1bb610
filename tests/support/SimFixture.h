// A simulated register started for each test, and a device opened on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "SimRegister.h"
#include "zt_korvela.h"

// (command, first block, block count) of a request the register received.
struct SimRequest {
    uint8_t command;
    uint32_t first;
    uint32_t count;
    bool operator==(const SimRequest&) const = default;
};

inline void PrintTo(const SimRequest& r, std::ostream* os) {
    *os << "{0x" << std::hex << int(r.command) << std::dec << ", " << r.first << ", " << r.count
        << "}";
}

class SimTest : public ::testing::Test {
public:
    using Req = SimRequest;

protected:
    using Bytes = std::vector<uint8_t>;

    void TearDown() override {
        zt_korvela_close(dev_);
        dev_ = nullptr;
        if (sim_)
            sim_->stop();
    }

    // Starts the register with `layout` and opens a device on it; the
    // memory-map read at open is then forgotten, so received() shows only
    // what the test itself caused.
    void start(const korvela_sim::Layout& layout = korvela_sim::Layout::standard()) {
        sim_ = std::make_unique<korvela_sim::SimRegister>(layout);
        ASSERT_TRUE(sim_->start(0));
        dev_ = zt_korvela_open("127.0.0.1", sim_->port());
        ASSERT_EQ(zt_korvela_getlasterror(dev_), 0);
        // One map read, or more when a loaded machine made the first one late.
        ASSERT_GE(sim_->received_count(), 1u);
        for (const auto& r : sim_->received())
            ASSERT_EQ(r.command, 0xC2);
        sim_->clear_received();
    }

    korvela_sim::SimRegister& sim() { return *sim_; }
    ZtKorvelaHandle dev() { return dev_; }

    std::vector<Req> requests() const {
        std::vector<Req> out;
        for (const auto& r : sim_->received())
            out.push_back({r.command, r.params.size() > 0 ? r.params[0] : 0,
                           r.params.size() > 1 ? r.params[1] : 0});
        return out;
    }

    std::unique_ptr<korvela_sim::SimRegister> sim_;
    ZtKorvelaHandle dev_ = nullptr;
};
