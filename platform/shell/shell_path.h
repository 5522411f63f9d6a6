// The path and copy functions of the shell, on POSIX: joins that fail instead of cutting,
// existence tests, and a copy that replaces its target whole or not at all.
#pragma once

#include <cstddef>

// Appends more to the path in buf with one '/' between; false (buf unchanged) when the result
// would not fit in size bytes with its terminator.
bool shell_path_append(char* buf, size_t size, const char* more);
bool shell_path_file_exists(const char* path);
bool shell_path_is_directory(const char* path);
// Copies a regular file. fail_if_exists refuses an existing target; otherwise the copy is
// written beside the target, flushed and renamed over it, so a failure leaves the old target.
// The copy takes the old target's mode plus owner write, or the source's mode for a new file.
bool shell_copy_file(const char* from, const char* to, bool fail_if_exists);
// Writes a flushed copy of from at staged (an old file of that name is removed first), with
// mode_of's mode plus owner write when mode_of names a file, else from's own mode; a failure
// leaves no file at staged.
bool shell_stage_copy(const char* from, const char* staged, const char* mode_of);
// Renames from over to and flushes their folder, so the new name outlives a crash.
bool shell_replace_file(const char* from, const char* to);
// Both are regular files with the same bytes.
bool shell_files_equal(const char* a, const char* b);
