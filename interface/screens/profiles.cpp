// The profiles screen: rows and their rules, the rescan, create, copy and delete with their
// prompts, the switch between profiles and the character holding the profile's weapon.
#include "interface/screens/profiles.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/save_storage.h"
#include "core/strings.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/menu_character.h"
#include "interface/screens/pause_menu.h"
#include "interface/screens/profile_stats.h"
#include "interface/ui/menu_colors.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/item.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon_core.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

// Runs the profile menu: it shows the profiles of a save location one at a time, with a character
// holding the profile's favourite weapon, and selects, creates, copies or deletes them.
// menu_profiles_frame drives it through phases: 0 slides the rows in, 1 the character, 2 takes
// input, 3 slides out and 4 performs the chosen action. Creating, copying and deleting go through
// popup callbacks that share M.entered and M.shown, and on completion they rescan. While a scan is
// pending the frame only polls; menu_profiles_scan_done then rebuilds rows, shown profile and
// pose.
profiles_state Menu_profiles;
// Indexed by weapon type and filled by menu_profiles_load_resources. A slot without a mesh leaves
// the character's hands empty.
menu_profiles_weapon_slot Menu_profiles_weapons[PROFILE_WEAPON_TYPES];

vector3 Profile_menu_cam_dir = {0, 0, -1};
vector3 Profile_menu_cam_pos = {0, 0, 8};
float Profile_menu_cam_fov = 30;
vector3 Profile_menu_render_pos = {-0.5f, -0.1f, 3};
vector3 Profile_menu_ambient_color = {0.3f, 0.3f, 0.3f};
vector3 Profile_menu_light_1_pos = {-0.5f, 1.5f, 6};
color Profile_menu_light_1_color = {128, 128, 128, 255};
vector3 Profile_menu_light_2_pos = {-0.5f, 1.5f, 6};
color Profile_menu_light_2_color = {128, 128, 128, 255};

