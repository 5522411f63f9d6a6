// The main menu screen: phases, buttons, logo, character, choices and the return from a level
// that failed.
#include "interface/screens/main_menu.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "interface/front_end.h"
#include "interface/screens/front_end_levels.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/menu_character.h"
#include "interface/levels_table.h"
#include "models/character.h"
#include "models/animation.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/profile.h"
#include "world/light.h"

#include <cstdio>
#include <cstring>

// Runs the main menu as a row of numbered phases held in Menu_main. Phases 0 to 2 restore the last
// used profile, 3 and 4 open the backdrop, 6 and 7 slide in the logo and the buttons, 8 waits for
// input, 9 slides everything out and 10 carries out the choice. menu_main_enter picks the starting
// phase from the state the player came from, and menu_main_frame steps, draws and reads input once
// per frame. A choice passes from menu_main_input through menu_main_prompts, which may ask first,
// to proceed and at last carry_out.
menu_main_state Menu_main;
menu_star_button Menu_main_buttons[MENU_MAIN_BUTTONS];
menu_main_char_slot Menu_main_chars[2];

// The camera looks down negative z from z 6.5 and the default model position is at z 3, so the
// character stands 3.5 units in front of it.
vector3 Mainmenu_cam_dir = {0, 0, -1};
vector3 Mainmenu_cam_pos = {0, 0, 6.5f};
float Mainmenu_cam_fov = 30;
vector3 Mainmenu_render_pos = {0.4f, -0.1f, 3.0f};
vector3 Mainmenu_ambient_color = {0.3f, 0.3f, 0.3f};
vector3 Mainmenu_light_1_pos = {0.4f, 1.5f, 6.0f};
color Mainmenu_light_1_color = {128, 128, 128, 255};
vector3 Mainmenu_light_2_pos = {0.4f, 1.5f, 6.0f};
color Mainmenu_light_2_color = {128, 128, 128, 255};

