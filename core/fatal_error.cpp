// Fatal stop: format, show, exit 1.
#include "core/fatal_error.h"

#include "platform/os/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char Console_output_buffer[CONSOLE_OUTPUT_BUFFER_SIZE];

static fatal_cleanup_fn Fatal_cleanup;

void fatal_error_set_cleanup(fatal_cleanup_fn fn) { Fatal_cleanup = fn; }

void fatal_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Console_output_buffer, sizeof Console_output_buffer, format, args);
    va_end(args);

    // A fatal error inside the cleanup must not recurse into it.
    fatal_cleanup_fn cleanup = Fatal_cleanup;
    Fatal_cleanup = nullptr;
    if (cleanup)
        cleanup();
    os_message_box("Error", Console_output_buffer);
    std::_Exit(1);
}
