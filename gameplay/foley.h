// Sound sets: named rows of one or more registered sounds with a surface material, read at
// start-up from foley.tbl, voice1.tbl and voice2.tbl (one running row index, at most 800 rows);
// a row is looked up once by name and played with a random pick of its sounds. Every look-up
// and play accepts -1 and out-of-range rows and then does nothing. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t FOLEY_MAX_ROWS = 800;
constexpr int32_t FOLEY_NAME_SIZE = 32;
constexpr int32_t FOLEY_MAX_SOUNDS = 64;   // per row

enum foley_material : int32_t {
    FOLEY_MATERIAL_DEFAULT = 0,
    FOLEY_MATERIAL_ROCK,
    FOLEY_MATERIAL_METAL,
    FOLEY_MATERIAL_WATER,
    FOLEY_MATERIAL_PLASTIC,
    FOLEY_MATERIAL_GLASS,
    FOLEY_MATERIAL_DIRT,
    FOLEY_MATERIAL_WOOD,
    FOLEY_MATERIAL_TECH,
    FOLEY_MATERIAL_CARPET,
    FOLEY_MATERIAL_MARBLE,
    FOLEY_MATERIAL_SLIP,
    FOLEY_MATERIAL_COUNT,
};

struct foley_row {
    char name[FOLEY_NAME_SIZE];
    int32_t material;
    int32_t count;
    int32_t* sounds;   // count sound handles, -1 for an empty file name
};

extern foley_row Foley_rows[FOLEY_MAX_ROWS];
extern int32_t Foley_row_count;
extern int32_t Foley_negative_beep;   // the "Negative Beep" row, -1 when the tables lack it

// Start-up: the game sound layer, music.tbl, the three tables, the preloaded bank sounds and the
// "Negative Beep" row, in that order.
void foley_init();
// The three tables in order, with the sound-name look-up alive while they register.
void foley_load_tables();
// One table from a text, the name used in messages (tests and tools); rows append.
void foley_load_table_text(const char* text, const char* name);
// The empty table (tests, tools).
void foley_reset();
struct parse_state;
// Reads the next row of an open table: 0 for a row, -1 at the table's end.
int32_t foley_parse_row(parse_state* p);

// First row whose name equals name without regard to case; -1 for an empty name or none.
int32_t foley_find(const char* name);
int32_t foley_get_sound(int32_t row, int32_t position);
int32_t foley_get_material(int32_t row);
// The only sound of a row of fewer than two, else a random one.
int32_t foley_pick_sound(int32_t row);

// 2D at full volume and centre pan, volume group 0; the instance, -1 when nothing plays. The
// second argument is accepted and ignored.
int32_t foley_play(int32_t row, int32_t ignored = 0);
// 2D with a pan of -1 .. 1.
int32_t foley_play_at(int32_t row, float pan);
struct vector3;
// At a world position, full volume when audible, else volume 0 ("Negative Beep" always 0).
int32_t foley_play_on_object(int32_t row, const vector3* position, bool audible);
struct game_object;
// At the object's position, audible.
int32_t foley_play_on_object(int32_t row, game_object* obj);
