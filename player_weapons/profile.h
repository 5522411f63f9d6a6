// Player profiles: what the game remembers of one person between runs, the four local profile
// slots (slot 0 is the current profile), the save buffer, the profile store (a cache of the
// profiles of the save location with its directory) and the .plr and last-used files. A profile
// is held as typed fields and crosses the file boundary only through profile_image_write and
// profile_image_read, which keep the byte layout of the .plr image.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "entities/bot.h"
#include "player_weapons/player.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/statistics.h"

constexpr uint32_t PROFILE_MAGIC = 0x2001E;
constexpr uint32_t PROFILE_MAGIC_DAMAGED = 0xFFFFFFFFu;
constexpr int32_t PROFILE_IMAGE_SIZE = 32212;
constexpr int32_t PROFILE_FILE_SIZE = PROFILE_IMAGE_SIZE + 4;
constexpr int32_t PROFILE_NAME_SIZE = 12;
constexpr int32_t PROFILE_LEVELS = 45;
constexpr int32_t PROFILE_WEAPON_TYPES = 28;
constexpr int32_t PROFILE_AMMO_TYPES = 11;
constexpr int32_t PROFILE_CHEATS = 13;
constexpr int32_t PROFILE_OBJECTIVES = 100;
constexpr int32_t PROFILE_EXTRAS = 4;
constexpr int32_t PROFILE_BOTS = 5;
constexpr int32_t PROFILE_BOT_SIZE = 328;
constexpr int32_t PROFILE_SLOTS = 4;
constexpr int32_t PROFILE_UNLOCK_ENDING = 99999;
constexpr int32_t PROFILE_LAST_USED_SIZE = 100;
constexpr int32_t PROFILE_LOCATION_NAME_SIZE = 37;  // characters with the terminator

// Byte offsets of the image.
enum : int32_t {
    PROFILE_AT_MAGIC = 0,
    PROFILE_AT_STAMP = 4,
    PROFILE_AT_NAME = 12,
    PROFILE_AT_SETTINGS = 24,
    PROFILE_AT_LEVELS = 1460,
    PROFILE_LEVEL_SIZE = 616,
    PROFILE_AT_STATS = 29180,
    PROFILE_AT_MP_TOTALS = 30208,  // 22 words, the match statistics block's layout
    PROFILE_AT_CHEATS_UNLOCKED = 30296,
    PROFILE_AT_CHEATS_ON = 30309,
    PROFILE_AT_UNLOCK_NOTICE = 30322,
    PROFILE_AT_BEST_DIFFICULTY = 30367,
    PROFILE_AT_OBJECTIVE_BEST = 30412,
    PROFILE_AT_COMPLETIONS = 30512,
    PROFILE_AT_EXTRAS = 30560,
    PROFILE_AT_MENU_BYTE = 30564,
    PROFILE_AT_BOTS = 30568,
    PROFILE_AT_MAGIC_END = 32208,
};

// A saved bot: the persona record (the table's 312 bytes, `reaction` standing for agility, then
// accuracy and damage multiplier) followed by the points it may still spend and the slot it was
// saved in. Its life (health) is 0 while the slot is free.
struct profile_bot {
    bot_persona persona;
    int32_t points;  // to distribute among the four costed traits
    int32_t slot;    // -1 not saved
};
constexpr int32_t PROFILE_BOT_POINTS_MAX = 1680;  // what raising the four costed traits from nothing takes
constexpr int32_t PROFILE_BOT_LIFE_MIN = 50;
constexpr int32_t PROFILE_BOT_LIFE_MAX = 150;
inline bool profile_bot_in_use(const profile_bot* bot) { return bot->persona.life != 0; }

struct profile_level_record {
    uint8_t unlocked;
    uint8_t played;
    int32_t difficulty;
    float life;
    int32_t karma;
    int32_t weapon_type;
    uint8_t weapon_owned[PROFILE_WEAPON_TYPES];
    int32_t clip_rounds[PROFILE_WEAPON_TYPES];
    int32_t reserve_ammo[PROFILE_AMMO_TYPES];
    uint8_t items_collected[PLAYER_MAX_ITEM_TYPES];
    player_inventory_item inventory[PLAYER_INVENTORY_SIZE];
    uint8_t inventory_count;
    int32_t inventory_selected;
};

