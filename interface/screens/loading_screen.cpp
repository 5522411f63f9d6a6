// The loading screen and the autosave messages it carries.
#include "interface/screens/loading_screen.h"

#include "audio_input/mouse.h"
#include "core/async_read.h"
#include "core/localize.h"
#include "core/matrix.h"
#include "core/os_shell.h"
#include "core/random.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/screens/front_end_levels.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "player_weapons/profile.h"
#include "world/light.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps a screen alive while blocking loads run. menu_begin_loading_screen picks a picture, resets
// the shared Loading_screen state and registers menu_draw_loading as the progress callback. Each
// pass of that callback that gets to draw is one redraw, moves the fade one step and counts up
// redraws, which also turns the star meshes. menu_loading_overlay ends the screen: it polls until
// both fades are over, removes the callback, unloads the picture and puts the ambient light back.
// The callback is reached from file polling, so the state must be consistent whenever a load may
// poll.
uint8_t loading_screen_shown;
loading_screen_state Loading_screen;
loading_screen_calls Loading_screen_calls;

namespace {

constexpr float TWO_PI = 6.2831853f;
// Both the fade step (1/30 of alpha per redraw) and the redraw limit in wait_for_fade come from
// this, so a changed value keeps the two in agreement.
constexpr int32_t FADE_REDRAWS = 30;
constexpr int32_t WAIT_MS = 2000;
const vector3 CAMERA_POS = {0, 0, -6.5f};
const vector3 CAMERA_DIR = {0, 0, 1};

k3d_mesh* Star_mesh = nullptr;   // "Load_star.zqm"
k3d_mesh* Stars_mesh = nullptr;  // "Load_stars.zqm"
// Set on the first attempt whatever its outcome, so a mesh that failed to load stays null and is
// not looked for again on later screens.
bool Meshes_tried = false;

// Mirrors an x coordinate with the screen's layout: 5.2 stays 5.2 when placement is set and
// becomes -5.2 when it is not.
float side(bool placement, float value) { return placement ? value : -value; }

// Draws both star meshes at one point with their own view, far clip and point light. The far clip
// and the light are undone before returning; the ambient light is not, and menu_loading_overlay
// restores it at the end of the screen.
void draw_meshes(const loading_screen_state& s)
{
    if (!Star_mesh && !Stars_mesh) return;
    matrix3 view;
    matrix_from_forward(&view, &CAMERA_DIR);
    const float far_clip = gr_get_far_clip();
    gr_setup_3d(&view, &CAMERA_POS, 30.0f, true, 0, false, false);
    gr_set_far_clip(1000.0f);
    light_set_ambient(0.3f, 0.3f, 0.3f, 1);
    const vector3 light_pos = {side(s.placement, 2.5f), -3.5f, 18.0f};
    // A negative index means no light was created; the meshes are then drawn with the ambient
    // light alone.
    const int32_t lamp_index = light_create_point(-1, &light_pos, 20.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0);
    // Only this redraw's light joins the list; the level's own lights stay as they were.
    light* lamp = lamp_index >= 0 ? light_get(lamp_index) : nullptr;
    if (lamp) light_list_append(lamp);
    float star = 0, stars = 0;
    loading_star_angles(s.redraws, &star, &stars);
    const vector3 at = {side(s.placement, 5.2f), -3.8f, 20.0f};
    const vector3 x_axis = {1, 0, 0}, y_axis = {0, 1, 0};
    matrix3 star_turn, stars_turn;
    matrix_from_axis_angle(&star_turn, &x_axis, star);
    matrix_from_axis_angle(&stars_turn, &y_axis, stars);
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.alpha = 255;
    gr_set_color(255, 255, 255, 255);
    mesh_queue_begin();
    if (Stars_mesh) k3d_queue_render(Stars_mesh, &at, &stars_turn, &params, -1);
    if (Star_mesh) k3d_queue_render(Star_mesh, &at, &star_turn, &params, -1);
    mesh_queue_draw();
    // Taken off the list before the release, so the list does not keep a light that has been given
    // back.
    if (lamp) light_list_remove(lamp);
    if (lamp_index >= 0) light_release(lamp_index);
    gr_set_far_clip(far_clip);
}

// Draws the four text lines of the chosen character at y 248, 263, 278 and 293. The last record of
// the list is a special case: its lines stand alone at x 20, without labels.
void draw_level_lines(const loading_screen_state& s)
{
    const front_end_char* record = front_end_char_get(s.chosen_char);
    if (!record) return;
    const int32_t font = Gr_font_interface;
    int32_t y = 448 - 200;
    const bool last = s.chosen_char == front_end_char_count() - 1;
    const char* labels[4] = {"", "", "", ""};
    int32_t label_width = 0;
    // The widest of the four labels sets where the second column starts, so the character's texts
    // line up whatever the language.
    if (!last) {
        for (int32_t i = 0; i < 4; ++i) {
            labels[i] = menu_localised(730 + i, "");
            const int32_t w = menu_text_width(labels[i], font);
            if (w > label_width) label_width = w;
        }
    }
    for (int32_t i = 0; i < 4; ++i, y += 15) {
        gr_set_color(255, 255, 255, 255);
        if (!last) {
            menu_draw_text(20, y, labels[i], font, GR_MODE_2D_BITMAP);
            menu_draw_text(20 + label_width, y, record->text[i], font, GR_MODE_2D_BITMAP);
        } else {
            menu_draw_text(20, y, record->text[i], font, GR_MODE_2D_BITMAP);
        }
    }
}

void load_meshes()
{
    if (Meshes_tried) return;
    Meshes_tried = true;
    Stars_mesh = k3d_load("Load_stars.zqm", 1, nullptr, 0, 0);
    Star_mesh = k3d_load("Load_star.zqm", 1, nullptr, 0, 0);
}

// Polls the file layer until the fade in that direction has ended, 30 redraws or 2 s at most.
void wait_for_fade(const bool& fading)
{
    // The flag is taken by reference because menu_draw_loading clears it from inside
    // progress_poll; a copy would never change and each wait would run to its limit.
    const int32_t first = Loading_screen.redraws, start = timer_get(1000);
    // The passes bound it too, should the clock stand still.
    for (int32_t pass = 0; fading && Loading_screen.redraws - first < FADE_REDRAWS && pass < WAIT_MS &&
                           timer_get(1000) - start < WAIT_MS;
         ++pass) {
        const int32_t before = Loading_screen.redraws;
        progress_poll();
        // Sleeps only when the poll produced no redraw, which keeps the loop from spinning between
        // callbacks.
        if (Loading_screen.redraws == before) os_sleep(1);
    }
}

} // namespace

