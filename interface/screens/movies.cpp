// The movie and concept-art browser: stepping with wrap and group jumps, one concept package at a
// time, playing a movie between the music stop and restart, and the fade back afterwards.
#include "interface/screens/movies.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/movie.h"
#include "audio_input/music.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <algorithm>
#include <cstdio>

// Shows one entry of a movie or concept-art list at a time and lets the player step through it.
// menu_movies_set_mode has to run before menu_movies_enter, which takes the list length, the
// unlocked share and the first picture from that mode. menu_movies_frame then moves a phase number
// along, from slide in through active and slide out to the pop. Input is read in the active phase
// alone, and a step goes through step_to and index_changed, so bitmap and package follow the
// index. Drawing reads the same state and settles whether the entry counts as locked.
movies_state Movies = [] {
    movies_state s{};
    s.picture = s.package = s.arrow_bm = s.padlock_bm = -1;
    return s;
}();
ui_control Movies_left, Movies_right;
ui_text_button Movies_view, Movies_done;

namespace {

movies_state& B = Movies;

// Timers run from 1 down to 0 and lose Frametime / seconds a frame: at 0.25 seconds a frame of
// 0.05 takes off 0.2, so a slide lasts five such frames.
constexpr float BACKDROP_SECONDS = 1.0f;
constexpr float SLIDE_SECONDS = 0.25f;
const char* const LOCKED_NAME = "?????????" "???????????";

void load_package(const char* peg) { peg_load(peg, nullptr, 0, PEG_OWNER_CALLER, 1, 2); }
void release_package(const char* peg) { peg_unload(peg, PEG_OWNER_CALLER); }

// Null for an index outside the list, which covers index 0 of an empty list; callers take null as
// "not locked" and draw no name for it.
const unlock_rule* rule_of(int32_t index)
{
    if (index < 0 || index >= B.total) return nullptr;
    return B.mode == MOVIES_MODE_MOVIES ? &Levels_list.movies[index].unlock : &Levels_list.pictures[index].unlock;
}

// -1 in movie mode, for an index outside the list, and for a picture whose package number is not
// in the package table.
int32_t package_of(int32_t index)
{
    if (B.mode != MOVIES_MODE_CONCEPTS || index < 0 || index >= B.total) return -1;
    const int32_t k = Levels_list.pictures[index].package;
    return k >= 0 && k < Levels_list.package_count ? k : -1;
}

// Does nothing when no package is loaded, so entering and leaving may both call it. The file name
// is looked up through B.package, so that is cleared last, and the picture handle goes with it
// because its bitmap came from the package.
void release_loaded()
{
    if (B.package < 0) return;
    Movies_calls.release_package(Levels_list.packages[B.package].peg_file);
    mem_group_release(&B.group);
    B.package = -1;
    B.picture = -1;
}

void look_up_picture()
{
    if (B.total <= 0) {
        B.picture = -1;
        return;
    }
    B.picture = B.mode == MOVIES_MODE_MOVIES ? bm_load(Levels_list.movies[B.index].bitmap)
                                             : bm_load(Levels_list.pictures[B.index].file_name);
}

// Loads the current picture's package whole, in the browser's own release group.
void load_current_package()
{
    const int32_t k = package_of(B.index);
    if (k < 0) return;
    B.picture_state = MOVIES_PICTURE_LOADING;
    // The group is current only around the load call, so that what the package takes lands in
    // B.group, which release_loaded gives back as one.
    mem_group_set_current(&B.group);
    Movies_calls.load_package(Levels_list.packages[k].peg_file);
    mem_group_set_current(nullptr);
    // Recorded before the lookup; release_loaded and index_changed both go by this number.
    B.package = k;
    B.picture_state = MOVIES_PICTURE_LOADED;
    look_up_picture();
}

void index_changed()
{
    // Compares packages, not pictures: stepping between two pictures of package 0 only looks up
    // another bitmap, while stepping from package 0 to package 1 releases the first before loading
    // the second, so two are not held at once.
    if (B.mode == MOVIES_MODE_CONCEPTS && package_of(B.index) != B.package) {
        release_loaded();
        load_current_package();
    } else {
        look_up_picture();
    }
}

void step_to(int32_t index, int32_t sound)
{
    // In a list of one entry a step wraps to the same index, (0 + 1) % 1 = 0, and then neither
    // sounds nor looks anything up.
    if (index == B.index) return;
    B.index = index;
    menu_play_sound(sound);
    index_changed();
}

void play_current()
{
    // Select reaches this in both modes, so concept mode, an empty list and a locked movie are
    // turned away here.
    if (B.mode != MOVIES_MODE_MOVIES || B.total <= 0 || menu_movies_locked(B.index)) return;
    Movies_calls.stop_music();
    Movies_calls.play(Levels_list.movies[B.index].file_name, MOVIE_ANY_KEY_SKIPS);
    Movies_calls.start_music();
    // The slide-in timer had run down to 0 on entry. With all timers full again, phase 0 opens the
    // backdrop and then runs on into the slide in and the active phase, as on a first visit.
    for (float& t : B.timers) t = 1.0f;
    B.phase = 0;
    menu_set_backdrop_close(1.0f);
}

int32_t text_height(int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, "X", -1, font);
    return h;
}

