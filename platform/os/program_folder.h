// The folder of the running program (the game folder), from /proc/self/exe. Symbolic links
// are resolved, so a game folder must hold a copy or hard link of the program.
#pragma once

#include <cstddef>

// Writes the folder with a trailing '/'; false (and "" written) when it does not fit or
// cannot be read.
bool os_program_folder(char* out, size_t size);
