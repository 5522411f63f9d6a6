// Player profiles: the .plr image field by field, defaults and repair, the local slots, the level
// end and continue records, the unlock tests, the last-used file and the start-up state.
#include "player_weapons/profile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/file_system.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "entities/entity.h"
#include "entities/combat.h"
#include "gameplay/gameplay.h"
#include "gameplay/objective.h"
#include "graphics/gr_screen.h"
#include "audio_input/key_names.h"
#include "interface/hud.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "core/save_storage.h"
#include "platform/os/os_file.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"

// Keeps player profiles in memory and converts them to and from a fixed-layout saved image. The
// image functions copy fields one by one in the same order both ways, and the sanitize functions
// bring values back into range. A stored profile is copied into a local slot, from where its
// settings go to the player, and for slot 0 to the sound and gamma as well. A level end writes the
// player's state into slot 0, and asking for a level's state puts it back. The rest handles the
// last-used file and the start-up screen that reports load failures.
player_profile Profile_slots[PROFILE_SLOTS];
int32_t Profile_slot_location[PROFILE_SLOTS];
char Profile_slot_location_name[PROFILE_SLOTS][PROFILE_LOCATION_NAME_SIZE];
player_profile Profile_save_buffer;
player_profile* Profile_save_source;
int32_t Profile_current_location = -1;
int32_t Profile_current_player;
profile_local_setup Profile_local_setups[PROFILE_SLOTS];
profile_startup_flags Profile_startup;

namespace {

constexpr int32_t LEVEL_L05S6_NOTICE_LIST = 3;
constexpr float GAMMA_MIN = 1.0f, GAMMA_MAX = 2.5f;
constexpr int32_t CONTROLLERS_MAX = 16;
constexpr int32_t MOUSE_BUTTON_MAX = 9;
constexpr int32_t KEY_CODE_MAX = 255;
constexpr int32_t MULTI_CHARACTER_MAX = 64;
constexpr float DEFAULT_LOOK_RATES[4] = {0.6f, 0.3f, 0.1f, 0.07f};

// Little-endian field access at fixed offsets of the image.
struct image_cursor {
    // Only one of the two pointers is set: a writing cursor has no input and a reading one no
    // output, so put and read calls must not be mixed on one cursor. The buffer has to be as large
    // as the layout being walked, since the position simply advances.
    uint8_t* out;
    const uint8_t* in;
    int32_t at;

    void put_u8(uint8_t v) { out[at++] = v; }
    void put_u32(uint32_t v)
    {
        // Lowest byte first whatever the machine: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void put_i32(int32_t v) { put_u32(static_cast<uint32_t>(v)); }
    void put_f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put_u32(u);
    }
    void put_raw(const void* p, int32_t n)
    {
        std::memcpy(out + at, p, static_cast<size_t>(n));
        at += n;
    }
    void skip(int32_t n) { at += n; }

