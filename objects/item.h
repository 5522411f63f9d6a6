// Items and powerups: the item types of "items.tbl" (at most 50, read once at start-up), the
// per-class pickup and use handlers, and the item objects (pool of 96) lying in the world:
// creation, fading, spinning and bobbing, pickup, respawn, weighted spawn points, the limit on
// dropped items, path nodes for bots and homing mines. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"

constexpr int32_t ITEM_MAX_TYPES = 50;
constexpr int32_t ITEM_MAX_DROPPED = 10;
constexpr int32_t ITEM_DROP_CHECK_MS = 1500;
constexpr int32_t ITEM_RESPAWN_CHECK_MS = 100;
constexpr int32_t ITEM_RESPAWN_RETRY_MS = 3000;

// Type flags ("$Flags:" names, bit by position).
enum : uint32_t {
    ITEM_TYPE_NO_PICKUP = 0x1,
    ITEM_TYPE_SPINS_IN_MULTI = 0x2,
    ITEM_TYPE_BOBS_IN_MULTI = 0x4,
    ITEM_TYPE_INVENTORY = 0x8,
    ITEM_TYPE_SHOW_USE_MSG = 0x10,
    ITEM_TYPE_CATEGORY_HEALTH = 0x20,
    ITEM_TYPE_CATEGORY_ARMOR = 0x40,
    ITEM_TYPE_CATEGORY_WEAPON = 0x80,
    ITEM_TYPE_CATEGORY_AMMO = 0x100,
    ITEM_TYPE_CATEGORY_POWERUP = 0x200,
    ITEM_TYPE_IS_GRENADE = 0x400,
    ITEM_TYPE_PHYSICS = 0x800,
    ITEM_TYPE_HOMING_MINE = 0x1000,
    ITEM_TYPE_DEPTH_CHARGE = 0x2000,
};
extern const char* const Item_type_flag_names[14];

// Item flags (item_object::item_flags).
enum : uint32_t {
    ITEM_CANNOT_PICKUP = 0x1,
    ITEM_FADING_OUT = 0x2,
    ITEM_DROPPED = 0x4,           // counted by the drop limit, deleted when taken or left floorless
    ITEM_PLACED_BY_LEVEL = 0x8,   // never fades
    ITEM_NO_SPIN = 0x10,          // neither spins nor bobs
    ITEM_NO_PATH_NODE = 0x20,
    ITEM_MINE_MEASURED = 0x40,    // the mine's target attraction is measured this scan
    ITEM_FADING_IN = 0x80,
    ITEM_NEEDS_CLEAR_LINE = 0x100,
};

// Pickup: (entity, item, count) -> 0 taken, -1 refused. Use: (entity) -> nonzero when used.
using item_pickup_handler = int32_t (*)(object_handle entity, object_handle item, int32_t count);
using item_use_handler = int32_t (*)(object_handle entity);

struct item_type {
    char class_name[32];
    char mesh_name[64];         // empty: no mesh
    char effect_name[64];       // empty: no effect
    char skeleton[64];          // empty: a static mesh
    int32_t icon;               // bitmap, -1 none
    const char* const* hud_name;
    const char* const* pickup_single;  // null: none
    const char* const* pickup_multi;   // null: none; formatted with the count
    bool pickup_multi_counts;          // the multi text holds the one count conversion
    int32_t count;
    int32_t max_inventory;
    int32_t respawn_ms;
    int32_t ammo_type;          // -1 none
    int32_t weapon_type;        // -1 none
    float radius, mass, elasticity, friction;
    float no_draw_distance;
    uint32_t flags;             // ITEM_TYPE_*
    item_pickup_handler pickup; // null: the default pickup
    item_use_handler use;       // null: not usable
};
extern item_type Item_types[ITEM_MAX_TYPES];
extern int32_t Item_type_count;

struct g_path_node;
struct level_item_spawn;

struct item_object {
    game_object head;
    item_object* next;
    item_object* prev;
    item_type* type;
    int32_t type_index;
    char name[32];
    int32_t count;
    int32_t respawn_time;       // ms; -1 never respawns
    timestamp respawn_timer;
    float fade;                 // fade-out left (1 to 0) or fade-in elapsed (0 to 2)
    float creation_time;        // level clock seconds
    uint32_t item_flags;        // ITEM_*
    float spin_angle;
    g_path_node* path_node;
    object_handle effect;       // the attached effect object, -1 none
    uint8_t floor_color[3];
    level_item_spawn* spawn;
    object_handle mine_target;
    float mine_attraction;
    timestamp mine_scan_timer;
    object_handle mine_light, mine_flash;
};
OBJ_KIND_RECORD(item_object);

// Start-up: handlers cleared, items.tbl read, classes registered, kept types, sounds, effects.
// A text given in place of the file is read as the table (tests, the fuzz target).
void item_init(const char* text = nullptr);
// Reads "items.tbl" (or the text given) into the type table.
void item_read_table(const char* text = nullptr);
int32_t item_register_class(const char* class_name, item_pickup_handler pickup, item_use_handler use);

