// The game itself opens no network socket unless a console command starts a network game: it
// carries the networking library, and only `net_host` and `net_join` open its socket.
#include "e2e/process_sockets.h"
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <set>

namespace {

using e2e::socket_inodes;
using e2e::udp_inodes;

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