namespace {

// These commands change the scene at run time. menu_profiles_draw_character reads the values anew
// whenever it draws, so a change shows without reopening the screen.
CONSOLE_VECTOR(Profile_menu_cam_dir_cmd, "Profile_menu_cam_dir", "Sets vector", Profile_menu_cam_dir);
CONSOLE_VECTOR(Profile_menu_cam_pos_cmd, "Profile_menu_cam_pos", "Sets vector", Profile_menu_cam_pos);
CONSOLE_FLOAT(Profile_menu_cam_fov_cmd, "Profile_menu_cam_fov", "Sets Profile_menu_cam_fov", Profile_menu_cam_fov);
CONSOLE_VECTOR(Profile_menu_render_pos_cmd, "Profile_menu_render_pos", "Sets vector", Profile_menu_render_pos);
CONSOLE_VECTOR(Profile_menu_ambient_color_cmd, "Profile_menu_ambient_color", "Sets vector", Profile_menu_ambient_color);
CONSOLE_VECTOR(Profile_menu_light_1_pos_cmd, "Profile_menu_light_1_pos", "Sets vector", Profile_menu_light_1_pos);
CONSOLE_COLOR(Profile_menu_light_1_color_cmd, "Profile_menu_light_1_color", "Sets color", Profile_menu_light_1_color);
CONSOLE_VECTOR(Profile_menu_light_2_pos_cmd, "Profile_menu_light_2_pos", "Sets vector", Profile_menu_light_2_pos);
CONSOLE_COLOR(Profile_menu_light_2_color_cmd, "Profile_menu_light_2_color", "Sets color", Profile_menu_light_2_color);

profiles_state& M = Menu_profiles;

// Seconds per phase. Phases 2 and 4 are untimed, and the frame function skips them instead of
// dividing by zero.
constexpr float PHASE_SECONDS[PROFILES_PHASES] = {0.25f, 0.25f, 0, 0.25f, 0};
// Steps of a change of profile: the old character fades out, stays hidden for half a second,
// passes one more hidden frame in step 2, and the new one fades in.
constexpr float SWITCH_SECONDS[PROFILES_SWITCH_STEPS] = {0.25f, 0.5f, 0, 0.25f};
const char* const SEPARATOR = "\xB7";

struct row_def {
    int32_t id;
    const char* text;
};
// A row's position is also its action number, because choose is given M.selection directly. The
// order must therefore match the PROFILES_ constants.
const row_def Row_defs[PROFILES_ROWS] = {{361, ""}, {725, ""}, {363, ""}, {364, "DELETE"}, {365, ""}};

int32_t count() { return profile_store_file_count(&Profile_store, M.device); }

void reset_timers()
{
    for (float& t : M.timers) t = 1.0f;
    for (float& t : M.switch_timers) t = 1.0f;
}

void copy_name(char* out, const char* in) { std::snprintf(out, PROFILE_NAME_SIZE + 1, "%.*s", PROFILE_NAME_SIZE, in ? in : ""); }

const char* shown_name() { return profile_store_file_name(&Profile_store, M.device, M.shown); }

void device_name(char16_t* out)
{
    savefile_widen(profile_store_device_name(&Profile_store, M.device), out, PROFILE_LOCATION_NAME_SIZE);
}

// The stem is cut to eight characters before the extension is added, so ABCDEFGHIJ gives
// ABCDEFGH.plr.
void write_last_used(const char* file_stem)
{
    char16_t location[PROFILE_LOCATION_NAME_SIZE], file[PROFILE_NAME_SIZE + 5];
    device_name(location);
    char name[PROFILE_NAME_SIZE + 5];
    std::snprintf(name, sizeof name, "%.8s.plr", file_stem);
    savefile_widen(name, file, PROFILE_NAME_SIZE + 1);
    profile_last_used_write(location, file);
}

void ask_yes_no(const char* title, const char* text, popup_callback yes, uint32_t options)
{
    popup_show_yes_no(title, text, yes, nullptr, Ctrl_menu_controller, static_cast<int32_t>(POPUP_BACK_ANSWERS_NO | options),
                      1);
}

// Agreeing runs menu_profiles_delete, which takes M.shown at that moment. menu_profiles_input does
// nothing while a popup is open, so that is still the profile named in the text.
void show_damaged()
{
    char text[POPUP_TEXT_MAX + 1];
    string_fill(text, sizeof text, menu_localised(630, "Profile %s is damaged!  Do you want to delete it?"), {shown_name()});
    ask_yes_no(menu_localised(631, "DAMAGED"), text, menu_profiles_delete, 0);
}

void show_corrupt()
{
    char text[POPUP_TEXT_MAX + 1];
    string_fill(text, sizeof text, menu_localised(630, "Profile %s is corrupt!  Do you want to delete it?"), {shown_name()});
    ask_yes_no(menu_localised(16, "ERROR"), text, menu_profiles_delete, 0);
}

void show_full()
{
    char text[POPUP_TEXT_MAX + 1];
    string_fill(text, sizeof text,
                menu_localised(836, "Unable to create profile. Zanquore%sII supports a maximum of 8 profiles per save "
                                    "location."),
                {SEPARATOR});
    popup_show_ok(menu_localised(63, "ZQ II"), text, nullptr, Ctrl_menu_controller, 0);
}

void open_name_entry(popup_callback accept)
{
    popup_show_text_entry(menu_localised(370, "ENTER NAME"), accept, nullptr, Ctrl_menu_controller, 0, 0);
}

// The typed name is saved in M.entered before the question opens, because the callbacks take no
// arguments and read it from there.
void confirm(popup_callback yes)
{
    popup_get_entered_name(M.entered, POPUP_NAME_MAX + 1);
    char text[POPUP_TEXT_MAX + 1];
    string_fill(text, sizeof text, menu_localised(751, "Are you sure you want to create the profile %s?"), {M.entered});
    ask_yes_no(menu_localised(63, "ZQ II"), text, yes, 0);
}

// The second half of create and copy, once the name is confirmed. It builds the profile in
// Profile_save_buffer, tests whether the name is free and starts the save, whose result arrives
// later in menu_profiles_saved or menu_profiles_save_failed.
void write_new(bool copy)
{
    // The location may have gone while the popups were open; nothing is built or written then.
    if (!profile_store_device_present(&Profile_store, M.device)) {
        popup_close();
        return;
    }
    if (copy)
        profile_copy_with_name(M.device, M.shown, M.entered, &Profile_save_buffer);
    else
        profile_make_named(M.entered, &Profile_save_buffer);
    // The working profile is new: it has no file and no stamp of its own yet.
    Profile_save_buffer.stamp = 0;
    // The rescan after the save looks for this name, which is how the new profile becomes the one
    // shown.
    copy_name(M.remembered, M.entered);
    profile_set_working(&Profile_save_buffer);
    const int32_t location = Profile_store.location.id;
    // Anything but 0 means the name is taken. Agreeing to retry leads back to name entry, through
    // the callback that keeps create and copy apart.
    if (profile_file_stamp_check(location, &Profile_save_buffer) != 0) {
        popup_close();
        char text[POPUP_TEXT_MAX + 1];
        string_fill(text, sizeof text, menu_localised(854, "A profile named (%s) already exists. Do you want to retry?"),
                    {M.entered});
        ask_yes_no(menu_localised(63, "ZQ II"), text, copy ? menu_profiles_retry_copy_name : menu_profiles_retry_name,
                   POPUP_NO_DIMMING);
        return;
    }
    saveloc_start(location, Ctrl_menu_controller, menu_profiles_saved, menu_profiles_save_failed, M.entered, false);
}

void choose(int32_t action)
{
    M.action = action;
    menu_star_buttons_selection_changed();
    menu_play_sound(MENU_SND_SELECT);
    const int32_t n = count();
    switch (action) {
    case PROFILES_CHOOSE: {
        if (n == 0) return;
        // A damaged profile is not assigned; the user is offered its deletion instead.
        if (profile_cached_is_invalid(M.device, M.shown)) return show_damaged();
        write_last_used(shown_name());
        const profile_assign_request request{M.device, M.shown, 0, true};
        profile_assign_to_player(&request);
        M.phase = 3;
        menu_start_fade_out(PROFILES_FADE_MS);
        return;
    }
    case PROFILES_STATS:
        if (n == 0) return;
        if (profile_cached_is_invalid(M.device, M.shown)) return show_damaged();
        M.phase = 3;
        return;
    case PROFILES_CREATE:
        // Tested before a name is asked for, so nobody types one in vain. With a full location
        // this row is greyed but still selectable, which is how the message is reached.
        if (n >= PROFILE_STORE_FILES) return show_full();
        if (M.usable) open_name_entry(menu_profiles_confirm_create);
        return;
    case PROFILES_DELETE: {
        if (n == 0) return;
        // There is no test for damage here, because a damaged profile has to stay deletable.
        char text[POPUP_TEXT_MAX + 1];
        string_fill(text, sizeof text, menu_localised(369, "Are you sure you want to delete %s?"), {shown_name()});
        ask_yes_no(menu_localised(364, "DELETE"), text, menu_profiles_delete, 0);
        return;
    }
    case PROFILES_COPY:
        if (n >= PROFILE_STORE_FILES) return show_full();
        if (n == 0) return;
        if (profile_cached_is_invalid(M.device, M.shown)) return show_corrupt();
        open_name_entry(menu_profiles_confirm_copy);
        return;
    default: return;
    }
}

// M.shown keeps its old value until the last step, so code that needs the coming profile must work
// it out from M.switch_next.
void start_switch(bool next)
{
    M.switching = true;
    M.switch_next = next;
    M.switch_step = 0;
    for (float& t : M.switch_timers) t = 1.0f;
}

// The location check of the active phase: true when input may run this frame.
bool location_check()
{
    // A popup, a save, a switch, a scan or a deletion under way must not be disturbed by a new
    // scan, so the location is not looked at meanwhile.
    if (popup_query(99) || saveloc_busy() || M.switching || M.waiting_rescan || M.delete_pending) return true;
    const bool now = Profile_store.location.id == SAVELOC_HARD_DISK;
    // The previous result is kept so that a single miss is forgiven: present last time and gone
    // now still carries on, and only a second miss in a row reaches the part below.
    const bool before = M.usable_before;
    M.usable_before = now;
    if (now || before) {
        // The location is back after a loss, so its files are read again and this frame takes no
        // input.
        if (!M.usable) {
            menu_profiles_rescan();
            M.usable = true;
            return false;
        }
        return true;
    }
    if (M.usable) {
        M.shown = 0;
        menu_profiles_update_rows();
        M.usable = false;
        return false;
    }
    return true;
}

// Runs in phase 4, when rows and character are no longer drawn. Statistics push their screen and
// keep this one beneath it; the other actions, and statistics without a readable profile, go on to
// leave the screen.
void perform()
{
    const int32_t action = M.action;
    if (action == PROFILES_STATS && profile_store_device_present(&Profile_store, M.device)) {
        const player_profile* cached = profile_store_get(&Profile_store, M.device, M.shown);
        if (cached) {
            // The statistics screen copies the profile, so it does not depend on the cached record
            // afterwards.
            menu_profile_stats_set(PROFILE_STATS_SINGLE, cached, nullptr);
            gamestate_push(GS_PROFILE_STATS, 0, 0);
            M.phase = 0;
            return;
        }
    }
    Menu_main.frontend_hold = false;
    profile_deduplicate_names();
    profile_store_reset(&Profile_store);
    if (action != PROFILES_CHOOSE && action != PROFILES_STATS && Profile_slots[0].name[0]) {
        // Back: the save location is the current profile's again.
        Profile_current_location = Profile_slot_location[0];
    }
    gamestate_pop();
}

} // namespace