// Look-ups.
int32_t item_find_type(const char* class_name);
int32_t item_type_for_weapon(int32_t weapon_type);
int32_t item_type_for_ammo(int32_t ammo_type);
bool item_type_is_powerup(int32_t type);
int32_t item_health_kit_type();
// The strings.tbl id of "Health Kit Used", shown when a kit is taken or used.
constexpr int32_t ITEM_TEXT_HEALTH_KIT_USED = 681;
int32_t item_frag_grenade_type();
int32_t item_satchel_charge_type();
const item_type* item_type_of(int32_t type);  // null outside the table
// What the inventory reads of a type: its maximum carried, flags and display name.
int32_t item_type_max_inventory(int32_t type);
uint32_t item_type_flags(int32_t type);
const char* item_type_display_name(int32_t type);
// The inventory's use of a carried type: how many of the count held were used.
int32_t item_use(int32_t type, object_handle user, int32_t count);

// Item objects.
item_object* item_create(int32_t type, const char* name, int32_t count, object_handle parent, const vector3* position,
                         const matrix3* orientation, int32_t respawn, bool placed_by_level, bool no_path_node);
void item_destroy(item_object* item);
void item_do_type_frame(item_object* item);
void item_draw(item_object* item);
int32_t item_contact(item_object* item);
int32_t item_try_pickup(item_object* item, game_object* by);
void item_start_fade_in(item_object* item);
// True when the text holds exactly one integer conversion (%d, %i or %u, with flags, width and
// precision as digits only) besides any "%%": the one shape that is safe to format with a count.
bool item_pickup_text_takes_count(const char* text);
void item_show_pickup_message(const item_object* item, object_handle entity, int32_t count);
item_object* item_from_handle(object_handle handle);
// The item list in creation order (null at the end) and its count.
item_object* item_list_first();
item_object* item_list_next(const item_object* item);
int32_t item_count();

// Respawn, spawn points and the drop limit.
void item_respawn_check();
void item_respawn(item_object* item);
bool item_respawn_wanted(const item_object* item);
void item_spawn_create_next(level_item_spawn* spawn);
void item_spawn_cycle(item_object* item);
void item_limit_dropped();
void item_level_reset();

// Path nodes for bots (multiplayer only).
struct path_request;
void item_add_path_node(item_object* item);
void item_remove_path_node(item_object* item);
bool item_is_path_goal(const path_request* request, const g_path_node* node);
// What the bots' item search (node search kind 7) asks for: type-flag categories, the searching
// bot (-1 none) and the search's value for the weapon reach.
struct item_path_search {
    uint32_t categories;
    object_handle bot;
    float value;
};
extern item_path_search Item_path_search;
struct entity;
bool item_bot_wants(const entity* bot, const item_object* item, float search_value);

// Pickup and use handlers.
int32_t item_pickup_default(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_ammo(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_weapon(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_health_kit(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_grenade_box(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_powerup(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_flag(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_bag(object_handle entity, object_handle item, int32_t count);
int32_t item_pickup_homing_mine(object_handle entity, object_handle item, int32_t count);
int32_t item_grenade_use(object_handle entity);
int32_t item_explosives_use(object_handle entity);
int32_t item_health_kit_use(object_handle entity);
int32_t item_toggle_night_vision(object_handle entity);

// Homing mines and depth charges.
bool item_is_homing_mine(const item_object* item);
void homing_mine_frame(item_object* mine);
void homing_mine_consider(item_object* mine, entity* e);
void homing_mine_steer(item_object* mine);
void homing_mine_detonate(item_object* mine, object_handle toward);
// The life-out explosion of a mine or depth charge; false for other items.
bool homing_mine_explode(item_object* item);

// Drawing: icons switch (starts on) and size (console item_radius, 0.5).
extern bool Item_icons;
extern float Item_icon_size;
bool item_has_icon(const item_object* item);
// The bob phase in seconds (0 to 1), advanced once a frame by the first draw of that frame.
float item_bob_phase();

// Module sounds and effects found by item_init (-1 none): "Weapon Pickup", "Powerup Respawn",
// "Mine Lock"; "wtr_big_boom", "homing_light_on", "homing_light_flash".
struct item_module_assets {
    int32_t weapon_pickup_sound, powerup_respawn_sound, mine_lock_sound;
    int32_t big_boom_effect, light_on_effect, light_flash_effect;
};
extern item_module_assets Item_assets;

// What tests may watch: explosions the mines and depth charges set off and the HUD texts given.
struct item_hooks {
    void (*explosion)(const item_object* item, float damage, float radius, float shake_radius);
    void (*message)(object_handle entity, const char* text);
};
extern item_hooks Item_hooks;
