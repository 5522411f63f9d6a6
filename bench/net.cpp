// Networking library hot paths: draining a channel queue (its oldest-first search is linear,
// so a full queue costs 96 x 96 steps), one nw_WorkReliable over 39 connected sockets with all
// 75 send slots waiting, and loopback throughput of 512-byte reliable messages through the
// seeded relay at 0, 5 and 20 % loss against a zq2net_peer listener in its own process.
// Queue figures are per datagram; the work pass per call; loopback gives messages per second
// and the mean time from send to echo, with the game's own resend times on a real clock.
#include <benchmark/benchmark.h>

#include "core/timer.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/net/reliable_socket.h"
#include "platform/os/clock.h"
#include "tests/multiplayer/lossy_relay.h"
#include "tests/multiplayer/peer_process.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t LOOPBACK = 0x7F000001u;

int free_udp_port()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

int64_t frozen_counter() { return 1'000'000'000; }

void BM_DrainChannelQueue(benchmark::State& state)
{
    static hxnet_channel queue;
    const int count = static_cast<int>(state.range(0));
    uint8_t payload[512] = {};
    uint8_t buffer[HXNET_MAX_DATAGRAM];
    net_address sender{LOOPBACK, 4200};
    hxnet_channel_init(&queue);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; i++)
            hxnet_channel_put(&queue, payload, sizeof payload, sender);
        state.ResumeTiming();
        while (hxnet_channel_get(&queue, buffer, sizeof buffer, &sender) >= 0)
            benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrainChannelQueue)->Arg(8)->Arg(32)->Arg(96);

void BM_WorkReliableFullWindows(benchmark::State& state)
{
    // A frozen clock: nothing falls due, so the pass is the poll and the scan of every slot.
    os_clock_source frozen = {frozen_counter, nullptr, nullptr, nullptr};
    os_clock_set_source(&frozen);
    timer_init();
    timer_query_counter();
    hxnet_init(free_udp_port());
    int now = timer_get(1000);
    static uint8_t block[NW_MAX_MESSAGE];
    for (int id = 1; id < NW_MAX_SOCKETS; id++) {
        reliable_socket* s = nw_socket_record(id);
        s->state = NW_STATE_CONNECTED;
        s->peer = {LOOPBACK, static_cast<uint16_t>(20000 + id)};
        s->last_receive = s->last_send = now;
        for (int k = 0; k < NW_WINDOW_SLOTS; k++) {
            s->send_blocks[k] = block;
            s->send_sequences[k] = static_cast<uint16_t>(k);
            s->send_times[k] = now;
        }
    }
    for (auto _ : state)
        nw_WorkReliable();
    // The blocks are not the library's own: take them back before the records are cleared.
    for (int id = 1; id < NW_MAX_SOCKETS; id++)
        std::memset(nw_socket_record(id)->send_blocks, 0, sizeof nw_socket_record(id)->send_blocks);
    hxnet_shutdown();
    os_clock_set_source(nullptr);
}
BENCHMARK(BM_WorkReliableFullWindows);

void BM_LoopbackThroughput(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    const int messages = static_cast<int>(state.range(1));
    os_clock_set_source(nullptr);
    timer_init();
    timer_query_counter();
    int server_port = free_udp_port();
    net_test::peer_process server(ZQ2NET_PEER_BINARY, {"--listen", std::to_string(server_port), "--seconds", "300"});
    if (!server.read_line(10'000)) {
        state.SkipWithError("no listener");
        return;
    }
    net_test::lossy_link link;
    link.drop = loss;
    link.seed = 20261219;
    net_test::lossy_relay relay(static_cast<uint16_t>(server_port), link);
    hxnet_init(free_udp_port());
    int id = -1;
    nw_ConnectToServer(&id, {LOOPBACK, relay.port()});
    while (id >= 0 && net_get_reliable_socket_status(id) == NW_STATE_CONNECTING) {
        nw_WorkReliable();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (net_get_reliable_socket_status(id) != NW_STATE_CONNECTED) {
        state.SkipWithError("no connection");
        return;
    }
    using clock = std::chrono::steady_clock;
    uint8_t message[512] = {};
    uint8_t echo[NW_READ_BUFFER];
    double latency_total = 0;
    int64_t echoes = 0;
    for (auto _ : state) {
        std::vector<clock::time_point> sent_at;
        int echoed = 0;
        while (echoed < messages) {
            while (static_cast<int>(sent_at.size()) < messages && static_cast<int>(sent_at.size()) - echoed < 32) {
                uint32_t index = static_cast<uint32_t>(sent_at.size());
                std::memcpy(message, &index, 4);
                sent_at.push_back(clock::now());
                nw_SendReliable(id, message, sizeof message);
            }
            while (nw_ReceiveReliable(id, echo, sizeof echo) > 0) {
                latency_total += std::chrono::duration<double, std::milli>(clock::now() - sent_at[echoed]).count();
                echoed++;
                echoes++;
            }
            if (net_get_reliable_socket_status(id) != NW_STATE_CONNECTED) {
                state.SkipWithError("link failed");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.SetItemsProcessed(echoes);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(echoes), benchmark::Counter::kIsRate);
    state.counters["mean ms"] = echoes ? latency_total / static_cast<double>(echoes) : 0.0;
    nw_NewCloseSocket(&id, true);
    hxnet_shutdown();
}
BENCHMARK(BM_LoopbackThroughput)
    ->Args({0, 1000})
    ->Args({5, 200})
    ->Args({20, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
