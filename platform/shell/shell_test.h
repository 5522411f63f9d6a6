// Test seams of platform/shell: which file counts as the running program's own module.
#pragma once

// Closes the current own module; the next shell_module_self() maps path (null: /proc/self/exe).
void shell_module_set_self_path(const char* path);
