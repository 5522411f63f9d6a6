// The level select screen: the chapter and level lists the profile allows, the phase table, the
// scrolling strip of framed pictures, the text panel and the difficulty popup.
#include "interface/screens/level_select.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/pause_menu.h"
#include "interface/screens/profiles.h"
#include "interface/ui/menu_colors.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Steps through a vertical strip of pictures, first of chapters and then of one chapter's levels,
// takes a difficulty and starts the load. The enter call builds the chapter list and must come
// before the frame calls, which drive a phase number deciding what slides, what is drawn and
// whether input is read. Input and the popup answers mainly set the phase, scroll fields and leave
// kind in the shared state, and later frames act on them. Both lists share one cursor, and
// chapter_mode says which list it indexes. Scrolling advances inside the strip's draw call, so
// drawing also moves the cursor.
level_select_state Level_select;

namespace {

level_select_state& L = Level_select;

// By phase: 0 strip out, 1 strip back in with the other list, 2 everything in on entry, 3 input, 4
// popup open, 5 everything out, 6 backdrop closing before a start, 7 leaving. The zeros belong to
// phases 3, 4 and 7, which run no timer.
constexpr float PHASE_SECONDS[LEVEL_SELECT_PHASES] = {0.25f, 0.25f, 0.25f, 0, 0, 0.25f, 0.5f, 0};
// The window covers y 72 to 370 and the current picture's slot 151 to 291, so a full scroll of 140
// is one slot.
constexpr int32_t STRIP_TOP = 72, STRIP_HEIGHT = 298, CURRENT_TOP = 151, SCROLL_SPAN = 140;
const char* const FRAME_NAMES[4] = {"sel_frame_lef.tga", "sel_frame_top.tga", "sel_frame_rit.tga",
                                    "sel_frame_bot.tga"};

// The clip window of the strip: pieces are cut to it vertically.
int32_t Clip_top = STRIP_TOP, Clip_height = STRIP_HEIGHT;

// Timers run from 1 down to 0 and stay there once used. The chapter/level switch can repeat, so it
// resets them first; otherwise its slides would each end in one frame.
void reset_timers()
{
    for (float& t : L.timers) t = 1.0f;
}

void load_frames()
{
    for (int32_t i = 0; i < 4; ++i) L.frames[i] = bm_load(FRAME_NAMES[i]);
}

// The range is tested before the profile is read, so -1 or a section past the profile's table
// counts as locked.
bool available(int32_t section)
{
    return section >= 0 && section < PROFILE_LEVELS && Profile_slots[0].levels[section].unlocked != 0;
}

int32_t shown_count() { return L.chapter_mode ? L.chapter_count : L.level_count; }

int32_t shown_bitmap(int32_t index)
{
    // Callers may ask for an index outside the list; the -1 makes draw_framed skip the picture.
    if (index < 0 || index >= shown_count()) return -1;
    return L.chapter_mode ? L.chapter_bitmaps[index] : L.level_bitmaps[index];
}

// Null in chapter mode, where the cursor indexes chapters and no level is selected yet.
const levels_section* current_section()
{
    if (L.chapter_mode || L.current < 0 || L.current >= L.level_count) return nullptr;
    const int32_t s = L.levels[L.current];
    return s >= 0 && s < Levels_list.section_count ? &Levels_list.sections[s] : nullptr;
}

// Uses current_chapter rather than the shared cursor, so it still finds the open chapter while the
// cursor walks its levels.
const levels_level* current_chapter()
{
    if (L.current_chapter < 0 || L.current_chapter >= L.chapter_count) return nullptr;
    return &Levels_list.levels[L.chapters[L.current_chapter]];
}

// Called through the popup's callbacks. Moving to phase 5 here is what tells a choice from a popup
// closed without one, which leaves the phase at 4.
void pick(int32_t difficulty)
{
    L.difficulty = difficulty;
    L.leave_kind = LEVEL_SELECT_LEAVE_START;
    L.phase = 5;
    snd_stream_fade_out(LEVEL_SELECT_STREAM_FADE_MS);
}

void open_difficulty_popup(int32_t controller)
{
    const levels_section* s = current_section();
    const int32_t limit = menu_level_select_difficulty_limit(s ? levels_find_section(s->file_name) : -1);
    const char* names[3] = {menu_localised(56, "EASY"), menu_localised(57, "MEDIUM"), menu_localised(58, "HARD")};
    const popup_callback calls[3] = {menu_level_select_pick_easy, menu_level_select_pick_medium,
                                     menu_level_select_pick_hard};
    const char* title = menu_localised(72, "DIFFICULTY");
    const uint32_t options = POPUP_BACK_DROPS | POPUP_CLOSE_BUTTON;
    // The limit is the highest difficulty offered, and the shorter popups use the front of the
    // same arrays: limit 1 shows easy and medium.
    if (limit == 0)
        popup_show_choice(title, "", names[0], calls[0], controller, options, 0);
    else if (limit == 1)
        popup_show_choice2(title, "", names, calls, controller, options, 1);
    else
        popup_show_choice3(title, "", names, calls, controller, options, 1);
}

// A piece cut vertically at the clip window, its source rows cut in proportion.
void draw_clipped(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (bm < 0 || w <= 0 || h <= 0) return;
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    const int32_t top = y < Clip_top ? Clip_top : y;
    const int32_t bottom = y + h > Clip_top + Clip_height ? Clip_top + Clip_height : y + h;
    if (bottom <= top) return;
    // Source rows follow the cut. A piece at y 60, 40 high, from an 80-row bitmap starts at 72, so
    // 12 * 80 / 40 = 24 rows are skipped and 28 * 80 / 40 = 56 are drawn.
    const int32_t sy = (top - y) * bh / h;
    const int32_t sh = (bottom - top) * bh / h;
    // Integer division can give zero source rows for a thin sliver, so at least one is requested.
    gr_bitmap_ex(bm, x, top, w, bottom - top, 0, sy, bw, sh > 0 ? sh : 1, false, false, GR_MODE_2D_BITMAP, true);
}

// A missing bitmap measures 0, so layout sums still work without it.
int32_t bitmap_height(int32_t bm)
{
    int32_t w = 0, h = 0;
    if (bm >= 0) bm_get_size(bm, &w, &h);
    return h;
}

int32_t bitmap_width(int32_t bm)
{
    int32_t w = 0, h = 0;
    if (bm >= 0) bm_get_size(bm, &w, &h);
    return w;
}

// One picture with its four frame pieces, the frame's top at y, centred on x.
void draw_framed(int32_t bm, int32_t cx, int32_t y)
{
    if (bm < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    const int32_t top_h = bitmap_height(L.frames[1]);
    const int32_t left_w = bitmap_width(L.frames[0]);
    const int32_t right_w = bitmap_width(L.frames[2]);
    // The picture itself is centred and the side pieces hang outside it; the top and bottom pieces
    // are stretched over the picture plus both sides.
    const int32_t x = cx - w / 2;
    draw_clipped(L.frames[1], x - left_w, y, w + left_w + right_w, top_h);
    draw_clipped(L.frames[0], x - left_w, y + top_h, left_w, h);
    draw_clipped(bm, x, y + top_h, w, h);
    draw_clipped(L.frames[2], x + w, y + top_h, right_w, h);
    draw_clipped(L.frames[3], x - left_w, y + top_h + h, w + left_w + right_w, bitmap_height(L.frames[3]));
}

// A text centred on x with a black drop shadow.
void draw_centred(int32_t x, int32_t y, const char* text, int32_t length)
{
    // The copy gives the text its own terminator, so one line out of a longer split string can be
    // measured and drawn alone.
    char line[128];
    const int32_t n = length < 0 || length >= static_cast<int32_t>(sizeof line) ? static_cast<int32_t>(sizeof line) - 1
                                                                                 : length;
    std::memcpy(line, text, static_cast<size_t>(n));
    line[n] = '\0';
    menu_draw_text(x - menu_text_width(line, -1) / 2, y, line, -1, GR_MODE_2D_BITMAP);
}

void scroll_step()
{
    if (!L.scrolling) return;
    // The cursor moves on the call after progress runs out, not when the scroll begins. Until then
    // the strip is drawn around the old entry with a growing shift.
    if (L.scroll_progress <= 0) {
        L.scroll_progress = 1;
        L.scrolling = false;
        L.current = menu_level_select_step(L.scroll_forward);
        // Keeps the chapter remembered, so opening it and later coming back both find the right
        // one.
        if (L.chapter_mode) L.current_chapter = L.current;
        return;
    }
    // Progress falls from 1 to 0 in a quarter of a second.
    L.scroll_progress -= 4 * Frametime;
}

} // namespace

void menu_level_select_pick_easy() { pick(0); }
void menu_level_select_pick_medium() { pick(1); }
void menu_level_select_pick_hard() { pick(2); }

int32_t menu_level_select_difficulty_limit(int32_t section)
{
    if (section == 0) return 2;
    // The limit comes from the entry before this section: section 5 reads entry 4, and a 1 there
    // offers easy and medium. Section 0 has no entry before it and gets all three, as does -1 for
    // a section not found.
    const int32_t entry = section - 1;
    if (entry < 0 || entry >= PROFILE_LEVELS) return 2;
    const int32_t limit = Profile_slots[0].best_difficulty[entry];
    // A byte outside the three difficulties (never played is -1) offers all three.
    return limit >= 0 && limit <= 2 ? limit : 2;
}

void menu_level_select_enter(int)
{
    // Row order is the click number used by the input code: 0 below, 1 above, 2 the current
    // picture, 3 back, 4 and 5 the upper markers, 6 and 7 the lower ones.
    static const int32_t rects[LEVEL_SELECT_CONTROLS][4] = {
        {292, 291, 160, 79}, {292, 72, 160, 79}, {292, 151, 160, 140}, {0, 0, 0, 0},
        {247, 82, 16, 32},   {482, 82, 16, 32},  {247, 317, 16, 32},   {482, 317, 16, 32}};
    for (int32_t i = 0, k = 0; i < LEVEL_SELECT_CONTROLS; ++i) {
        // Row 3 is a placeholder for the back button, which lives outside the controls array; k
        // therefore runs one behind i after it.
        if (i == 3) continue;
        ui_hot_area& a = L.controls[k++];
        a.x = rects[i][0], a.y = rects[i][1], a.w = rects[i][2], a.h = rects[i][3];
        a.disabled = 0;
    }
    menu_reset_input();
    L.phase = 2;
    reset_timers();
    L.chapter_count = L.current_chapter = L.current = 0;
    L.level_count = 0;
    L.scrolling = false;
    L.scroll_progress = 1;
    L.leave_kind = LEVEL_SELECT_LEAVE_BACK;
    L.difficulty = 1;
    load_frames();
    L.star = bm_load("star_32_w.tga");
    for (int32_t i = 0; i < Levels_list.level_count && L.chapter_count < LEVELS_MAX_LEVELS; ++i) {
        const levels_level& chapter = Levels_list.levels[i];
        // A chapter is listed when its first section is unlocked; its later sections are not
        // looked at here.
        if (chapter.section_count <= 0 || !available(chapter.first_section)) continue;
        // Stores the index into the full list, because skipped chapters make positions differ: if
        // 0 and 2 qualify, position 1 holds 2.
        L.chapters[L.chapter_count] = i;
        const int32_t first = chapter.first_section;
        L.chapter_bitmaps[L.chapter_count] =
            first >= 0 && first < Levels_list.section_count ? bm_load(Levels_list.sections[first].bitmap) : -1;
        ++L.chapter_count;
    }
    L.chapter_mode = true;
    ui_text_button_setup(&L.back, 6, 417, 0, menu_localised(28, "Back"), -1);
}

// Fills the level list from current_chapter while chapter_mode is still set; the frame call flips
// the mode when phase 0 ends. The list may end up empty, and input then accepts just back.
void menu_level_select_open_chapter()
{
    L.level_count = 0;
    L.current = 0;
    load_frames();
    const levels_level* chapter = current_chapter();
    if (!chapter) return;
    const int32_t n = chapter->section_count < LEVELS_MAX_LEVEL_SECTIONS ? chapter->section_count
                                                                          : LEVELS_MAX_LEVEL_SECTIONS;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s = chapter->sections[i];
        if (s < 0 || s >= Levels_list.section_count || !available(s)) continue;
        L.levels[L.level_count] = s;
        L.level_bitmaps[L.level_count] = bm_load(Levels_list.sections[s].bitmap);
        ++L.level_count;
    }
}

