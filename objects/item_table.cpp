// The item types of "items.tbl", the per-class pickup and use handlers, the look-ups by class,
// weapon and ammunition, and the module's start-up.
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/localize.h"
#include "core/memory.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "models/static_mesh.h"
#include "objects/item.h"
#include "player_weapons/weapon_core.h"
#include "world/level_objects.h"

// Loads the item types from a table text, attaches handlers to them by class name and answers
// look-ups. A type is known by its index in Item_types, and -1 stands for none. item_init fixes
// the order: handlers are cleared, the table is read, handlers are registered, and then the
// indices of special classes are cached, since both later steps search the records just read.
// After that, the accessors check an index against Item_type_count and fall back to a neutral
// value.
const char* const Item_type_flag_names[14] = {
    "no_pickup",       "spins_in_multi", "bobs_in_multi",    "inventory",     "show_use_msg",
    "category_health", "category_armor", "category_weapon",  "category_ammo", "category_powerup",
    "is_grenade",      "physics",        "homing_mine",      "depth_charge",
};

// Entries below Item_type_count are valid. Items point straight into this array, so re-reading the
// table changes the types under any item that still exists.
item_type Item_types[ITEM_MAX_TYPES];
int32_t Item_type_count = 0;
item_module_assets Item_assets = {-1, -1, -1, -1, -1, -1};

void item_list_reset();
void item_level_calls_install();

namespace {

// Indices cached by item_init; -1 means the table has no such class. Reading the table again
// without item_init would leave them out of date.
int32_t Health_kit_type = -1, Frag_grenade_type = -1, Incin_grenade_type = -1, Satchel_charge_type = -1;
int32_t Frag_box_type = -1, Incin_box_type = -1;
int32_t Powerup_types[5] = {-1, -1, -1, -1, -1};

// A missing keyword leaves an empty string, which read_type treats as no file.
void optional_text(parse_state* p, const char* keyword, char* out, int32_t size)
{
    out[0] = '\0';
    if (parse_optional_string(p, keyword)) parse_string(p, out, size);
}

// A localised text in its "XSTR(id, "text")" form.
const char* const* read_xstr(parse_state* p)
{
    // The result points to a text pointer, so a reader has to follow it twice and check both
    // levels for null, as item_type_display_name does.
    char text[LANG_MAX_TEXT + 1];
    const int32_t id = parse_xstr(p, text, sizeof text);
    return lang_xstr(text, id);
}

// One record; false when no "$Class Name:" follows (the reader is then at "#End").
bool read_type(parse_state* p)
{
    if (!parse_skip_to_string(p, "$Class Name:", "#End")) return false;
    // The table's records are fixed: one more is a stop that names the table and its limit.
    if (Item_type_count >= ITEM_MAX_TYPES) parse_error(p, "#End (items.tbl holds at most 50 item types)");
    // The record is filled in place beyond the current count. Resetting it also drops its
    // handlers, which is why they are registered after the table is read.
    item_type* t = &Item_types[Item_type_count];
    *t = item_type{};
    parse_required_string(p, "$Class Name:");
    parse_string(p, t->class_name, sizeof t->class_name);
    optional_text(p, "$K3D Filename:", t->mesh_name, sizeof t->mesh_name);
    optional_text(p, "$VFX Filename:", t->effect_name, sizeof t->effect_name);
    optional_text(p, "$Skeleton:", t->skeleton, sizeof t->skeleton);
    // The icon is -1 both when the keyword is missing and when its name is empty.
    t->icon = -1;
    if (parse_optional_string(p, "$Icon Bitmap:")) {
        char name[64];
        parse_string(p, name, sizeof name);
        t->icon = name[0] != '\0' ? bm_load(name) : -1;
    }
    parse_required_string(p, "$HUD Msg Name:");
    t->hud_name = read_xstr(p);
    if (parse_optional_string(p, "$Pickup Msg Single:")) t->pickup_single = read_xstr(p);
    if (parse_optional_string(p, "$Pickup Msg Multi:")) {
        t->pickup_multi = read_xstr(p);
        // Worked out once at load: whether the plural text has a place for a number. A null text
        // gives false and is never passed on to the check.
        t->pickup_multi_counts = *t->pickup_multi != nullptr && item_pickup_text_takes_count(*t->pickup_multi);
    }
    parse_required_string(p, "$Count:");
    t->count = parse_int(p);
    // Without the keyword the inventory limit is 0.
    t->max_inventory = parse_optional_string(p, "$Max Inventory:") ? parse_int(p) : 0;
    parse_required_string(p, "$Respawn Time:");
    // The table gives whole seconds and the type keeps milliseconds, so 30 becomes 30000.
    t->respawn_ms = timer_seconds_to_ms(parse_int(p));
    char name[64];
    // A type without ammunition keeps -1, which item_pickup_default tests for; weapon_type below
    // follows the same rule.
    t->ammo_type = -1;
    if (parse_optional_string(p, "$Ammo:")) {
        parse_string(p, name, sizeof name);
        t->ammo_type = ammo_type_from_name(name);
    }
    t->weapon_type = -1;
    if (parse_optional_string(p, "$Gives Weapon:")) {
        parse_string(p, name, sizeof name);
        t->weapon_type = weapon_type_from_name(name);
    }
    // Defaults for a type without a physics section. Inside a section each line is optional too,
    // so a type can override the mass alone and keep the other three.
    t->radius = 0.3f;
    t->mass = 10.0f;
    t->elasticity = 0.3f;
    t->friction = 0.4f;
    if (parse_optional_string(p, "$Physics Properties:")) {
        if (parse_optional_string(p, "+Radius:")) t->radius = parse_float(p);
        if (parse_optional_string(p, "+Mass:")) t->mass = parse_float(p);
        if (parse_optional_string(p, "+Elasticity:")) t->elasticity = parse_float(p);
        if (parse_optional_string(p, "+Friction:")) t->friction = parse_float(p);
    }
    t->no_draw_distance = parse_optional_string(p, "$No Draw Distance:") ? parse_float(p) : 35.0f;
    parse_required_string(p, "$Flags:");
    // The 14 must match the length of Item_type_flag_names, so a new flag name changes both.
    t->flags = parse_flags(p, Item_type_flag_names, 14);
    // Kept cached for the whole run (quiet when the file is missing).
    if (t->mesh_name[0] != '\0' && t->skeleton[0] == '\0') k3d_load(t->mesh_name, MEM_TYPE_ARENA_1, nullptr, 0, 0);
    // The count rises last, so look-ups do not see a half-read record.
    ++Item_type_count;
    return true;
}

int32_t sound(const char* name) { return foley_find(name); }

}  // namespace

