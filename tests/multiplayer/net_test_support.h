// Shared by the networking tests: a fake clock, a captured debug output, a raw UDP peer on
// 127.0.0.1 that writes and reads exact bytes, and the little-endian reliable header.
#pragma once

#include "core/os_shell.h"
#include "core/timer.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/net/reliable_socket.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net_test {

using bytes = std::vector<uint8_t>;
constexpr uint32_t LOOPBACK = 0x7F000001u;

// A port nobody holds right now (the kernel's pick, released again).
inline int free_udp_port()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

// The clock of timer_get and of the 10 ms connect sleeps; each fake sleep also yields a little
// real time so a peer thread keeps up.
inline std::atomic<int64_t> Fake_ticks{1'000'000'000};
inline int64_t fake_counter() { return Fake_ticks.load(); }
inline void fake_sleep(uint32_t ms)
{
    Fake_ticks += static_cast<int64_t>(ms) * (OS_COUNTER_FREQUENCY / 1000);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}
inline void advance_ms(int64_t ms) { Fake_ticks += ms * (OS_COUNTER_FREQUENCY / 1000); }

inline std::vector<std::string> Debug_lines;
inline void capture_debug(const char* text) { Debug_lines.emplace_back(text); }
inline bool debug_has(const std::string& line)
{
    for (const std::string& l : Debug_lines)
        if (l == line)
            return true;
    return false;
}

struct frame {
    uint8_t channel = 1;
    uint8_t type = 0;
    uint16_t sequence = 0;
    uint16_t length = 0;
    uint32_t time = 0;
    bytes data;
};

inline void put_le(bytes& out, uint32_t value, int count)
{
    for (int i = 0; i < count; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// [channel][type][0][sequence][length][time][data]; length defaults to the data's.
inline bytes reliable_bytes(uint8_t type, uint16_t sequence, uint32_t time, const bytes& data = {},
                            std::optional<uint16_t> claimed = {})
{
    bytes out{1, type, 0};
    put_le(out, sequence, 2);
    put_le(out, claimed ? *claimed : static_cast<uint16_t>(data.size()), 2);
    put_le(out, time, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline bytes ack_bytes(uint32_t acknowledged, uint32_t echoed_time)
{
    bytes data;
    put_le(data, acknowledged, 4);
    return reliable_bytes(NW_MSG_ACK, 0, echoed_time, data);
}

inline uint32_t le(const uint8_t* p, int count)
{
    uint32_t v = 0;
    for (int i = count - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// A UDP socket of the test's own on 127.0.0.1 that talks to the library's port.
class raw_peer {
public:
    raw_peer()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~raw_peer() { close(fd_); }
    raw_peer(const raw_peer&) = delete;
    raw_peer& operator=(const raw_peer&) = delete;

    uint16_t port() const { return port_; }
    net_address address() const { return {LOOPBACK, port_}; }

    void send(const bytes& datagram, int to_port) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(to_port));
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    // The next datagram within the real-time limit.
    std::optional<bytes> receive(int timeout_ms = 500) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return std::nullopt;
        bytes buffer(2048);
        ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0)
            return std::nullopt;
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }

    // The next reliable-protocol datagram, parsed (a channel byte other than 1 is kept as is).
    std::optional<frame> receive_frame(int timeout_ms = 500) const
    {
        auto d = receive(timeout_ms);
        if (!d || d->size() < 11)
            return std::nullopt;
        frame f;
        f.channel = (*d)[0];
        f.type = (*d)[1];
        f.sequence = static_cast<uint16_t>(le(d->data() + 3, 2));
        f.length = static_cast<uint16_t>(le(d->data() + 5, 2));
        f.time = le(d->data() + 7, 4);
        f.data.assign(d->begin() + 11, d->end());
        return f;
    }

    // Everything waiting now (a short real-time grace for the last one).
    std::vector<frame> drain(int timeout_ms = 20) const
    {
        std::vector<frame> all;
        while (auto f = receive_frame(timeout_ms))
            all.push_back(*f);
        return all;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Library on a fresh port, the fake clock, the debug output captured.
class net_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        os_clock_source source = {fake_counter, nullptr, nullptr, fake_sleep};
        os_clock_set_source(&source);
        timer_init();
        timer_query_counter();
        // Off zero: a fresh process's clock would otherwise read 0, which marks control messages.
        advance_ms(1000);
        timestamp_reset_clocks();
        Debug_lines.clear();
        os_debug_set_hook(capture_debug);
        port_ = free_udp_port();
        hxnet_init(port_);
        ASSERT_TRUE(hxnet_is_ready());
    }
    void TearDown() override
    {
        nw_ResetSockets();
        hxnet_shutdown();
        os_debug_set_hook(nullptr);
        os_clock_set_source(nullptr);
        timestamp_reset_clocks();
    }

    int now() const { return timer_get(1000); }
    int port_ = 0;
};

} // namespace net_test
