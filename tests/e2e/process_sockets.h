// What sockets a running process holds, read from /proc: its socket inodes and the inodes of
// every UDP socket in its network namespace, so a test can tell whether it opened one.
#pragma once

#include "run_game.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace e2e {

// Socket inodes of the process's open files.
inline std::set<std::string> socket_inodes(pid_t pid)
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
inline std::set<std::string> udp_inodes(pid_t pid)
{
    std::set<std::string> inodes;
    for (const char* table : {"udp", "udp6"}) {
        std::istringstream lines(read_file("/proc/" + std::to_string(pid) + "/net/" + table));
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

// How many of the process's sockets are UDP sockets.
inline int udp_socket_count(pid_t pid)
{
    const std::set<std::string> udp = udp_inodes(pid);
    int n = 0;
    for (const std::string& inode : socket_inodes(pid)) n += static_cast<int>(udp.count(inode));
    return n;
}

}  // namespace e2e
