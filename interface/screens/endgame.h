// The endgame: a death or the console ends the campaign by name. "call_credits" leaves the game
// for the ending movie and the credits; any other name blacks the screen out and shows state 19,
// a portrait with that name's ending text from endgame.tbl scrolling up until accept or back
// leads to game over. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t ENDGAME_NAME_SIZE = 128;
constexpr int32_t ENDGAME_TEXT_MAX = 4096;

struct endgame_state {
    bool requested = false;
    char name[ENDGAME_NAME_SIZE] = {};
    char text[ENDGAME_TEXT_MAX + 1] = {};
    int32_t counted = 0;
    int32_t text_w = 0, text_h = 0;
    float scroll_y = 0;
    int32_t portraits[4] = {-1, -1, -1, -1};
    int32_t portrait = 0;
    bool fading_in = false, leaving = false;
};
extern endgame_state Endgame;

void endgame_run_script(const char* name);
bool endgame_is_set();
void endgame_reset();
// Reads the current name's text from endgame.tbl (missing file: fatal).
void endgame_load_table();
// The same over a table's text, wrapping each line to width pixels of the font.
void endgame_read_text(const char* table_text, int32_t width, int32_t font);

void menu_endgame_enter(int previous);
void menu_endgame_frame(int argument);
void menu_endgame_leave();
