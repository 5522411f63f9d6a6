// The one path for conditions the program cannot continue from: the message is formatted
// into Console_output_buffer, shown in a message box (and on stderr), and the program ends
// with exit status 1. Tests check the exact text with death tests.
#pragma once

#include <cstddef>

constexpr std::size_t CONSOLE_OUTPUT_BUFFER_SIZE = 512;
extern char Console_output_buffer[CONSOLE_OUTPUT_BUFFER_SIZE];

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs once before the process ends on a fatal error (restores the screen saver and the like).
using fatal_cleanup_fn = void (*)();
void fatal_error_set_cleanup(fatal_cleanup_fn fn);