// Reads from the given text, or from items.tbl when text is null. The types are replaced, not
// added to, because the count restarts at 0.
void item_read_table(const char* text)
{
    Item_type_count = 0;
    parse_state p;
    parse_init(&p);
    if (text != nullptr) parse_open_memory(&p, text);
    else parse_open_required(&p, "items.tbl");
    parse_required_string(&p, "#Items");
    // The body is empty because read_type stores the record itself and answers false at the end of
    // the section.
    while (read_type(&p)) {
    }
    parse_required_string(&p, "#End");
    parse_close(&p);
    parse_destroy(&p);
}

// Sets both handlers, so passing null for one clears it. The class must already be in the table;
// an unknown name gives -1 and changes nothing.
int32_t item_register_class(const char* class_name, item_pickup_handler pickup, item_use_handler use)
{
    const int32_t type = item_find_type(class_name);
    if (type < 0) return -1;
    Item_types[type].pickup = pickup;
    Item_types[type].use = use;
    return 0;
}

void item_init(const char* text)
{
    // Clears the whole array, not just the entries in use, so no handler from an earlier table
    // survives.
    for (item_type& t : Item_types) t.pickup = nullptr, t.use = nullptr;
    Item_type_count = 0;
    item_list_reset();
    // Must come before the registrations and look-ups below, which find classes among the records
    // read here.
    item_read_table(text);
    static const struct {
        const char* name;
        item_pickup_handler pickup;
        item_use_handler use;
    } classes[] = {
        {"powerup_FlagBlue", item_pickup_flag, nullptr},
        {"powerup_FlagRed", item_pickup_flag, nullptr},
        {"powerup_BagmanBag", item_pickup_bag, nullptr},
        {"powerup_VovuvHat", item_pickup_bag, nullptr},
        {"inven_FragGrenade", nullptr, item_grenade_use},
        {"inven_SatchelCharge", nullptr, item_grenade_use},
        {"inven_IncinGrenade", nullptr, item_grenade_use},
        {"inven_EMP_Grenade", nullptr, item_grenade_use},
        {"inven_Explosives", nullptr, item_explosives_use},
        {"inven_HealthKit", item_pickup_health_kit, item_health_kit_use},
        {"inven_NightVisionGoggles", nullptr, item_toggle_night_vision},
        {"box_SatchelCharge", item_pickup_grenade_box, nullptr},
        {"box_FragGrenade", item_pickup_grenade_box, nullptr},
        {"box_Incd_Grenade", item_pickup_grenade_box, nullptr},
        {"box_EMP_Grenade", item_pickup_grenade_box, nullptr},
        {"powerup_Invulnerability", item_pickup_powerup, nullptr},
        {"powerup_DamageAmp", item_pickup_powerup, nullptr},
        {"powerup_Leech", item_pickup_powerup, nullptr},
        {"powerup_Superarmor", item_pickup_powerup, nullptr},
        {"powerup_Superhealth", item_pickup_powerup, nullptr},
        {"powerup_SlowMo", item_pickup_powerup, nullptr},
        {"homing_mine", item_pickup_homing_mine, nullptr},
    };
    // The result is ignored on purpose of this loop: a class that items.tbl does not define is
    // passed over.
    for (const auto& c : classes) item_register_class(c.name, c.pickup, c.use);
    Item_assets.weapon_pickup_sound = sound("Weapon Pickup");
    Item_assets.powerup_respawn_sound = sound("Powerup Respawn");
    Item_assets.mine_lock_sound = sound("Mine Lock");
    // These indices depend on the order of records in the table, so they are looked up again at
    // each start-up.
    Health_kit_type = item_find_type("inven_HealthKit");
    Frag_grenade_type = item_find_type("inven_FragGrenade");
    Incin_grenade_type = item_find_type("inven_IncinGrenade");
    Satchel_charge_type = item_find_type("inven_SatchelCharge");
    Frag_box_type = item_find_type("box_FragGrenade");
    Incin_box_type = item_find_type("box_Incd_Grenade");
    Item_assets.big_boom_effect = effect_tbl_find("wtr_big_boom");
    Item_assets.light_on_effect = effect_tbl_find("homing_light_on");
    Item_assets.light_flash_effect = effect_tbl_find("homing_light_flash");
    // The types the multiplayer powerup set-up counts as powerups.
    static const char* const powerups[5] = {"powerup_Leech", "powerup_DamageAmp", "powerup_Invulnerability",
                                            "powerup_Superhealth", "powerup_SlowMo"};
    // The order of the names does not matter, since Powerup_types is searched as a set.
    for (int32_t i = 0; i < 5; ++i) Powerup_types[i] = item_find_type(powerups[i]);
    item_level_calls_install();
}

