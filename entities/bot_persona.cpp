// Match bot personas: bot_personas.tbl, read once at start-up, and the values a bot plays with.
// A table that breaks one of its limits stops the program with the parser's report, so no bot is
// ever built from a persona outside them.
#include <cstring>

#include "core/cfile.h"
#include "core/table_parser.h"
#include "entities/bot.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/persona.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/weapon_core.h"

// Reads the persona table into a fixed array and answers what a given bot plays with.
// bot_personas_load opens the one shared parser state and calls bot_persona_parse until it reports
// the end, so the parse helpers work only while that load is running. bot_persona_fill_slot then
// copies an entry into a match slot. The getters start from bot_get_persona and fall back step by
// step, from the persona to the slot's tuning and then to a fixed default.
bot_persona Bot_personas[BOT_PERSONA_MAX];
int32_t Bot_persona_count;

namespace {

// The slot's tuning values by trait, as the match set-up fills them.
enum : int32_t { TUNE_HEALTH = 0, TUNE_ACCURACY = 1, TUNE_AGILITY = 2, TUNE_DAMAGE = 3 };
constexpr int32_t TRAIT_DEFAULT = 50;

parse_state Table;

// An integer key; a value outside the range is refused where it stands.
int32_t bounded_int(const char* key, int32_t lo, int32_t hi, const char* expected)
{
    parse_required_string(&Table, key);
    parse_skip_blanks(&Table);
    parse_position at;
    parse_save_position(&Table, &at);
    const int32_t v = parse_int(&Table);
    if (v < lo || v > hi) {
        parse_restore_position(&Table, &at);
        parse_error(&Table, expected);
    }
    return v;
}

// A quoted name that must resolve; -1 from the lookup is refused where the name stands.
template <typename Lookup>
int32_t named(const char* key, Lookup lookup, const char* expected)
{
    if (key != nullptr) parse_required_string(&Table, key);
    parse_skip_blanks(&Table);
    parse_position at;
    parse_save_position(&Table, &at);
    char name[64];
    parse_string(&Table, name, sizeof name);
    const int32_t v = lookup(name);
    if (v < 0) {
        parse_restore_position(&Table, &at);
        parse_error(&Table, expected);
    }
    return v;
}

void text(const char* key, char* out, int32_t size)
{
    parse_required_string(&Table, key);
    parse_string(&Table, out, size);
}

// A persona value when it is set, else the slot's tuning for that trait, else the medium value.
int32_t trait(const entity* e, int32_t persona_value, int32_t tuning)
{
    // Zero means unset, so a persona cannot ask for a trait of 0. With a persona value of 0 and a
    // tuning of 70 the result is 70; with both at 0 it is 50.
    if (persona_value > 0) return persona_value;
    if (e != nullptr && e->bot != nullptr && e->bot->tuning[tuning] > 0) return e->bot->tuning[tuning];
    return TRAIT_DEFAULT;
}

int32_t percent(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

}  // namespace

// Returns 0 for a persona read and -1 when "#End" comes before another "$Name:". The keys are
// required in the order they are read here.
int32_t bot_persona_parse(bot_persona* out)
{
    if (!parse_skip_to_string(&Table, "$Name:", "#End")) {
        parse_skip_to_string(&Table, "#End");
        return -1;
    }
    *out = {};
    // The entry was reset just before, so nothing from an earlier load remains. None of the keys
    // sets life, accuracy, reaction or damage_multiplier.
    text("$Name:", out->name, sizeof out->name);
    text("$EasyName:", out->easy_name, sizeof out->easy_name);
    text("$MediumName:", out->medium_name, sizeof out->medium_name);
    text("$HardName:", out->hard_name, sizeof out->hard_name);
    out->skill = bounded_int("$Skill:", 0, 2, "a skill of 0 to 2");
    out->aggression = bounded_int("$Aggression:", 0, 100, "an aggression of 0 to 100");
    out->camping = bounded_int("$Camping:", 0, 100, "a camping value of 0 to 100");
    out->entity_class = named("$Entity Type:", entity_class_lookup, "the name of an entity class");
    text("$Skin:", out->skin, sizeof out->skin);
    text("$Fast Skin:", out->fast_skin, sizeof out->fast_skin);
    out->voice_persona = named("$SndPersona:", persona_find, "the name of a voice persona");
    parse_required_string(&Table, "$Weapon Prefs:");
    out->weapon_pref_count = 0;
    while (parse_peek_string(&Table, "+gun:")) {
        // Tested before the write below, which would otherwise run past the end of weapon_prefs.
        if (out->weapon_pref_count >= BOT_WEAPON_PREFS) parse_error(&Table, "at most 28 \"+gun:\" lines");
        out->weapon_prefs[out->weapon_pref_count++] = named("+gun:", weapon_type_from_name, "the name of a weapon");
    }
    return 0;
}

void bot_personas_load()
{
    Bot_persona_count = 0;
    parse_init(&Table);
    parse_open_required(&Table, "bot_personas.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&Table, "#Bot Personas");
    for (;;) {
        // A hundredth persona is refused where it starts.
        if (Bot_persona_count >= BOT_PERSONA_MAX - 1 && parse_skip_to_string(&Table, "$Name:", "#End"))
            parse_error(&Table, "#End (bot_personas.tbl holds at most 99 personas)");
        // The count grows only after a complete entry, and the last call, which finds no persona,
        // still needs a free element to point at. That is why the array holds one more than the
        // table may.
        if (bot_persona_parse(&Bot_personas[Bot_persona_count]) != 0) break;
        ++Bot_persona_count;
    }
    parse_close(&Table);
    parse_destroy(&Table);
}

int32_t bot_persona_count() { return Bot_persona_count; }

// An exact, case-sensitive match; with duplicate names the first entry wins. Unknown and null
// names give -1.
int32_t bot_persona_find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Bot_persona_count; ++i)
        if (std::strcmp(Bot_personas[i].name, name) == 0) return i;
    return -1;
}

