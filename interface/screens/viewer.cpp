// The model viewer: the list, the delayed load of the selected model into the viewer's groups,
// its lit scene with rotation and fade-in, and the release of everything a model took.
#include "interface/screens/viewer.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "models/character.h"
#include "models/static_mesh.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs a list screen as a small phase machine that menu_viewer_frame drives: the panels slide in,
// the selected item is scheduled and loaded after a delay, input is read, and leaving slides the
// panels out and pops the state. Viewer_kind picks the table of Levels_list that is shown, and
// Viewer holds the selection, the timers and what the shown model took. A step of the selection
// releases the old model before it schedules the next one. Loading fills the viewer's memory
// groups, and releasing returns packages, meshes and groups together.
int32_t Viewer_kind = VIEWER_MAIN_CHARS;
viewer_state Viewer;
ui_control Viewer_rows[VIEWER_ROWS];
ui_control Viewer_up, Viewer_down;
ui_text_button Viewer_back, Viewer_nano, Viewer_rotate_left, Viewer_rotate_right;
viewer_calls Viewer_calls = {character_nano_shimmer};

// These scene values are read again on each draw, so a change from the console shows with the next
// frame drawn.
vector3 EGALS_cam_dir = {0, 0, -1};
vector3 EGALS_cam_pos = {0, 0, 6.5f};
float EGALS_cam_fov = 30.0f;
// The two render positions are fallbacks: an item whose record carries its own position uses that
// instead.
vector3 EGALS_render_pos_char = {-0.4f, -0.1f, 3.0f};
vector3 EGALS_render_pos_static = {-0.4f, -0.1f, 3.0f};
vector3 EGALS_ambient_color = {0.3f, 0.3f, 0.3f};
vector3 EGALS_light_1_pos = {-0.5f, 1.5f, -9.0f};
color EGALS_light_1_color = {128, 128, 128, 255};
vector3 EGALS_light_2_pos = {-0.5f, 1.5f, 6.0f};
color EGALS_light_2_color = {128, 128, 128, 255};