    uint8_t u8() { return in[at++]; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at++]) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32()
    {
        // The bits are copied, not converted, so a stored NaN or infinity comes through and is
        // left for profile_sanitize.
        const uint32_t u = u32();
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    void raw(void* p, int32_t n)
    {
        std::memcpy(p, in + at, static_cast<size_t>(n));
        at += n;
    }
};

// Settings block offsets.
enum : int32_t {
    SET_CONTROLS = 4,
    SET_ROWS = 60,
    SET_ROW_SIZE = 28,
    SET_LAST_ROW_TAIL = 1260,
    SET_OPTIONS = 1262,
    SET_SENSITIVITY = 1276,
    SET_GAMMA = 1412,
};

// Offsets count from the position at entry, so the block can sit anywhere in the image. Each jump
// to a fixed offset passes over padding, except the one to the options, which steps back over
// bytes already written.
void write_settings(image_cursor& c, const player_settings& s)
{
    const int32_t base = c.at;
    const control_config& cc = s.controls;
    c.put_i32(s.reserved);
    c.put_i32(cc.leading);
    c.put_i32(cc.controller);
    c.put_raw(cc.guid.bytes, 16);
    c.put_i32(cc.word_a);
    c.put_i32(cc.word_b);
    for (float f : cc.sensitivity) c.put_f32(f);
    c.put_u8(cc.byte_c);
    c.at = base + SET_ROWS;
    for (const control_row& r : cc.rows) {
        for (int32_t k : r.keys) c.put_i32(k);
        c.put_i32(r.mouse_button);
        c.put_i32(r.mode);
        c.put_i32(r.joy_button);
    }
    // The last row's final word shares its upper half with the first two option bytes.
    c.at = base + SET_OPTIONS;
    // These bytes overwrite the upper half of the last joy_button, so only its low 16 bits are
    // saved.
    c.put_raw(s.options, PLAYER_OPTION_BYTES);
    c.at = base + SET_SENSITIVITY;
    c.put_f32(s.sensitivity);
    c.put_i32(s.multiplayer_character);
    c.put_raw(s.name, PLAYER_NAME_SIZE);
    for (int32_t w : s.weapon_order) c.put_i32(w);
    for (float v : s.volumes) c.put_f32(v);
    c.put_u8(s.stereo);
    c.at = base + SET_GAMMA;
    c.put_f32(s.gamma);
}

void read_settings(image_cursor& c, player_settings& s)
{
    const int32_t base = c.at;
    control_config& cc = s.controls;
    s.reserved = c.i32();
    cc.leading = c.i32();
    cc.controller = c.i32();
    c.raw(cc.guid.bytes, 16);
    cc.word_a = c.i32();
    cc.word_b = c.i32();
    for (float& f : cc.sensitivity) f = c.f32();
    cc.byte_c = c.u8();
    c.at = base + SET_ROWS;
    // The last pass also takes in two option bytes as the top of its joy_button, which is
    // corrected below. With button 5 and two option bytes of 1 the word reads 0x01010005; the two
    // low bytes alone give 5, and the 16-bit cast keeps a stored -1 negative.
    for (control_row& r : cc.rows) {
        for (int32_t& k : r.keys) k = c.i32();
        r.mouse_button = c.i32();
        r.mode = c.i32();
        r.joy_button = c.i32();
    }
    // Only the lower half of the shared word belongs to the row.
    cc.rows[CONTROL_ACTIONS - 1].joy_button =
        static_cast<int16_t>(c.in[base + SET_LAST_ROW_TAIL] | c.in[base + SET_LAST_ROW_TAIL + 1] << 8);
    c.at = base + SET_OPTIONS;
    c.raw(s.options, PLAYER_OPTION_BYTES);
    c.at = base + SET_SENSITIVITY;
    s.sensitivity = c.f32();
    s.multiplayer_character = c.i32();
    c.raw(s.name, PLAYER_NAME_SIZE);
    for (int32_t& w : s.weapon_order) w = c.i32();
    for (float& v : s.volumes) v = c.f32();
    s.stereo = c.u8();
    c.at = base + SET_GAMMA;
    s.gamma = c.f32();
}

// The skips stand for padding: two bytes after the two flags, two after the collected items and
// three after the count byte. They belong to the saved layout; removing one would shift all that
// follows, including the next level's record. read_level repeats them.
void write_level(image_cursor& c, const profile_level_record& r)
{
    c.put_u8(r.unlocked);
    c.put_u8(r.played);
    c.skip(2);
    c.put_i32(r.difficulty);
    c.put_f32(r.life);
    c.put_i32(r.karma);
    c.put_i32(r.weapon_type);
    c.put_raw(r.weapon_owned, PROFILE_WEAPON_TYPES);
    for (int32_t v : r.clip_rounds) c.put_i32(v);
    for (int32_t v : r.reserve_ammo) c.put_i32(v);
    c.put_raw(r.items_collected, PLAYER_MAX_ITEM_TYPES);
    c.skip(2);
    for (const player_inventory_item& it : r.inventory) {
        c.put_i32(it.type);
        c.put_i32(it.count);
    }
    c.put_u8(r.inventory_count);
    c.skip(3);
    c.put_i32(r.inventory_selected);
}

void read_level(image_cursor& c, profile_level_record& r)
{
    r.unlocked = c.u8();
    r.played = c.u8();
    c.skip(2);
    r.difficulty = c.i32();
    r.life = c.f32();
    r.karma = c.i32();
    r.weapon_type = c.i32();
    c.raw(r.weapon_owned, PROFILE_WEAPON_TYPES);
    for (int32_t& v : r.clip_rounds) v = c.i32();
    for (int32_t& v : r.reserve_ammo) v = c.i32();
    c.raw(r.items_collected, PLAYER_MAX_ITEM_TYPES);
    c.skip(2);
    for (player_inventory_item& it : r.inventory) {
        it.type = c.i32();
        it.count = c.i32();
    }
    r.inventory_count = c.u8();
    c.skip(3);
    r.inventory_selected = c.i32();
}

void write_stats(image_cursor& c, const weapon_stats& s)
{
    for (const auto& row : s.counters)
        for (int32_t v : row) c.put_i32(v);
    c.put_f32(s.damage_dealt);
    c.put_i32(s.health_kits_used);
    c.put_f32(s.time_played);
    c.put_i32(0);  // the owner has no meaning on disk
    c.put_i32(s.last_weapon);
}

void read_stats(image_cursor& c, weapon_stats& s)
{
    for (auto& row : s.counters)
        for (int32_t& v : row) v = c.i32();
    s.damage_dealt = c.f32();
    s.health_kits_used = c.i32();
    s.time_played = c.f32();
    c.skip(4);
    s.owner = -1;
    s.last_weapon = c.i32();
}

void write_match_totals(image_cursor& c, const multi_stats& s)
{
    c.at = PROFILE_AT_MP_TOTALS;
    for (int32_t v : {s.score, s.kills, s.suicides, s.human_kills, s.team_kills, s.deaths, s.captures, s.returns,
                      s.carrier_kills, s.defends, s.flag_steals, s.flag_drops, s.best_streak, s.streak,
                      s.accuracy_numerator, s.accuracy_denominator, s.bag_carrier_kills})
        c.put_i32(v);
    c.put_f32(s.possession_time);
    for (int32_t v : {s.matches, s.matches_won, s.team_matches, s.team_matches_won}) c.put_i32(v);
}

void read_match_totals(image_cursor& c, multi_stats& s)
{
    c.at = PROFILE_AT_MP_TOTALS;
    for (int32_t* v : {&s.score, &s.kills, &s.suicides, &s.human_kills, &s.team_kills, &s.deaths, &s.captures,
                       &s.returns, &s.carrier_kills, &s.defends, &s.flag_steals, &s.flag_drops, &s.best_streak,
                       &s.streak, &s.accuracy_numerator, &s.accuracy_denominator, &s.bag_carrier_kills})
        *v = c.i32();
    s.possession_time = c.f32();
    for (int32_t* v : {&s.matches, &s.matches_won, &s.team_matches, &s.team_matches_won}) *v = c.i32();
}
// Ties the size in memory to the saved layout: a field that makes multi_stats larger stops the
// build until the offsets and both field lists are revised.
static_assert(PROFILE_AT_MP_TOTALS + static_cast<int32_t>(sizeof(multi_stats)) == PROFILE_AT_CHEATS_UNLOCKED);

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

int32_t local_slot(int32_t local_index) { return local_index >= 0 && local_index < PROFILE_SLOTS ? local_index : -1; }

entity* main_entity() { return Main_player ? entity_from_handle(Main_player->entity_handle) : nullptr; }

// The section of a level file as a record index, -1 when unknown or outside the records.
int32_t known_section(const char* level_name)
{
    const int32_t s = levels_find_section(level_name);
    return s >= 0 && s < PROFILE_LEVELS ? s : -1;
}

const char* localised(const char* text, int32_t id)
{
    const char* t = *lang_xstr(text, id);
    return t[0] ? t : text;
}

const char* enter_key_name()
{
    const char* name = key_name_text(KEY_ENTER);
    return name && name[0] ? name : "Enter";
}

constexpr int32_t STRING_ERROR = 16;

void startup_end() { gamestate_pop(); }
void startup_declined()
{
    Profile_startup.declined = true;
    gamestate_pop();
}

}  // namespace

