// A simulated register on 127.0.0.1 with the settings pointing at it, a
// recorder for message boxes, and direct access to the register's records
// through a connection of the test's own.
#pragma once

#include "MessageRecorder.h"
#include "SimRegister.h"
#include "uParams.h"

#include <zt_korvela.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

class RegisterTest : public ::testing::Test {
protected:
    std::unique_ptr<korvela_sim::SimRegister> sim =
        std::make_unique<korvela_sim::SimRegister>(korvela_sim::Layout::standard());
    std::unique_ptr<MessageRecorder> rec = std::make_unique<MessageRecorder>();

    void SetUp() override {
        ASSERT_TRUE(sim->start(0));
        DeviceAddress = QStringLiteral("127.0.0.1");
        DevicePort = sim->port();
    }
    void TearDown() override {
        sim->stop();
        DeviceAddress = kDefaultDeviceAddress;
        DevicePort = kDefaultDevicePort;
    }

    // Texts of the message boxes shown so far.
    QStringList Messages() const {
        QStringList out;
        for (const auto& r : rec->shown)
            out << r.text;
        return out;
    }

    // Runs call on a connection of the test's own; its requests are then
    // forgotten, so received() shows only what the window sent.
    void OnRegister(const std::function<int(ZtKorvelaHandle)>& call) {
        ZtKorvelaHandle device = zt_korvela_open("127.0.0.1", sim->port());
        ASSERT_EQ(zt_korvela_getlasterror(device), 0);
        const int result = call(device);
        zt_korvela_close(device);
        ASSERT_EQ(result, 0);
        sim->clear_received();
    }

    // Points the settings at a loopback port that nothing listens on.
    void PointAtClosedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        ::close(fd);
        DevicePort = ntohs(a.sin_port);
    }

    // Requests the register received with this command.
    size_t CountOf(uint8_t command) const {
        size_t n = 0;
        for (const auto& r : sim->received())
            n += r.command == command;
        return n;
    }
};