namespace {

CONSOLE_VECTOR(EGALS_cam_dir_cmd, "EGALS_cam_dir", "Sets vector", EGALS_cam_dir);
CONSOLE_VECTOR(EGALS_cam_pos_cmd, "EGALS_cam_pos", "Sets vector", EGALS_cam_pos);
CONSOLE_FLOAT(EGALS_cam_fov_cmd, "EGALS_cam_fov", "Sets EGALS_cam_fov", EGALS_cam_fov);
CONSOLE_VECTOR(EGALS_render_pos_char_cmd, "EGALS_render_pos_char", "Sets vector", EGALS_render_pos_char);
CONSOLE_VECTOR(EGALS_render_pos_static_cmd, "EGALS_render_pos_static", "Sets vector", EGALS_render_pos_static);
CONSOLE_VECTOR(EGALS_ambient_color_cmd, "EGALS_ambient_color", "Sets vector", EGALS_ambient_color);
CONSOLE_VECTOR(EGALS_light_1_pos_cmd, "EGALS_light_1_pos", "Sets vector", EGALS_light_1_pos);
CONSOLE_COLOR(EGALS_light_1_color_cmd, "EGALS_light_1_color", "Sets color", EGALS_light_1_color);
CONSOLE_VECTOR(EGALS_light_2_pos_cmd, "EGALS_light_2_pos", "Sets vector", EGALS_light_2_pos);
CONSOLE_COLOR(EGALS_light_2_color_cmd, "EGALS_light_2_color", "Sets color", EGALS_light_2_color);

// A reference, not a copy: the functions below and outside users of Viewer work on the same state.
viewer_state& V = Viewer;

constexpr float SLIDE_SECONDS = 0.25f;
const char* const LOCKED_NAME = "?????????" "???????????";
constexpr float HALF_PI = 1.5707963f;

// Characters, each prop slot and weapon meshes have separate groups, so menu_viewer_release_model
// can empty each one as a whole.
mem_group Character_group{};
mem_group Prop_groups[LEVELS_MAX_PROPS]{};
mem_group Mesh_group{};

// Gives null for an index outside the list, which menu_viewer_locked then reports as not locked.
// Callers that care about an empty list test V.count themselves.
const unlock_rule* rule_of(int32_t index)
{
    if (index < 0 || index >= V.count) return nullptr;
    if (Viewer_kind == VIEWER_WEAPONS) return &Levels_list.weapons[index].unlock;
    const char_display* d = menu_viewer_item(index);
    return d ? &d->unlock : nullptr;
}

// Falls back to an empty string instead of null, so the result can go straight to the text
// drawing.
const char* name_of(int32_t index)
{
    if (Viewer_kind == VIEWER_WEAPONS) {
        const extras_weapon* w = menu_viewer_weapon_item(index);
        return w ? w->name : "";
    }
    const char_display* d = menu_viewer_item(index);
    return d ? d->name : "";
}

// An unknown kind counts as 0 items. The screen then shows an empty list, schedules no load and
// ignores steps.
int32_t kind_count()
{
    switch (Viewer_kind) {
    case VIEWER_MAIN_CHARS: return Levels_list.menu_char_count;
    case VIEWER_ENEMIES: return Levels_list.enemy_count;
    case VIEWER_FRIENDS: return Levels_list.friend_count;
    case VIEWER_WEAPONS: return Levels_list.weapon_count;
    default: return 0;
    }
}

// Derives the texture package from the mesh name, so that loading and releasing arrive at the same
// string: "crate.k3d" becomes "crate_k3d.peg". The base is cut to 50 characters, which with the 8
// of the suffix and the terminator fits the 64-byte buffers of the callers.
void mesh_package(const char* mesh, char* out, size_t size)
{
    char base[64];
    std::snprintf(base, sizeof base, "%s", mesh);
    if (char* dot = std::strrchr(base, '.')) *dot = '\0';
    std::snprintf(out, size, "%.50s_k3d.peg", base);
}

// The main menu's character whose class the record names, or null.
const menu_main_char_slot* main_menu_character(const char_display* record)
{
    for (const menu_main_char_slot& slot : Menu_main_chars) {
        // A slot needs both parts, because the caller borrows the base and copies texture settings
        // from the instance.
        if (!slot.base || !slot.instance) continue;
        const menu_char* shown = slot.record >= 0 && slot.record < Levels_list.menu_char_count
                                     ? &Levels_list.menu_chars[slot.record]
                                     : nullptr;
        if (shown && strcasecmp(shown->display.type, record->type) == 0) return &slot;
    }
    return nullptr;
}

// An empty list schedules nothing, so V.loading stays false and no loader runs without an item.
void schedule()
{
    if (V.count <= 0) return;
    if (Viewer_kind == VIEWER_WEAPONS) menu_viewer_schedule_mesh();
    else menu_viewer_schedule_character();
}

int32_t text_height(int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, "X", -1, font);
    return h;
}

void fill(const color& c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    menu_set_faded_color(c);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
}