// The image starts as zeros so that padding is the same in each save of the same profile. The
// caller supplies PROFILE_IMAGE_SIZE bytes.
void profile_image_write(const player_profile* p, uint8_t* image)
{
    std::memset(image, 0, PROFILE_IMAGE_SIZE);
    image_cursor c{image, nullptr, 0};
    c.put_u32(p->magic);
    // The 64-bit stamp goes out as two words, low half first: 0x0000000100000002 is saved as 2 and
    // then 1.
    c.put_u32(static_cast<uint32_t>(p->stamp));
    c.put_u32(static_cast<uint32_t>(p->stamp >> 32));
    c.put_raw(p->name, PROFILE_NAME_SIZE);
    write_settings(c, p->settings);
    c.at = PROFILE_AT_LEVELS;
    for (const profile_level_record& r : p->levels) write_level(c, r);
    write_stats(c, p->lifetime);
    write_match_totals(c, p->mp_totals);
    c.at = PROFILE_AT_CHEATS_UNLOCKED;
    c.put_raw(p->cheats_unlocked, PROFILE_CHEATS);
    c.put_raw(p->cheats_on, PROFILE_CHEATS);
    c.put_raw(p->unlock_notice, PROFILE_LEVELS);
    c.put_raw(p->best_difficulty, PROFILE_LEVELS);
    c.put_raw(p->objective_best, PROFILE_OBJECTIVES);
    c.put_raw(p->completions, PROFILE_LEVELS);
    // Three bytes with fixed values, 0, 0xFF and 0xFF, come before the extras. The reader does not
    // look at them and jumps to PROFILE_AT_EXTRAS.
    c.put_u8(0);
    c.put_u8(0xFF);
    c.put_u8(0xFF);
    c.put_raw(p->extras, PROFILE_EXTRAS);
    c.put_u8(static_cast<uint8_t>(p->menu_byte));
    c.at = PROFILE_AT_BOTS;
    for (const profile_bot& b : p->bots) {
        profile_bot_write(&b, image + c.at);
        c.skip(PROFILE_BOT_SIZE);
    }
    c.put_u32(p->magic_end);
}

// A plain copy: both magic words and the stamp are stored as they were found, and values can be
// out of range until profile_sanitize has run on the result.
void profile_image_read(player_profile* p, const uint8_t* image)
{
    image_cursor c{nullptr, image, 0};
    p->magic = c.u32();
    const uint32_t low = c.u32();
    p->stamp = low | static_cast<uint64_t>(c.u32()) << 32;
    c.raw(p->name, PROFILE_NAME_SIZE);
    read_settings(c, p->settings);
    c.at = PROFILE_AT_LEVELS;
    for (profile_level_record& r : p->levels) read_level(c, r);
    read_stats(c, p->lifetime);
    read_match_totals(c, p->mp_totals);
    c.at = PROFILE_AT_CHEATS_UNLOCKED;
    c.raw(p->cheats_unlocked, PROFILE_CHEATS);
    c.raw(p->cheats_on, PROFILE_CHEATS);
    c.raw(p->unlock_notice, PROFILE_LEVELS);
    c.raw(p->best_difficulty, PROFILE_LEVELS);
    c.raw(p->objective_best, PROFILE_OBJECTIVES);
    c.raw(p->completions, PROFILE_LEVELS);
    c.at = PROFILE_AT_EXTRAS;
    c.raw(p->extras, PROFILE_EXTRAS);
    p->menu_byte = static_cast<int8_t>(c.u8());
    c.at = PROFILE_AT_BOTS;
    for (profile_bot& b : p->bots) {
        profile_bot_read(&b, image + c.at);
        c.skip(PROFILE_BOT_SIZE);
    }
    p->magic_end = c.u32();
}

// The saved bot's layout: the writer and the reader below walk the same fields in the same order.
static_assert(BOT_SETUP_WORDS * 4 + 4 * BOT_PERSONA_TEXT + 2 * BOT_PERSONA_SKIN + BOT_WEAPON_PREFS * 4 + 12 * 4 ==
              PROFILE_BOT_SIZE);