// Ignores case, and the first record wins when two share a class name.
int32_t item_find_type(const char* class_name)
{
    if (class_name == nullptr) return -1;
    for (int32_t i = 0; i < Item_type_count; ++i)
        if (strcasecmp(Item_types[i].class_name, class_name) == 0) return i;
    return -1;
}

int32_t item_type_for_weapon(int32_t weapon_type)
{
    // Types that give no weapon store -1, so without this check a search for -1 would return the
    // first of them.
    if (weapon_type < 0) return -1;
    for (int32_t i = 0; i < Item_type_count; ++i)
        if (Item_types[i].weapon_type == weapon_type) return i;
    return -1;
}

int32_t item_type_for_ammo(int32_t ammo_type)
{
    // The same guard as for weapons: -1 marks a type without ammunition and must not count as a
    // match.
    if (ammo_type < 0) return -1;
    for (int32_t i = 0; i < Item_type_count; ++i)
        if (Item_types[i].ammo_type == ammo_type) return i;
    return -1;
}

bool item_type_is_powerup(int32_t type)
{
    // A powerup class missing from the table leaves -1 in Powerup_types, so a negative type has to
    // be refused before the search.
    if (type < 0) return false;
    for (int32_t p : Powerup_types)
        if (p == type) return true;
    return false;
}

int32_t item_health_kit_type() { return Health_kit_type; }
int32_t item_frag_grenade_type() { return Frag_grenade_type; }
int32_t item_satchel_charge_type() { return Satchel_charge_type; }

// The check uses the number of records read, not the array size, so an index into the unused tail
// gives null.
const item_type* item_type_of(int32_t type)
{
    return type >= 0 && type < Item_type_count ? &Item_types[type] : nullptr;
}

int32_t item_type_max_inventory(int32_t type)
{
    const item_type* t = item_type_of(type);
    return t != nullptr ? t->max_inventory : 0;
}

uint32_t item_type_flags(int32_t type)
{
    const item_type* t = item_type_of(type);
    return t != nullptr ? t->flags : 0;
}

// Gives an empty string for an unknown type or a missing text, so the result can be printed
// without a null check.
const char* item_type_display_name(int32_t type)
{
    const item_type* t = item_type_of(type);
    return t != nullptr && t->hud_name != nullptr && *t->hud_name != nullptr ? *t->hud_name : "";
}

// Calls the type's use handler and reduces its answer to 0 or 1. count just has to be above 0;
// lowering it after a successful use is left to the caller.
int32_t item_use(int32_t type, object_handle user, int32_t count)
{
    const item_type* t = item_type_of(type);
    if (t == nullptr || t->use == nullptr || count <= 0) return 0;
    return t->use(user) != 0 ? 1 : 0;
}