void draw_model(int32_t right)
{
    if (V.count <= 0) return;
    // While a load is pending there is no model to draw. The text is centred on x 384 plus the
    // slide: one 100 wide starts at 334 when the panel is fully in.
    if (V.loading) {
        menu_set_faded_color(Text_selected_color);
        const char* text = menu_localised(43, "LOADING");
        menu_draw_text(384 + right - menu_text_width(text, Gr_font_title) / 2, 224, text, Gr_font_title,
                       GR_MODE_2D_BITMAP);
        return;
    }
    // Nothing is drawn if the load found no record or produced no model. This return comes before
    // menu_character_render, so no scene is left open.
    if (!V.instance && !V.mesh) return;
    menu_scene scene{};
    scene.camera_dir = EGALS_cam_dir;
    scene.camera_pos = EGALS_cam_pos;
    scene.fov = EGALS_cam_fov;
    if (Viewer_kind == VIEWER_WEAPONS) {
        const extras_weapon* w = menu_viewer_weapon_item(V.selection);
        // The position and the field of view are overridden separately, so a record may set one
        // and keep the default of the other.
        scene.model_pos = w && extras_weapon_has_position(w) ? w->position : EGALS_render_pos_static;
        if (w && extras_weapon_has_fov(w)) scene.fov = w->fov;
    } else {
        const char_display* d = menu_viewer_item(V.selection);
        scene.model_pos = d && levels_has_position(d) ? d->position : EGALS_render_pos_char;
        if (d && levels_has_fov(d)) scene.fov = d->fov;
    }
    scene.model_orient = V.orient;
    scene.ambient[0] = EGALS_ambient_color.x;
    scene.ambient[1] = EGALS_ambient_color.y;
    scene.ambient[2] = EGALS_ambient_color.z;
    scene.light_count = 2;
    scene.light_pos[0] = EGALS_light_1_pos;
    scene.light_color[0] = EGALS_light_1_color;
    scene.light_pos[1] = EGALS_light_2_pos;
    scene.light_color[1] = EGALS_light_2_color;
    // A locked item is still loaded and drawn, but at brightness 0 instead of its fade value, so
    // the fade-in does not reveal it.
    scene.brightness = menu_viewer_locked(V.selection) ? 0.0f : V.model_fade;
    menu_character_render(&scene);
    if (V.instance) {
        menu_model_draw(&scene, V.instance, nullptr);
        // The animation advances here, after the character is drawn and by one frame time, so it
        // moves only on frames that draw the model.
        character_instance_process_anims(V.instance, Frametime);
        for (const menu_prop_slot& prop : V.props) {
            // A prop without its tag on the character or its own attach point is left out.
            if (!prop.mesh || prop.tag < 0 || prop.attach < 0) continue;
            // Each prop starts from a copy of the scene and keeps its camera and lights. Only the
            // copy's orientation and position change, so the character's pose in scene stays valid
            // for the next prop.
            menu_scene held = scene;
            vector3 tag_pos, attach;
            matrix3 attach_orient;
            // The tag's world orientation becomes the prop's own. Its position is combined with
            // the prop's attach point below, so that the two points can be brought together.
            character_instance_get_tag_world(V.instance, prop.tag, &scene.model_orient, &scene.model_pos,
                                             &held.model_orient, &tag_pos);
            k3d_get_tag(prop.mesh, prop.attach, &attach, &attach_orient);
            menu_attach_pose(attach, tag_pos, held.model_orient, &held.model_pos);
            menu_model_draw(&held, nullptr, prop.mesh);
        }
    } else {
        menu_model_draw(&scene, nullptr, V.mesh);
    }
    // Both branches above end here, which pairs this call with menu_character_render. A return
    // added between them would skip it.
    menu_scene_end(&scene);
}

} // namespace

// Looks only in the table of the current kind. Weapons have records of another type, so in that
// mode the result is null and menu_viewer_weapon_item must be used.
const char_display* menu_viewer_item(int32_t index)
{
    if (index < 0) return nullptr;
    switch (Viewer_kind) {
    case VIEWER_MAIN_CHARS: return index < Levels_list.menu_char_count ? &Levels_list.menu_chars[index].display : nullptr;
    case VIEWER_ENEMIES: return index < Levels_list.enemy_count ? &Levels_list.enemies[index] : nullptr;
    case VIEWER_FRIENDS: return index < Levels_list.friend_count ? &Levels_list.friends[index] : nullptr;
    default: return nullptr;
    }
}

// Unlike menu_viewer_item this does not look at Viewer_kind; it checks the index against the
// weapon table alone.
const extras_weapon* menu_viewer_weapon_item(int32_t index)
{
    return index >= 0 && index < Levels_list.weapon_count ? &Levels_list.weapons[index] : nullptr;
}

const menu_char* menu_viewer_main_item(int32_t index)
{
    return index >= 0 && index < Levels_list.menu_char_count ? &Levels_list.menu_chars[index] : nullptr;
}