namespace {

// These commands write straight into the variables above, which menu_main_render_character reads
// on each call, so a change shows on the next drawn frame. The field of view and model position
// matter only where the character's record has none of its own.
CONSOLE_VECTOR(Mainmenu_cam_dir_cmd, "Mainmenu_cam_dir", "Sets vector", Mainmenu_cam_dir);
CONSOLE_VECTOR(Mainmenu_cam_pos_cmd, "Mainmenu_cam_pos", "Sets vector", Mainmenu_cam_pos);
CONSOLE_FLOAT(Mainmenu_cam_fov_cmd, "Mainmenu_cam_fov", "Sets Mainmenu_cam_fov", Mainmenu_cam_fov);
CONSOLE_VECTOR(Mainmenu_render_pos_cmd, "Mainmenu_render_pos", "Sets vector", Mainmenu_render_pos);
CONSOLE_VECTOR(Mainmenu_ambient_color_cmd, "Mainmenu_ambient_color", "Sets vector", Mainmenu_ambient_color);
CONSOLE_VECTOR(Mainmenu_light_1_pos_cmd, "Mainmenu_light_1_pos", "Sets vector", Mainmenu_light_1_pos);
CONSOLE_COLOR(Mainmenu_light_1_color_cmd, "Mainmenu_light_1_color", "Sets color", Mainmenu_light_1_color);
CONSOLE_VECTOR(Mainmenu_light_2_pos_cmd, "Mainmenu_light_2_pos", "Sets vector", Mainmenu_light_2_pos);
CONSOLE_COLOR(Mainmenu_light_2_color_cmd, "Mainmenu_light_2_color", "Sets color", Mainmenu_light_2_color);

// Seconds per phase, indexed by phase number. A phase of length 0 ends in a single step, except 8
// and 10, which step_phase does not advance.
constexpr float PHASE_LENGTH[MENU_MAIN_PHASES] = {0, 0, 0, 0, 0.5f, 0, 0.25f, 0.25f, 0, 0.25f, 0};
constexpr int32_t FADE_MS = 900;

// Label slots of the buttons; the built-in texts stand in until strings.tbl names them.
const char* Button_labels[MENU_MAIN_BUTTONS];
const char* const* Button_label_slots[MENU_MAIN_BUTTONS];

// Gives the address of a label pointer, not the text itself, so the result must outlive the call:
// it is either the string table's slot or an entry of Button_labels.
const char* const* label_slot(int32_t index)
{
    static const struct {
        int32_t id;
        const char* text;
    } labels[MENU_MAIN_BUTTONS] = {{780, "NEW GAME"}, {781, "BOT MATCH"}, {85, "PROFILES"},
                                   {44, "OPTIONS"},   {25, "EXTRAS"},     {778, "QUIT"}};
    // The count is checked before the lookup so that an id past the end of a short string table
    // falls back to the built-in text.
    if (lang_string_count() > labels[index].id) {
        const char* const* slot = lang_xstr(labels[index].text, labels[index].id);
        if (slot && *slot && (*slot)[0]) return slot;
    }
    Button_labels[index] = labels[index].text;
    return &Button_labels[index];
}

// Starts the slide out. The choice is only stored here and takes effect in carry_out once phase 10
// is reached.
void proceed(int32_t choice)
{
    Menu_main.phase = 9;
    Menu_main.choice = choice;
    menu_start_fade_out(FADE_MS);
}

// The form the popups need, a callback without arguments; menu_main_prompts stores the choice
// before it opens the popup.
void proceed_stored() { proceed(Menu_main.choice); }

// The choice once the buttons have slid out.
void carry_out()
{
    menu_main_state& m = Menu_main;
    const int32_t choice = m.choice;
    // Cleared before acting, because the phase stays at 10 and menu_main_prompts calls this again
    // on each further frame; those calls then end in the default case.
    m.choice = MENU_CHOICE_NONE;
    int32_t push = -1;
    switch (choice) {
    case MENU_CHOICE_NEW_GAME:
        Framerate_display = false;
        level_set_next("");
        push = GS_LEVEL_SELECT;
        break;
    // Bot match and quit replace the menu state instead of being pushed on it, and they skip the
    // profile prompt below.
    case MENU_CHOICE_MULTIPLAYER: gamestate_set(GS_BOT_MATCH, false); return;
    case MENU_CHOICE_PROFILES: push = GS_PROFILES; break;
    case MENU_CHOICE_OPTIONS: push = GS_OPTIONS; break;
    case MENU_CHOICE_EXTRAS: push = GS_EXTRAS; break;
    case MENU_CHOICE_QUIT: gamestate_set(GS_QUIT, false); return;
    default: return;
    }
    // After a failed restore the profile prompt comes up first. The wanted screen waits in
    // deferred_state until menu_main_enter pushes it, and disarming here makes the prompt appear
    // once per failed restore.
    if (m.prompt_armed) {
        m.deferred_state = push;
        m.prompt_armed = false;
        gamestate_push(GS_PROFILE_PROMPT, 0, 0);
        return;
    }
    gamestate_push(push, 0, 0);
}

void step_phase()
{
    menu_main_state& m = Menu_main;
    // Phase 8 is left only through proceed, and phase 10 only by entering the menu again.
    if (m.phase == 8 || m.phase >= 10 || m.phase < 0) return;
    if (m.phase == 5) {
        m.phase = 6;
        return;
    }
    // Each timer runs from 1 down to 0 whatever the length of its phase: with 0.25 seconds and a
    // frame of 0.05, it drops by 0.2 per frame. The drawing code uses it directly as a slide
    // amount.
    const float length = PHASE_LENGTH[m.phase];
    float& timer = m.timers[m.phase];
    if (length <= 1e-5f)
        timer = 0;
    else
        timer -= Frametime / length;
    if (timer > 0) return;
    timer = 0;
    ++m.phase;
    // The character is first drawn in phase 8, so its fade in starts on the same step.
    if (m.phase == 8) menu_start_fade_in(FADE_MS);
    // Phase 5 is passed over in the same step, so the frame that ends phase 4 already draws the
    // logo.
    if (m.phase == 5) m.phase = 6;
}

// The common end of a restore, whether it worked or not. The music starts here because
// menu_main_enter holds it back while a restore is pending.
void end_restore()
{
    Menu_main.restore_pending = false;
    Menu_main.phase = 3;
    menu_play_music();
}

} // namespace

