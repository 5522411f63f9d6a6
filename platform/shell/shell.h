// What the installer needs of a desktop shell: message boxes and questions, a folder browser,
// opening a document in the desktop's viewer, finding another program's window, and the
// uninstall entries that a game's setup leaves. Every box and browser title is also written to
// stderr; with no display, questions and the browser read one line each from stdin, so a run
// can be scripted. Texts are UTF-8.
#pragma once

#include <cstddef>

enum shell_box_kind { SHELL_BOX_QUESTION, SHELL_BOX_ERROR, SHELL_BOX_WARNING };

// Shows one box: a question has Yes and No, the others an OK button. True only for Yes.
// Headless, a question reads one line: "y" or "yes" in any case is Yes, anything else
// (end of input too) is No.
bool shell_message_box(shell_box_kind kind, const char* caption, const char* text);

// Lets the user pick a folder; false on Cancel. With a display, zenity or kdialog when found;
// otherwise the title goes to stderr and one stdin line is the path (empty or none: Cancel).
bool shell_browse_for_folder(const char* title, char* out, size_t out_size);

// Opens file of folder in the desktop's viewer (xdg-open, started in folder, not waited for).
// Nothing happens when no viewer is installed.
void shell_open(const char* folder, const char* file);

// True when a top-level window (or a window-manager frame's child) has this X class, compared
// without case. No display or no X library: false.
bool shell_find_window_class(const char* class_name);

// Uninstall entries in place of the registry: the key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<id>" is the file
// "zq2/uninstall/<id>.ini" in $XDG_CONFIG_HOME (default ~/.config), else in the first of
// $XDG_CONFIG_DIRS (default /etc/xdg) that has it; its values are "Name=value" lines.
enum shell_reg_root { SHELL_HKEY_LOCAL_MACHINE };
struct shell_reg_key;
shell_reg_key* shell_reg_open_key(shell_reg_root root, const char* path);
// The value's text to the end of its line (names compared without case), cut to fit and
// always terminated; false when the key has no such value.
bool shell_reg_query_value(shell_reg_key* key, const char* name, char* out, size_t out_size);
void shell_reg_close_key(shell_reg_key* key);
// Where a setup writes an uninstall key for this user; false when the path names none.
bool shell_reg_key_file(const char* path, char* out, size_t out_size);
