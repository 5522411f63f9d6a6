// Game-flow commands, the difficulty, the mouse cursor, the end of the frame, the input poll
// and explosions.
#include "gameplay/game_flow_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "player_weapons/player_rumble.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/keyboard.h"
#include "audio_input/mouse.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "effects/effect.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "objects/object.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

// Console command handlers and the per-frame services they share state with. A command checks its
// arguments, then changes a global or level state that other code picks up later: the difficulty,
// the cursor bitmap, the fog values, the pending level. The end of a frame draws the cursor, if
// the mouse is free, and then flips. An explosion plays its effect, then shakes and rumbles the
// local players near enough to feel it, then deals its blast damage.
bool Fogme_override;
bool PS2_frame_dumping_allowed;
bool Mem_stats_shown;
int32_t Mouse_cursor_bitmap;
bool Mouse_cursor_loaded;

namespace {

// Written only by gameplay_set_difficulty, which rejects values outside 0 to 2; starts at 0, which
// is easy.
int32_t Difficulty;

constexpr uint8_t CURSOR_R = 160, CURSOR_G = 96, CURSOR_B = 64;

int32_t difficulty_from_word(const char* word, bool ignore_case)
{
    // The index of a word is the difficulty value, so the order must match DIFFICULTY_EASY,
    // DIFFICULTY_MEDIUM and DIFFICULTY_HARD.
    static const char* const Words[] = {"easy", "medium", "hard"};
    for (int32_t i = 0; i < 3; ++i)
        if (ignore_case ? strcasecmp(word, Words[i]) == 0 : std::strcmp(word, Words[i]) == 0)
            return i;
    return -1;
}

// Clamps before the cast, because converting an out-of-range float to a byte is undefined.
// Fractions are cut off: 300 gives 255, -5 gives 0 and 96.7 gives 96.
uint8_t color_byte(float value) { return static_cast<uint8_t>(value < 0.0f ? 0 : value > 255.0f ? 255 : value); }

// Four floats r, g, b, a from the command line as colour bytes; false when one is missing.
bool read_color(uint8_t out[4])
{
    for (int32_t i = 0; i < 4; ++i) {
        // CONSOLE_ARG_NONE is accepted in the request but not in the test, so a missing argument
        // ends the read. Callers get false with out partly filled and must not use it.
        if (!(console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT | CONSOLE_ARG_NONE) &
              (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT)))
            return false;
        out[i] = color_byte(Console_arg_float);
    }
    return true;
}

void difficulty_handler()
{
    if (Console_help)
        console_printf("Usage: difficulty easy|medium|hard\n");
    if (!Console_run)
        return;
    uint32_t type = console_get_arg(CONSOLE_ARG_ANY);
    // Case matters here, unlike in the level command: "Easy" gives -1 and prints the usage.
    int32_t level = (type & CONSOLE_ARG_NONE) ? -1 : difficulty_from_word(Console_arg_typed, false);
    if (level < 0)
        console_printf("Usage: difficulty easy|medium|hard\n");
    else
        gameplay_set_difficulty(level);
}

void level_handler()
{
    if (!Console_run)
        return;
    if (console_get_arg(CONSOLE_ARG_ANY) & CONSOLE_ARG_NONE) {
        console_printf("Usage: level <name>, <difficulty level>\n");
        return;
    }
    // The file name is built into a local buffer before the next console_get_arg, which reuses
    // Console_arg_typed for the difficulty word.
    char file[GAMEPLAY_LEVEL_NAME_MAX + 1];
    if (!gameplay_level_file_for(Console_arg_typed, file, sizeof file)) {
        console_printf("Level name too long (at most %d characters with \".zql\"): %s\n", GAMEPLAY_LEVEL_NAME_MAX,
                       Console_arg_typed);
        return;
    }
    // A refused level leaves the multiplayer flag, the difficulty and the game state as they were.
    if (!level_set_next(file))
        return;
    Multiplayer_active = 0;
    // The difficulty is optional. An unknown word is passed over silently and the level still
    // loads at the current difficulty.
    if (!(console_get_arg(CONSOLE_ARG_ANY) & CONSOLE_ARG_NONE)) {
        int32_t level = difficulty_from_word(Console_arg_typed, true);
        if (level >= 0)
            gameplay_set_difficulty(level);
    }
    // Comes last, so the pending level and the difficulty are in place before the state change is
    // requested.
    gamestate_set(GS_LEVEL_LOAD, false);
}

void mouse_cursor_handler()
{
    if (!Console_run)
        return;
    if (console_get_arg(CONSOLE_ARG_ANY) & CONSOLE_ARG_NONE) {
        console_printf("Usage: mouse_cursor <name>\n");
        return;
    }
    Mouse_cursor_bitmap = bm_load(Console_arg_typed);
    // Keeps gameplay_draw_mouse_cursor from replacing this bitmap with the default one on its
    // first draw.
    Mouse_cursor_loaded = true;
}

