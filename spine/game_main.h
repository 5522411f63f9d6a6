// The program's spine: the entry point (WinMain, reached from main), game main, the main
// loop, the one-time platform start in its fixed order, the intro movies, the body of one
// frame in its strict order and the shutdown. Everything runs on the main thread.
#pragma once

#include "core/os_shell.h"

#include <cstddef>
#include <cstdint>

constexpr int GAME_MAX_ARGS = 256;
constexpr const char* GAME_WINDOW_CLASS = "Kestrune";
constexpr const char* GAME_WINDOW_TITLE = "Zanquore\xC2\xAE II";

// The command line is the only argument read; always returns 0.
int WinMain(void* instance, void* previous_instance, const char* command_line, int show);
int game_main(int argc, const char** argv);
int game_main_loop();
bool game_init();
void game_start_platform();
void game_play_intro_movies();
int game_do_frame();
// The loop of the main loop: frames while active, until a frame or a close ends it.
void game_run_frames();
void game_release_interface();
void game_shutdown_systems();

// Entry 0 is "zq2.exe", then the words of the command line cut at runs of spaces (a tab
// belongs to its word); words past the 256th entry are dropped. The words live in buffer.
int game_build_args(const char* command_line, char* buffer, size_t size, const char* argv[GAME_MAX_ARGS]);
// A zero width, height or depth from the detail settings becomes 640, 480 or 32.
void game_default_mode(int* width, int* height, int* depth);

// The calls of one frame, in their order; tests replace them to record the order.
struct game_frame_ops {
    void (*pump_messages)();
    void (*async_update)();
    void (*reset_clip)();
    void (*clear)();
    void (*poll_state_input)();
    int (*frametime_update)();
    int (*gamestate_process)();
    bool (*pause_should_pop)();
    void (*ffb_frame)();
    void (*snd_frame)(int);
    void (*end_frame)(int);
};
// A null member keeps the real call; a null record restores all.
void game_set_frame_ops(const game_frame_ops* ops);
