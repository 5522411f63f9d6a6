// Children of a test (the game, its X server) that end with the test: one killed from outside,
// as a time-out kills it, would otherwise leave them running at full speed, slowing every test
// after it on the machine.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace e2e {

struct child_setup {
    const char* stdout_path = nullptr;  // opened for writing, truncated; or:
    int stdout_fd = -1;                 // duplicated as standard output and error
    const char* stderr_path = nullptr;
    const char* directory = nullptr;
    int close_fd = -1;  // a descriptor of the parent's that the child must not hold
};

// Between fork and exec only async-signal-safe calls run: the arguments and environment are
// built by the caller. The child starts with default SIGINT and SIGTERM handling and no signal
// blocked, whatever the test runner set. Returns the child's pid, or -1.
inline pid_t spawn_child(const char* program, bool search_path, char* const argv[], char* const envp[],
                         const child_setup& setup)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGINT, &plain, nullptr);
    sigaction(SIGTERM, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0)
        _exit(127);
    if (setup.stdout_fd >= 0) {
        if (dup2(setup.stdout_fd, 1) < 0 || dup2(setup.stdout_fd, 2) < 0)
            _exit(127);
    } else {
        const int out = open(setup.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(setup.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
    }
    if (setup.close_fd >= 0)
        close(setup.close_fd);
    if (setup.directory != nullptr && chdir(setup.directory) != 0)
        _exit(127);
    if (search_path)
        execvpe(program, argv, envp);
    else
        execve(program, argv, envp);
    _exit(127);
}

} // namespace e2e
