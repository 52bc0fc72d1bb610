// The editors' fixture (simulated register, settings pointed at it, messages
// recorded, modal windows not entered) with checked access to the register.
#pragma once

#include "EditorFixture.h"

#include <functional>

class RegisterTest : public EditorTest {
protected:
    // Runs call on a connection of the test's own and expects it to succeed;
    // its requests are then forgotten.
    void OnRegister(const std::function<int(ZtKorvelaHandle)>& call) {
        Direct([&](ZtKorvelaHandle d) { ASSERT_EQ(call(d), 0); });
    }

    // Requests the register received with this command.
    size_t CountOf(uint8_t command) const {
        size_t n = 0;
        for (const uint8_t c : Commands())
            n += c == command;
        return n;
    }
};