void profile_bot_write(const profile_bot* b, uint8_t* bytes)
{
    image_cursor c{bytes, nullptr, 0};
    const bot_persona& p = b->persona;
    for (int32_t w : p.setup) c.put_i32(w);
    c.put_raw(p.name, BOT_PERSONA_TEXT);
    c.put_raw(p.easy_name, BOT_PERSONA_TEXT);
    c.put_raw(p.medium_name, BOT_PERSONA_TEXT);
    c.put_raw(p.hard_name, BOT_PERSONA_TEXT);
    c.put_raw(p.skin, BOT_PERSONA_SKIN);
    c.put_raw(p.fast_skin, BOT_PERSONA_SKIN);
    for (int32_t w : p.weapon_prefs) c.put_i32(w);
    for (int32_t v : {p.weapon_pref_count, p.skill, p.entity_class, p.voice_persona, p.life, p.reaction, p.aggression,
                      p.camping, p.accuracy, p.damage_multiplier, b->points, b->slot})
        c.put_i32(v);
}

void profile_bot_read(profile_bot* b, const uint8_t* bytes)
{
    image_cursor c{nullptr, bytes, 0};
    bot_persona& p = b->persona;
    for (int32_t& w : p.setup) w = c.i32();
    c.raw(p.name, BOT_PERSONA_TEXT);
    c.raw(p.easy_name, BOT_PERSONA_TEXT);
    c.raw(p.medium_name, BOT_PERSONA_TEXT);
    c.raw(p.hard_name, BOT_PERSONA_TEXT);
    c.raw(p.skin, BOT_PERSONA_SKIN);
    c.raw(p.fast_skin, BOT_PERSONA_SKIN);
    for (int32_t& w : p.weapon_prefs) w = c.i32();
    for (int32_t* v : {&p.weapon_pref_count, &p.skill, &p.entity_class, &p.voice_persona, &p.life, &p.reaction,
                       &p.aggression, &p.camping, &p.accuracy, &p.damage_multiplier, &b->points, &b->slot})
        *v = c.i32();
}

// Numbers go to the nearest limit, not to a default: a skill of 7 becomes 2. The last byte of each
// text is forced to zero, as the raw copy from the image may have filled the whole array.
void profile_bot_sanitize(profile_bot* b)
{
    bot_persona& p = b->persona;
    for (char* t : {p.name, p.easy_name, p.medium_name, p.hard_name}) t[BOT_PERSONA_TEXT - 1] = '\0';
    p.skin[BOT_PERSONA_SKIN - 1] = p.fast_skin[BOT_PERSONA_SKIN - 1] = '\0';
    auto clamp = [](int32_t& v, int32_t lo, int32_t hi) { v = v < lo ? lo : v > hi ? hi : v; };
    clamp(p.weapon_pref_count, 0, BOT_WEAPON_PREFS);
    clamp(p.skill, 0, 2);
    if (p.life != 0) clamp(p.life, PROFILE_BOT_LIFE_MIN, PROFILE_BOT_LIFE_MAX);
    for (int32_t* v : {&p.reaction, &p.aggression, &p.camping, &p.accuracy, &p.damage_multiplier}) clamp(*v, 0, 100);
    clamp(b->points, 0, PROFILE_BOT_POINTS_MAX);
    clamp(b->slot, -1, PROFILE_BOTS - 1);
}

// Repairs a profile in place so that later code can index and compute with its values. A bad value
// is replaced on its own where possible, so one damaged field does not cost the rest.
void profile_sanitize(player_profile* p)
{
    for (profile_bot& b : p->bots) profile_bot_sanitize(&b);
    p->name[PROFILE_NAME_SIZE - 1] = '\0';
    player_settings& s = p->settings;
    s.name[PLAYER_NAME_SIZE - 1] = '\0';
    control_config& cc = s.controls;
    if (cc.controller < -1 || cc.controller >= CONTROLLERS_MAX) cc.controller = -1;
    for (int i = 0; i < 4; ++i) cc.sensitivity[i] = finite_or(cc.sensitivity[i], DEFAULT_LOOK_RATES[i]);
    for (control_row& r : cc.rows) {
        for (int32_t& k : r.keys)
            if (k < 0 || k > KEY_CODE_MAX) k = 0;
        if (r.mouse_button < -1 || r.mouse_button > MOUSE_BUTTON_MAX) r.mouse_button = -1;
        if (r.mode < CONTROL_MODE_ON_PRESS) r.mode = CONTROL_MODE_ON_PRESS;
    }
    s.sensitivity = finite_or(s.sensitivity, 0.5f);
    if (s.multiplayer_character < 0 || s.multiplayer_character >= MULTI_CHARACTER_MAX) s.multiplayer_character = 0;
    // One bad entry resets the whole order, because replacing just that entry could list a weapon
    // twice.
    for (int32_t w : s.weapon_order)
        if (!weapon_type_valid(w)) {
            player_settings_default_weapon_order(&s);
            break;
        }
    for (int i = 0; i < 3; ++i) s.volumes[i] = finite_or(s.volumes[i], Player_settings_defaults.volumes[i]);
    s.gamma = finite_or(s.gamma, Player_settings_defaults.gamma);
    for (profile_level_record& r : p->levels) {
        if (r.difficulty < 0 || r.difficulty > 2) r.difficulty = 1;
        r.life = finite_or(r.life, 0.0f);
        if (r.karma < 0 || r.karma > PLAYER_KARMA_MAX) r.karma = PLAYER_KARMA_RESET;
        if (!weapon_type_valid(r.weapon_type)) r.weapon_type = 0;
        for (int32_t& v : r.clip_rounds)
            if (v < 0) v = 0;
        for (int32_t& v : r.reserve_ammo)
            if (v < 0) v = 0;
        if (r.inventory_count > PLAYER_INVENTORY_SIZE) r.inventory_count = PLAYER_INVENTORY_SIZE;
        for (player_inventory_item& it : r.inventory) {
            if (it.type < -1 || it.type >= PLAYER_MAX_ITEM_TYPES) it = {-1, 0};
            if (it.count < 0) it.count = 0;
        }
        if (r.inventory_selected < -1 || r.inventory_selected >= PLAYER_INVENTORY_SIZE) r.inventory_selected = 0;
    }
    weapon_stats& st = p->lifetime;
    st.damage_dealt = finite_or(st.damage_dealt, 0.0f);
    st.time_played = finite_or(st.time_played, 0.0f);
    if (st.last_weapon < 0 || st.last_weapon >= STATS_WEAPON_ROWS) st.last_weapon = 0;
    // The finite test comes first, because a NaN would slip past the comparison with zero on the
    // next line.
    p->mp_totals.possession_time = finite_or(p->mp_totals.possession_time, 0.0f);
    if (p->mp_totals.possession_time < 0) p->mp_totals.possession_time = 0;
}