// Returns the unchanged cursor at either end, which the input code compares against to avoid
// starting a scroll that goes nowhere. An empty list yields 0.
int32_t menu_level_select_step(bool forward)
{
    const int32_t last = shown_count() - 1;
    if (forward) return L.current < last ? L.current + 1 : L.current;
    return L.current > 0 ? L.current - 1 : 0;
}

int32_t menu_level_select_mouse()
{
    ui_hot_area* controls[LEVEL_SELECT_CONTROLS];
    // Must mirror the numbering set up on entry, with the back button slotted in at 3.
    for (int32_t i = 0, k = 0; i < LEVEL_SELECT_CONTROLS; ++i)
        controls[i] = i == 3 ? static_cast<ui_hot_area*>(&L.back) : &L.controls[k++];
    int32_t hovered = -1;
    return ui_dispatch_mouse(controls, LEVEL_SELECT_CONTROLS, &hovered);
}

void menu_level_select_input(int32_t c)
{
    // Ignoring input during a scroll keeps the cursor and direction fixed until the step is
    // committed.
    if (popup_query(99) || L.scrolling) return;
    const int32_t clicked = menu_level_select_mouse();
    // With no chapter to show there is nothing to scroll or open; only back leaves.
    const bool empty = shown_count() == 0;
    // One action is taken per call, in the order up, down, select, back. An up at the top of the
    // list still uses up the call.
    const bool previous = ctrl_button_repeat(c, MENU_BUTTON_UP, false) || ctrl_stick_pushed(c, 0, 0) ||
                          mouse_button_pressed(MOUSE_WHEEL_UP) || clicked == 1 || clicked == 4 || clicked == 5;
    const bool next = ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || ctrl_stick_pushed(c, 0, 1) ||
                      mouse_button_pressed(MOUSE_WHEEL_DOWN) || clicked == 0 || clicked == 6 || clicked == 7;
    if (!empty && previous) {
        if (menu_level_select_step(false) != L.current) {
            menu_play_sound(MENU_SND_SCROLL_UP);
            L.scrolling = true;
            L.scroll_forward = false;
            L.scroll_progress = 1;
        }
    } else if (!empty && next) {
        if (menu_level_select_step(true) != L.current) {
            menu_play_sound(MENU_SND_SCROLL_DOWN);
            L.scrolling = true;
            L.scroll_forward = true;
            L.scroll_progress = 1;
        }
    } else if (!empty && (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || clicked == 2)) {
        if (L.chapter_mode) {
            // Phase 0 starts the strip's slide out, and the same path serves the way back to the
            // chapters.
            L.phase = 0;
            reset_timers();
            menu_level_select_open_chapter();
            menu_play_sound(MENU_SND_SELECT);
        } else {
            open_difficulty_popup(c);
            L.phase = 4;
            menu_play_sound(MENU_SND_SELECT);
        }
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == 3) {
        if (!L.chapter_mode) {
            L.phase = 0;
            reset_timers();
        } else {
            L.leave_kind = LEVEL_SELECT_LEAVE_BACK;
            L.phase = 5;
        }
        menu_play_sound(MENU_SND_BACK);
    }
}