// Locked means that a rule exists and does not pass. A true result therefore also guarantees that
// rule_of returns a record for the same index.
bool menu_viewer_locked(int32_t index)
{
    const unlock_rule* rule = rule_of(index);
    return rule && !levels_rule_passes(0, *rule);
}

// The timers run down from 1 to 0, so starting at 1 in phase 0 puts the panels fully away before
// they slide in.
void menu_viewer_reset_phases()
{
    for (float& t : V.timers) t = 1.0f;
    V.phase = 0;
}

// Sets the full delay again on each call. Stepping quickly through the list therefore keeps
// postponing the load, and only an item that stays selected is loaded. The character_load flag
// tells menu_viewer_frame which loader to run.
void menu_viewer_schedule_character()
{
    V.delay_ms = VIEWER_LOAD_DELAY_MS;
    V.loading = true;
    V.character_load = true;
}

void menu_viewer_schedule_mesh()
{
    V.delay_ms = VIEWER_LOAD_DELAY_MS;
    V.loading = true;
    V.character_load = false;
}

// Expects the previous model to be released already, since it overwrites the pointers in V.
void menu_viewer_load_character()
{
    const char_display* record = menu_viewer_item(V.selection);
    // Cleared before the record is checked, so a missing record ends the loading text instead of
    // retrying each frame.
    V.loading = false;
    if (!record) return;
    if (const menu_main_char_slot* shown = main_menu_character(record)) {
        // The main menu already holds this character's base, so only a new instance with the
        // record's animation is made. shared_base records the loan, and the release then leaves
        // the base and its packages to the menu.
        V.base = shown->base;
        V.instance = menu_character_instance(V.base, record->animation);
        V.shared_base = true;
        if (V.instance) {
            // The new instance takes over the texture overrides of the menu's instance, so both
            // show the same textures.
            std::memcpy(V.instance->texture_overrides, shown->instance->texture_overrides,
                        sizeof V.instance->texture_overrides);
            V.instance->texture_override_on = shown->instance->texture_override_on;
        }
    } else {
        V.shared_base = false;
        menu_character_load_in(record, &V.base, &V.instance, V.props, &Character_group, Prop_groups);
    }
    V.model_fade = 0;
    // Each newly loaded model starts from the kind's initial orientation; a turn given to the
    // previous one is not carried over.
    V.orient = V.initial;
}

void menu_viewer_load_mesh()
{
    const extras_weapon* w = menu_viewer_weapon_item(V.selection);
    V.loading = false;
    if (!w) return;
    mem_group_release(&Mesh_group);
    // The group is current only while the package and the mesh load. It must be reset afterwards,
    // or later group allocations would end up in Mesh_group and vanish with the weapon.
    mem_group_set_current(&Mesh_group);
    // The name is kept in V because the release unloads the package by it, when the selection may
    // already have moved on.
    mesh_package(w->mesh, V.mesh_package, sizeof V.mesh_package);
    peg_load(V.mesh_package, nullptr, 0, -1, 0, MEM_TYPE_GROUP);
    menu_mesh_load(w->mesh, &V.mesh, true);
    mem_group_set_current(nullptr);
    V.model_fade = 0;
    V.orient = V.initial;
}