// Resets all but the name, which the caller must put into the profile beforehand. The name is
// taken out before the clear and put back after it, with the last byte kept zero.
void profile_init(player_profile* p)
{
    char name[PROFILE_NAME_SIZE];
    std::memcpy(name, p->name, sizeof name);
    name[PROFILE_NAME_SIZE - 1] = '\0';
    std::memset(p, 0, sizeof *p);
    std::strncpy(p->name, name, PROFILE_NAME_SIZE - 1);
    p->magic = p->magic_end = PROFILE_MAGIC;
    player_settings_init(&p->settings, p->name, true);
    player_settings_default_weapon_order(&p->settings);
    for (profile_level_record& r : p->levels) r.difficulty = 1;
    p->levels[0].unlocked = 1;
    stats_init(&p->lifetime, nullptr);
    p->lifetime.owner = -1;
    // -1 means no difficulty reached yet. It has to lie below 0, as 0 is a real difficulty and
    // zeroed memory would count as completed at it.
    std::memset(p->best_difficulty, -1, sizeof p->best_difficulty);
    std::memset(p->objective_best, -1, sizeof p->objective_best);
    p->menu_byte = -1;
}

// The defaults are taken from the running sound settings first, since profile_sanitize falls back
// on them. Each slot's name is blanked before profile_init, which would otherwise keep it.
void profile_system_init()
{
    for (int i = 0; i < 3; ++i) Player_settings_defaults.volumes[i] = snd_get_group_volume(i);
    Player_settings_defaults.stereo = snd_is_mono() ? 0 : 1;
    Player_settings_defaults.gamma = 1.5f;
    for (int i = 0; i < PROFILE_SLOTS; ++i) {
        Profile_slots[i].name[0] = '\0';
        profile_init(&Profile_slots[i]);
        Profile_slot_location[i] = -1;
        Profile_slot_location_name[i][0] = '\0';
        Profile_local_setups[i].controller = -1;
    }
    Profile_current_location = -1;
    Profile_save_source = nullptr;
    profile_store_init(&Profile_store);
    if (Main_player) Main_player->profile = &Profile_slots[0];
}

// Takes a snapshot and remembers where it came from; passing the buffer itself skips the copy.
// Later changes to the original do not reach the buffer until this is called again.
void profile_set_working(player_profile* profile)
{
    if (profile == nullptr) return;
    if (profile != &Profile_save_buffer) Profile_save_buffer = *profile;
    Profile_save_source = profile;
}

// Each slot hands its settings to its own player, but volumes, stereo and gamma are shared by the
// whole game and so come from slot 0 alone.
void profile_apply_to_player(int32_t local_index)
{
    const int32_t slot = local_slot(local_index);
    player* p = slot >= 0 ? Local_players[slot] : nullptr;
    if (p == nullptr) return;
    const player_profile& prof = Profile_slots[slot];
    p->settings = prof.settings;
    if (p->settings.controls.controller >= 0) {
        // A saved controller index may stand for another device now, so the controller is looked
        // up by its stored id. If it is not found, the current Ctrl_player_controller is used.
        const int32_t found = joy_find_by_guid(p->settings.controls.guid);
        if (found >= 0) Ctrl_player_controller = found;
        p->settings.controls.controller = Ctrl_player_controller;
    }
    if (slot != 0) return;
    for (int i = 0; i < 3; ++i) snd_set_group_volume(i, prof.settings.volumes[i]);
    snd_set_mono(!prof.settings.stereo);
    float gamma = prof.settings.gamma;
    // Written as a negated test so that NaN, which fails the comparison, also ends at the minimum
    // of 1.0.
    if (!(gamma >= GAMMA_MIN)) gamma = GAMMA_MIN;
    if (gamma > GAMMA_MAX) gamma = GAMMA_MAX;
    gr_set_gamma(gamma);
}

// Copies a cached profile into a slot, so the slot can change without altering the cache. It fails
// without touching the slot when the request is null, the index is out of range, or the cached
// entry is invalid or absent.
bool profile_assign_to_player(const profile_assign_request* request)
{
    if (request == nullptr) return false;
    const int32_t slot = local_slot(request->local_index);
    if (slot < 0 || profile_cached_is_invalid(request->location, request->file)) return false;
    const player_profile* cached = profile_store_get(&Profile_store, request->location, request->file);
    if (cached == nullptr) return false;
    Profile_slots[slot] = *cached;
    Profile_slot_location[slot] = Profile_store.location.id;
    std::snprintf(Profile_slot_location_name[slot], PROFILE_LOCATION_NAME_SIZE, "%s",
                  profile_store_device_name(&Profile_store, request->location));
    if (request->apply) {
        if (player* p = Local_players[slot]) p->profile = &Profile_slots[slot];
        profile_apply_to_player(slot);
    }
    // Runs even when the settings are not applied, so cheats switched on under the former profile
    // do not carry over.
    cheat_clear_all();
    return true;
}

