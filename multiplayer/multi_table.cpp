// The reader of ps2_multi.tbl and the look-ups the set-up screens and spawning make in it.
#include "multiplayer/multi_table.h"

#include <strings.h>

#include "core/fatal_error.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "entities/entity_class.h"
#include "entities/persona.h"
#include "graphics/bitmap.h"
#include "interface/levels_table.h"

// Reads the multiplayer table into fixed arrays of levels and characters, and answers index
// look-ups in them. multi_read_table takes the levels section first and the characters second,
// from given text or from the table file, and each section resets its counts before it fills them.
// Every level is stored once and entered by index into the list of each game type it supports that
// has a list. The look-ups check their index: names come back null when it is out of range, while
// a character falls back to the first record.
multi_level multi_levels[MULTI_MAX_LEVELS];
int32_t Multi_level_count;
multi_character multi_characters[MULTI_MAX_CHARACTERS];
int32_t Multi_character_count;
// Each row holds indices into multi_levels in table order; only the first Multi_type_level_counts
// entries of a row are valid.
int32_t Multi_type_levels[MP_GAME_TYPES][MULTI_MAX_LEVELS];
int32_t Multi_type_level_counts[MP_GAME_TYPES];

namespace {

const char* const TABLE_NAME = "ps2_multi.tbl";

// Bits 0..7 of "$Type:", spelled as the table spells them.
const char* const Type_names[MP_GAME_TYPES] = {"dm",          "team dm", "ctf",   "bagman",
                                               "team bagman", "regime",  "arena", "team arean"};
// The list each bit fills; regime and team arena fill none.
const int32_t Type_list_of_bit[MP_GAME_TYPES] = {MP_GAME_DM,          MP_GAME_TDM, MP_GAME_CTF,   MP_GAME_BAGMAN,
                                                 MP_GAME_TEAM_BAGMAN, -1,          MP_GAME_ARENA, -1};
const char* const Level_flag_names[1] = {"no_bots"};

// The three strings of a localised text, each after its keyword; the current language's is kept.
const char* read_localised(parse_state* p)
{
    // The order must match the numbers of lang_current(), which is compared with the position in
    // this array.
    static const char* const markers[3] = {"En:", "Gr:", "Fr:"};
    char kept[MULTI_TEXT_SIZE] = "";
    char dropped[MULTI_TEXT_SIZE];
    // A language outside 0..2 matches no marker and leaves the kept text empty.
    const int32_t keep = lang_current();
    for (int32_t lang = 0; lang < 3; ++lang) {
        parse_skip_to_string(p, markers[lang]);
        parse_required_string(p, markers[lang]);
        // The other languages are read as well, into a scratch buffer, because the parser has to
        // move past them.
        parse_string(p, lang == keep ? kept : dropped, MULTI_TEXT_SIZE);
    }
    return lang_store_untranslated(kept);
}

int32_t read_bitmap(parse_state* p)
{
    char name[MULTI_TEXT_SIZE];
    parse_string(p, name, sizeof name);
    return bm_load(name);
}

void read_lock(parse_state* p, uint32_t* mask, int32_t* locked_image)
{
    *mask = 0;
    *locked_image = -1;
    // Without a lock the mask stays 0 and the image -1. With one, the id becomes a single bit: id
    // 5 gives mask 32, and ids wrap at 32, so 33 gives the same bit as 1.
    if (!parse_optional_string(p, "$LockID:")) return;
    *mask = 1u << (uint32_t(parse_int(p)) & 31u);
    // The image name is optional only together with the lock; once an id is given, it must follow.
    parse_required_string(p, "$LockedImageName:");
    *locked_image = read_bitmap(p);
}

void read_section(parse_state* p, const char* header, void (*read_record)(parse_state*))
{
    parse_required_string(p, header);
    // Records have no count in the table; they are read until the end mark, so each reader must
    // consume exactly its own record.
    while (!parse_optional_string(p, "#End")) {
        if (parse_at_end(p)) parse_required_string(p, "#End");  // the parser's message
        read_record(p);
    }
}

void read_character(parse_state* p)
{
    // Tested before anything is read, so a record past the limit is never written.
    if (Multi_character_count >= MULTI_MAX_CHARACTERS)
        fatal_error("Too many characters in %s (at most %d)", TABLE_NAME, MULTI_MAX_CHARACTERS);
    // The record is built in a zeroed local and appended only when complete, so a missing prop
    // leaves an empty name.
    multi_character c{};
    parse_required_string(p, "$ScreenName:");
    c.screen_name = read_localised(p);
    parse_required_string(p, "$BotImageName:");
    c.bot_image = read_bitmap(p);
    parse_required_string(p, "$IconName:");
    c.icon = read_bitmap(p);
    char name[MULTI_TEXT_SIZE];
    parse_required_string(p, "$EntityType:");
    parse_string(p, name, sizeof name);
    // The result may be negative for an unknown name; multi_character_class turns that into class
    // 0.
    c.entity_class = entity_class_lookup(name);
    parse_required_string(p, "$SndPersona:");
    parse_string(p, name, sizeof name);
    c.persona = persona_find(name);
    parse_required_string(p, "$SkinName:");
    parse_string(p, c.skin, sizeof c.skin);
    parse_required_string(p, "$FastSkinName:");
    parse_string(p, c.fast_skin, sizeof c.fast_skin);
    if (parse_optional_string(p, "$Prop:")) parse_string(p, c.prop, sizeof c.prop);
    read_lock(p, &c.lock_mask, &c.locked_image);
    levels_read_unlock(p, &c.unlock[0], &c.unlock[1], &c.unlock[2]);
    multi_characters[Multi_character_count++] = c;
}

}  // namespace