// Loads a display mesh for the item types that are weapons. If two of them share a weapon type,
// the later one takes the slot.
void menu_profiles_load_resources()
{
    for (int32_t i = 0; i < Item_type_count; ++i) {
        const item_type& t = Item_types[i];
        // Only the weapon types have a display slot.
        if (t.weapon_type < 0 || t.weapon_type >= PROFILE_WEAPON_TYPES || !t.mesh_name[0]) continue;
        menu_profiles_weapon_slot& slot = Menu_profiles_weapons[t.weapon_type];
        char base[64];
        std::snprintf(base, sizeof base, "%s", t.mesh_name);
        // The name is cut at its last dot, so a mesh called rifle.abc gives the base rifle and the
        // package rifle_k3d.peg.
        if (char* dot = std::strrchr(base, '.')) *dot = '\0';
        char package[64];
        std::snprintf(package, sizeof package, "%.50s_k3d.peg", base);
        // The mesh cache answers a mesh it holds already, so a slot read again shares it.
        std::snprintf(slot.package, sizeof slot.package, "%s", package);
        slot.mesh = menu_mesh_load(base, nullptr, false);
        // With a negative grip the drawing code skips the weapon, since it could not be placed in
        // the hand.
        slot.grip = slot.mesh ? k3d_find_tag(slot.mesh, "grip_1") : -1;
    }
    ui_arrow_button& left = M.arrows[0];
    left.kind = 2;
    left.x = 214, left.y = 311, left.w = 32, left.h = 32;
    ui_arrow_button& right = M.arrows[1];
    right.kind = 3;
    right.x = 455, right.y = 311, right.w = 32, right.h = 32;
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), -1);
}