// The count is reduced before it becomes a float, so the angles stay exact however long the
// program runs. The star turns once in 75 redraws and the stars once in 120: after 15 redraws the
// star is at 72 degrees and the stars at 45.
void loading_star_angles(int32_t redraws, float* star, float* stars)
{
    *star = std::fmod(static_cast<float>(redraws % 75) * (TWO_PI / 75.0f), TWO_PI);
    *stars = std::fmod(static_cast<float>(redraws % 120) * (TWO_PI / 120.0f), TWO_PI);
}

// Character and picture are packed into one number, character * 3 + picture, so 7 means character
// 2, picture 1. This needs LEVELS_MAX_LOADING_BGS to be no more than 3. On false the two outputs
// are left untouched.
bool loading_choose_picture(int32_t last_choice, int32_t* chosen_char, int32_t* chosen_picture)
{
    // Room for 10 characters with 3 pictures each, which is why the loop below also stops at 10.
    int32_t candidates[30];
    int32_t count = 0;
    const int32_t chars = front_end_char_count();
    for (int32_t c = 0; c < chars && c < 10; ++c) {
        const front_end_char* record = front_end_char_get(c);
        for (int32_t p = 0; record && p < LEVELS_MAX_LOADING_BGS; ++p)
            if (record->loading_bg[p][0]) candidates[count++] = c * 3 + p;
    }
    if (count == 0) return false;
    // With a single candidate it is taken even if the last screen showed it too.
    int32_t pick = candidates[0];
    if (count > 1) {
        // Another one than the last screen's, when the last one is still a candidate.
        int32_t others[30], n = 0;
        for (int32_t i = 0; i < count; ++i)
            if (candidates[i] != last_choice) others[n++] = candidates[i];
        pick = n > 0 ? others[zq2::rand() % n] : candidates[0];
    }
    *chosen_char = pick / 3;
    *chosen_picture = pick % 3;
    return true;
}

