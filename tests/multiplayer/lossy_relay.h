// A seeded UDP relay on 127.0.0.1 between one client and one server: it drops, duplicates,
// delays and so reorders datagrams in both directions. Shared by the loopback tests and the
// loopback benchmark; runs on a thread of its own until destroyed.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net_test {

// Passes UDP datagrams between two loopback sockets, one facing the client and one facing the
// server, and spoils some of them on the way. One loop polls both sockets, lets take() roll the
// dice and queue what survives with a due time, then hands whatever is due to forward(). The
// lossy_link settings are copied at construction. The queue and the counters are shared under one
// lock, so totals() can be read while the relay runs.
struct lossy_link {
    double drop = 0.0;        // chance a datagram vanishes
    double duplicate = 0.0;   // chance it arrives twice
    double delay = 0.0;       // chance it is held back (and so overtaken)
    int max_delay_ms = 0;
    uint32_t seed = 1;
    // Datagrams this says yes to pass untouched (never dropped, doubled or held back).
    bool (*spare)(const uint8_t* data, size_t length) = nullptr;
    // Sees every datagram as it arrives, before the dice.
    void (*tap)(bool to_server, const uint8_t* data, size_t length) = nullptr;
};

class lossy_relay {
public:
    struct counts {
        int relayed, dropped, duplicated, delayed;
    };

    lossy_relay(uint16_t server_port, const lossy_link& link)
        : server_port_(server_port), link_(link), random_(link.seed)
    {
        client_side_ = open_socket(&port_);
        uint16_t unused;
        server_side_ = open_socket(&unused);
        // Started last, when both sockets are open and port_ is known, because run() uses them at
        // once.
        thread_ = std::thread([this] { run(); });
    }
    ~lossy_relay()
    {
        // The loop sees the flag after at most about one poll timeout. The join comes before the
        // closes so that run() never polls a closed descriptor. Datagrams still queued are
        // discarded.
        stop_ = true;
        thread_.join();
        close(client_side_);
        close(server_side_);
    }
    lossy_relay(const lossy_relay&) = delete;
    lossy_relay& operator=(const lossy_relay&) = delete;

    uint16_t port() const { return port_; }   // where the client sends
    counts totals()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return counts_;
    }

private:
    using clock = std::chrono::steady_clock;
    struct held {
        clock::time_point due;
        bool to_server;
        std::vector<uint8_t> data;
    };

    static int open_socket(uint16_t* port)
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address asks for port 0, so the system picks a free one and getsockname()
        // reads it back.
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        *port = ntohs(a.sin_port);
        return s;
    }

    void forward(const held& h)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(h.to_server ? server_port_ : client_port_);
        // The sending socket matters as much as the target: the server must see server_side_ as
        // its peer so that its replies come back here, and the client must see them come from
        // port().
        int from = h.to_server ? server_side_ : client_side_;
        sendto(from, h.data.data(), h.data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    void take(int s, bool to_server)
    {
        uint8_t buffer[2048];
        sockaddr_in a{};
        socklen_t length = sizeof a;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &length);
        if (n < 0)
            return;
        // The client's port is learned from its latest datagram. Until there has been one, a
        // server datagram has nowhere to go and is discarded uncounted.
        if (to_server)
            client_port_ = ntohs(a.sin_port);
        else if (client_port_ == 0)
            return;
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        // Held across tap and spare as well, so neither callback may call totals(), which takes
        // the same lock.
        std::lock_guard<std::mutex> hold(lock_);
        if (link_.tap != nullptr)
            link_.tap(to_server, buffer, static_cast<size_t>(n));
        if (link_.spare != nullptr && link_.spare(buffer, static_cast<size_t>(n))) {
            pending_.push_back({clock::now(), to_server, std::vector<uint8_t>(buffer, buffer + n)});
            return;
        }
        if (chance(random_) < link_.drop) {
            counts_.dropped++;
            return;
        }
        int copies = chance(random_) < link_.duplicate ? 2 : 1;
        // Counts the extra copy only. Each copy is later queued, perhaps delayed, and counted as
        // relayed by itself.
        counts_.duplicated += copies - 1;
        for (int i = 0; i < copies; i++) {
            held h{clock::now(), to_server, std::vector<uint8_t>(buffer, buffer + n)};
            if (link_.max_delay_ms > 0 && chance(random_) < link_.delay) {
                // With max_delay_ms at 20 the remainder is 0 to 19, so the delay is 1 to 20 ms.
                h.due += std::chrono::milliseconds(1 + random_() % static_cast<uint32_t>(link_.max_delay_ms));
                counts_.delayed++;
            }
            pending_.push_back(std::move(h));
        }
    }

    void run()
    {
        while (!stop_) {
            pollfd p[2] = {{client_side_, POLLIN, 0}, {server_side_, POLLIN, 0}};
            // The 1 ms timeout wakes the loop on a silent link too, so held datagrams go out and
            // stop_ is noticed.
            poll(p, 2, 1);
            if (p[0].revents & POLLIN)
                take(client_side_, true);
            if (p[1].revents & POLLIN)
                take(server_side_, false);
            auto now = clock::now();
            std::lock_guard<std::mutex> hold(lock_);
            for (size_t i = 0; i < pending_.size();) {
                // Scans in arrival order; after an erase the next entry slides into slot i, so i
                // must not advance.
                if (pending_[i].due <= now) {
                    forward(pending_[i]);
                    counts_.relayed++;
                    pending_.erase(pending_.begin() + static_cast<long>(i));
                } else {
                    i++;
                }
            }
        }
    }

    uint16_t server_port_;
    uint16_t port_ = 0;
    uint16_t client_port_ = 0;
    int client_side_ = -1;
    int server_side_ = -1;
    lossy_link link_;
    std::mt19937 random_;
    std::vector<held> pending_;
    counts counts_{};
    std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace net_test