void menu_profiles_unload_resources()
{
    // The meshes were read into the level arena, which the level load about to come releases
    // with them: the slots forget them and the next front end reads them again.
    for (menu_profiles_weapon_slot& slot : Menu_profiles_weapons) {
        slot.mesh = nullptr;
        slot.grip = -1;
    }
}

void menu_profiles_update_rows() { menu_profiles_update_rows_for(count()); }

// Only three cases change anything: no files, one file while the location is unusable, and a full
// location. Otherwise flags and selection stay as they are, so callers that want every row open
// clear the flags first.
void menu_profiles_update_rows_for(int32_t n)
{
    if (n == 0) {
        for (int32_t i = 0; i < PROFILES_ROWS; ++i) M.rows[i].disabled = i != PROFILES_CREATE;
        M.selection = PROFILES_CREATE;
    } else if (!M.usable && n == 1) {
        for (int32_t i = 0; i < PROFILES_ROWS; ++i) M.rows[i].disabled = i >= PROFILES_CREATE;
        M.selection = PROFILES_STATS;
    } else if (n >= PROFILE_STORE_FILES) {
        for (int32_t i = 0; i < PROFILES_ROWS; ++i) {
            M.rows[i].disabled = 0;
            // Greyed rows are not disabled, so choosing one can still explain the limit.
            M.greyed[i] = i == PROFILES_CREATE || i == PROFILES_COPY;
        }
        M.selection = PROFILES_CHOOSE;
    }
}

// Starts the screen afresh or resumes it after the statistics. Resuming keeps the store, the shown
// profile and its weapon and returns to the statistics row; a fresh start opens the store and
// rescans.
void menu_profiles_enter(int previous)
{
    // After a lost controller the screen goes on where it was, so nothing may be reset.
    if (previous == GS_CONTROLLER_LOST) return;
    const bool from_stats = previous == GS_PROFILE_STATS;
    if (!from_stats) {
        M.shown = 0;
        profile_store_init(&Profile_store);
    }
    M.device = 0;
    Profile_current_location = Profile_store.location.id;
    // The rows below are ruled by the location's usability: it is known before they are.
    if (!from_stats) M.usable = M.usable_before = Profile_store.location.id == SAVELOC_HARD_DISK;
    for (int32_t i = 0; i < PROFILES_ROWS; ++i) {
        M.row_text[i] = menu_localised(Row_defs[i].id, Row_defs[i].text);
        menu_star_button_init(&M.rows[i], &M.row_text[i], i, false, false);
        M.greyed[i] = false;
    }
    menu_profiles_update_rows();
    menu_star_buttons_layout(M.rows, PROFILES_ROWS);
    M.text_bg = bm_load("main_text_bg.tga");
    M.starrow = bm_load("starrow_32.tga");
    menu_reset_input();
    M.phase = 0;
    reset_timers();
    M.switching = false;
    M.delete_pending = false;
    M.action = -1;
    if (!from_stats) {
        menu_profiles_rescan();
        M.weapon = -1;
    } else {
        M.selection = PROFILES_STATS;
    }
    character_instance* ci = Menu_main_chars[0].instance;
    // The character's tags for the two hands; -1 marks a missing one, and the drawing code then
    // leaves that hand empty.
    M.tags[0] = ci ? character_instance_find_tag(ci, "primary_weapon_1") : -1;
    M.tags[1] = ci ? character_instance_find_tag(ci, "primary_weapon_2") : -1;
    ui_dispatch_reset();
}

// Asks for a scan without waiting for it. menu_profiles_frame picks up the result and draws
// neither rows nor character until then.
void menu_profiles_rescan()
{
    Profile_store.location.rescan_requested = true;
    profile_store_rescan(&Profile_store, M.device);
    M.waiting_rescan = true;
}