// Codes 1 and 4 go through the string table; the others are built here because they insert the
// location or profile name. An unknown code gives an empty string, which menu_loading_message
// ignores.
void loading_autosave_text(int32_t code, char* out, int32_t size)
{
    const char* place = Loading_screen.location_name;
    const char* profile = Profile_slots[0].name;
    switch (code) {
    case 1: std::snprintf(out, size, "%s", menu_localised(770, "Saving game.")); break;
    case 2: std::snprintf(out, size, "Memory unit not found in %s.  Skipping autosave.", place); break;
    case 3:
        std::snprintf(out, size, "Memory unit in %s is not properly setup for Zanquore%s II.  Skipping autosave.", place,
                      "\xB7");
        break;
    case 4: std::snprintf(out, size, "%s", menu_localised(78, "Autosaving failed.")); break;
    case 5:
        std::snprintf(out, size, "Memory unit in %s does not contain the profile %s.  Autosave failed.", place, profile);
        break;
    case 6:
        std::snprintf(out, size, "Memory unit in %s contains a different profile with the name %s.  Autosave failed.",
                      place, profile);
        break;
    default: out[0] = '\0'; break;
    }
}

void menu_begin_loading_screen(int placement)
{
    loading_screen_state& s = Loading_screen;
    std::snprintf(s.location_name, sizeof s.location_name, "%s", "hard disk");
    // A screen begun while another is still up must drop the old pack first, since its name is
    // overwritten below. After menu_loading_overlay the name is already empty.
    if (s.active && s.pack[0]) peg_unload(s.pack, PEG_OWNER_CALLER);
    s.bitmap = -1;
    s.pack[0] = '\0';
    if (loading_choose_picture(s.last_choice, &s.chosen_char, &s.chosen_picture)) {
        s.last_choice = s.chosen_char * 3 + s.chosen_picture;
        const front_end_char* record = front_end_char_get(s.chosen_char);
        std::snprintf(s.pack, sizeof s.pack, "interface-%s.peg", record->display.name);
        peg_load(s.pack, nullptr, 0, PEG_OWNER_CALLER, 1, 2);
        s.bitmap = bm_load(record->loading_bg[s.chosen_picture]);
    } else {
        s.chosen_char = s.chosen_picture = -1;
    }
    // Clears the outcome of the previous screen, so menu_show_autosave_result has to be called
    // after this function for its message to appear.
    s.autosave_code = -1;
    // Saved because draw_meshes overwrites the ambient light; loading_record_ambient can replace
    // the saved values before they are put back.
    light_get_ambient(&s.ambient[0], &s.ambient[1], &s.ambient[2]);
    // While the legal screen stays up, nothing is painted over it.
    const bool legal_screen = Loading_screen_calls.legal_screen_watch && Loading_screen_calls.legal_screen_watch();
    if (!legal_screen) {
        gr_clear();
        gr_set_color(0, 0, 0, 255);
        gr_rect(0, 0, gr_screen_width(), gr_screen_height(), GR_MODE_2D_FLAT, false);
    }
    gr_set_color(255, 255, 255, 255);
    s.placement = placement != 0;
    light_clear_all();
    load_meshes();
    s.active = true;
    loading_screen_shown = 1;
    s.fading_in = true;
    s.fading_out = false;
    s.alpha = 0;
    s.tip = Loading_screen_calls.tip_pick ? Loading_screen_calls.tip_pick() : -1;
    // Registered last, after the picture, fade and tip that the callback reads have been set.
    progress_set_callback(menu_draw_loading, 16);
}