// Falls back to the given text when the id is past the table or its string is missing or empty.
// The returned pointer belongs to the table or the caller's literal and must not be freed.
const char* menu_localised(int32_t id, const char* text)
{
    if (lang_string_count() > id) {
        const char* const* slot = lang_xstr(text, id);
        if (slot && *slot && (*slot)[0]) return *slot;
    }
    return text;
}

// Run on each entry, so the labels are looked up again and follow the string table. The layout
// comes last because it works on all the buttons together.
void menu_main_make_buttons()
{
    for (int32_t i = 0; i < MENU_MAIN_BUTTONS; ++i) {
        Button_label_slots[i] = label_slot(i);
        menu_star_button_init(&Menu_main_buttons[i], Button_label_slots[i], i, false, true);
    }
    menu_star_buttons_layout(Menu_main_buttons, MENU_MAIN_BUTTONS);
}

void menu_main_enter(int previous)
{
    menu_main_state& m = Menu_main;
    // Coming back from the lost controller state keeps phase, timers and selection just as they
    // were.
    if (previous == GS_CONTROLLER_LOST) return;
    loadgroup_mount("Menu");
    m.frontend_hold = false;
    player_delete_all_but_main();
    menu_main_make_buttons();
    if (gameplay_is_paused()) gameplay_unpause(true);
    frametime_set_scale(1.0f);
    m.logo = bm_load("zanquore2.tga");
    menu_reset_input();
    menu_set_backdrop_close(0);

    bool from_front_end = false;
    // The profile prompt ended well, so the screen that carry_out put off is pushed now and the
    // menu is not set up afresh. A declined prompt or a failed load takes the full path further
    // down instead.
    if (previous == GS_PROFILE_PROMPT && !Profile_startup.declined && !Profile_startup.load_failed) {
        gamestate_push(m.deferred_state, 0, 0);
        from_front_end = true;
    } else if (!m.restore_pending) {
        // A menu never shown yet (a start straight into a level that ended the campaign) takes
        // the first entry's path, with the restore of the last profile.
        switch (previous) {
        case GS_OPTIONS: case GS_BOT_MATCH: case GS_GAME_STATS: case GS_CREDITS:
        case GS_PROFILES: case GS_LEVEL_SELECT: case GS_EXTRAS:
            from_front_end = true;
            // Returning from one of the menu's own screens skips the opening of the backdrop and
            // starts with the logo sliding in.
            m.phase = 6;
            menu_start_fade_in(FADE_MS);
            if (m.reset_selection) {
                m.selection = 0;
                m.reset_selection = false;
            }
            if (previous == GS_GAME_STATS) menu_play_music();
            break;
        default: break;
        }
    }
    // The full path: any level still loaded is unloaded, the lights are cleared and the backdrops
    // are loaded before the phases start from 3, or from 0 if a profile has to be restored.
    if (!from_front_end) {
        if (level_is_loaded()) level_unload(false);
        light_clear_all();
        menu_main_load_backdrops();
        m.phase = 3;
        m.selection = 0;
        if (m.restore_pending)
            m.phase = 0;
        else
            menu_play_music();
    }

    // All timers start full, including that of phase 9, which proceed does not reset.
    for (float& t : m.timers) t = 1.0f;
    // Main_player is only the default; a player given earlier through menu_set_player is kept.
    if (!m.menu_player) m.menu_player = Main_player;
    anim_load("feml_stand.mfv", nullptr);
    ffb_stop_all_players();

    // Done at the end of the entry so that the loading screen covers the loads above.
    if (previous != GS_MOVIE_BROWSER && loading_screen_shown) {
        Ending_pending = 0;
        menu_loading_overlay();
    }
}