// Decides what to show after a scan: the remembered name if it is still there, otherwise the first
// file. Rows and pose are rebuilt because the files may have changed.
void menu_profiles_scan_done(bool status)
{
    M.shown = 0;
    char16_t wide[PROFILE_NAME_SIZE + 1];
    savefile_widen(M.remembered, wide, PROFILE_NAME_SIZE + 1);
    const int32_t found = M.remembered[0] ? profile_store_find_file(&Profile_store, M.device, wide) : -1;
    const int32_t n = count();
    if (found >= 0) {
        M.shown = found;
        // Set after a successful save, so a profile just created is put to use as well as shown.
        if (M.select_after_rescan) {
            const profile_assign_request request{M.device, found, 0, true};
            profile_assign_to_player(&request);
        }
    } else if (n > 0) {
        copy_name(M.remembered, profile_store_file_name(&Profile_store, M.device, 0));
    }
    // Cleared even when the name was not found, so a later scan does not assign a profile unasked.
    M.select_after_rescan = false;
    for (int32_t i = 0; i < PROFILES_ROWS; ++i) {
        M.rows[i].disabled = 0;
        M.greyed[i] = false;
    }
    menu_profiles_update_rows();
    M.usable = M.usable_before = status;
    // Must follow the choice of M.shown, whose favourite weapon decides the pose.
    menu_profiles_set_pose();
    if (profile_store_more_files(&Profile_store, M.device)) {
        char text[POPUP_TEXT_MAX + 1];
        string_fill(text, sizeof text,
                    menu_localised(823, "More than eight profiles are saved. Zanquore%sII will display only the first "
                                        "eight profiles."),
                    {SEPARATOR});
        popup_show_ok(menu_localised(63, "ZQ II"), text, nullptr, Ctrl_menu_controller, POPUP_NO_DIMMING);
    }
}

void menu_profiles_confirm_create() { confirm(menu_profiles_create); }
void menu_profiles_confirm_copy() { confirm(menu_profiles_copy); }
void menu_profiles_create() { write_new(false); }
void menu_profiles_copy() { write_new(true); }
void menu_profiles_retry_name() { open_name_entry(menu_profiles_confirm_create); }
void menu_profiles_retry_copy_name() { open_name_entry(menu_profiles_confirm_copy); }

// The screen starts again from phase 0. The flag makes the coming scan assign the new profile,
// whose name write_new left in M.remembered.
void menu_profiles_saved()
{
    reset_timers();
    M.phase = 0;
    M.selection = 0;
    M.select_after_rescan = true;
    write_last_used(M.entered);
    menu_profiles_rescan();
}

// The same restart without an assignment. menu_profiles_after_delete uses it too, so whatever is
// added here also runs after a successful deletion.
void menu_profiles_save_failed()
{
    reset_timers();
    M.phase = 0;
    M.selection = 0;
    menu_profiles_rescan();
}

// The flag is raised before the call and taken down again if the call fails. If it stays up,
// menu_profiles_frame finishes the work with menu_profiles_after_delete.
void menu_profiles_delete()
{
    M.delete_pending = true;
    const profile_file_ref ref{M.device, M.shown};
    if (!profile_delete_file(&ref)) menu_profiles_delete_failed();
}

void menu_profiles_delete_failed()
{
    popup_close();
    M.delete_pending = false;
}

// Clears what still refers to the deleted profile, then rescans. It matches by M.remembered,
// ignoring case; scans and finished switches set that to the name of the shown profile.
void menu_profiles_after_delete()
{
    M.shown = 0;
    for (int32_t slot = 0; slot < PROFILE_SLOTS; ++slot) {
        player_profile& prof = Profile_slots[slot];
        // The test for an empty name matters: an empty M.remembered would compare equal to each
        // slot without a name and reset it.
        if (!M.remembered[0] || strncasecmp(prof.name, M.remembered, PROFILE_NAME_SIZE) != 0) continue;
        prof.name[0] = '\0';
        Profile_slot_location_name[slot][0] = '\0';
        profile_make_named("", &prof);
        profile_apply_to_player(slot);
    }
    for (int32_t i = 0; i < PROFILE_SLOTS; ++i) {
        profile_local_setup& setup = Profile_local_setups[i];
        if (!M.remembered[0] || strncasecmp(setup.name, M.remembered, sizeof setup.name) != 0) continue;
        char number[12];
        // The set-up falls back to a name by player number, counted from 1: index 0 becomes PLR 1.
        string_fill(setup.name, sizeof setup.name, menu_localised(549, "PLR %d"), {string_format_int(number, sizeof number, i + 1)});
    }
    // Emptied before the rescan, so that the scan takes the first file instead of looking for the
    // deleted name.
    M.remembered[0] = '\0';
    menu_profiles_save_failed();
    M.delete_pending = false;
}

