// Linked into every test program: the headless drivers and the sanitizer settings, so a test
// program behaves the same whether ctest, make test or a developer starts it.
#include <cstdlib>

// Without the __tls_get_addr tracking: its guess at the size of a module's thread-local block
// misreads some layouts of the program, and the leak check then scans a wild range and dies.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks inside system libraries that the process cannot free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus\n"
           "leak:libGLX_mesa\n"
           "leak:libgallium\n"
           "leak:dri.so\n"
           "leak:libLLVM\n"
           "leak:libEGL_mesa\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libSDL2\n"
           "leak:libopenal\n"
           "leak:libfontconfig\n"
           "leak:libdrm\n"
           "leak:libpciaccess\n";
}

namespace {
struct headless_defaults {
    headless_defaults()
    {
        // Only defaults: a test that needs a real X window sets its own driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
} Headless_defaults;
}