struct player_profile {
    uint32_t magic;
    uint64_t stamp;  // creation time of the file at the first save; 0 never saved
    char name[PROFILE_NAME_SIZE];
    player_settings settings;
    profile_level_record levels[PROFILE_LEVELS];  // by levels.tbl section
    weapon_stats lifetime;
    multi_stats mp_totals;  // every match's statistics added up
    uint8_t cheats_unlocked[PROFILE_CHEATS];
    uint8_t cheats_on[PROFILE_CHEATS];
    uint8_t unlock_notice[PROFILE_LEVELS];       // by section
    int8_t best_difficulty[PROFILE_LEVELS];      // by level index (section - 1); -1 never
    int8_t objective_best[PROFILE_OBJECTIVES];   // -1 never
    uint8_t completions[PROFILE_LEVELS];         // by level index
    uint8_t extras[PROFILE_EXTRAS];
    int8_t menu_byte;
    profile_bot bots[PROFILE_BOTS];  // the bot manager's
    uint32_t magic_end;
};

// The image of the file, without its trailer.
void profile_image_write(const player_profile* profile, uint8_t* image);
// Fields exactly as stored; call profile_sanitize before the profile is used.
void profile_image_read(player_profile* profile, const uint8_t* image);
// One saved bot's 328 bytes; the reader takes the fields as stored (profile_sanitize clamps them).
void profile_bot_write(const profile_bot* bot, uint8_t* bytes);
void profile_bot_read(profile_bot* bot, const uint8_t* bytes);
// Counts, traits, points and the slot brought into range, names terminated in their fields.
void profile_bot_sanitize(profile_bot* bot);
// Brings every field that indexes a table or feeds arithmetic back into range: counts clamped,
// out-of-range indexes and non-finite floats to their defaults, names terminated.
void profile_sanitize(player_profile* profile);

void profile_init(player_profile* profile);
void profile_system_init();

// The four local slots (slot 0 is the current profile), their save locations, and the save
// buffer with the profile it was copied from.
extern player_profile Profile_slots[PROFILE_SLOTS];
extern int32_t Profile_slot_location[PROFILE_SLOTS];
extern char Profile_slot_location_name[PROFILE_SLOTS][PROFILE_LOCATION_NAME_SIZE];
extern player_profile Profile_save_buffer;
extern player_profile* Profile_save_source;
extern int32_t Profile_current_location;
// The local player whose profile the options menu edits (the player set-up may pick another).
extern int32_t Profile_current_player;
struct profile_local_setup {
    int32_t controller;
    char name[40];
};
extern profile_local_setup Profile_local_setups[PROFILE_SLOTS];

void profile_set_working(player_profile* profile);
void profile_apply_to_player(int32_t local_index);
struct profile_assign_request {
    int32_t location;
    int32_t file;
    int32_t local_index;
    bool apply;
};
bool profile_assign_to_player(const profile_assign_request* request);
bool profile_is_unnamed();
bool profile_is_empty(int32_t local_index);
void profile_make_named(const char* name, player_profile* profile);
void profile_copy_with_name(int32_t location, int32_t file, const char* name, player_profile* destination);

// The lifetime statistics of a profile; null for a null profile.
const weapon_stats* profile_lifetime_stats(const player_profile* profile);
// The level autosave's steps: whether the current profile has a name, the level statistics and
// the level-entry record of the named level, and the save device's selection, test and write.
bool profile_current_is_named();
void profile_add_level_stats(player* p);
void profile_record_level_end(player* p, const char* level_name);
bool profile_select_save_device();
bool profile_test_save_device();
bool profile_write_current();
// Restores the main player from the current profile's record of the level: -1 for a level the
// level list lacks, 0 when the record is locked.
int32_t profile_level_state(const char* level_name);
bool profile_test_unlock(int32_t local_index, int32_t level_index, int32_t difficulty, int32_t objective);
const profile_level_record* profile_last_played_level(const player_profile* profile);
bool profile_new_content_test(int32_t level_index, int32_t difficulty, bool flags[9]);
void profile_deduplicate_names();
// Every level's completion count + 1, when the current profile has a name.
void profile_mark_all_levels();