void fogme_handler()
{
    if (!Console_run)
        return;
    Fogme_override = !Fogme_override;
    console_printf(Fogme_override ? "Fogging enabled\n" : "Fogging disabled\n");
}

// A room without a liquid never reads its liquid fog, so every room takes the values.
template <typename Fn>
void for_each_room(Fn fn)
{
    // Without level geometry there is no room list to walk, so the liquid commands then do
    // nothing.
    if (!Level_state.static_solid)
        return;
    for (g_room* r = Level_state.static_solid->rooms; r; r = r->next)
        fn(r);
}

void liquid_color_handler()
{
    if (!Console_run)
        return;
    uint8_t c[4];
    // The rooms change only once all four values have been read; a short command line leaves every
    // room's colour alone.
    if (read_color(c))
        for_each_room([&](g_room* r) { std::memcpy(r->liquid_fog_color, c, 4); });
}

void liquid_farclip_handler()
{
    if (!Console_run)
        return;
    if (console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT)) {
        float far = Console_arg_float;
        for_each_room([&](g_room* r) { r->liquid_fog_far_clip = far; });
    }
}

void fog_color_handler()
{
    if (!Console_run)
        return;
    uint8_t c[4];
    if (read_color(c))
        std::memcpy(Level_state.fog_color, c, 4);
}

void mem_handler()
{
    if (Console_help)
        console_printf("Toggles on/off the display of memory usage\n");
    if (Console_run)
        Mem_stats_shown = !Mem_stats_shown;
}

void print_arena(const char* label, const mem_arena& a)
{
    // 100.0 comes first so that the division is done in floating point: 512 used of 2048 prints
    // 25.00%. An arena of size 0 prints 0 instead of dividing by zero.
    double percent = a.size > 0 ? 100.0 * a.used / a.size : 0.0;
    console_printf("%s: %d/%d (%.2f%%)\n", label, a.used, a.size, percent);
}

void level_info_handler()
{
    if (Console_help)
        console_printf("Shows info on the current level\n");
    if (!Console_run)
        return;
    console_printf("Filename: %s\n", Level_file_name);
    print_arena("Level Pool", Mem_arena_2);
    print_arena("Perm Pool", Mem_arena_1);
}

} // namespace

CONSOLE_COMMAND(Cmd_difficulty, "difficulty", "Sets difficulty to easy", difficulty_handler);
CONSOLE_COMMAND(Cmd_level, "level", "Loads a new level", level_handler);
CONSOLE_COMMAND(Cmd_mouse_cursor, "mouse_cursor", "Sets the mouse cursor", mouse_cursor_handler);
CONSOLE_COMMAND(Cmd_fogme, "fogme", "Fog everything", fogme_handler);
CONSOLE_COMMAND(Cmd_liquid_color, "liquid_color", "Set fog color of water", liquid_color_handler);
CONSOLE_COMMAND(Cmd_liquid_farclip, "liquid_farclip", "Set far clip dist of underwater fog", liquid_farclip_handler);
CONSOLE_COMMAND(Cmd_fog_color, "fog_color", "Set fog color of level", fog_color_handler);
CONSOLE_COMMAND(Cmd_mem, "mem", "Toggles on/off memory stats", mem_handler);
CONSOLE_COMMAND(Cmd_level_info, "level_info", "shows info on the current level", level_info_handler);
CONSOLE_BOOL(Cmd_ps2_frame_dumping, "allow_ps2_frame_dumping", PS2_frame_dumping_allowed);

void gameplay_set_difficulty(int32_t level)
{
    if (level >= DIFFICULTY_EASY && level <= DIFFICULTY_HARD)
        Difficulty = level;
}

int32_t gameplay_get_difficulty()
{
    return Difficulty == DIFFICULTY_MEDIUM || Difficulty == DIFFICULTY_HARD ? Difficulty : DIFFICULTY_EASY;
}

bool gameplay_level_file_for(const char* name, char* out, int32_t size)
{
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    // A dot counts as the start of an extension only after the last slash. "maps/a.tbl" has a stem
    // of 6 and gives "maps/a.zql", while "v1.2/a" keeps its whole name and gives "v1.2/a.zql".
    size_t stem = dot && (!slash || dot > slash) ? size_t(dot - name) : std::strlen(name);
    // Two limits: stem plus ".zql" may have at most 63 characters, so a stem of 59 fits and 60
    // does not, and the caller's buffer must also hold the terminator.
    if (stem + 4 > size_t(GAMEPLAY_LEVEL_NAME_MAX) || stem + 5 > size_t(size))
        return false;
    std::memcpy(out, name, stem);
    // Five bytes, so the terminator is copied along with the extension.
    std::memcpy(out + stem, ".zql", 5);
    return true;
}