void menu_level_select_frame()
{
    if (!Pause_menu.active) menu_draw_backdrop(-1);
    menu_fade_step();
    // Phases 3, 4 and 7 are left out because they wait on input, the popup or the exit rather than
    // on time.
    if (L.phase != 3 && L.phase != 4 && L.phase != 7) {
        float& timer = L.timers[L.phase];
        const float seconds = PHASE_SECONDS[L.phase];
        timer -= seconds > 0 ? Frametime / seconds : 1.0f;
        if (L.phase == 6) {
            // Going back needs no closing backdrop, so the phase jumps to 7 and the state is
            // popped later in this same call.
            if (L.leave_kind == LEVEL_SELECT_LEAVE_BACK)
                L.phase = 7;
            else
                menu_set_backdrop_close(1 - (timer > 0 ? timer : 0));
        }
        if (L.phase != 7 && timer <= 0) {
            timer = 0;
            if (L.phase == 6) {
                menu_set_backdrop_close(1);
                L.phase = 7;
                // Returning here puts the level load off to the next call, after the backdrop has
                // been set fully closed.
                return;
            }
            const int32_t from = L.phase;
            L.phase = from + 1;
            if (L.phase == 1) {
                // The lists swap between the slide out and the slide in, when the strip is at its
                // largest offset. Returning to chapters restores the remembered one, while a level
                // list starts at its top.
                L.chapter_mode = !L.chapter_mode;
                L.current = L.chapter_mode ? L.current_chapter : 0;
            }
            // Phase 2 would slide the panel and title in as well, but they did not move during a
            // list switch, so it is skipped.
            if (from == 1 && L.phase == 2) L.phase = 3;
        }
    }
    // A popup closed without a choice hands control back to input.
    if (L.phase == 4 && !popup_query(99)) L.phase = 3;

    // s offsets the strip and p the panel and title, from 0 in place to 1 fully out. A list switch
    // moves s alone; entry and exit move both.
    float s = 0, p = 0;
    switch (L.phase) {
    case 0: s = 1 - L.timers[0]; break;
    case 1: s = L.timers[1]; break;
    case 2: s = p = L.timers[2]; break;
    case 5: s = p = 1 - L.timers[5]; break;
    default: break;
    }
    if (L.phase <= 5) {
        menu_level_select_draw_strip(s);
        menu_level_select_draw_info(p);
        menu_level_select_draw_title(p);
    }
    popup_process();
    if (L.phase == 3) menu_level_select_input(Local_players[0] ? Local_players[0]->settings.controls.controller
                                                               : Ctrl_menu_controller);
    if (L.phase == 7) {
        if (L.leave_kind == LEVEL_SELECT_LEAVE_BACK) {
            gamestate_pop();
            return;
        }
        const levels_section* section = current_section();
        // The section name and difficulty are handed over before the load is started.
        if (section) level_set_next(section->file_name);
        gameplay_set_difficulty(L.difficulty);
        gameplay_begin_level_load();
    }
}

