// game.tbl reader and the `c_player_step` command.
#include "gameplay/game_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/table_parser.h"
#include "gameplay/gameplay.h"

// Fills one shared set of gameplay constants from a table text. A list pairs each token with the
// field it fills, and one reader walks that list over an open parser, then derives the jump speed.
// The two loaders differ only in where the text comes from. The getters return whatever the last
// load, reset or console command left, so a load must come before their values mean anything.
game_table Game_table;

namespace {

// The tokens in the order the table must give them; a text entry points at its buffer.
struct game_tbl_token {
    const char* token;
    // Exactly one of number and text is set in each row. The reader tests text first and otherwise
    // writes through number, so a row with neither would write through a null member pointer.
    float game_table::*number;
    char (game_table::*text)[GAME_TBL_TEXT_SIZE];
};

// The reader asks for the tokens strictly in this order, so a new row must stand where its token
// stands in the table.
const game_tbl_token Tokens[] = {
    {"$Min Fall Damage Height:", &game_table::min_fall_damage_height, nullptr},
    {"$Max Fall Damage Height:", &game_table::max_fall_damage_height, nullptr},
    {"$Max Entity Jump Height:", &game_table::max_entity_jump_height, nullptr},
    {"$Player Footstep Pan:", &game_table::player_footstep_pan, nullptr},
    {"$Player Step Distance:", &game_table::player_step_distance, nullptr},
    {"$Multiplayer Player Step Distance:", &game_table::multi_player_step_distance, nullptr},
    {"$Player Step Distance Climb:", &game_table::player_step_distance_climb, nullptr},
    {"$First Level Filename:", nullptr, &game_table::first_level},
    {"$Lava Damage Per Second:", &game_table::lava_damage_per_second, nullptr},
    {"$Acid Damage Per Second:", &game_table::acid_damage_per_second, nullptr},
    {"$Main Menu Music Filename:", nullptr, &game_table::main_menu_music},
    {"$Time Until Drowning Starts:", &game_table::drowning_start_seconds, nullptr},
    {"$Drowning Damage Per Second:", &game_table::drowning_damage_per_second, nullptr},
    {"$Drowning Recover Per Second:", &game_table::drowning_recover_per_second, nullptr},
    {"$Weapon Fire:", &game_table::alert_weapon_fire, nullptr},
    {"$Projectile Collision:", &game_table::alert_projectile_collision, nullptr},
    {"$Entity Collapse:", &game_table::alert_entity_collapse, nullptr},
    {"$Explosion:", &game_table::alert_explosion, nullptr},
    {"$Entity Shout:", &game_table::alert_entity_shout, nullptr},
    {"$Weapon Reload:", &game_table::alert_weapon_reload, nullptr},
    {"$Door Open:", &game_table::alert_door_open, nullptr},
    {"$Health Kit Life Value:", &game_table::health_kit_life, nullptr},
    {"$Health Kit Multiplayer Life Value:", &game_table::health_kit_multi_life, nullptr},
    {"$Voice Min Distance:", &game_table::voice_min_distance, nullptr},
};
// Stops the build when a row is added or dropped without this count being changed too.
static_assert(sizeof Tokens / sizeof Tokens[0] == 24);

void read_tokens(parse_state* p)
{
    for (const game_tbl_token& t : Tokens) {
        // Consumes the token first, so that the parser stands at the value when the string or
        // number is read.
        parse_required_string(p, t.token);
        if (t.text)
            parse_string(p, Game_table.*t.text, GAME_TBL_TEXT_SIZE);
        else
            Game_table.*t.number = parse_float(p);
    }
    // An object launched at speed v under gravity g rises v * v / (2 * g), so this speed just
    // reaches the height; four times the height needs twice the speed. It uses the constant start
    // gravity, and a height of 0 or less gives 0, which keeps the square root away from negative
    // input.
    float height = Game_table.max_entity_jump_height;
    Game_table.jump_speed = height > 0.0f ? std::sqrt(2.0f * GAME_TBL_START_GRAVITY * height) : 0.0f;
}

void c_player_step_handler()
{
    if (!Console_run)
        return;
    // Without a number the step distance stays as it is. The multiplayer and climbing distances
    // are separate fields and are not touched; the next table load overwrites the value.
    if (console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT))
        Game_table.player_step_distance = Console_arg_float;
}

} // namespace

CONSOLE_COMMAND(Cmd_c_player_step, "c_player_step", "Set var_name", c_player_step_handler);

void gameplay_load_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "game.tbl");
    read_tokens(&p);
    parse_close(&p);
    parse_destroy(&p);
}

void gameplay_load_table_text(const char* text, const char* name)
{
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    // Set after opening, since a memory text brings no file name of its own. snprintf cuts a long
    // name to the buffer and still terminates it.
    std::snprintf(p.file_name, sizeof p.file_name, "%s", name);
    read_tokens(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// Assigning a fresh game_table puts every field back to its initial value, including the derived
// jump_speed.
void gameplay_reset_table() { Game_table = game_table{}; }

float game_tbl_max_entity_jump_height() { return Game_table.max_entity_jump_height; }
float game_tbl_lava_damage_per_second() { return Game_table.lava_damage_per_second; }
float game_tbl_acid_damage_per_second() { return Game_table.acid_damage_per_second; }
float game_tbl_drowning_start_seconds() { return Game_table.drowning_start_seconds; }
float game_tbl_drowning_damage_per_second() { return Game_table.drowning_damage_per_second; }
float game_tbl_door_open_radius() { return Game_table.alert_door_open; }
// Points into Game_table itself, so a later load or reset changes the text behind the pointer;
// copy it to keep it.
const char* game_tbl_first_level_filename() { return Game_table.first_level; }