bool profile_is_unnamed() { return Profile_slots[0].name[0] == '\0'; }

bool profile_is_empty(int32_t local_index)
{
    const int32_t slot = local_slot(local_index);
    return slot < 0 || Profile_slots[slot].name[0] == '\0';
}

// The order matters: profile_init keeps the name it finds and clears the rest, so the name is
// written first. A null name gives an empty one, which profile_is_empty treats as no profile.
void profile_make_named(const char* name, player_profile* profile)
{
    if (profile == nullptr) return;
    std::snprintf(profile->name, PROFILE_NAME_SIZE, "%s", name ? name : "");
    profile_init(profile);
}

void profile_copy_with_name(int32_t location, int32_t file, const char* name, player_profile* destination)
{
    const player_profile* cached = profile_store_get(&Profile_store, location, file);
    if (cached == nullptr || destination == nullptr) return;
    *destination = *cached;
    std::snprintf(destination->name, PROFILE_NAME_SIZE, "%s", name ? name : "");
}

const weapon_stats* profile_lifetime_stats(const player_profile* profile)
{
    return profile ? &profile->lifetime : nullptr;
}

bool profile_current_is_named() { return !profile_is_unnamed(); }

void profile_add_level_stats(player* p)
{
    if (p == nullptr) return;
    stats_add_totals(&Profile_slots[0].lifetime, &p->level_stats);
}

// Saves what the player carries into the record of the named section, while the results count for
// the section before it. With s = 3 the gear goes into levels[3], while best difficulty,
// completions and the unlock test use index 2. Section 0 has no predecessor, so only the player's
// state is stored. An unknown level or a null player changes nothing.
void profile_record_level_end(player* p, const char* level_name)
{
    const int32_t s = known_section(level_name);
    if (s < 0 || p == nullptr) return;
    player_profile& prof = Profile_slots[0];
    profile_level_record& r = prof.levels[s];
    if (const entity* e = entity_from_handle(p->entity_handle)) {
        r.life = e->head.life;
        for (int32_t a = 0; a < PROFILE_AMMO_TYPES; ++a) r.reserve_ammo[a] = e->ammo[a];
        std::memset(r.weapon_owned, 0, sizeof r.weapon_owned);
        std::memset(r.clip_rounds, 0, sizeof r.clip_rounds);
        for (gun* g : e->guns) {
            if (g == nullptr || !weapon_type_valid(g->weapon_type)) continue;
            r.weapon_owned[g->weapon_type] = 1;
            // The reserve is stored separately above, so only the rounds in the clip are kept
            // here: 42 in total with 30 in reserve gives 12.
            r.clip_rounds[g->weapon_type] = g->gun_get_total_ammo() - g->gun_get_reserve();
        }
        r.weapon_type = e->current_gun ? gun_weapon_type(e->current_gun) : -1;
    }
    r.karma = p->karma;
    std::memcpy(r.items_collected, p->items_collected, sizeof r.items_collected);
    std::memcpy(r.inventory, p->inventory, sizeof r.inventory);
    r.inventory_count = p->inventory_count;
    r.inventory_selected = p->inventory_selected;
    if (s > 0) {
        const int32_t d = gameplay_get_difficulty();
        const int32_t i = s - 1;
        r.difficulty = d;
        bool flags[9];
        // Must run before best_difficulty is raised below: the test looks for -1 there to
        // recognise a first completion. The stored notice flag limits the message to once for each
        // section.
        if (!prof.unlock_notice[s] && profile_new_content_test(i, d, flags)) {
            Hud_unlock_notice = 1;
            prof.unlock_notice[s] = 1;
        }
        if (prof.best_difficulty[i] < d) prof.best_difficulty[i] = static_cast<int8_t>(d);
        for (int32_t k = 0; k < PROFILE_OBJECTIVES && k < OBJECTIVE_RECORD_SIZE; ++k)
            if (prof.objective_best[k] < Level_objective_record[k]) prof.objective_best[k] = Level_objective_record[k];
        // Stops at 255 so that the count does not wrap to 0 and look like a level not yet
        // finished.
        if (prof.completions[i] < 255) ++prof.completions[i];
    }
    r.played = 1;
    r.unlocked = 1;
}