// Returns what either loader took and leaves the fields empty, so it can be called again or with
// nothing loaded. The pointers decide what there is to free, not Viewer_kind, which may have
// changed since the load.
void menu_viewer_release_model()
{
    if (V.instance) {
        if (!V.shared_base && V.base) {
            // The package names are read from the base and the instance is built on it, so the
            // base is unloaded last.
            for (int32_t i = 0; i < V.base->package_count; ++i) peg_unload(V.base->packages[i], -1);
            character_instance_free(V.instance);
            character_unload(V.base);
        } else {
            // With a borrowed base only the instance belongs to the viewer. Unloading the base
            // here would take it from the main menu.
            character_instance_free(V.instance);
        }
    }
    V.instance = nullptr;
    V.base = nullptr;
    V.shared_base = false;
    for (int32_t i = 0; i < LEVELS_MAX_PROPS; ++i) {
        menu_prop_slot& prop = V.props[i];
        if (prop.mesh) {
            char package[64];
            // The package name comes from the mesh, so it must be built before the mesh is
            // released.
            mesh_package(prop.mesh->name, package, sizeof package);
            peg_unload(package, -1);
            k3d_release(prop.mesh, true);
        }
        // The group goes after the package and the mesh that were loaded into it, and the slot is
        // reset to -1 tags, which draw_model skips.
        mem_group_release(&Prop_groups[i]);
        prop = {nullptr, nullptr, -1, -1};
    }
    mem_group_release(&Character_group);
    if (V.mesh) {
        peg_unload(V.mesh_package, -1);
        k3d_release(V.mesh, true);
        V.mesh = nullptr;
    }
    mem_group_release(&Mesh_group);
    V.mesh_package[0] = '\0';
    mem_arena_reset_top(mem_scratch_arena());
}

// Moves the window of six rows just far enough to hold the selection: with scroll 0, selecting
// item 6 sets scroll to 6 - 6 + 1 = 1, so items 1 to 6 show.
void menu_viewer_scroll_to_selection()
{
    if (V.selection < V.scroll) V.scroll = V.selection;
    else if (V.selection >= V.scroll + VIEWER_ROWS) V.scroll = V.selection - VIEWER_ROWS + 1;
}

