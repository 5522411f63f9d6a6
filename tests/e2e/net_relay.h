// The seeded lossy relay program between one joining game and a host, for the network games'
// loopback tests, and the demo they run with its start-up script and join tunables their own.
#pragma once

#include "edited_demo.h"
#include "multiplayer/net_test_support.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// Loss, duplicates and delays (which reorder) of the two links the tests use.
inline const std::vector<std::string> RELAY_JOIN_LINK = {"--drop", "0.15", "--duplicate", "0.05", "--delay", "0.1",
                                                         "--max-delay", "40"};
inline const std::vector<std::string> RELAY_PLAY_LINK = {"--drop", "0.1", "--duplicate", "0.05", "--delay", "0.1",
                                                         "--max-delay", "40"};

constexpr int JOIN_MS = 240000;

using net_test::free_udp_port;

// The relay program between one joining game and the host, its output in a file.
struct relay_run {
    pid_t pid = -1;
    std::string out_path, err_path;
    relay_run(const e2e::fs::path& folder, int server_port, int seed, const std::vector<std::string>& link)
    {
        out_path = (folder / ("relay" + std::to_string(seed) + ".out")).string();
        std::vector<std::string> args = {ZQ2NET_RELAY_BINARY, "--server-port", std::to_string(server_port),
                                         "--seed", std::to_string(seed)};
        args.insert(args.end(), link.begin(), link.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        err_path = out_path + ".err";
        e2e::child_setup setup;
        setup.stdout_path = out_path.c_str();
        setup.stderr_path = err_path.c_str();
        pid = e2e::spawn_child(ZQ2NET_RELAY_BINARY, false, argv.data(), environ, setup);
    }
    ~relay_run()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string log() const { return e2e::read_file(out_path); }
    bool saw(const std::string& line) const { return log().find(line + "\n") != std::string::npos; }
    // The port the relay listens on for its client, once it has said so.
    int port() const
    {
        int port = 0;
        e2e::wait_until([&] { return std::sscanf(log().c_str(), "relay %d", &port) == 1; }, 10000);
        return port;
    }
    // The text after every line that starts with prefix, in order.
    std::vector<std::string> all_after(const std::string& prefix) const
    {
        std::vector<std::string> out;
        std::istringstream lines(log());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    // The text after the first line that starts with prefix.
    std::string after(const std::string& prefix) const
    {
        std::istringstream lines(log());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "";
    }
};

// A demo built with its start-up script and join tunables the test's own.
inline std::unique_ptr<e2e::edited_demo> network_demo(const char* label, const std::string& script, const std::string& tunables)
{
    auto demo = std::make_unique<e2e::edited_demo>(label);
    demo->set("gamestart.txt", script);
    const std::string config = e2e::read_file(demo->source / "zq2_config.ini");
    demo->set("zq2_config.ini", std::regex_replace(config, std::regex("\n(Connection Attempts|Connection Attempt Delay|Welcome packet timeout) = [^\n]*"), "") + tunables);
    return demo;
}

}  // namespace e2e