// Does one redraw, from back to front: picture, meshes, texts, tip, then the black fade over
// everything.
void menu_draw_loading(int32_t)
{
    loading_screen_state& s = Loading_screen;
    if (Close_requested && Loading_screen_calls.quit_program) Loading_screen_calls.quit_program();
    // Returns before the fade and the redraw count, so the fade in starts only once the legal
    // screen has gone.
    if (Loading_screen_calls.legal_screen_watch && Loading_screen_calls.legal_screen_watch()) return;
    // Drawing may itself reach the file layer's polling and come back here; the nested call leaves
    // without drawing or moving the fade.
    if (s.drawing) return;
    s.drawing = true;
    if (s.fading_in) {
        s.alpha += 1.0f / FADE_REDRAWS;
        if (s.alpha >= 1) {
            s.alpha = 1;
            s.fading_in = false;
        }
    } else if (s.fading_out) {
        s.alpha -= 1.0f / FADE_REDRAWS;
        if (s.alpha <= 0) {
            s.alpha = 0;
            s.fading_out = false;
        }
    }
    gr_reset_clip();
    gr_clear();
    gr_clear();
    if (s.bitmap >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(s.bitmap, &w, &h);
        gr_set_color(255, 255, 255, 255);
        if (w > 0 && h > 0) gr_bitmap_ex(s.bitmap, 0, 0, w, 448, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
    }
    draw_meshes(s);

    gr_set_color_rec(&Text_selected_color);
    menu_draw_text(s.placement ? 40 : 135, 448 - 48, menu_localised(74, "LOADING..."), Gr_font_bigtitle,
                   GR_MODE_2D_BITMAP);
    draw_level_lines(s);
    if (s.autosave_code >= 1 && s.autosave_code <= 6) {
        char text[256];
        loading_autosave_text(s.autosave_code, text, sizeof text);
        menu_loading_set_color(Text_loading_color);
        menu_loading_message(text);
    }
    if (s.tip >= 0 && Loading_screen_calls.tip_draw) {
        gr_set_color(255, 255, 255, 255);
        Loading_screen_calls.tip_draw(s.tip, 30, 115, Gr_font_interface, 250);
    }
    if (s.alpha < 1) {
        // The fade is a black cover that thins as alpha grows: at alpha 0.25 its opacity is 0.75 *
        // 255, cut to 191.
        gr_set_color(0, 0, 0, static_cast<int32_t>((1 - s.alpha) * 255));
        gr_rect(0, 0, gr_screen_width(), gr_screen_height(), GR_MODE_2D_FLAT, false);
    }
    // Frames of a load are never held back by the frame-rate cap.
    gr_frame_cap_request = 0;
    gr_flip();
    // Not reset between screens, so the stars carry on from the angle where the last screen left
    // them.
    ++s.redraws;
    s.drawing = false;
    gr_set_bitmaps(-1, -1);
}

// Ends the loading screen and returns at once if none is up, so callers may call it twice.
void menu_loading_overlay()
{
    loading_screen_state& s = Loading_screen;
    if (!s.active) return;
    wait_for_fade(s.fading_in);
    // Cleared even if the wait hit its limit, because menu_draw_loading looks at fading_in first
    // and would not start the fade out while it is set.
    s.fading_in = false;
    s.fading_out = true;
    wait_for_fade(s.fading_out);
    s.fading_out = false;
    gr_set_color(0, 0, 0, 255);
    gr_rect(0, 0, gr_screen_width(), gr_screen_height(), GR_MODE_2D_FLAT, false);
    // The callback goes before the pack, so no redraw can use the picture once it is unloaded.
    progress_set_callback(nullptr, 16);
    if (s.pack[0]) peg_unload(s.pack, PEG_OWNER_CALLER);
    s.pack[0] = '\0';
    s.bitmap = -1;
    s.active = false;
    loading_screen_shown = 0;
    light_set_ambient(s.ambient[0], s.ambient[1], s.ambient[2], 1);
    // Clicks made while loading are dropped.
    for (int i = 0; i < 3; ++i) mouse_poll();
    mouse_reset();
}

void menu_show_autosave_result(int code) { Loading_screen.autosave_code = code >= 1 && code <= 6 ? code : -1; }

void menu_loading_set_color(const color& c) { gr_set_color(c.r, c.g, c.b, c.a); }

void menu_set_rgba(int32_t r, int32_t g, int32_t b, int32_t a) { gr_set_color(r, g, b, a); }

// Wraps the text to 362 pixels and at most ten lines, in the colour set by the caller. More lines
// start higher up: three give 448 - 27 - 90 = 331, then 349 and 367.
void menu_loading_message(const char* text)
{
    if (!text || !text[0]) return;
    const int32_t font = Gr_font_interface;
    const int32_t width = 512 - 150;
    int32_t lengths[10];
    const char* starts[10];
    const int32_t lines = gr_split_string(lengths, starts, text, width, 10, '\0', font, false);
    int32_t y = 448 - lines * 9 - 90;
    for (int32_t i = 0; i < lines; ++i, y += 18) {
        char line[256];
        // The split lines point into the original text and have no terminator of their own, so
        // each is copied by its length.
        std::snprintf(line, sizeof line, "%.*s", lengths[i], starts[i]);
        // Centres the line on x 199: one 100 pixels wide starts at 149.
        const int32_t x = width / 2 + 18 - menu_text_width(line, font) / 2;
        menu_draw_text(x, y, line, font, GR_MODE_2D_BITMAP);
    }
}

// Replaces the ambient light that menu_loading_overlay will apply, for a load that sets a new one
// while the screen is up.
void loading_record_ambient(float r, float g, float b)
{
    Loading_screen.ambient[0] = r;
    Loading_screen.ambient[1] = g;
    Loading_screen.ambient[2] = b;
}