void menu_viewer_controls()
{
    for (int32_t r = 0; r < VIEWER_ROWS; ++r) {
        Viewer_rows[r].x = 30;
        // The click areas use the same start and step as the rows in menu_viewer_draw, 211 and 21.
        // A change in one place needs the other, or clicks pick the wrong item.
        Viewer_rows[r].y = 211 + 21 * r;
        Viewer_rows[r].w = 250;
        Viewer_rows[r].h = 21;
    }
    Viewer_up.x = Viewer_down.x = 243;
    Viewer_up.y = 185;
    Viewer_down.y = 340;
    Viewer_up.w = Viewer_up.h = Viewer_down.w = Viewer_down.h = 26;
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    const bool main = Viewer_kind == VIEWER_MAIN_CHARS;
    ui_text_button_setup(&Viewer_nano, 6, 386, 0, menu_localised(704, "Nano Effect"), Gr_font_interface);
    Viewer_nano.disabled = main ? 0 : 1;
    // Without the nano button, the back button moves up from 417 into its place at 386.
    ui_text_button_setup(&Viewer_back, 6, main ? 417 : 386, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_text_button_setup(&Viewer_rotate_left, 506, 386, 1, menu_localised(852, "Rotate Left"), Gr_font_interface);
    ui_text_button_setup(&Viewer_rotate_right, 506, 417, 1, menu_localised(853, "Rotate Right"), Gr_font_interface);
    ui_dispatch_reset();
}

// Viewer_kind must be set before this runs: the item count, the initial orientation and the button
// layout are all taken from it here.
void menu_viewer_enter(int previous)
{
    // Coming back from the lost controller state keeps the selection, the phase and the loaded
    // model as they were.
    if (previous == GS_CONTROLLER_LOST) return;
    menu_reset_input();
    menu_viewer_reset_phases();
    V.padlock_bm = bm_load("ex_padlock.tga");
    V.selection = V.scroll = 0;
    V.count = kind_count();
    matrix_identity(&V.initial);
    // Weapons start a quarter turn round; characters keep the identity orientation.
    if (Viewer_kind == VIEWER_WEAPONS) matrix_rotate_heading(&V.initial, HALF_PI);
    V.orient = V.initial;
    int32_t unlocked = 0;
    for (int32_t i = 0; i < V.count; ++i) unlocked += menu_viewer_locked(i) ? 0 : 1;
    // The share is computed once per entry, with 0 for an empty list to avoid dividing by zero.
    // With 3 of 12 items unlocked it is 0.25, which the panel prints as 25.00%.
    V.unlocked_fraction = V.count > 0 ? static_cast<float>(unlocked) / static_cast<float>(V.count) : 0.0f;
    // Drops a model left from an earlier visit. The new one is scheduled only once the slide-in
    // has ended.
    menu_viewer_release_model();
    V.loading = false;
    V.model_fade = 0;
    menu_viewer_controls();
}

void menu_viewer_draw_description(int32_t x)
{
    menu_set_faded_color(Text_message_color_w);
    if (Viewer_kind == VIEWER_MAIN_CHARS) {
        const menu_char* c = menu_viewer_main_item(V.selection);
        if (!c) return;
        menu_draw_text(x + 35, 90, c->display.name, -1, GR_MODE_2D_BITMAP);
        // The four lines follow the name in steps of 21, at y 111, 132, 153 and 174.
        for (int32_t i = 0; i < 4; ++i) menu_draw_text(x + 35, 90 + 21 * (i + 1), c->text[i], -1, GR_MODE_2D_BITMAP);
    } else if (Viewer_kind == VIEWER_WEAPONS) {
        const extras_weapon* w = menu_viewer_weapon_item(V.selection);
        if (w) menu_draw_text(x + 35, 90, w->full_name, -1, GR_MODE_2D_BITMAP);
    } else {
        menu_draw_text(x + 35, 90, name_of(V.selection), -1, GR_MODE_2D_BITMAP);
    }
}

void menu_viewer_draw_panel(float slide)
{
    // A slide of 0 is fully in and 1 is fully away. At 0.5 the left side moves by -128 and the
    // right side by 128, so the two halves part in opposite directions.
    const int32_t left = -static_cast<int32_t>(slide * 256), right = -left;
    // The gallery's text for this kind.
    static const char* const Titles[5] = {"", "CHARACTERS", "ENEMIES", "FRIENDS", "WEAPONS"};
    // A kind outside the known range is mapped to 0, which keeps the index inside Titles.
    const int32_t kind = Viewer_kind >= VIEWER_MAIN_CHARS && Viewer_kind <= VIEWER_WEAPONS ? Viewer_kind : 0;
    menu_draw_title(left + 18, 32, menu_localised(36 + kind, Titles[kind]), Gr_font_title, -1.0f, false);
    char share[96];
    std::snprintf(share, sizeof share, "%3.2f%% %s", V.unlocked_fraction * 100.0f, menu_localised(851, "UNLOCKED"));
    menu_set_faded_color(Text_message_color_w);
    menu_draw_text(left + 18, 448 - text_height(-1) - 75, share, -1, GR_MODE_2D_BITMAP);
    // The back button keeps the height that menu_viewer_controls chose for this kind; only x
    // follows the slide.
    ui_text_button_place(&Viewer_back, 6 + left, Viewer_back.y);
    Viewer_back.render(false);
    if (!Viewer_nano.disabled) {
        ui_text_button_place(&Viewer_nano, 6 + left, 386);
        Viewer_nano.render(false);
    }
    const bool locked = V.count <= 0 || menu_viewer_locked(V.selection);
    // Updated on each draw, since every step of the selection may move between locked and unlocked
    // items.
    Viewer_rotate_left.disabled = Viewer_rotate_right.disabled = locked ? 1 : 0;
    ui_text_button_place(&Viewer_rotate_left, 506 + right, 386);
    ui_text_button_place(&Viewer_rotate_right, 506 + right, 417);
    Viewer_rotate_left.render(false);
    Viewer_rotate_right.render(false);
}

void menu_viewer_draw(float slide)
{
    const int32_t x = 30 - static_cast<int32_t>(slide * 256), right = static_cast<int32_t>(slide * 256);
    fill(Ghosting_heavy_color, x, 85, 250, 100);
    fill(Ghosting_heavy_color, x, 206, 250, 136);
    for (int32_t y : {82, 185, 203, 342}) fill(Text_selected_lines_color, x, y, 250, 3);
    for (int32_t r = 0; r < VIEWER_ROWS; ++r) {
        const int32_t i = V.scroll + r;
        // A list shorter than the window, or one with no items, ends the loop early and leaves the
        // remaining rows blank.
        if (i >= V.count) break;
        const int32_t y = 211 + 21 * r;
        if (i == V.selection) {
            menu_draw_box(x + 34, y, 240, 21, Ghosting_heavy_color, Text_selected_color);
            menu_set_faded_color(Star_bitmap_color);
            const int32_t star = Menu_bitmaps[MENU_BM_STAR_32_W];
            if (star >= 0)
                gr_bitmap_ex(star, x + 10, y, 16, 16, 0, 0, 32, 32, false, false, GR_MODE_2D_BITMAP, true);
        }
        menu_set_faded_color(i == V.selection ? Text_selected_color : Text_unselected_color);
        // The list hides a locked item's name, while its row can still be selected like the
        // others.
        menu_draw_text(x + 35, y + 2, menu_viewer_locked(i) ? LOCKED_NAME : name_of(i), -1, GR_MODE_2D_BITMAP);
    }
    const bool locked = V.count > 0 && menu_viewer_locked(V.selection);
    if (V.count > 0 && !locked) {
        menu_viewer_draw_description(x);
    } else if (locked) {
        menu_set_faded_color(Text_selected_color);
        const char* text = menu_localised(42, "LOCKED");
        menu_draw_text(x + 155 - menu_text_width(text, Gr_font_title) / 2, 135, text, Gr_font_title,
                       GR_MODE_2D_BITMAP);
    }
    menu_set_faded_color(Text_selected_color);
    // The marks appear only while items lie hidden above or below the window.
    if (V.scroll > 0) menu_draw_text(x + 213, 187, "\xA9", -1, GR_MODE_2D_BITMAP);
    if (V.scroll + VIEWER_ROWS < V.count) menu_draw_text(x + 213, 343, "\xAA", -1, GR_MODE_2D_BITMAP);
    draw_model(right);
    if (locked) {
        const unlock_rule* rule = rule_of(V.selection);
        // The rule needs no null check, because locked is true only when rule_of found one for
        // this selection.
        menu_unlock_text(rule->section, rule->threshold, rule->objective, right);
    }
}

// Handles one frame of input in a fixed order: turning, stepping, leaving, then resetting the
// orientation and the nano effect. Leaving returns at once, so the last two do not run on a
// released model.
void menu_viewer_input(int32_t c)
{
    if (Front_end_popups.query(99)) return;
    // The order must match the VIEWER_ control numbers, because the result of the dispatch is
    // compared with them. The rows come first, so a click from 0 to 5 is also the row's offset
    // from V.scroll.
    ui_hot_area* controls[VIEWER_CONTROLS] = {&Viewer_rows[0], &Viewer_rows[1], &Viewer_rows[2], &Viewer_rows[3],
                                              &Viewer_rows[4], &Viewer_rows[5], &Viewer_up,      &Viewer_down,
                                              &Viewer_back,    &Viewer_nano,    &Viewer_rotate_left,
                                              &Viewer_rotate_right};
    const int32_t clicked = ui_dispatch_mouse(controls, VIEWER_CONTROLS, nullptr);
    const bool unlocked = V.count > 0 && !menu_viewer_locked(V.selection);
    if (unlocked) {
        float sx = 0, sy = 0;
        ctrl_get_stick(c, 0, &sx, &sy);
        // The turn grows with the stick and jumps at full deflection: 0.5 gives 0.05, while 1.0
        // gives 0.1 * 1.67 = 0.167. It is applied per frame, without scaling by the frame time.
        float turn = VIEWER_TURN * sx * (std::fabs(sx) >= 0.99f ? 1.67f : 1.0f);
        // Keys and buttons count only when the stick gives no turn, so the two do not add up.
        if (turn == 0) {
            if (key_is_down(KEY_RIGHT) || Viewer_rotate_right.pressed) turn = VIEWER_TURN;
            else if (key_is_down(KEY_LEFT) || Viewer_rotate_left.pressed) turn = -VIEWER_TURN;
        }
        if (turn != 0) matrix_rotate_heading(&V.orient, turn);
    }
    const int32_t before = V.selection;
    int32_t sound = -1;
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || ctrl_stick_pushed(c, 0, 0) ||
        mouse_button_pressed(MOUSE_WHEEL_UP) || clicked == VIEWER_UP_ARROW) {
        // At either end of the list the selection stays put. The sound is still chosen, but it
        // plays only if the selection changed.
        if (V.selection > 0) --V.selection;
        sound = MENU_SND_SCROLL_UP;
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || ctrl_stick_pushed(c, 0, 1) ||
               mouse_button_pressed(MOUSE_WHEEL_DOWN) || clicked == VIEWER_DOWN_ARROW) {
        if (V.selection < V.count - 1) ++V.selection;
        sound = MENU_SND_SCROLL_DOWN;
    } else if (clicked >= 0 && clicked < VIEWER_ROWS && V.scroll + clicked < V.count) {
        V.selection = V.scroll + clicked;
        sound = MENU_SND_SCROLL_DOWN;
    }
    // Clicking the row already selected ends up here unchanged, so the loaded model stays and the
    // delay does not restart.
    if (V.count > 0 && V.selection != before) {
        menu_play_sound(sound);
        menu_viewer_scroll_to_selection();
        // The release comes before the schedule, so the old model's memory is returned before the
        // next load begins.
        menu_viewer_release_model();
        schedule();
    }
    if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == VIEWER_BACK) {
        menu_viewer_release_model();
        menu_play_sound(MENU_SND_BACK);
        V.phase = 2;
        return;
    }
    if (ctrl_button_pressed(c, 15, false)) V.orient = V.initial;
    // V.instance is null while a load is pending, so the effect waits until the character is
    // there.
    if ((ctrl_button_pressed(c, MENU_BUTTON_SPACE, false) || clicked == VIEWER_NANO) &&
        Viewer_kind == VIEWER_MAIN_CHARS && V.instance)
        Viewer_calls.nano_pulse(V.instance, 1, 0.0f, 3.14159265f);
}