// WT_STINGER borrows the assault animations; other weapons use a set with the name of their type.
const char* menu_profiles_pose_set(int32_t weapon_type)
{
    if (weapon_type == WT_STINGER) return "assault";
    return weapon_type_name(weapon_type);
}

// Sets M.weapon and the stance to go with it. An empty list, a damaged profile or one without a
// valid favourite leaves -1, and the character stands in the default pose with no weapon.
void menu_profiles_set_pose()
{
    M.weapon = -1;
    const int32_t n = count();
    if (n > 0) {
        int32_t index = M.shown;
        // During a switch M.shown is still the old profile, so the coming one is computed with
        // wrap-around: of 4 profiles, the next after 3 is 0, and the one before 0 is (0 + 3) % 4 =
        // 3.
        if (M.switching) index = M.switch_next ? (M.shown + 1) % n : (M.shown + n - 1) % n;
        const player_profile* profile = profile_store_get(&Profile_store, M.device, index);
        if (profile && !profile_cached_is_invalid(M.device, index)) {
            stats_summary summary{};
            stats_combine(profile, nullptr, &summary);
            M.weapon = weapon_type_valid(summary.favourite_weapon) ? summary.favourite_weapon : -1;
        }
    }
    character_instance* ci = Menu_main_chars[0].instance;
    if (!ci) return;
    character_instance_stop_states(ci, true);
    const char* set = M.weapon >= 0 ? menu_profiles_pose_set(M.weapon) : nullptr;
    if (set && character_instance_has_anim(ci, "stand")) {
        character_instance_set_weight(ci, "stand", 1.0f, set);
        // A set the skeleton lacks leaves the default stance.
        if (character_instance_anim_time(ci, "stand", set) < 0) character_instance_set_weight(ci, "stand", 1.0f, nullptr);
    } else {
        character_instance_set_weight(ci, "stand", 1.0f, nullptr);
    }
}

// Advances a switch by at most one step per call. It is called from menu_profiles_draw_character,
// so a switch makes progress only while the character side is drawn.
void menu_profiles_step_switch(float frame_time)
{
    if (!M.switching) return;
    float& timer = M.switch_timers[M.switch_step];
    const float seconds = SWITCH_SECONDS[M.switch_step];
    // Step 2 has no duration; taking off the full 1 ends it in one frame and avoids a division by
    // zero.
    timer -= seconds > 0 ? frame_time / seconds : 1.0f;
    if (timer > 0) return;
    timer = 0;
    // The character is hidden at this point, so weapon and stance change out of sight.
    if (M.switch_step == 1) menu_profiles_set_pose();
    if (M.switch_step < 3) {
        ++M.switch_step;
        return;
    }
    for (float& t : M.switch_timers) t = 1.0f;
    M.switching = false;
    const int32_t n = count();
    // Only now does the coming profile become the shown one. Its name is remembered so that a
    // rescan finds it again.
    if (n > 0) M.shown = M.switch_next ? (M.shown + 1) % n : (M.shown + n - 1) % n;
    copy_name(M.remembered, shown_name());
}

// a is how far the character side is slid out, 0 at rest. A switch uses its own timers instead:
// step 0 falls from 1 to 0, step 3 rises from 0 to 1, and the steps between give 0.
float menu_profiles_character_alpha(float a)
{
    if (count() == 0) return 0;
    if (!M.switching) return 1 - a;
    switch (M.switch_step) {
    case 0: return M.switch_timers[0];
    case 3: return 1 - M.switch_timers[3];
    default: return 0;
    }
}