// More than a query: for an unlocked level it also puts the recorded life, karma, items,
// ammunition and weapons back on the main player. It returns -1 for an unknown level and 0 for a
// locked one, and in both cases changes nothing.
int32_t profile_level_state(const char* level_name)
{
    const int32_t s = known_section(level_name);
    if (s < 0) return -1;
    const profile_level_record& r = Profile_slots[0].levels[s];
    const int32_t result = r.unlocked;
    if (!r.unlocked || Main_player == nullptr) return result;
    player* p = Main_player;
    entity* e = main_entity();
    if (e != nullptr) e->head.life = r.life;
    p->karma = r.karma;
    std::memcpy(p->items_collected, r.items_collected, sizeof p->items_collected);
    std::memcpy(p->inventory, r.inventory, sizeof p->inventory);
    p->inventory_count = r.inventory_count;
    p->inventory_selected = r.inventory_selected;
    if (e == nullptr) return result;
    for (int32_t a = 0; a < PROFILE_AMMO_TYPES; ++a) e->ammo[a] = r.reserve_ammo[a];
    entity_free_weapons(e);
    for (int32_t t = 0; t < PROFILE_WEAPON_TYPES; ++t) {
        if (!r.weapon_owned[t]) continue;
        player_give_gun(p, t, 0, 0);
        for (gun* g : e->guns)
            if (g != nullptr && g->weapon_type == t) {
                // A clip size of 0 counts as 1 to avoid dividing by zero. Twelve recorded rounds
                // in a clip of 30 give the fraction 0.4.
                const int32_t size = g->gun_get_clip_size() != 0 ? g->gun_get_clip_size() : 1;
                gun_set_clip_fraction(g, static_cast<float>(r.clip_rounds[t]) / static_cast<float>(size));
                break;
            }
    }
    if (r.weapon_type <= 18 && r.weapon_type != 1 && r.weapon_type != 9)
        player_select_weapon(p, r.weapon_type, false, true, true, false);
    return result;
}

// A best result opens the easier entries too: a level finished on 2 passes for 0, 1 and 2, while
// -1 passes for none of them. A negative objective asks about the level alone; otherwise the
// objective's own best must reach the difficulty as well.
bool profile_test_unlock(int32_t local_index, int32_t level_index, int32_t difficulty, int32_t objective)
{
    const int32_t slot = local_slot(local_index);
    if (slot < 0) return false;
    // The developer switch opens every entry of the front end.
    if (Debug_unlock_all) return true;
    const player_profile& prof = Profile_slots[slot];
    // For this special level index the difficulty argument serves as an index into extras.
    if (level_index == PROFILE_UNLOCK_ENDING) return difficulty >= 0 && difficulty < PROFILE_EXTRAS && prof.extras[difficulty];
    if (level_index < 0 || level_index >= PROFILE_LEVELS) return false;
    if (prof.best_difficulty[level_index] < difficulty) return false;
    if (objective < 0) return true;
    if (objective >= PROFILE_OBJECTIVES) return false;
    return prof.objective_best[objective] >= difficulty;
}

// Searches from the last level down, so it returns the furthest level played, not the most recent.
// The pointer leads into the profile and lasts no longer than it does.
const profile_level_record* profile_last_played_level(const player_profile* profile)
{
    if (profile == nullptr) return nullptr;
    for (int32_t s = PROFILE_LEVELS - 1; s >= 0; --s)
        if (profile->levels[s].played) return &profile->levels[s];
    return nullptr;
}

// Fills all nine flags and returns whether one of them is set. It reads best_difficulty, so the
// caller must not have raised that yet.
bool profile_new_content_test(int32_t level_index, int32_t difficulty, bool flags[9])
{
    bool any = false;
    // The bitwise or evaluates its right side each time; a logical or would stop at the first hit
    // and leave the later flags unset.
    for (int32_t list = 0; list < 9; ++list) any |= flags[list] = levels_unlock_list_test(list, level_index, difficulty);
    // The comparison takes the section number itself, not the level index.
    if (level_index >= 0 && level_index < PROFILE_LEVELS && level_index == levels_find_section("l05s6.zql") &&
        difficulty >= 0 && Profile_slots[0].best_difficulty[level_index] == -1)
        any = flags[LEVEL_L05S6_NOTICE_LIST] = true;
    return any;
}

// Slot 0 keeps its name, and another slot that matches it, ignoring case, gets its first ten
// characters plus the slot number: PLAYERNUMBER in slot 2 becomes PLAYERNUMB2. An empty first name
// skips the check, as unnamed slots would all match.
void profile_deduplicate_names()
{
    const char* first = Profile_slots[0].name;
    if (first[0] == '\0') return;
    for (int32_t slot = 1; slot < PROFILE_SLOTS; ++slot) {
        player_profile& prof = Profile_slots[slot];
        if (strcasecmp(prof.name, first) != 0) continue;
        // A separate buffer is needed because the new name is built from prof.name, which
        // profile_make_named overwrites. That call also resets the slot to a fresh profile.
        char name[PROFILE_NAME_SIZE];
        std::snprintf(name, sizeof name, "%.10s%d", prof.name, slot);
        profile_make_named(name, &prof);
    }
}

void profile_mark_all_levels()
{
    if (profile_is_unnamed()) return;
    int32_t count = levels_section_count();
    if (count > PROFILE_LEVELS) count = PROFILE_LEVELS;
    for (int32_t i = 0; i < count; ++i)
        if (Profile_slots[0].completions[i] < 255) ++Profile_slots[0].completions[i];
}

// The autosave's device steps work on the current profile's save location.
bool profile_select_save_device() { return !profile_select_device(Profile_slot_location[0]); }
bool profile_test_save_device() { return profile_device_usable(Profile_slot_location[0]); }
bool profile_write_current() { return profile_save_now(Profile_slot_location[0], &Profile_slots[0]); }