void menu_level_select_draw_strip(float s)
{
    // Slides right by up to 256 pixels: s of 0.5 gives 128.
    const int32_t o = static_cast<int32_t>(512 * s * 0.5f);
    // Runs before the cursor is read, so a finished step is drawn at rest around the new entry in
    // the same call.
    scroll_step();
    const float alpha = menu_fade_alpha();
    // With progress at 0.25 the strip has moved 0.75 * 140 = 105 pixels.
    const int32_t d = L.scrolling ? static_cast<int32_t>((1 - L.scroll_progress) * SCROLL_SPAN) : 0;
    const int32_t count = shown_count();
    const int32_t current_bm = shown_bitmap(L.current);
    // The current picture's framed height spaces its neighbours too. The end of a scroll lines up
    // with the next resting position when this equals SCROLL_SPAN.
    const int32_t H = bitmap_height(current_bm) + bitmap_height(L.frames[1]) + bitmap_height(L.frames[3]);
    const int32_t shift = L.scrolling ? (L.scroll_forward ? -d : d) : 0;
    Clip_top = STRIP_TOP, Clip_height = STRIP_HEIGHT;
    gr_set_color(255, 255, 255, static_cast<int32_t>(255 * alpha));
    const int32_t cx = 372 + o;
    if (count > 0) {
        draw_framed(current_bm, cx, CURRENT_TOP + shift);
        if (L.current > 0) draw_framed(shown_bitmap(L.current - 1), cx, CURRENT_TOP - H + shift);
        if (L.current < count - 1) draw_framed(shown_bitmap(L.current + 1), cx, CURRENT_TOP + H + shift);
        // The entry two away matters just while moving. With H at 140 it rests at 151 + 280 = 431,
        // below the window's end at 370, and comes into view once d passes 61.
        if (L.scrolling) {
            if (L.scroll_forward && L.current + 2 < count)
                draw_framed(shown_bitmap(L.current + 2), cx, CURRENT_TOP + 2 * H - d);
            if (!L.scroll_forward && L.current - 2 >= 0)
                draw_framed(shown_bitmap(L.current - 2), cx, CURRENT_TOP - 2 * H + d);
        }
    }
    menu_set_faded_color(Text_selected_lines_color);
    gr_rect(o + 265, STRIP_TOP, 3, STRIP_HEIGHT, GR_MODE_2D_FLAT, true);
    gr_rect(o + 476, STRIP_TOP, 3, STRIP_HEIGHT, GR_MODE_2D_FLAT, true);
    if (L.star >= 0) {
        int32_t sw = 0, sh = 0;
        bm_get_size(L.star, &sw, &sh);
        const int32_t stars[4][2] = {{o + 247, 98}, {o + 482, 98}, {o + 247, 317}, {o + 482, 317}};
        menu_set_faded_color(Star_bitmap_color);
        for (const auto& xy : stars)
            menu_draw_bitmap_ex_shadowed(L.star, xy[0], xy[1], 16, 16, 0, 0, sw, sh, false, false, GR_MODE_2D_BITMAP);
    }
    menu_set_faded_color(Text_message_color_w);
    const int32_t glyph_h = menu_text_height("\xA9", -1);
    // The glyphs appear at an end only if there is an entry to scroll to there.
    if (L.current > 0)
        for (int32_t x : {o + 254, o + 489}) draw_centred(x, 98 - glyph_h, "\xA9", 1);
    if (L.current < count - 1)
        for (int32_t x : {o + 254, o + 489}) draw_centred(x, 333, "\xAA", 1);
    // Drawn after the pictures so that it covers the neighbours above and below and leaves the
    // current slot, 151 to 291, uncovered.
    menu_set_faded_color(Ghosting_color);
    gr_rect(o + 268, 72, 208, 79, GR_MODE_2D_FLAT, true);
    gr_rect(o + 268, 291, 208, 79, GR_MODE_2D_FLAT, true);
}