// Arrows and name panel move right by 256 * a pixels, 128 at a = 0.5, while the character fades in
// place. The switch is stepped first, so alpha belongs to the step just reached.
void menu_profiles_draw_character(float a)
{
    const int32_t o = static_cast<int32_t>(512 * a * 0.5f);
    menu_profiles_step_switch(Frametime);
    anim_queue_service();
    const float alpha = menu_profiles_character_alpha(a);
    character_instance* ci = Menu_main_chars[0].instance;
    if (ci) {
        menu_scene scene{};
        scene.camera_dir = Profile_menu_cam_dir;
        scene.camera_pos = Profile_menu_cam_pos;
        scene.fov = Profile_menu_cam_fov;
        scene.model_pos = Profile_menu_render_pos;
        matrix_identity(&scene.model_orient);
        scene.ambient[0] = Profile_menu_ambient_color.x;
        scene.ambient[1] = Profile_menu_ambient_color.y;
        scene.ambient[2] = Profile_menu_ambient_color.z;
        scene.light_count = 2;
        scene.light_pos[0] = Profile_menu_light_1_pos;
        scene.light_color[0] = Profile_menu_light_1_color;
        scene.light_pos[1] = Profile_menu_light_2_pos;
        scene.light_color[1] = Profile_menu_light_2_color;
        scene.brightness = alpha;
        // At alpha 0 nothing of the scene is rendered, but the animations below keep running.
        if (alpha > 0) {
            menu_character_render(&scene);
            menu_model_draw(&scene, ci, nullptr);
            const menu_profiles_weapon_slot* slot = M.weapon >= 0 ? &Menu_profiles_weapons[M.weapon] : nullptr;
            if (slot && slot->mesh && slot->grip >= 0) {
                // Paired weapons draw the same mesh once for each hand; the others use only the
                // first hand tag.
                const bool dual = M.weapon == WT_GLOCK_DUAL || M.weapon == WT_MP_DUAL || M.weapon == WT_NANO_MP_DUAL;
                vector3 grip;
                matrix3 grip_orient;
                k3d_get_tag(slot->mesh, slot->grip, &grip, &grip_orient);
                for (int32_t hand = 0; hand < (dual ? 2 : 1); ++hand) {
                    if (M.tags[hand] < 0) continue;
                    menu_scene held = scene;
                    vector3 tag_pos;
                    character_instance_get_tag_world(ci, M.tags[hand], &scene.model_orient, &scene.model_pos,
                                                     &held.model_orient, &tag_pos);
                    // The hand tag supplies the orientation; the position is then derived from it
                    // so that the mesh's grip meets the hand.
                    menu_attach_pose(grip, tag_pos, held.model_orient, &held.model_pos);
                    menu_model_draw(&held, nullptr, slot->mesh);
                }
            }
            menu_scene_end(&scene);
        }
        character_instance_process_anims(ci, Frametime);
    }
    const bool several = count() > 1;
    for (ui_arrow_button& arrow : M.arrows) {
        // x is shifted for this drawing only and then restored; otherwise the offset would add up
        // from frame to frame.
        const int32_t x = arrow.x;
        arrow.disabled = several ? 0 : 1;
        arrow.x = x + o;
        arrow.render(several);
        arrow.x = x;
    }
    menu_set_faded_color(Ghosting_color);
    gr_rect(o + 265, 291, 180, 79, GR_MODE_2D_FLAT, true);
    menu_set_faded_color(Text_selected_lines_color);
    gr_rect(o + 265, 288, 180, 3, GR_MODE_2D_FLAT, true);
    gr_rect(o + 265, 370, 180, 3, GR_MODE_2D_FLAT, true);
    gr_set_color(0, 0, 0, 255);
    // This black band from y 378 to 448 covers the foot of the scene. menu_profiles_draw_rows puts
    // the footer on top of it, so it has to be called after this function.
    gr_rect(0, 448 - 70, 512, 70, GR_MODE_2D_FLAT, true);
    // The name is left out during a switch, when M.shown is still the old profile. It is centred
    // on 355, the middle of the 180 pixel panel that starts at 265.
    if (!M.switching && a == 0 && count() > 0) {
        const char* name = shown_name();
        menu_set_faded_color(Text_selected_color);
        menu_draw_text(355 - menu_text_width(name, -1) / 2, 303, name, -1, GR_MODE_2D_BITMAP);
    }
}

void menu_profiles_draw_rows(float b)
{
    const int32_t shift = static_cast<int32_t>(-256 * b);
    for (int32_t i = 0; i < PROFILES_ROWS; ++i) {
        menu_star_button& row = M.rows[i];
        // A greyed row stays selectable: it only draws as a disabled one.
        const uint8_t disabled = row.disabled;
        if (M.greyed[i]) row.disabled = 1;
        menu_star_button_render(&row, shift, i == M.selection, true);
        row.disabled = disabled;
    }
    menu_draw_title(18 + shift, 32, menu_localised(85, "PROFILES"), Gr_font_title, menu_fade_alpha(), false);
    menu_draw_profile_footer(shift, &M.back);
}