// config/last_used_profile.dat: the location and profile names, UTF-16, 100 bytes.
bool profile_last_used_write(const char16_t* location_name, const char16_t* profile_name);
bool profile_last_used_exists();
// The names come back with room for 37 and 13 characters and their terminators.
bool profile_last_used_read(char16_t* location_name, char16_t* profile_name);
void profile_last_used_encode(const char16_t* location_name, const char16_t* profile_name, uint8_t* bytes);
// False unless exactly 100 bytes; names cut at their terminator or their field's end.
bool profile_last_used_decode(const uint8_t* bytes, size_t size, char16_t* location_name, char16_t* profile_name);

// Game state 54: the start-up profile's load result and questions.
void profile_startup_enter(int previous);
void profile_startup_frame();
// The load-result flags of state 54, set by the start-up load of the last used profile.
struct profile_startup_flags {
    bool load_done;      // the load step has finished
    bool loaded;         // a profile is loaded
    bool load_failed;    // the load step failed
    bool failure_shown;  // its message was shown
    bool last_used_failed;
    bool last_used_shown;
    bool question_asked;
    bool declined;
    int32_t next_state;
};
extern profile_startup_flags Profile_startup;

// The profile store: the save location, its directory (at most 8 files) and a 32-entry cache.
constexpr int32_t PROFILE_STORE_FILES = 8;
constexpr int32_t PROFILE_STORE_CACHE = 32;
struct profile_dir_entry {
    char name[13];        // without ".plr"
    char16_t wide[13];
    int32_t cache_index;  // -1 not cached
};
struct profile_location {
    int32_t id;  // 255 at start-up
    char16_t name[PROFILE_LOCATION_NAME_SIZE];
    char display_name[40];
    bool present;
    bool listed;
    bool rescan_requested;
    int32_t file_count;
    bool more_files;
    profile_dir_entry files[PROFILE_STORE_FILES];
    int32_t newest;
    uint64_t newest_time;
};
struct profile_cache_entry {
    player_profile profile;
    int32_t use_stamp;  // 0 free
    int32_t location;
    int32_t file;
};
struct profile_store {
    profile_cache_entry cache[PROFILE_STORE_CACHE];
    profile_location location;
    int32_t pending_file;  // directory index being read, -1 none
    bool pending_busy;
    struct save_file* pending_handle;
    uint32_t last_refresh_ms;
};
extern profile_store Profile_store;

void profile_store_init(profile_store* store);
void profile_store_reset(profile_store* store);
void profile_store_refresh(profile_store* store);
void profile_store_scan_device(profile_location* location);
int32_t profile_store_file_count(profile_store* store, int32_t location);
const char* profile_store_file_entry(profile_store* store, int32_t location, int32_t file);
// The entry's narrow name, as the profile screens show it.
inline const char* profile_store_file_name(profile_store* store, int32_t location, int32_t file)
{
    return profile_store_file_entry(store, location, file);
}
const char16_t* profile_store_file_wide_name(profile_store* store, int32_t location, int32_t file);
int32_t profile_store_find_file(profile_store* store, int32_t location, const char16_t* wide_name);
bool profile_store_device_present(profile_store* store, int32_t location);
bool profile_store_more_files(profile_store* store, int32_t location);
int32_t profile_store_newest_file(profile_store* store, int32_t location);
void profile_store_rescan(profile_store* store, int32_t location);
player_profile* profile_store_get(profile_store* store, int32_t location, int32_t file);
void profile_store_load(profile_store* store, int32_t location, int32_t file);
void profile_store_evict(profile_store* store, int32_t entry);
// True once every listed file has a completed cache entry; present = the location is there.
bool profile_store_poll_loaded(profile_store* store, bool* present);
int32_t profile_store_cached_count(profile_store* store);
const char* profile_store_device_name(profile_store* store, int32_t location);
int32_t profile_store_find_device(profile_store* store, const char16_t* name);

bool profile_cached_is_invalid(int32_t location, int32_t file);
int32_t profile_file_stamp_check(int32_t location, const player_profile* profile);
struct profile_file_ref {
    int32_t location;
    int32_t file;
};
bool profile_delete_file(const profile_file_ref* ref);
int32_t profile_delete_status();
bool profile_save_now(int32_t location, player_profile* profile);
void profile_save_set_name(const char16_t* wide_name);
int32_t profile_save_step(int32_t location);
void profile_list_start(int32_t* count);
bool profile_list_step(int32_t* newest);
// The names the listing found (16 bytes each).
extern char Profile_list_names[PROFILE_STORE_FILES][16];
bool profile_select_device(int32_t location);
bool profile_device_usable(int32_t location);
