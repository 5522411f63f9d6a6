// zq2net_relay: the seeded lossy relay as a process of its own, put between real zq2 runs by the
// loopback tests. Never shipped.
//   --server-port P [--seed S] [--drop F] [--duplicate F] [--delay F] [--max-delay MS]
//   [--seconds N]
// Prints "relay <port>" (where the client sends) and then one line for every game packet it
// sees, as "<to> <name> <fields>" with <to> "server" or "client" (printed as it arrives, before
// the link may drop it); the welcome and the player spawn pass untouched. Ends after N seconds (default 300) or on SIGTERM.
#include "lossy_relay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::mutex Print_lock;
volatile std::sig_atomic_t Stop = 0;

uint32_t be(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

float f32(const uint8_t* p)
{
    const uint32_t bits = be(p, 4);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A zero-terminated text from [p, end), cut at the end.
std::string text_at(const uint8_t*& p, const uint8_t* end)
{
    std::string out;
    while (p < end && *p != 0) out += static_cast<char>(*p++);
    if (p < end) ++p;
    return out;
}

void print_packet(const char* to, const uint8_t* p, size_t length)
{
    const uint8_t* end = p + length;
    const uint8_t type = p[0];
    const uint8_t* at = p + 3;
    std::string line = std::string(to) + " ";
    char buffer[96];
    switch (type) {
    case 1: line += "join_request"; break;
    case 2: line += at < end && *at ? "join_reply accepted" : "join_reply refused"; break;
    case 3:
        if (end - at < 4) return;
        std::snprintf(buffer, sizeof buffer, "welcome id=%u level=", be(at, 4));
        at += 4;
        line += buffer + text_at(at, end);
        break;
    case 4: line += "client_settings"; break;
    case 5:
        if (end - at < 2) return;
        std::snprintf(buffer, sizeof buffer, "server_settings rate=%u interval=%u", at[0], at[1]);
        line += buffer;
        break;
    case 6:
        line += "player_list";
        while (at < end && *at++ == 1 && at < end) {
            std::snprintf(buffer, sizeof buffer, " %d:", static_cast<int8_t>(*at++));
            line += buffer + text_at(at, end);
            if (at < end) ++at;   // team
        }
        break;
    case 7: line += "name_request"; break;
    case 8: line += "player_name " + text_at(at, end); break;
    case 9:
        if (at >= end) return;
        std::snprintf(buffer, sizeof buffer, "new_player %d:", static_cast<int8_t>(*at++));
        line += buffer + text_at(at, end);
        break;
    case 10: line += "name_confirmed " + text_at(at, end); break;
    case 11: line += "respawn_request"; break;
    case 12:
        if (end - at < 10 + 12 + 36 + 4) return;
        std::snprintf(buffer, sizeof buffer, "player_spawn id=%d handle=%u time=%.3f", static_cast<int8_t>(at[0]),
                      be(at + 2, 4), f32(at + 10 + 12 + 36));
        line += buffer;
        break;
    case 13: {
        // Records: u16 flags, with 0x400 a u16 stamp and a float start, then 14 bytes.
        int records = 0;
        uint32_t stamp = 0;
        while (end - at >= 2) {
            const uint32_t flags = be(at, 2);
            at += 2;
            if (flags & 0x400) {
                if (end - at < 6) return;
                stamp = be(at, 2);
                at += 6;
            }
            if (end - at < 14) return;
            at += 14;
            ++records;
            if (flags & 0x800) break;
        }
        std::snprintf(buffer, sizeof buffer, "player_input stamp=%u records=%d", stamp, records);
        line += buffer;
        break;
    }
    case 14:
        if (end - at < 14) return;
        std::snprintf(buffer, sizeof buffer, "state_correction stamp=%u pos=%.4f,%.4f,%.4f", be(at, 2), f32(at + 2),
                      f32(at + 6), f32(at + 10));
        line += buffer;
        break;
    case 15:
        line += "state_list";
        while (end - at >= 4 && be(at, 4) != 0 && end - at >= 44) {
            std::snprintf(buffer, sizeof buffer, " %u@%.4f:%.4f,%.4f,%.4f", be(at, 4), f32(at + 4), f32(at + 10),
                          f32(at + 14), f32(at + 18));
            line += buffer;
            at += 44;
        }
        break;
    default: std::snprintf(buffer, sizeof buffer, "type %u", type); line += buffer; break;
    }
    std::lock_guard<std::mutex> hold(Print_lock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The game packets of a datagram: channel 0 carries them at once, channel 1 inside a data
// message behind the reliable header.
void tap(bool to_server, const uint8_t* d, size_t n)
{
    size_t at;
    if (n >= 1 && d[0] == 0)
        at = 1;
    else if (n >= 11 && d[0] == 1 && d[1] == 1)
        at = 11;
    else
        return;
    while (n - at >= 3) {
        const size_t length = be(d + at + 1, 2);
        if (length < 3 || length > n - at) break;
        print_packet(to_server ? "server" : "client", d + at, length);
        at += length;
    }
}

bool spare(const uint8_t* d, size_t n)
{
    // An unreliable welcome or spawn is sent once: losing it would stall the join.
    return n >= 2 && d[0] == 0 && (d[1] == 3 || d[1] == 12);
}

}  // namespace

int main(int argc, char** argv)
{
    net_test::lossy_link link;
    int server_port = 0, seconds = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--server-port") server_port = std::atoi(value);
        else if (key == "--seed") link.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (key == "--drop") link.drop = std::atof(value);
        else if (key == "--duplicate") link.duplicate = std::atof(value);
        else if (key == "--delay") link.delay = std::atof(value);
        else if (key == "--max-delay") link.max_delay_ms = std::atoi(value);
        else if (key == "--seconds") seconds = std::atoi(value);
    }
    if (server_port <= 0 || server_port > 65535) {
        std::fprintf(stderr, "usage: zq2net_relay --server-port P [--seed S] [--drop F] ...\n");
        return 2;
    }
    link.spare = spare;
    link.tap = tap;
    std::signal(SIGTERM, [](int) { Stop = 1; });
    net_test::lossy_relay relay(static_cast<uint16_t>(server_port), link);
    {
        std::lock_guard<std::mutex> hold(Print_lock);
        std::printf("relay %u\n", relay.port());
        std::fflush(stdout);
    }
    for (int i = 0; i < seconds * 100 && !Stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