// The array order gives the result its meaning: rows first, then Back at PROFILES_ROWS and the
// left and right arrows after it. menu_profiles_input tests for these numbers.
int32_t menu_profiles_mouse()
{
    ui_hot_area* controls[PROFILES_ROWS + 3];
    for (int32_t i = 0; i < PROFILES_ROWS; ++i) controls[i] = &M.rows[i];
    controls[PROFILES_ROWS] = &M.back;
    controls[PROFILES_ROWS + 1] = &M.arrows[0];
    controls[PROFILES_ROWS + 2] = &M.arrows[1];
    int32_t hovered = M.selection;
    const int32_t clicked = ui_dispatch_mouse(controls, PROFILES_ROWS + 3, &hovered);
    // Only rows take the selection; hovering over Back or an arrow leaves it where it was.
    if (hovered != M.selection && hovered >= 0 && hovered < PROFILES_ROWS) {
        M.selection = hovered;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    return clicked;
}

// A single chain of tests, so one frame performs at most one action, and moving the selection
// comes before switching, choosing and going back.
void menu_profiles_input(int32_t c)
{
    if (popup_query(99) || saveloc_busy() || M.switching) return;
    const int32_t clicked = menu_profiles_mouse();
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || ctrl_stick_pushed(c, 0, 0) ||
        mouse_button_pressed(MOUSE_WHEEL_UP)) {
        M.selection = menu_star_buttons_next(M.rows, PROFILES_ROWS, M.selection, true);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || ctrl_stick_pushed(c, 0, 1) ||
               mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        M.selection = menu_star_buttons_next(M.rows, PROFILES_ROWS, M.selection, false);
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false) || ctrl_stick_pushed(c, 0, 2) ||
               clicked == PROFILES_ROWS + 1) {
        // With one profile there is nothing to switch to. The arrows are drawn disabled then, but
        // buttons and stick still get here.
        if (count() > 1) {
            menu_play_sound(MENU_SND_SCROLL_UP);
            start_switch(false);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false) || ctrl_stick_pushed(c, 0, 3) ||
               clicked == PROFILES_ROWS + 2) {
        if (count() > 1) {
            menu_play_sound(MENU_SND_SCROLL_DOWN);
            start_switch(true);
        }
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || (clicked >= 0 && clicked < PROFILES_ROWS)) {
        // A click moves the selection to its row first, so the click alone is enough to choose it.
        if (clicked >= 0 && clicked < PROFILES_ROWS) M.selection = clicked;
        if (M.selection >= 0 && M.selection < PROFILES_ROWS && !M.rows[M.selection].disabled) choose(M.selection);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == PROFILES_ROWS) {
        menu_play_sound(MENU_SND_BACK);
        M.action = PROFILES_BACK;
        M.phase = 3;
        menu_start_fade_out(PROFILES_FADE_MS);
    }
}

void menu_profiles_frame()
{
    profile_store_refresh(&Profile_store);
    if (!Pause_menu.active) menu_draw_backdrop(-1);
    // Until the scan is done no timer runs and no input is read, since the rows could describe
    // files that have changed. Saves and popups are still served, as they may be waiting to
    // finish.
    if (M.waiting_rescan) {
        bool status = false;
        if (profile_store_poll_loaded(&Profile_store, &status)) {
            M.waiting_rescan = false;
            menu_profiles_scan_done(status);
        }
        if (saveloc_busy()) saveloc_process();
        popup_process();
        return;
    }
    menu_fade_step();
    if (M.phase != 2 && M.phase != 4) {
        float& timer = M.timers[M.phase];
        timer -= Frametime / PHASE_SECONDS[M.phase];
        if (timer <= 0) {
            timer = 0;
            // Phases 0, 1 and 3 lead on by themselves when their timer is used up; phase 2 lasts
            // until an action or a restart sets another phase.
            ++M.phase;
        }
    }
    if (M.phase >= 1 && M.phase <= 3) {
        const float a = M.phase == 1 ? M.timers[1] : M.phase == 3 ? 1 - M.timers[3] : 0;
        menu_profiles_draw_character(a);
    }
    if (M.phase <= 3) {
        const float b = M.phase == 0 ? M.timers[0] : M.phase == 3 ? 1 - M.timers[3] : 0;
        menu_profiles_draw_rows(b);
    }
    // Popup callbacks run in popup_process further down, so a deletion confirmed there is
    // completed here in a later frame.
    if (M.delete_pending) menu_profiles_after_delete();
    if (saveloc_busy()) saveloc_process();
    popup_process();
    if (M.phase == 2) {
        if (location_check()) menu_profiles_input(Ctrl_menu_controller);
    } else if (M.phase == 4) {
        perform();
    }
}

// Names the profile in slot 0, the one in use, which need not be the one on display. The precision
// bounds the read if the name fills its field.
void menu_draw_profile_footer(int32_t offset, ui_text_button* back)
{
    char line[64];
    if (Profile_slots[0].name[0] == '\0')
        std::snprintf(line, sizeof line, "%s", menu_localised(26, "No Profile Selected"));
    else
        std::snprintf(line, sizeof line, "%s%.*s", menu_localised(27, "Selected Profile: "), PROFILE_NAME_SIZE,
                      Profile_slots[0].name);
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(18 + offset, 383, line, -1, GR_MODE_2D_BITMAP);
    const char* glyph[1] = {"\xAD "};
    const char* label[1] = {menu_localised(30, "Accept")};
    menu_button_bar(true, 18 - offset, 0, 1, glyph, label);
    ui_text_button_place(back, 6 + offset, 417);
    back->render(false);
}