bool bot_persona_fill_slot(int32_t index, multi_bot_slot* slot)
{
    if (slot == nullptr || index < 0 || index >= Bot_persona_count) return false;
    // The slot gets its own copy, and clearing persona_ptr makes bot_get_persona use that copy
    // instead of a persona set there before.
    slot->persona = Bot_personas[index];
    slot->persona_ptr = nullptr;
    return true;
}

// A persona linked by pointer takes precedence over the slot's copy. Null is returned only for no
// entity or one without a slot, so callers can take a non-null result as proof that e->bot is set.
const bot_persona* bot_get_persona(const entity* e)
{
    if (e == nullptr || e->bot == nullptr) return nullptr;
    return e->bot->persona_ptr != nullptr ? e->bot->persona_ptr : &e->bot->persona;
}

int32_t bot_persona_weapon_count(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    if (p == nullptr) return 0;
    // Clamped to the array size so that loops over weapon_prefs stay inside it whatever count the
    // persona holds.
    return p->weapon_pref_count < 0 ? 0 : p->weapon_pref_count > BOT_WEAPON_PREFS ? BOT_WEAPON_PREFS : p->weapon_pref_count;
}

// The index is the rank: 0 is the weapon wanted most and -1 one that is not listed. Without a
// persona the count is 0 and the loop never touches the null pointer.
int32_t bot_weapon_preference(const entity* e, int32_t weapon_type)
{
    const bot_persona* p = bot_get_persona(e);
    const int32_t n = bot_persona_weapon_count(e);
    for (int32_t i = 0; i < n; ++i)
        if (p->weapon_prefs[i] == weapon_type) return i;
    return -1;
}

// The result points into the custom character, persona or entity, so it lasts only as long as its
// owner does.
const char* bot_name(const entity* e)
{
    if (e == nullptr) return "";
    if (e->bot != nullptr && e->bot->custom != nullptr) return e->bot->custom->name;
    const bot_persona* p = bot_get_persona(e);
    return p != nullptr && p->name[0] != '\0' ? p->name : e->name;
}

// Built from damage_multiplier and the damage tuning; the persona's skill field plays no part. A
// value of 130 comes out as 100.
int32_t bot_skill_percent(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    return percent(trait(e, p != nullptr ? p->damage_multiplier : 0, TUNE_DAMAGE));
}

int32_t bot_accuracy_percent(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    return percent(trait(e, p != nullptr ? p->accuracy : 0, TUNE_ACCURACY));
}

int32_t bot_agility_percent(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    return percent(trait(e, p != nullptr ? p->reaction : 0, TUNE_AGILITY));
}

int32_t bot_turn_value(const entity* e) { return bot_agility_percent(e); }

float entity_bot_speed_value(const entity* e) { return static_cast<float>(bot_agility_percent(e)); }

// Zero tells the caller to keep the life the entity already has. The slot's own copy is asked
// separately because a persona linked by pointer hides it.
int32_t bot_start_life(const entity* e)
{
    const bot_persona* p = bot_get_persona(e);
    if (p == nullptr) return 0;
    if (p->life > 0) return p->life;
    const multi_bot_slot* b = e->bot;
    if (b->persona_ptr != nullptr && b->persona.life > 0) return b->persona.life;
    return b->tuning[TUNE_HEALTH] > 0 ? b->tuning[TUNE_HEALTH] : 0;
}

weapon_stats* bot_stats(entity* e) { return e != nullptr && e->bot != nullptr ? &e->bot->level_stats : nullptr; }
