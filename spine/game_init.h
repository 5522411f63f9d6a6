// One-time game initialisation (the frame of state 1): the legal screen and its timing, every
// gameplay module's start-up in a fixed order, "gamestart.txt", the permanent files, the
// version file and the first real state. Also the loading-screen tips ("tips_and_tricks.tbl",
// at most 50) and the version numbers. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t TIPS_MAX = 50;
constexpr int32_t TIPS_MAX_LINES = 8;
constexpr int32_t LEGAL_SCREEN_MIN_MS = 5000;   // shown at least this long in all
constexpr int32_t LEGAL_SCREEN_SKIP_MS = 2000;  // skippable from then on
constexpr uint32_t PERM_FILE_OWNER = 0xBAADF00D;

// Set while the legal screen is up; the loading-screen callback honours the same deadlines.
extern uint8_t Legal_screen_up;
extern int32_t Legal_screen_end_ms;
extern int32_t Legal_screen_skip_ms;

void game_one_time_init();
void game_preload_permanent_files();
void game_load_player_profile();

// What a perm_file_list.txt line names: the file name (after the last folder separator, trailing
// blanks removed) into name_out, and the loader its extension picks.
enum : int32_t { PERM_FILE_SKIP = 0, PERM_FILE_ANIMATION, PERM_FILE_CHARACTER, PERM_FILE_EFFECT, PERM_FILE_MESH,
                 PERM_FILE_PACKAGE };
int32_t perm_file_kind(const char* line, char* name_out, int32_t size);

void version_read();
void version_get(int32_t* major, int32_t* minor, int32_t* build);
void version_get_text(const char** version_text, const char** description);

void tips_load();
void tips_free();
int32_t tips_count();
const char* tips_get(int32_t index);
int32_t tips_pick_random();
void tips_draw(int32_t index, int32_t x, int32_t y, int32_t font, int32_t max_width);
// Breaks text into at most TIPS_MAX_LINES lines no wider than max_width as measure says;
// starts and lengths index into text. Returns the line count.
using tips_measure_fn = int32_t (*)(const char* text, int32_t length, int32_t font);
int32_t tips_wrap(const char* text, int32_t max_width, int32_t font, tips_measure_fn measure,
                  int32_t starts[TIPS_MAX_LINES], int32_t lengths[TIPS_MAX_LINES]);

// The legal screen's end: waits (pumping window messages) until the deadline, a skip after
// the skip time, or a close request.
void legal_screen_begin();
void legal_screen_finish();
// One look while the legal screen is up (the loading screen's callback calls it during the
// start-up loads): ends it at its deadline or on a skip after the skip time; true while it stays.
bool legal_screen_watch();

// Where the legal-screen wait reads time, sleeps and tests the skip inputs (tests replace them).
struct game_init_hooks {
    int32_t (*now_ms)();
    void (*sleep_ms)(int32_t ms);
    bool (*skip_pressed)();
};
void game_init_set_hooks(const game_init_hooks* hooks);  // null restores the defaults