void menu_level_select_draw_info(float p)
{
    // Moves left as p grows, opposite to the strip: p of 1 gives -256.
    const int32_t q = static_cast<int32_t>(512 * p * -0.5f);
    menu_set_faded_color(Text_selected_lines_color);
    gr_rect(q + 16, 152, 226, 3, GR_MODE_2D_FLAT, true);
    gr_rect(q + 16, 283, 226, 3, GR_MODE_2D_FLAT, true);
    menu_set_faded_color(Ghosting_color);
    gr_rect(q + 16, 155, 226, 128, GR_MODE_2D_FLAT, true);
    int32_t lengths[10];
    const char* starts[10];
    if (const levels_level* chapter = current_chapter()) {
        const int32_t lines = gr_split_string(lengths, starts, chapter->name, 236, 4, '\0', -1, false);
        menu_set_faded_color(Text_selected_color);
        // Lines stack upwards from the panel: two lines sit at 115 and 135, and a single one at
        // 135.
        for (int32_t i = 0; i < lines; ++i) draw_centred(q + 129, 155 - 20 * (lines - i), starts[i], lengths[i]);
    }
    const levels_section* section = current_section();
    // Level text is shown at rest in phase 3, not during slides or while the difficulty popup
    // holds phase 4.
    if (!section || L.phase != 3) return;
    menu_set_faded_color(Text_unselected_color);
    draw_centred(q + 129, 158, section->name, -1);
    const int32_t lines = gr_split_string(lengths, starts, section->description, 222, 10, '\0', -1, false);
    menu_set_faded_color(Text_selected_color);
    for (int32_t i = 0; i < lines; ++i) draw_centred(q + 129, 190 + 18 * i, starts[i], lengths[i]);
}

void menu_level_select_draw_title(float p)
{
    // The title and footer share one offset, so they leave to the left together with the info
    // panel.
    const int32_t offset = static_cast<int32_t>(-256 * p);
    menu_draw_title(18 + offset, 32, menu_localised(71, "LEVEL SELECT"), Gr_font_title, menu_fade_alpha(), false);
    menu_draw_profile_footer(offset, &L.back);
}