void menu_main_frame(int)
{
    menu_main_state& m = Menu_main;
    gr_reset_clip();
    // A pending restore takes the whole frame: no backdrop, input or popups until end_restore
    // clears the flag.
    if (m.restore_pending) {
        menu_main_restore_profile();
        return;
    }
    menu_draw_backdrop(m.phase <= 4 ? m.timers[4] : -1.0f);
    // While the hold is set only the backdrop is drawn, and phases, input and popups stand still.
    if (m.frontend_hold) return;
    menu_fade_step();
    step_phase();

    // The character is drawn under the 2D layer of the buttons and the logo.
    if (m.phase >= 8 && m.phase <= 9) menu_main_render_character();
    // The amount is 0 for buttons in place and 1 for fully slid away. Phase 7 uses its timer as it
    // falls to 0; phase 9 uses 1 minus the timer, so the motion runs the other way.
    if (m.phase >= 7 && m.phase <= 9) menu_main_draw_buttons(m.phase == 7 ? m.timers[7] : m.phase == 9 ? 1 - m.timers[9] : 0);
    if (m.phase >= 6 && m.phase <= 9)
        menu_main_draw_logo(m.phase == 6 ? m.timers[6] : m.phase == 9 ? 1 - m.timers[9] : 0);

    int32_t choice = MENU_CHOICE_NONE;
    if (m.phase == 8) {
        choice = menu_main_input(Ctrl_menu_controller);
        Profile_local_setups[0].controller = Ctrl_player_controller;
    }
    // Called on every frame, even without a choice, because it also carries out the choice in
    // phase 10.
    menu_main_prompts(choice);

    if (m.return_message_set) {
        // The loading screen must be gone before the popup opens; the call does nothing if
        // menu_go_to_main has already ended it.
        menu_loading_overlay();
        const char* text = m.return_message[0] ? m.return_message : menu_localised(82, "Failed to load game.");
        Front_end_popups.show_ok(menu_localised(16, "ERROR"), text, nullptr, CTRL_ANY, 0);
        m.return_message_set = false;
        m.return_message[0] = '\0';
    }
    Front_end_popups.process();
}

