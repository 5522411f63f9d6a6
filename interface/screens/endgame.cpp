// The endgame request and the scrolling ending screen of state 19.
#include "interface/screens/endgame.h"

#include "audio_input/menu_buttons.h"
#include "core/fatal_error.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/credits.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/player.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Ends the campaign on a script's request, either by way of the credits or with an ending text
// scrolled over a portrait. endgame_run_script stores the entry name in Endgame, and that must
// happen before the state is entered, because menu_endgame_enter picks the entry of that name from
// endgame.tbl and wraps it into Endgame.text. The frame function scrolls and draws the text until
// Back or Select moves on to GS_GAME_OVER, and leaving unloads the portraits. The request flag
// stays set until endgame_reset.
endgame_state Endgame;

namespace {

const char* const Portrait_names[4] = {"guard_source.tga", "miner_source.tga", "miner2_source.tga",
                                       "merc_source.tga"};
const char* const PACK = "interface-endgame.peg";
constexpr int32_t LINE_MAX = 255;

void show_endgame(player*) { gamestate_set(GS_ENDGAME, false); }

// The next line of text (at most LINE_MAX characters kept); false at the end.
bool next_line(const char** cursor, char* out)
{
    // CR, LF and CRLF each end one line, and a blank line returns true with empty text. Characters
    // past LINE_MAX are dropped, but the cursor still moves beyond the whole line.
    const char* c = *cursor;
    if (*c == '\0') return false;
    const char* end = c;
    while (*end && *end != '\r' && *end != '\n') ++end;
    const size_t length = static_cast<size_t>(end - c) < LINE_MAX ? static_cast<size_t>(end - c) : LINE_MAX;
    std::memcpy(out, c, length);
    out[length] = '\0';
    if (*end == '\r') ++end;
    if (*end == '\n') ++end;
    *cursor = end;
    return true;
}

// Appends one wrapped line; false when it would pass the limit.
bool append_line(const char* line, int32_t width, int32_t font)
{
    endgame_state& e = Endgame;
    return menu_append_wrapped_line(e.text, sizeof e.text, &e.counted, ENDGAME_TEXT_MAX, line, width, font);
}

} // namespace

// The request counts as made on both routes, and a null name becomes an empty one. With a main
// player the state change is left to show_endgame, the blackout's callback; without one it is made
// at once.
void endgame_run_script(const char* name)
{
    endgame_state& e = Endgame;
    e.requested = true;
    if (!name) name = "";
    if (strcasecmp(name, "call_credits") == 0) {
        // The credits screen reads this flag to rebuild the state stack and offer the save.
        Ending_pending = 1;
        gamestate_set(GS_LEAVE_GAME, false);
        return;
    }
    std::snprintf(e.name, sizeof e.name, "%s", name);
    if (Main_player)
        player_start_blackout(Main_player, 1.5f, show_endgame);
    else
        gamestate_set(GS_ENDGAME, false);
}

bool endgame_is_set() { return Endgame.requested; }

void endgame_reset() { Endgame.requested = false; }

// Goes on through the table after a match, so two entries of the same name are joined in the text.
// A language outside 0 to 2 uses the "En:" blocks.
void endgame_read_text(const char* table_text, int32_t width, int32_t font)
{
    endgame_state& e = Endgame;
    e.counted = 0;
    e.text[0] = '\0';
    static const char* const markers[3] = {"En:", "Gr:", "Fr:"};
    const int32_t language = lang_current();
    const char* marker = markers[language >= 0 && language < 3 ? language : 0];
    const size_t marker_length = std::strlen(marker);
    bool found = false;
    const char* cursor = table_text ? table_text : "";
    char line[LINE_MAX + 1];
    int32_t line_number = 0;
    while (next_line(&cursor, line)) {
        ++line_number;
        const char* at = strcasestr(line, "$Name:");
        if (!at) continue;
        // Without quotes the name stays empty and so matches an empty request; without the closing
        // quote it runs to the end of the line.
        char name[ENDGAME_NAME_SIZE] = {};
        if (const char* open = std::strchr(at, '"')) {
            const char* close = std::strchr(open + 1, '"');
            const size_t length = close ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1);
            std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length), open + 1);
        }
        // The block of the current language, looked for up to the next entry: every block ends
        // with its own "#end", so stopping at the first one would never reach a second language.
        const char* rest = nullptr;
        for (const char* peek = cursor; next_line(&peek, line);) {
            if (strcasestr(line, "$Name:")) break;
            cursor = peek;
            ++line_number;
            if ((rest = strcasestr(line, marker))) break;
        }
        // Tested before the names are compared, so an entry the script did not ask for also ends
        // in fatal_error when it lacks the current language.
        if (!rest)
            fatal_error("endgame.tbl(%d): \"%s\" expected for \"%s\"", line_number, marker, name);
        // Whatever follows the marker on its own line is the first line of text; a marker standing
        // alone gives a blank one.
        rest += marker_length;
        if (strcasecmp(name, e.name) != 0) continue;
        char first[LINE_MAX + 1];
        std::snprintf(first, sizeof first, "%s", rest);
        bool reading = true;
        const char* text_line = first;
        bool have = true;
        while (have) {
            if (strcasecmp(text_line, "#end") == 0) break;
            if (reading) {
                if (append_line(text_line, width, font))
                    found = true;
                else
                    reading = false;  // past the limit: the rest of this entry is dropped
            }
            // Lines are still read after the limit is passed, so that the outer loop resumes
            // beyond this entry's "#end".
            have = next_line(&cursor, line);
            text_line = line;
            if (have) ++line_number;
        }
    }
    if (!found) {
        std::snprintf(e.text, sizeof e.text, "Missing endgame text for %s\n", e.name);
        e.counted = static_cast<int32_t>(std::strlen(e.text));
    }
}