void centred_at(int32_t x, int32_t y, const char* text, int32_t font)
{
    menu_draw_text(x - menu_text_width(text, font) / 2, y, text, font, GR_MODE_2D_BITMAP);
}

void draw_picture(int32_t s)
{
    const int32_t W = gr_virtual_width();
    const bool locked = B.picture_state == MOVIES_PICTURE_LOCKED;
    const int32_t bm = locked ? B.padlock_bm : B.picture;
    if (bm >= 0 && B.picture_state != MOVIES_PICTURE_LOADING) {
        int32_t bw = 0, bh = 0;
        bm_get_size(bm, &bw, &bh);
        if (bw > 0 && bh > 0) {
            // The smaller ratio fits the bitmap into 320 x 240 with its proportions kept: 640 x
            // 240 gives min(0.5, 1.0) = 0.5, so 320 x 120.
            const float scale = std::min(320.0f / static_cast<float>(bw), 240.0f / static_cast<float>(bh));
            int32_t w = static_cast<int32_t>(bw * scale), h = static_cast<int32_t>(bh * scale);
            const bool dimmed = B.mode == MOVIES_MODE_CONCEPTS && !locked;
            // Only the width shrinks for a concept picture, 320 becoming 256; the height stays.
            // The padlock is drawn neither narrowed nor dimmed.
            if (dimmed) w = static_cast<int32_t>(w * 0.8f);
            const int32_t level = dimmed ? 100 : 255;
            gr_set_color(level, level, level, menu_fade_alpha_byte());
            gr_bitmap_ex(bm, W / 2 + s - w / 2, 206 - h / 2, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
        }
    }
    const char* over = B.picture_state == MOVIES_PICTURE_LOADING ? menu_localised(43, "LOADING")
                       : locked                                  ? menu_localised(42, "LOCKED")
                                                                 : nullptr;
    if (over) {
        menu_set_faded_color(Text_selected_color);
        centred_at(W / 2 + s, 206 - text_height(Gr_font_title) / 2, over, Gr_font_title);
    }
}

void draw(float offset)
{
    const int32_t W = gr_virtual_width(), H = gr_virtual_height();
    // Offset 1 moves the page half a screen to the left and 0 leaves it in place: at a width of
    // 512, offset 0.5 gives s = -128.
    const int32_t s = -static_cast<int32_t>(offset * W / 2);
    const unlock_rule* rule = rule_of(B.index);
    // The lock is worked out again on each draw, so it follows a step to another entry without
    // index_changed knowing about it. Leaving a locked entry gives SHOWN, which draws the same as
    // LOADED.
    if (rule && menu_movies_locked(B.index)) B.picture_state = MOVIES_PICTURE_LOCKED;
    else if (B.picture_state == MOVIES_PICTURE_LOCKED) B.picture_state = MOVIES_PICTURE_SHOWN;

    menu_draw_box(W / 2 + s - 175, H - 111, 350, 31, Ghosting_heavy_color, Text_selected_color);
    if (B.arrow_bm >= 0 && B.total > 0) {
        int32_t bw = 0, bh = 0;
        bm_get_size(B.arrow_bm, &bw, &bh);
        menu_set_faded_color(Text_selected_color);
        gr_bitmap_ex(B.arrow_bm, W + s - 62, H / 2 - 50, 32, 32, 0, 0, bw, bh, true, false, GR_MODE_2D_BITMAP, true);
        gr_bitmap_ex(B.arrow_bm, s + 30, H / 2 - 50, 32, 32, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
    }
    menu_set_faded_color(Text_message_color_w);
    // A null rule means there is no current entry, so this test also guards the table reads below.
    if (rule && B.picture_state != MOVIES_PICTURE_LOADING) {
        if (B.picture_state == MOVIES_PICTURE_LOCKED) {
            centred_at(W / 2 + s, H - 106, LOCKED_NAME, -1);
            menu_unlock_text(rule->section, rule->threshold, rule->objective, s);
        } else if (B.mode == MOVIES_MODE_MOVIES) {
            centred_at(W / 2 + s, H - 106, Levels_list.movies[B.index].name, -1);
        } else {
            const int32_t g = Levels_list.pictures[B.index].package >= 0
                                  ? Levels_list.packages[Levels_list.pictures[B.index].package].group
                                  : 0;
            char line[64];
            // Numbers the picture within its group: if the group starts at picture 12, index 14 is
            // shown as 3.
            std::snprintf(line, sizeof line, "%s %d", Levels_list.concept_groups[g].name,
                          B.index - Levels_list.concept_groups[g].first_picture + 1);
            centred_at(W / 2 + s, H - 106, line, -1);
        }
    }
    menu_draw_title(s + 18, 32, B.title, Gr_font_title, -1.0f, false);
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", B.total > 0 ? B.index + 1 : 0, B.total);
    menu_set_faded_color(Text_message_color_w);
    menu_draw_text(W - 18 - menu_text_width(counter, -1), H - 75 - text_height(-1), counter, -1, GR_MODE_2D_BITMAP);
    char share[32];
    std::snprintf(share, sizeof share, "%3.2f%%", B.unlocked_fraction * 100.0f);
    const int32_t cx = s + (W / 2 - 175) / 2, th = text_height(-1);
    centred_at(cx, H - 2 * th - 80, share, -1);
    centred_at(cx, H - th - 75, menu_localised(851, "UNLOCKED"), -1);

    if (B.mode == MOVIES_MODE_CONCEPTS) {
        const char* glyph[1] = {"\xA9\xAA "};
        const char* label[1] = {menu_localised(703, "Category")};
        menu_button_bar(true, 18, 0, 1, glyph, label);
    } else {
        ui_text_button_place(&Movies_view, 6 + s, 386);
        Movies_view.render(false);
    }
    ui_text_button_place(&Movies_done, 6 + s, 417);
    Movies_done.render(false);
    draw_picture(s);
}

} // namespace

// movies_calls_reset has to list the same five functions in the same order.
movies_calls Movies_calls = {movie_play, snd_stream_stop, menu_play_music, load_package, release_package};

void movies_calls_reset() { Movies_calls = {movie_play, snd_stream_stop, menu_play_music, load_package, release_package}; }

// A null title becomes an empty one, and a title longer than the 63 characters that fit is cut.
void menu_movies_set_mode(int32_t mode, const char* title)
{
    B.mode = mode;
    std::snprintf(B.title, sizeof B.title, "%s", title ? title : "");
}

bool menu_movies_locked(int32_t index)
{
    const unlock_rule* rule = rule_of(index);
    return rule && !levels_rule_passes(0, *rule);
}

// Finds the first group that starts at or after index, which in the middle of a group is the
// following one: with starts 0, 10 and 20, index 0 gives group 0 and index 5 gives group 1.
int32_t menu_movies_jump_group(int32_t index)
{
    for (int32_t g = 0; g < LEVELS_CONCEPT_GROUPS; ++g)
        if (Levels_list.concept_groups[g].first_picture >= index) return g;
    return 0;  // past the last group's first picture: the next group wraps to the first
}

void menu_movies_enter(int previous)
{
    // Coming back from the controller screen keeps the entry, the phase and the loaded package as
    // they were.
    if (previous == GS_CONTROLLER_LOST) return;
    menu_reset_input();
    for (float& t : B.timers) t = 1.0f;
    B.phase = 1;
    B.arrow_bm = bm_load("starrow_32.tga");
    B.padlock_bm = bm_load("ex_padlock.tga");
    B.index = 0;
    B.total = B.mode == MOVIES_MODE_MOVIES ? Levels_list.movie_count : Levels_list.picture_count;
    int32_t unlocked = 0;
    for (int32_t i = 0; i < B.total; ++i) unlocked += menu_movies_locked(i) ? 0 : 1;
    B.unlocked_fraction = B.total > 0 ? static_cast<float>(unlocked) / static_cast<float>(B.total) : 0.0f;
    release_loaded();
    B.load_armed = false;
    if (B.mode == MOVIES_MODE_MOVIES) {
        B.picture_state = MOVIES_PICTURE_SHOWN;
        look_up_picture();
    } else {
        // The load itself waits until the slide in is over; until then the entry shows the loading
        // text.
        B.picture_state = B.total > 0 ? MOVIES_PICTURE_LOADING : MOVIES_PICTURE_SHOWN;
    }
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    Movies_left.x = 30;
    Movies_left.y = 175;
    Movies_right.x = 450;
    Movies_right.y = 175;
    Movies_left.w = Movies_left.h = Movies_right.w = Movies_right.h = 32;
    ui_text_button_setup(&Movies_view, 6, 386, 0, menu_localised(41, "View"), Gr_font_interface);
    ui_text_button_setup(&Movies_done, 6, 417, 0, menu_localised(34, "Done"), Gr_font_interface);
    Movies_view.disabled = B.mode == MOVIES_MODE_MOVIES ? 0 : 1;
    ui_dispatch_reset();
}

void menu_movies_input(int32_t c)
{
    ui_hot_area* controls[4] = {&Movies_left, &Movies_right, &Movies_done, &Movies_view};
    // The result is an index into controls, so the tests below depend on this order. View stands
    // last so that concept mode can leave it out by passing 3.
    const int32_t clicked = ui_dispatch_mouse(controls, B.mode == MOVIES_MODE_MOVIES ? 4 : 3, nullptr);
    const bool any = B.total > 0;
    if (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false) || mouse_button_pressed(MOUSE_WHEEL_UP) || clicked == 0) {
        // Adding the total first keeps the left side from going negative: index 0 of 8 gives 7 % 8
        // = 7.
        if (any) step_to((B.index + B.total - 1) % B.total, MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN) ||
               clicked == 1) {
        if (any) step_to((B.index + 1) % B.total, MENU_SND_SCROLL_DOWN);
    } else if (B.mode == MOVIES_MODE_CONCEPTS && any && ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        const int32_t g = (menu_movies_jump_group(B.index) + 1) % LEVELS_CONCEPT_GROUPS;
        const int32_t first = Levels_list.concept_groups[g].first_picture;
        // A group that starts past the end of the list is ignored.
        if (first < B.total) step_to(first, MENU_SND_SCROLL_UP);
    } else if (B.mode == MOVIES_MODE_CONCEPTS && any && ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        const int32_t g = (menu_movies_jump_group(B.index) + 4) % LEVELS_CONCEPT_GROUPS;
        const int32_t first = Levels_list.concept_groups[g].first_picture;
        if (first < B.total) step_to(first, MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || clicked == 3) {
        play_current();
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == 2) {
        // Released before the slide out, so a concept page leaves without its picture.
        release_loaded();
        menu_play_sound(MENU_SND_BACK);
        B.phase = 3;
    }
}

void menu_movies_frame()
{
    menu_fade_step();
    if (B.phase == 0 || B.phase == 1 || B.phase == 3) {
        const float seconds = B.phase == 0 ? BACKDROP_SECONDS : SLIDE_SECONDS;
        float& t = B.timers[B.phase];
        t -= Frametime / seconds;
        if (B.phase == 0) menu_set_backdrop_close(t > 0 ? t : 0);
        if (t <= 0) {
            t = 0;
            // Arms the load as the slide in ends. It then runs below, after this frame's draw,
            // which has put up the loading text.
            if (B.phase == 1 && B.mode == MOVIES_MODE_CONCEPTS && B.total > 0) B.load_armed = true;
            ++B.phase;
        }
    }
    if (B.phase == 1) draw(B.timers[1]);
    else if (B.phase == 2) draw(0);
    else if (B.phase == 3) draw(1 - B.timers[3]);
    Front_end_popups.process();
    if (B.phase == 2) {
        if (B.load_armed) {
            B.load_armed = false;
            load_current_package();
        }
        if (!Front_end_popups.query(99)) menu_movies_input(Ctrl_menu_controller);
    }
    if (B.phase == 4) {
        // Phase 5 has no branch here, so the pop is asked for once even if another frame runs.
        B.phase = 5;
        gamestate_pop();
    }
}