void gameplay_draw_mouse_cursor()
{
    if (!Mouse_cursor_loaded) {
        Mouse_cursor_bitmap = bm_load("cursor.tga");
        // Set even when the load gives no usable handle, so a missing file is not tried again
        // every frame; the cross is drawn instead.
        Mouse_cursor_loaded = true;
    }
    int x = 0, y = 0;
    mouse_get_pos(&x, &y, nullptr);
    if (Mouse_cursor_bitmap >= 1) {
        gr_set_color(255, 255, 255, 255);
        gr_bitmap(Mouse_cursor_bitmap, x, y, GR_MODE_2D_BITMAP, false);
    } else {
        gr_set_color(CURSOR_R, CURSOR_G, CURSOR_B, 255);
        float fx = float(x), fy = float(y);
        // Two short lines above and below the centre thicken the middle of the cross, whose arms
        // reach 4 pixels each way.
        gr_line(fx - 1, fy - 1, fx + 1, fy - 1, GR_MODE_2D_FLAT, false);
        gr_line(fx - 1, fy + 1, fx + 1, fy + 1, GR_MODE_2D_FLAT, false);
        gr_line(fx - 4, fy, fx + 4, fy, GR_MODE_2D_FLAT, false);
        gr_line(fx, fy - 4, fx, fy + 4, GR_MODE_2D_FLAT, false);
    }
    // Leaves the draw colour white after either branch, so the cross colour does not carry over
    // into later drawing.
    gr_set_color(255, 255, 255, 255);
}

void gameplay_debug_frame_hook() {}
void gameplay_frame_stub() {}

void gameplay_end_frame(int)
{
    // The cursor is drawn last before the flip, so it lies over the rest of the frame.
    if (!mouse_is_locked())
        gameplay_draw_mouse_cursor();
    gameplay_debug_frame_hook();
    gr_flip();
}

// The devices in their order: controllers, keyboard, mouse.
void gameplay_poll_state_input()
{
    ctrl_poll_joysticks();
    key_poll();
    mouse_poll();
}

bool gameplay_explosion_shake(float damage, float shake_radius, float d, float* amplitude, float* rumble)
{
    // A positive shake radius takes over completely and damage is ignored. The strength falls
    // linearly from 1 at the centre to 0 at the radius. With radius 10 and distance 8, near is
    // 0.2, giving amplitude 0.06 and rumble 0.2; at distance 5 the amplitude of 0.15 is capped at
    // 0.1.
    if (shake_radius > 0.0f) {
        if (!(d < shake_radius))
            return false;
        float near = 1.0f - d / shake_radius;
        *amplitude = std::fmin(std::fmax(near * 0.3f, 0.0f), 0.1f);
        *rumble = near;
        return true;
    }
    // Without a shake radius the strength is damage over distance. Below distance 1 the damage is
    // used undivided, which avoids dividing by zero. Damage 100 at distance 2 gives 50, so
    // amplitude 0.0025 and rumble 1; at distance 4 it gives 25, which is not enough.
    float h = d >= 1.0f ? damage / d : damage;
    if (!(h > 25.0f))
        return false;
    *amplitude = std::fmin(std::fmax(h * 0.00005f, 0.0f), 0.1f);
    *rumble = (h - 25.0f) * 0.04f;
    return true;
}

void gameplay_play_explosion_fx(int32_t effect, g_room* room, int32_t, const vector3* position, float damage,
                                float damage_radius, int32_t source, const matrix3* orientation, float shake_radius)
{
    if (effect >= 0) {
        matrix3 identity;
        matrix_identity(&identity);
        effect_tbl_play(effect, room, position, orientation ? orientation : &identity, false, OBJ_HANDLE_NONE, -1,
                        OBJ_HANDLE_NONE);
    }
    // A purely visual explosion ends here, with its effect already started but no shake, rumble or
    // blast.
    if (damage <= 0.1f && shake_radius <= 0.1f)
        return;
    // A cutscene suppresses only the shake and rumble; the blast damage below still applies.
    if (!cutscene_is_playing()) {
        for (player* p : Local_players) {
            // Empty player slots and handles that no longer resolve to an object are skipped, as
            // are hidden players in a multiplayer arena.
            game_object* e = p ? obj_from_handle(p->entity_handle) : nullptr;
            if (!e || (Multiplayer_active && multi_is_arena() && obj_is_hidden(e)))
                continue;
            float amplitude = 0.0f, rumble = 0.0f;
            if (!gameplay_explosion_shake(damage, shake_radius, vector_distance(&e->position, position), &amplitude,
                                          &rumble))
                continue;
            if (p->camera)
                camera_shake(p->camera, amplitude, std::sqrt(amplitude));
            // The damage formula can exceed 1 (a strength of 100 gives 3), so the rumble is capped
            // here.
            if (rumble > 0.0f)
                ffb_play_scaled(p, 1, std::fmin(rumble, 1.0f));
        }
    }
    obj_blast_damage(room, position, damage, damage_radius, source, 3);
}
