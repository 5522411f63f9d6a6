// The game itself never opens a network socket: it carries the networking library, but nothing
// of the program starts a network game.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <set>

namespace {

// Socket inodes of the process's open files.
std::set<std::string> socket_inodes(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// Inodes of every UDP socket in the process's network namespace (the 10th column).
std::set<std::string> udp_inodes(pid_t pid)
{
    std::set<std::string> inodes;
    for (const char* table : {"udp", "udp6"}) {
        std::istringstream lines(e2e::read_file("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 10 && fields >> field; i++) {
            }
            inodes.insert(field);
        }
    }
    return inodes;
}

TEST(NetGame, GameRunsWithoutADatagramSocket)
{
    // The probe sees a datagram socket where there is one: this process's own.
    int own = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(own, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    std::set<std::string> own_udp = udp_inodes(getpid());
    int found = 0;
    for (const std::string& inode : socket_inodes(getpid()))
        found += static_cast<int>(own_udp.count(inode));
    close(own);
    ASSERT_EQ(found, 1);

    e2e::game_folder folder("net");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::game_run game = e2e::start_game(folder);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(e2e::wait_for_err(game, "-- Zanquore Initialized --", 150000)) << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(game.running()) << game.err();
    std::set<std::string> udp = udp_inodes(game.pid);
    for (const std::string& inode : socket_inodes(game.pid))
        EXPECT_EQ(udp.count(inode), 0u) << "UDP socket " << inode;
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(60000));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

} // namespace
