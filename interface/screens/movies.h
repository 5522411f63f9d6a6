// The movie and concept-art browser (state 53): one entry of levels.tbl's extras movies or
// concept pictures at a time, with its thumbnail or picture, a padlock and the unlock text when
// the current profile has not unlocked it, the counter and the unlocked share. Concept pictures
// come from their group's texture package, one package loaded at a time in a release group of
// its own. Module state is file-level. Main thread only.
#pragma once

#include "core/memory.h"
#include "interface/ui/menu_controls.h"

#include <cstdint>

enum : int32_t { MOVIES_MODE_MOVIES = 0, MOVIES_MODE_CONCEPTS = 1 };
enum : int32_t {
    MOVIES_PICTURE_SHOWN = 0,
    MOVIES_PICTURE_LOADED = 1,
    MOVIES_PICTURE_LOADING = 2,
    MOVIES_PICTURE_LOCKED = 3,
};

struct movies_state {
    int32_t mode;
    char title[64];
    int32_t index, total;
    float unlocked_fraction;
    int32_t picture;        // bitmap, -1 none
    int32_t picture_state;
    int32_t package;        // the loaded concept package, -1 none
    mem_group group;        // what the package took
    bool load_armed;
    int32_t phase;          // 0 backdrop fades back after a movie, 1 in, 2 active, 3 out, 4 pop
    float timers[4];
    int32_t arrow_bm, padlock_bm;
};
extern movies_state Movies;
extern ui_control Movies_left, Movies_right;
extern ui_text_button Movies_view, Movies_done;

// What the browser calls outside itself; tests put recorders in.
struct movies_calls {
    bool (*play)(const char* file_name, int flags);
    void (*stop_music)();
    void (*start_music)();
    void (*load_package)(const char* peg_file);
    void (*release_package)(const char* peg_file);
};
extern movies_calls Movies_calls;
void movies_calls_reset();

void menu_movies_set_mode(int32_t mode, const char* title);
// The group whose first picture the up and down keys jump from (see the input).
int32_t menu_movies_jump_group(int32_t index);
bool menu_movies_locked(int32_t index);
void menu_movies_input(int32_t controller);
