// A preloaded library, not a test: it ends the program it is loaded into with SIGKILL at the
// Nth of its file-changing calls (ZQ2_KILL_AT=N), so a test can cut a run short at each step
// from outside. A write is cut after half its bytes, as a kill in the middle of a copy would
// leave it; a rename or an fsync is never made.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

long Calls = 0;

bool kill_now()
{
    static const long at = [] {
        const char* text = std::getenv("ZQ2_KILL_AT");
        return text ? std::atol(text) : 0L;
    }();
    return at > 0 && ++Calls == at;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2 && size > 1 && kill_now()) {
        real(fd, data, size / 2);
        raise(SIGKILL);
    }
    return real(fd, data, size);
}

int fsync(int fd)
{
    static auto real = next<int (*)(int)>("fsync");
    if (kill_now())
        raise(SIGKILL);
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static auto real = next<int (*)(const char*, const char*)>("rename");
    if (kill_now())
        raise(SIGKILL);
    return real(from, to);
}

}  // extern "C"