void menu_viewer_frame()
{
    menu_fade_step();
    // The fade takes about one second and is clamped to 0..1. It runs on through a pending load,
    // but the loaders set it back to 0.
    if (V.model_fade < 1) V.model_fade += Frametime;
    V.model_fade = V.model_fade < 0 ? 0 : V.model_fade > 1 ? 1 : V.model_fade;
    if (V.phase == 0 || V.phase == 2) {
        float& t = V.timers[V.phase];
        // Frame time is in seconds, so a slide lasts a quarter second: a frame of 0.05 takes 0.2
        // off the timer, which makes about five frames.
        t -= Frametime / SLIDE_SECONDS;
        if (t <= 0) {
            t = 0;
            // The first load is scheduled only when the panels have arrived, so its delay does not
            // overlap with the slide.
            if (V.phase == 0) schedule();
            ++V.phase;
        }
    }
    if (V.phase <= 2) {
        // Phase 0 follows its timer down from 1 to 0, phase 2 goes back up from 0 to 1, and the
        // active phase stays at 0.
        const float slide = V.phase == 0 ? V.timers[0] : V.phase == 2 ? 1 - V.timers[2] : 0;
        menu_viewer_draw_panel(slide);
        menu_viewer_draw(slide);
    }
    Front_end_popups.process();
    if (V.phase == 1) {
        if (V.loading) {
            V.delay_ms -= Frametime * 1000.0f;
            if (V.delay_ms <= 0) {
                // This runs after the drawing, so the loading text is already on screen when a
                // load holds up the frame. The new model first appears in the next frame.
                if (V.character_load) menu_viewer_load_character();
                else menu_viewer_load_mesh();
            }
        }
        menu_viewer_input(Ctrl_menu_controller);
    }
    if (V.phase == 3) {
        // Moving on to 4 before the pop keeps a further call of this function from popping a
        // second state.
        V.phase = 4;
        gamestate_pop();
    }
}
