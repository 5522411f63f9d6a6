// Preloaded into a running zq2 by bench/idle_cpu.py: notes the monotonic time of every buffer
// swap, so frame intervals are measured from outside without a switch in the game. Each swap
// appends its time in nanoseconds as one line to the file named by ZQ2_FRAME_PROBE_OUT, at once,
// so the measuring script can follow the frames while the game runs.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int Probe_fd = -2;   // -2: not yet opened

void note_swap()
{
    if (Probe_fd == -2) {
        const char* path = std::getenv("ZQ2_FRAME_PROBE_OUT");
        Probe_fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (Probe_fd < 0)
        return;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[32];
    int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec);
    if (n > 0 && write(Probe_fd, line, static_cast<size_t>(n)) < 0)
        Probe_fd = -1;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window)
{
    using swap_fn = void (*)(void*);
    static swap_fn real = reinterpret_cast<swap_fn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    note_swap();
    if (real)
        real(window);
}
