/*
 * Builds the per-difficulty scales for AI spread and player damage from three sources: fixed base
 * values, factors listed per level file, and a cheat. ai_apply_level_tuning looks up the current
 * level, picks the factor for the current difficulty and overwrites both global tables. The
 * console commands write into the same tables, so values set by hand last only until the next
 * rebuild.
 */
#include "entities/skill.h"

#include "core/console.h"
#include "core/strings.h"
#include "gameplay/gameplay.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"

namespace {

// These repeat the initial values of Ai_player_damage_scale and Ai_spread_scale further down;
// change both places together.
constexpr float BASE_DAMAGE[3] = {0.7f, 1.35f, 2.0f};
constexpr float BASE_SPREAD[3] = {1.0f, 0.75f, 0.5f};

struct level_row {
    const char* name;
    float damage[3];
    float spread[3];
};

// First match wins, so the order is part of the data.
constexpr level_row LEVELS[] = {
    {"L00S1.zql", {0.5f, 0.8f, 3.0f}, {1, 1, 1}},    {"L00S2.zql", {0.9f, 1.1f, 4.5f}, {1, 1, 1}},
    {"L01S1.zql", {1, 1, 2}, {1, 1, 1}},             {"L01S3.zql", {1, 1, 2}, {1, 1, 1}},
    {"L01S4.zql", {1, 1, 2}, {1, 1, 1}},             {"L01S5.zql", {1, 1, 2}, {1, 1, 1}},
    {"L01S2.zql", {1, 1, 3}, {1, 1, 1}},             {"L02S1.zql", {48, 48, 48}, {1, 1, 1}},
    {"L02S2.zql", {1, 1.5f, 4}, {1, 1, 1}},          {"L02S3.zql", {1.5f, 3, 4}, {1, 1, 1}},
    {"L03S1.zql", {1, 1, 1}, {1, 1, 1}},             {"L03S2.zql", {1, 1, 1}, {1, 1, 1}},
    {"L03S3.zql", {1, 1, 1}, {1, 1, 1}},             {"L04S1.zql", {1, 1, 1}, {1, 1, 1}},
    {"L04S2.zql", {1, 1, 1}, {1, 1, 1}},             {"L05S1.zql", {1, 1, 1}, {1, 1, 1}},
    {"L05S2.zql", {1, 1, 1}, {1, 1, 1}},             {"L05S3.zql", {1, 1, 1}, {1, 1, 1}},
    {"L05S4.zql", {1, 1, 1}, {1, 1, 1}},             {"L05S5.zql", {1, 1, 1}, {1, 1, 1}},
    {"L05S6.zql", {1, 1, 1}, {1, 1, 1}},             {"L06S1.zql", {1, 1, 1}, {1, 1, 1}},
    {"L06S1b.zql", {1, 1, 1}, {1, 1, 1}},            {"L06S2.zql", {1, 1, 1}, {1, 1, 1}},
    {"L06S3.zql", {1, 1, 1}, {1, 1, 1}},             {"L06S3b.zql", {1, 1, 1}, {1, 1, 1}},
    {"L04S4.zql", {2.6f, 2.6f, 2.6f}, {1, 1, 1}},    {"L08S3.zql", {1, 1, 1.1f}, {1, 1, 1}},
    {"L09S1.zql", {0.33f, 0.33f, 0.33f}, {1, 1, 1}}, {"L09S4.zql", {0.6f, 0.8f, 1.0f}, {1, 1, 1}},
    {"L10S1b.zql", {1, 1, 0.9f}, {1, 1, 1.5f}},      {"L10S3.zql", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
    {"L11S1.zql", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},    {"L11S1b.zql", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
};

// Clamped because the result indexes the three-entry factor arrays: -1 reads as easy, 5 as hard.
int32_t difficulty()
{
    const int32_t d = gameplay_get_difficulty();
    return d < 0 ? 0 : d > 2 ? 2 : d;
}

// Three floats separated by commas into the table; a short or malformed line leaves it alone.
void read_triple(float* table)
{
    float v[3];
    for (int32_t i = 0; i < 3; ++i) {
        if (i > 0) console_get_arg(CONSOLE_ARG_COMMA);
        console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT);
        v[i] = Console_arg_float;
    }
    for (int32_t i = 0; i < 3; ++i) table[i] = v[i];
}

void spread_scale_command()
{
    if (Console_run) read_triple(Ai_spread_scale);
    if (Console_help) console_printf("Usage: ai_skill_level_spread_scale <easy value>,<medium value>,<hard value>\n");
}

void damage_scale_command()
{
    if (Console_run) read_triple(Ai_player_damage_scale);
    if (Console_help) console_printf("Usage: ai_skill_level_damage_scale <easy value>,<medium value>,<hard value>\n");
}

void vehicle_bounce_command()
{
    if (Console_run) {
        console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT);
        Vehicle_bounce = Console_arg_float;
    }
}

}  // namespace

// The base values stand until the first level start recomputes them, so damage before any level
// (tools, tests) is still scaled sensibly rather than by zero.
float Ai_player_damage_scale[3] = {0.7f, 1.35f, 2.0f};
float Ai_spread_scale[3] = {1.0f, 0.75f, 0.5f};
float Vehicle_bounce = 0.2f;

CONSOLE_COMMAND(Cmd_ai_spread_scale, "ai_skill_level_spread_scale", "sets values for ai spread",
                spread_scale_command);
CONSOLE_COMMAND(Cmd_ai_damage_scale, "ai_skill_level_player_damage_scale", "sets values for player damage scale",
                damage_scale_command);
CONSOLE_COMMAND(Cmd_vehicle_bounce, "set_vehicle_bounce", "set the elasticity of vehicle collisions",
                vehicle_bounce_command);

// The comparison ignores case. A null name matches no row and gets the neutral factors, so the
// caller can pass the level name unchecked.
skill_level_factors skill_level_lookup(const char* level_file)
{
    for (const level_row& row : LEVELS)
        if (level_file != nullptr && string_icompare(row.name, level_file) == 0)
            return {{row.damage[0], row.damage[1], row.damage[2]}, {row.spread[0], row.spread[1], row.spread[2]}};
    return {{1, 1, 1}, {1, 1, 1}};
}

void ai_apply_level_tuning()
{
    const skill_level_factors f = skill_level_lookup(Level_file_name);
    float m = 1.0f;
    float n = 1.0f;
    // Single player only: the cheat doubles the damage scale and halves the spread, so on a level
    // with neutral factors the medium entries go from 1.35 and 0.75 to 2.7 and 0.375.
    if (!multi_game_active() && cheat_is_active(CHEAT_DIRECTORS_CUT)) {
        m = 2.0f;
        n = 0.5f;
    }
    const int32_t k = difficulty();
    // The level's factor is chosen once, by k, and multiplies all three entries; i only selects
    // the base value. L00S1.zql on hard has a damage factor of 3, which gives 2.1, 4.05 and 6. A
    // change of difficulty therefore needs another call before the level's factor follows it.
    for (int32_t i = 0; i < 3; ++i) {
        Ai_player_damage_scale[i] = f.damage[k] * BASE_DAMAGE[i] * m;
        Ai_spread_scale[i] = f.spread[k] * BASE_SPREAD[i] * n;
    }
}