// Two fixed fields of 16-bit characters, low byte first: 36 characters and a terminator fill bytes
// 0 to 73, 12 and a terminator bytes 74 to 99. Longer names are cut, a null name is stored as
// empty, and bytes after a terminator stay 0xFF.
void profile_last_used_encode(const char16_t* location_name, const char16_t* profile_name, uint8_t* bytes)
{
    std::memset(bytes, 0xFF, PROFILE_LAST_USED_SIZE);
    auto put = [bytes](int32_t at, const char16_t* text, size_t max_chars) {
        size_t n = 0;
        for (; text && text[n] && n < max_chars; ++n) {
            bytes[at + 2 * n] = static_cast<uint8_t>(text[n]);
            bytes[at + 2 * n + 1] = static_cast<uint8_t>(text[n] >> 8);
        }
        bytes[at + 2 * n] = bytes[at + 2 * n + 1] = 0;
    };
    put(0, location_name, 36);
    put(74, profile_name, 12);
}

// Accepts one character more per field than the writer stores, so a field without a terminator is
// still read whole. The output buffers therefore need room for 38 and 14 characters.
bool profile_last_used_decode(const uint8_t* bytes, size_t size, char16_t* location_name, char16_t* profile_name)
{
    if (size != PROFILE_LAST_USED_SIZE) return false;
    auto get = [bytes](int32_t at, char16_t* out, size_t max_chars) {
        size_t n = 0;
        for (; n < max_chars; ++n) {
            const char16_t c = static_cast<char16_t>(bytes[at + 2 * n] | bytes[at + 2 * n + 1] << 8);
            if (c == 0) break;
            out[n] = c;
        }
        out[n] = 0;
    };
    get(0, location_name, 37);
    get(74, profile_name, 13);
    return true;
}

namespace {
bool last_used_path(char* out, size_t size) { return savefile_config_path("last_used_profile.dat", out, size); }
}  // namespace

bool profile_last_used_write(const char16_t* location_name, const char16_t* profile_name)
{
    char path[FS_MAX_PATH + 64];
    if (!savefile_make_config_dir() || !last_used_path(path, sizeof path)) return false;
    uint8_t bytes[PROFILE_LAST_USED_SIZE];
    profile_last_used_encode(location_name, profile_name, bytes);
    const int32_t f = os_file_create(path);
    if (f < 0) return false;
    const bool written = os_file_write(f, bytes, PROFILE_LAST_USED_SIZE) == PROFILE_LAST_USED_SIZE;
    // The close comes first in the expression so that the file is closed even when the write fell
    // short.
    return os_file_close(f) && written;
}

bool profile_last_used_exists()
{
    char path[FS_MAX_PATH + 64];
    if (!last_used_path(path, sizeof path)) return false;
    const int32_t f = os_file_open_read(path);
    if (f < 0) return false;
    os_file_close(f);
    return true;
}

// A file that cannot be opened counts as success with both names empty, so a first run is not an
// error; false means no path or a file of the wrong size.
bool profile_last_used_read(char16_t* location_name, char16_t* profile_name)
{
    location_name[0] = profile_name[0] = 0;
    char path[FS_MAX_PATH + 64];
    if (!last_used_path(path, sizeof path)) return false;
    const int32_t f = os_file_open_read(path);
    if (f < 0) return true;
    // One byte more than the expected size, so that a longer file shows up as a size mismatch and
    // is rejected.
    uint8_t bytes[PROFILE_LAST_USED_SIZE + 1];
    int32_t got = 0;
    while (got < PROFILE_LAST_USED_SIZE + 1) {
        const int32_t n = os_file_read(f, bytes + got, PROFILE_LAST_USED_SIZE + 1 - got);
        if (n <= 0) break;
        got += n;
    }
    os_file_close(f);
    return profile_last_used_decode(bytes, static_cast<size_t>(got), location_name, profile_name);
}

// Clears the flags of an earlier run but keeps next_state, which has to be chosen before the state
// is entered.
void profile_startup_enter(int)
{
    const int32_t next = Profile_startup.next_state;
    Profile_startup = {};
    Profile_startup.next_state = next;
}

// Meant to be called repeatedly until the state pops itself. The messages come in a fixed order:
// the last-used failure, the load failure, then the question about going on without a profile.
// Each has a flag recording that it was shown, because the same code is passed again on the next
// call.
void profile_startup_frame()
{
    profile_startup_flags& f = Profile_startup;
    char text[256];
    if (f.last_used_failed && !f.last_used_shown) {
        f.last_used_shown = true;
        std::snprintf(text, sizeof text,
                      "Unable to load previously used profile. Press %s to select a new profile.",
                      enter_key_name());
        popup_show_ok(localised("ERROR", STRING_ERROR), text, nullptr, -2, 0);
        f.next_state = GS_PROFILES;
    }
    menu_draw_backdrop(-1.0f);
    // An open popup gets the frame to itself, so the steps below wait until it is closed.
    if (popup_query(99)) {
        popup_process();
        return;
    }
    if (f.load_failed) {
        if (f.failure_shown) {
            startup_end();
            return;
        }
        f.failure_shown = true;
        std::snprintf(text, sizeof text, "%s (%s) Press %s to continue.",
                      "Unable to load profile.", Profile_slots[0].name, enter_key_name());
        popup_show_ok(localised("ERROR", STRING_ERROR), text, startup_end, -2, 0);
        return;
    }
    if (!f.load_done) return;
    if (f.loaded || f.question_asked) {
        startup_end();
        return;
    }
    if (f.next_state != GS_LEVEL_SELECT && f.next_state != GS_OPTIONS) {
        startup_end();
        return;
    }
    // Set before the popup opens, so that a later frame reached with the popup gone ends the state
    // instead of asking again.
    f.question_asked = true;
    popup_show_yes_no("PROFILE",
                      "No profile has been selected.  You will be unable to save game progress.  Do you "
                                "want to continue?",
                      startup_end, startup_declined, -2, 0, 1);
}
