// A zq2net_peer run as a child process with its standard output piped back; the destructor
// ends it (by its own process id) when it is still running.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a program as a child with its standard output on a pipe, reads that output line by line and
// reaps the child. The constructor spawns it, read_line takes text from the pipe through pending_,
// and wait collects the exit status. wait and the destructor share pid_: above zero means a child
// not yet reaped, so the destructor ends and reaps only what wait has not.
extern char** environ;

namespace net_test {

class peer_process {
public:
    peer_process(const char* binary, const std::vector<std::string>& arguments)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<std::string> words{binary};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The pointers go into the strings of words, so words must be complete before this loop
        // and must outlive the spawn call.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, binary, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read can report end of file once the child's side is
        // gone.
        close(out[1]);
        output_ = out[0];
    }
    ~peer_process()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            close(output_);
    }
    peer_process(const peer_process&) = delete;
    peer_process& operator=(const peer_process&) = delete;

    bool started() const { return pid_ > 0; }

    // The next whole line of its output, within the time limit.
    std::optional<std::string> read_line(int timeout_ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            // Buffered text is served before the pipe is touched: "ab\ncd" returns "ab" and keeps
            // "cd" for the next call.
            size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            // Recomputed on each pass, so output arriving in small pieces cannot stretch the
            // limit.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p{output_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return std::nullopt;
            char buffer[256];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    // Its exit status, or -1 when it was still running at the limit (it is then ended).
    int wait(int timeout_ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Once reaped, the id may be reused by the system, so it is dropped to keep the
                // destructor from signalling it.
                pid_ = -1;
                // Death by signal maps to 128 plus its number, so SIGTERM (15) gives 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};

} // namespace net_test