void levels_read_multi_level(parse_state* p)
{
    if (Multi_level_count >= MULTI_MAX_LEVELS)
        fatal_error("Too many levels in %s (at most %d)", TABLE_NAME, MULTI_MAX_LEVELS);
    multi_level l{};
    parse_required_string(p, "$ScreenName:");
    l.screen_name = read_localised(p);
    parse_required_string(p, "$ImageName:");
    l.image = read_bitmap(p);
    parse_required_string(p, "$LevelName:");
    parse_string(p, l.file_name, sizeof l.file_name);
    parse_required_string(p, "$Description:");
    l.description = read_localised(p);
    // Two integers follow this one keyword.
    parse_required_string(p, "$Num bots:");
    l.bots[0] = parse_int(p);
    l.bots[1] = parse_int(p);
    parse_required_string(p, "$Type:");
    // A level marked "dm" and "ctf" gives bits 0 and 2, mask 5, and its index is then added to the
    // deathmatch and capture the flag lists.
    const uint32_t types = parse_flags(p, Type_names, MP_GAME_TYPES);
    read_lock(p, &l.lock_mask, &l.locked_image);
    if (parse_optional_string(p, "$Flags:")) l.flags |= parse_flags(p, Level_flag_names, 1);
    levels_read_unlock(p, &l.unlock[0], &l.unlock[1], &l.unlock[2]);

    // The lists store this index and not a copy, so the level's position must not change after
    // this.
    const int32_t index = Multi_level_count++;
    multi_levels[index] = l;
    for (int32_t bit = 0; bit < MP_GAME_TYPES; ++bit) {
        const int32_t list = Type_list_of_bit[bit];
        // A level marked only for regime or team arena is stored but appears in no list.
        if (list < 0 || !(types & (1u << bit))) continue;
        // A list never outgrows the level table, which is bounded above.
        Multi_type_levels[list][Multi_type_level_counts[list]++] = index;
    }
}

void levels_read_multi_levels(parse_state* p)
{
    Multi_level_count = 0;
    // The lists hold indices into the level table, so they are emptied together with it; otherwise
    // a second read would append to the old entries.
    for (int32_t& n : Multi_type_level_counts) n = 0;
    read_section(p, "#Levels", levels_read_multi_level);
}

void levels_read_multi_characters(parse_state* p)
{
    Multi_character_count = 0;
    read_section(p, "#Characters", read_character);
}

void multi_read_table(const char* text)
{
    parse_state p;
    parse_init(&p);
    // Given text replaces the file; both ways feed the same parser and need the same section
    // order.
    if (text != nullptr)
        parse_open_memory(&p, text);
    else
        parse_open_required(&p, TABLE_NAME);
    levels_read_multi_levels(&p);
    levels_read_multi_characters(&p);
    parse_close(&p);
    parse_destroy(&p);
}

int32_t multi_type_level_count(int32_t game_type)
{
    // An unknown game type counts as having no levels, which multi_type_level_name relies on.
    return game_type >= 0 && game_type < MP_GAME_TYPES ? Multi_type_level_counts[game_type] : 0;
}

const char* multi_type_level_name(int32_t game_type, int32_t index)
{
    // This one test also covers a bad game type, whose count is 0, so the row below is never
    // indexed out of range.
    if (index < 0 || index >= multi_type_level_count(game_type)) return nullptr;
    const int32_t level = Multi_type_levels[game_type][index];
    return level >= 0 && level < Multi_level_count ? multi_levels[level].screen_name : nullptr;
}

int32_t multi_character_count() { return Multi_character_count; }

const char* multi_character_name(int32_t index)
{
    return index >= 0 && index < Multi_character_count ? multi_characters[index].screen_name : nullptr;
}

const multi_character* multi_character_checked(int32_t index)
{
    // Null means that no characters are loaded at all. Otherwise a bad index gives the first
    // record: with 10 characters, index 12 returns number 0.
    if (Multi_character_count <= 0) return nullptr;
    return &multi_characters[index >= 0 && index < Multi_character_count ? index : 0];
}

int32_t multi_character_class(int32_t index)
{
    const multi_character* c = multi_character_checked(index);
    // Falls back to class 0 both without characters and for an unknown entity type, so the result
    // is never negative.
    return c != nullptr && c->entity_class >= 0 ? c->entity_class : 0;
}

const char* multi_character_skin(int32_t character, bool small_view)
{
    const multi_character* c = multi_character_checked(character);
    if (c == nullptr) return nullptr;
    const char* skin = small_view ? c->fast_skin : c->skin;
    // An empty name and "default" in any letter case both mean that no skin replaces the
    // character's own.
    return skin[0] == '\0' || strcasecmp(skin, "default") == 0 ? nullptr : skin;
}