void endgame_load_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "endgame.tbl");
    endgame_read_text(p.text, gr_clip_width(), Gr_font_hud);
    parse_close(&p);
}

void menu_endgame_enter(int)
{
    endgame_state& e = Endgame;
    const int32_t H = gr_screen_height();
    // A screen height of 480 starts the text at 360.
    e.scroll_y = static_cast<float>(H - 2 * (H / 8));
    endgame_load_table();
    gr_get_string_size(&e.text_w, &e.text_h, e.text, -1, Gr_font_hud);
    if (level_is_loaded()) level_unload(false);
    // The portraits come from this package, so it is loaded before bm_load asks for them by name.
    peg_load(PACK, nullptr, 0, PEG_OWNER_CALLER, 1, 2);
    for (int32_t i = 0; i < 4; ++i) e.portraits[i] = bm_load(Portrait_names[i]);
    // Picks 0 to 3 from the frame counter; adding 4 keeps a negative remainder in range, so -3
    // gives 1.
    e.portrait = ((Render_frame_number % 4) + 4) % 4;
    e.leaving = false;
    menu_start_fade_in(120);
    e.fading_in = true;
}

// A nonzero argument stops input and scrolling, but not the fade-in or the drawing. The buttons
// already work during the fade-in.
void menu_endgame_frame(int argument)
{
    endgame_state& e = Endgame;
    if (e.fading_in && menu_fade_step()) e.fading_in = false;
    if (e.leaving) {
        if (menu_fade_step()) e.leaving = false;
    } else if (!argument) {
        if (ctrl_button_pressed(Ctrl_menu_controller, MENU_BUTTON_BACK, false) ||
            ctrl_button_pressed(Ctrl_menu_controller, MENU_BUTTON_SELECT, false))
            gamestate_set(GS_GAME_OVER, false);
        e.scroll_y -= 20.0f * Frametime;
        if (e.scroll_y < static_cast<float>(-e.text_h)) e.scroll_y = static_cast<float>(gr_screen_height());
    }
    const float fade = menu_fade_alpha();
    const int32_t portrait = e.portraits[e.portrait];
    if (portrait >= 0) {
        gr_set_color(255, 255, 255, static_cast<int32_t>(fade * 255));
        gr_bitmap(portrait, 0, 0, GR_MODE_2D_BITMAP, true);
    }
    gr_set_color(255, 255, 255, static_cast<int32_t>(fade * 192));
    int32_t y = static_cast<int32_t>(e.scroll_y);
    const int32_t line_height = gr_set_font(Gr_font_hud);
    const char* line = e.text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        char piece[LINE_MAX + 1];
        std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(length), line);
        if (piece[0]) gr_string(GR_CENTRE_X, y, piece, Gr_font_hud, GR_MODE_2D_BITMAP, false);
        y += line_height > 0 ? line_height : 10;
        line += length + (end ? 1 : 0);
    }
}

void menu_endgame_leave()
{
    // Nothing draws the portraits once the state is replaced, so the package goes now.
    menu_start_fade_out(120);
    peg_unload(PACK, PEG_OWNER_CALLER);
    // menu_endgame_frame draws only handles of 0 or more, so -1 keeps a later frame from using a
    // portrait of the unloaded package.
    for (int32_t& p : Endgame.portraits) p = -1;
    Endgame.leaving = false;
}