// Turns mouse, wheel and buttons into a choice for this frame. The choice is the index of the
// selected button, so the order of the buttons must match the MENU_CHOICE values.
int32_t menu_main_input(int32_t controller)
{
    menu_main_state& m = Menu_main;
    if (Front_end_popups.query(99)) return MENU_CHOICE_NONE;
    ui_hot_area* controls[MENU_MAIN_BUTTONS];
    for (int32_t i = 0; i < MENU_MAIN_BUTTONS; ++i) controls[i] = &Menu_main_buttons[i];
    // The mouse works on a copy, so a changed selection can be noticed and the scroll sound played
    // once per change.
    int32_t selection = m.selection;
    const int32_t activated = ui_dispatch_mouse(controls, MENU_MAIN_BUTTONS, &selection);
    if (selection != m.selection) {
        m.selection = selection;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    const bool up = ctrl_button_repeat(controller, MENU_BUTTON_UP, false) || mouse_button_pressed(MOUSE_WHEEL_UP);
    const bool down = ctrl_button_repeat(controller, MENU_BUTTON_DOWN, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN);
    if (up || down) {
        // Up wins if both directions arrive in one frame. If the index comes back unchanged, no
        // sound is played.
        const int32_t next = menu_star_buttons_next(Menu_main_buttons, MENU_MAIN_BUTTONS, m.selection, up);
        if (next != m.selection) {
            m.selection = next;
            menu_play_sound(up ? MENU_SND_SCROLL_UP : MENU_SND_SCROLL_DOWN);
        }
    }
    int32_t result = MENU_CHOICE_NONE;
    // The select button and a mouse click both act on m.selection; activated only tells that a
    // click happened.
    if (ctrl_button_pressed(controller, MENU_BUTTON_SELECT, false) || activated >= 0) {
        if (m.selection >= 0 && m.selection < MENU_MAIN_BUTTONS && !Menu_main_buttons[m.selection].disabled) {
            menu_star_buttons_selection_changed();
            menu_play_sound(MENU_SND_SELECT);
            result = m.selection;
        }
    }
    // Checked last, so back overrides a selection made in the same frame.
    if (ctrl_button_pressed(controller, MENU_BUTTON_BACK, false)) result = MENU_CHOICE_QUIT;
    return result;
}

// Decides whether a choice goes ahead at once or needs a yes first. Answering no leaves the menu
// in phase 8, since only proceed_stored moves it on.
void menu_main_prompts(int32_t choice)
{
    menu_main_state& m = Menu_main;
    if (choice == MENU_CHOICE_NEW_GAME || choice == MENU_CHOICE_OPTIONS) {
        // The warning about a missing profile is left out when the start-up prompt is armed and a
        // last used profile is on record, because carry_out will then bring up that prompt itself.
        if (profile_is_unnamed() && (!m.prompt_armed || !profile_last_used_exists())) {
            Profile_startup.question_asked = true;
            m.choice = choice;
            const char* text =
                choice == MENU_CHOICE_NEW_GAME
                    ? menu_localised(81, "No profile has been selected.  You will be unable to save game progress.  "
                                         "Do you want to continue?")
                    : menu_localised(843, "No profile has been selected. You will be unable to save game options. "
                                          "Do you want to continue?");
            Front_end_popups.show_yes_no(menu_localised(80, "PROFILE"), text, proceed_stored, nullptr,
                                         Ctrl_menu_controller, 2, 1);
        } else {
            proceed(choice);
        }
    } else if (choice == MENU_CHOICE_QUIT) {
        m.choice = choice;
        Front_end_popups.show_yes_no(menu_localised(778, "QUIT"),
                                     menu_localised(779, "Are you sure you want to exit Zanquore\xB7 II?"),
                                     proceed_stored, nullptr, Ctrl_menu_controller, 10, 1);
    } else if (choice >= 0 && choice < MENU_MAIN_BUTTONS) {
        proceed(choice);
    }
    if (m.phase == 10) carry_out();
}

void menu_main_draw_buttons(float amount)
{
    // At amount 1 the slide is 256, half of the 512 wide layout; at 0.5 it is 128.
    const int32_t slide = static_cast<int32_t>(512 * amount * 0.5f);
    for (int32_t i = 0; i < MENU_MAIN_BUTTONS; ++i)
        menu_star_button_render(&Menu_main_buttons[i], slide, i == Menu_main.selection, false);
}

// Slides the logo between the centre and just past the left edge. With a width of 200 the centre
// position is 156; amount 0.5 gives -22 and amount 1 gives -200, where nothing of it shows.
int32_t menu_main_logo_x(int32_t w, float amount)
{
    const int32_t centred = (512 - w) / 2;
    return centred - static_cast<int32_t>(static_cast<float>(centred + w) * amount);
}

void menu_main_draw_logo(float amount)
{
    const int32_t logo = Menu_main.logo;
    if (logo < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(logo, &w, &h);
    gr_set_color(255, 255, 255, 255);
    menu_set_shadow(4, 4);
    menu_draw_bitmap_shadowed(logo, menu_main_logo_x(w, amount), 448 - 55);
    menu_reset_shadow();
}

// Draws the character in slot 1; slot 0 only holds a base that slot 1 can share. An empty slot
// draws nothing.
void menu_main_render_character()
{
    const menu_main_char_slot& slot = Menu_main_chars[1];
    if (!slot.instance) return;
    // The placement of the record the character was loaded from, else the console's.
    const front_end_char* record = front_end_char_get(slot.record);
    menu_scene scene{};
    scene.camera_dir = Mainmenu_cam_dir;
    scene.camera_pos = Mainmenu_cam_pos;
    scene.fov = record && record->mm_fov != LEVELS_ABSENT ? record->mm_fov : Mainmenu_cam_fov;
    // Only x is tested, so a record with x absent gets the whole default position, whatever its y
    // and z say.
    scene.model_pos = record && record->mm_position.x != LEVELS_ABSENT ? record->mm_position : Mainmenu_render_pos;
    matrix_identity(&scene.model_orient);
    scene.ambient[0] = Mainmenu_ambient_color.x;
    scene.ambient[1] = Mainmenu_ambient_color.y;
    scene.ambient[2] = Mainmenu_ambient_color.z;
    scene.light_count = 2;
    scene.light_pos[0] = Mainmenu_light_1_pos;
    scene.light_color[0] = Mainmenu_light_1_color;
    scene.light_pos[1] = Mainmenu_light_2_pos;
    scene.light_color[1] = Mainmenu_light_2_color;
    // Ties the character to the menu fade, which is how it appears in phase 8 and goes dark in
    // phase 9.
    scene.brightness = menu_fade_alpha();
    menu_character_render(&scene);
    menu_model_draw(&scene, slot.instance, nullptr);
    menu_scene_end(&scene);
    // The animation advances only when the character is drawn, so it stands still during the other
    // phases.
    character_instance_process_anims(slot.instance, Frametime);
}

// Moves on to the next unlocked character and remembers it in the profile slot. Character 0 is
// loaded into slot 0 first, so that slot 1 can share its base if the search ends there.
void menu_main_next_character()
{
    menu_main_load_character(0, 0);
    const int32_t count = front_end_char_count();
    if (count <= 0) return;
    const int32_t start = Profile_slots[0].menu_byte;
    int32_t index = 0;
    bool found = false;
    // Each record is tried once: a fresh profile (-1) never comes back to its start.
    for (int32_t step = 1; step <= count && !found; ++step) {
        // With 4 records and start 2 the order is 3, 0, 1, 2, so the current one is tried last;
        // start -1 gives 0, 1, 2, 3. If none is unlocked, index 0 is used.
        int32_t candidate = (start + step) % count;
        if (candidate < 0) candidate += count;
        if (front_end_char_unlocked(candidate, 0)) {
            index = candidate;
            found = true;
        }
    }
    Profile_slots[0].menu_byte = static_cast<int8_t>(index);
    menu_main_load_character(index, 1);
}

// Fills slot 0 or 1 from a record. A bad slot or a missing record returns before anything is
// freed, so the old character stays.
void menu_main_load_character(int32_t index, int32_t slot)
{
    if (slot < 0 || slot > 1) return;
    menu_main_char_slot& s = Menu_main_chars[slot];
    const front_end_char* record = front_end_char_get(index);
    if (!record) return;
    if (s.instance) character_instance_free(s.instance);
    s.instance = nullptr;
    s.base = nullptr;
    s.record = index;
    const char_display* display = &record->display;
    // The shown character is often the first one: another instance of the base slot 0 holds.
    if (slot == 1 && index == Menu_main_chars[0].record && Menu_main_chars[0].base) {
        // Needs slot 0 to have been loaded before; only a new instance is made, and it plays this
        // record's animation.
        s.base = Menu_main_chars[0].base;
        s.instance = menu_character_instance(s.base, display ? display->animation : nullptr);
        return;
    }
    menu_character_load(display, &s.base, &s.instance, nullptr, slot == 1);
}

void menu_main_unload_characters()
{
    for (menu_main_char_slot& s : Menu_main_chars) {
        if (s.instance) character_instance_free(s.instance);
        s = {};
    }
}

// Restores the last used profile over several frames. Phase 1 finds the device and file, phase 2
// waits until the profile is loaded and assigns it, and both ends go through end_restore.
void menu_main_restore_profile()
{
    menu_main_state& m = Menu_main;
    if (m.phase == 0) m.phase = 1;
    if (m.phase == 1) {
        m.restore_failed = m.profile_invalid = m.no_file = false;
        char16_t location[PROFILE_LOCATION_NAME_SIZE] = {}, name[PROFILE_NAME_SIZE] = {};
        if (!profile_last_used_exists() || !profile_last_used_read(location, name)) {
            // No profile was ever recorded, which is not counted as a failure: the prompt is not
            // armed and the menu simply opens.
            m.no_file = true;
            end_restore();
            return;
        }
        m.restore_location = m.restore_file = -1;
        if (!location[0]) {
            m.restore_failed = true;
        } else {
            profile_store_init(&Profile_store);
            const int32_t device = profile_store_find_device(&Profile_store, location);
            if (device >= 0) {
                // The device found is the store's own location: saves go to its id, not the index.
                Profile_current_location = Profile_store.location.id;
                profile_store_scan_device(&Profile_store.location);
            }
            const int32_t file = device >= 0 ? profile_store_find_file(&Profile_store, device, name) : -1;
            if (device < 0 || file < 0) {
                m.restore_failed = true;
                profile_store_reset(&Profile_store);
            } else {
                m.restore_location = device;
                m.restore_file = file;
            }
        }
        // Phase 2 follows even after a failed search, so that failures are handled in one place.
        m.phase = 2;
        return;
    }
    if (m.phase == 2) {
        if (!m.restore_failed) {
            // Refreshed once per frame until the store has the profile; until then the phase stays
            // at 2.
            profile_store_refresh(&Profile_store);
            player_profile* cached = profile_store_get(&Profile_store, m.restore_location, m.restore_file);
            if (!cached) return;  // still loading
            const char* dir_name = profile_store_file_name(&Profile_store, m.restore_location, m.restore_file);
            // Copied before the check and before the store is reset, so the slot carries the name
            // even if the profile turns out to be invalid.
            std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "%s", dir_name ? dir_name : "");
            // The mark must be right at both ends, so a file damaged or cut short at either one is
            // refused.
            if (cached->magic != PROFILE_MAGIC || cached->magic_end != PROFILE_MAGIC) {
                m.profile_invalid = true;
            } else {
                const profile_assign_request request{m.restore_location, m.restore_file, 0, true};
                profile_assign_to_player(&request);
            }
            profile_store_reset(&Profile_store);
        }
        // The start-up prompt tells the player what went wrong the next time a profile is needed.
        if (m.restore_failed || m.profile_invalid) {
            m.prompt_armed = true;
            Profile_startup.last_used_failed = true;
        }
        end_restore();
    }
}

// Leaves for the main menu with an error to show. Without a message the buffer is left alone, and
// menu_main_frame shows its default text if the buffer is empty.
void menu_go_to_main(const char* message)
{
    menu_main_state& m = Menu_main;
    m.return_message_set = true;
    if (message) std::snprintf(m.return_message, sizeof m.return_message, "%s", message);
    gamestate_set(GS_MAIN_MENU, true);
    menu_loading_overlay();
    gameplay_pause(0);
}

// Passing null makes the next full pass through menu_main_enter fall back to Main_player.
void menu_set_player(player* p) { Menu_main.menu_player = p; }

// The menu opens its popups through this table, so entries can be swapped; front_end_popups_reset
// puts the same functions back and must list them in the same order.
front_end_popup_calls Front_end_popups = {popup_show_ok, popup_show_yes_no, popup_show_choice2, popup_close,
                                          popup_query, popup_process};

void front_end_popups_reset()
{
    Front_end_popups = {popup_show_ok, popup_show_yes_no, popup_show_choice2, popup_close, popup_query, popup_process};
}
