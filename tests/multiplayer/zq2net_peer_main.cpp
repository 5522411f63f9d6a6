// zq2net_peer: the networking library in a process of its own, for the two-process tests and
// the loopback benchmark. Never shipped.
//   --listen PORT [--seconds S]   accept connections; echo reliable messages and channel-0
//                                 datagrams back to their senders
//   --connect HOST:PORT --port P --count N --size B
//                                 send N numbered messages (first 4 bytes a little-endian
//                                 index), at most 32 unechoed; exit 0 when every echo came
//                                 back in order, 1 on a gap or disorder, 2 when the link
//                                 failed, 3 after 120 s
// Both take --min-resend MS (the sockets' minimum resend time) and --time-scale K: the
// library's clock and sleeps run K times faster than real time, so a lossy link's resends
// (333 ms at the least) cost a test seconds, not minutes. The driver's own limits are real time.
#include "core/timer.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/net/reliable_socket.h"
#include "platform/os/clock.h"
#include "platform/sockets/sockets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int MAX_UNECHOED = 32;
constexpr int64_t GIVE_UP_MS = 120'000;

// Real milliseconds for the driver's own deadlines.
int64_t clock_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void real_sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Clock_speed = 1;
int Min_resend = 0;

int64_t real_ticks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           (1'000'000'000 / OS_COUNTER_FREQUENCY);
}
int64_t Scale_origin = real_ticks();
int64_t scaled_counter() { return Scale_origin + (real_ticks() - Scale_origin) * Clock_speed; }
void scaled_sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms) * 1000 / Clock_speed));
}

uint8_t fill_byte(uint32_t index, int offset) { return static_cast<uint8_t>(index * 31u + static_cast<uint32_t>(offset) * 7u); }

int listen_mode(int port, int seconds)
{
    hxnet_init(port);
    if (!hxnet_is_ready()) {
        std::fprintf(stderr, "zq2net_peer: cannot bind port %d\n", port);
        return 2;
    }
    std::printf("listening %d\n", hxnet_port());
    std::fflush(stdout);
    std::vector<int> sockets;
    uint8_t buffer[HXNET_MAX_DATAGRAM];
    int64_t end = clock_ms() + static_cast<int64_t>(seconds) * 1000;
    while (clock_ms() < end) {
        net_address peer{};
        int id = nw_Accept(&peer);
        if (id >= 0) {
            char dotted[16];
            sock_address_text(peer.ip, dotted, sizeof dotted);
            std::printf("accepted %d %s:%d\n", id, dotted, peer.port);
            std::fflush(stdout);
            if (Min_resend > 0)
                nw_SetMinResendTime(id, Min_resend);
            sockets.push_back(id);
        }
        for (int s : sockets) {
            int length;
            while ((length = nw_ReceiveReliable(s, buffer, sizeof buffer)) > 0)
                nw_SendReliable(s, buffer, length);
        }
        net_address sender{};
        int length;
        while ((length = hxnet_receive(buffer, sizeof buffer, &sender)) > 0)
            hxnet_send(sender, buffer, length);
        real_sleep_ms(5);
    }
    return 0;
}

int connect_mode(const std::string& target, int port, int count, int size)
{
    size_t colon = target.rfind(':');
    if (colon == std::string::npos || size < 4 || size > NW_MAX_MESSAGE || count < 0) {
        std::fprintf(stderr, "zq2net_peer: bad --connect, --count or --size\n");
        return 2;
    }
    uint32_t ip = 0;
    if (sock_host_addresses(target.substr(0, colon).c_str(), &ip, 1) <= 0) {
        std::fprintf(stderr, "zq2net_peer: unknown host %s\n", target.c_str());
        return 2;
    }
    net_address server{ip, static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1))};
    hxnet_init(port);
    if (!hxnet_is_ready())
        return 2;

    int64_t give_up = clock_ms() + GIVE_UP_MS;
    int id = -1;
    while (id < 0 && clock_ms() < give_up)
        nw_ConnectToServer(&id, server);
    // The connection finishes once the server acknowledges a repeated confirm.
    while (id >= 0 && net_get_reliable_socket_status(id) == NW_STATE_CONNECTING && clock_ms() < give_up) {
        nw_WorkReliable();
        real_sleep_ms(1);
    }
    if (clock_ms() >= give_up)
        return 3;
    if (id < 0 || net_get_reliable_socket_status(id) != NW_STATE_CONNECTED)
        return 2;
    if (Min_resend > 0)
        nw_SetMinResendTime(id, Min_resend);

    std::vector<uint8_t> message(static_cast<size_t>(size));
    uint8_t echo[NW_READ_BUFFER];
    int sent = 0, echoed = 0;
    while (echoed < count) {
        if (clock_ms() >= give_up)
            return 3;
        while (sent < count && sent - echoed < MAX_UNECHOED) {
            uint32_t index = static_cast<uint32_t>(sent);
            for (int i = 0; i < 4; i++)
                message[static_cast<size_t>(i)] = static_cast<uint8_t>(index >> (8 * i));
            for (int i = 4; i < size; i++)
                message[static_cast<size_t>(i)] = fill_byte(index, i);
            if (nw_SendReliable(id, message.data(), size) <= 0 && net_get_reliable_socket_status(id) != NW_STATE_CONNECTED)
                return 2;
            sent++;
        }
        int length;
        while ((length = nw_ReceiveReliable(id, echo, sizeof echo)) > 0) {
            uint32_t index = echo[0] | (echo[1] << 8) | (echo[2] << 16) | (static_cast<uint32_t>(echo[3]) << 24);
            bool intact = length == size && index == static_cast<uint32_t>(echoed);
            for (int i = 4; intact && i < size; i++)
                intact = echo[i] == fill_byte(index, i);
            if (!intact) {
                std::fprintf(stderr, "zq2net_peer: echo %u (%d bytes) where %d was due\n", index, length, echoed);
                return 1;
            }
            echoed++;
        }
        if (net_get_reliable_socket_status(id) != NW_STATE_CONNECTED)
            return 2;
        real_sleep_ms(1);
    }
    // Let the last acknowledgements go out before closing.
    for (int64_t linger = clock_ms() + 50; clock_ms() < linger;) {
        nw_WorkReliable();
        real_sleep_ms(1);
    }
    nw_NewCloseSocket(&id, true);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string listen, target;
    int seconds = 60, port = 0, count = 0, size = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--listen")
            listen = value;
        else if (option == "--seconds")
            seconds = std::atoi(value);
        else if (option == "--connect")
            target = value;
        else if (option == "--port")
            port = std::atoi(value);
        else if (option == "--count")
            count = std::atoi(value);
        else if (option == "--size")
            size = std::atoi(value);
        else if (option == "--min-resend")
            Min_resend = std::atoi(value);
        else if (option == "--time-scale")
            Clock_speed = std::max(1, std::atoi(value));
    }
    if (Clock_speed > 1) {
        os_clock_source source = {scaled_counter, nullptr, nullptr, scaled_sleep};
        os_clock_set_source(&source);
    }
    timer_init();
    if (!listen.empty())
        return listen_mode(std::atoi(listen.c_str()), seconds);
    if (!target.empty())
        return connect_mode(target, port, count, size);
    std::fprintf(stderr, "usage: zq2net_peer --listen PORT [--seconds S] | --connect HOST:PORT --port P --count N "
                         "--size B [--min-resend MS] [--time-scale K]\n");
    return 2;
}
