// The entity start-up tables through their readers: the first byte picks entity.tbl,
// entity_sounds.tbl, movemodes.tbl or personas.tbl, the rest is its text, written under the
// table's name in the game folder. The sound-set rows the tables name come from a small
// foley.tbl read first; every record read is then looked up and its counts and rows checked.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_sounds.h"
#include "entities/movemode.h"
#include "entities/persona.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/sound_set_writer.h"
#include "tools/kit/voice_tables_writer.h"

namespace {

// Every input first rebuilds the same small set of sound rows, then runs the picked table's reader
// and, in the same Tables entry, the check for what it filled. The sound rows must come first
// because the readers turn sound-set names into row numbers, which row_ok then holds against the
// current row count. Counts are proven to be in range before any loop uses them as a bound. As the
// seeds pick tables by position, the order of Tables is part of the input format.
bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// -1 stands for no sound set. With three rows loaded, -1 to 2 pass and 3 fails.
bool row_ok(int32_t row) { return row >= -1 && row < Foley_row_count; }

void check_classes()
{
    if (Entity_class_count < 0 || Entity_class_count > ENTITY_MAX_CLASSES) std::abort();
    for (int32_t i = 0; i < Entity_class_count; ++i) {
        const entity_class& c = Entity_classes[i];
        if (!terminated(c.name, sizeof c.name) || !terminated(c.mesh_file, sizeof c.mesh_file) ||
            !terminated(c.fly_sound_name, sizeof c.fly_sound_name))
            std::abort();
        // The name must be found at this class or an earlier one of the same name. A result after
        // i would mean the lookup had passed over a match.
        if (entity_class_lookup(c.name) < 0 || entity_class_lookup(c.name) > i) std::abort();
        // Standing and crouching spheres share one limit, and coronas share the limit of effects.
        // The skin loop below depends on skin_count having passed here.
        if (c.skin_count < 0 || c.skin_count > ENTITY_CLASS_MAX_SKINS || c.lod_count < 0 ||
            c.lod_count > ENTITY_CLASS_MAX_LODS || c.sphere_count < 0 || c.sphere_count > ENTITY_CLASS_MAX_SPHERES ||
            c.crouch_sphere_count < 0 || c.crouch_sphere_count > ENTITY_CLASS_MAX_SPHERES || c.effect_count < 0 ||
            c.effect_count > ENTITY_CLASS_MAX_EFFECTS || c.corona_count < 0 || c.corona_count > ENTITY_CLASS_MAX_EFFECTS)
            std::abort();
        for (int32_t s = 0; s < c.skin_count; ++s)
            if (c.skins[s].texture_count < 0 || c.skins[s].texture_count > ENTITY_CLASS_MAX_SKIN_TEXTURES ||
                !terminated(c.skins[s].name, sizeof c.skins[s].name))
                std::abort();
        for (int32_t row : {c.force_launch_sound, c.move_sound, c.startle_sound, c.rotate_sound})
            if (!row_ok(row)) std::abort();
        // -1 is allowed for a class without a known persona; when no personas are loaded it is the
        // only value that passes.
        if (c.persona < -1 || c.persona >= Persona_count) std::abort();
    }
    // The multiplayer changes are applied after the checks, which therefore see the table's own
    // values, and are then taken back so that both directions run.
    entity_classes_apply_multiplayer();
    entity_classes_restore();
}

void check_sound_sets()
{
    if (Entity_sound_set_count < 0) std::abort();
    for (int32_t i = 0; i < Entity_sound_set_count; ++i) {
        const entity_sound_set* s = entity_sound_set_of(i);
        if (s == nullptr || !terminated(s->name, sizeof s->name) || entity_sounds_find(s->name) < 0) std::abort();
        for (int32_t m = 0; m < FOLEY_MATERIAL_COUNT; ++m)
            if (!row_ok(s->footsteps[m]) || !row_ok(s->landings[m])) std::abort();
        for (int32_t row : {s->climb_footstep, s->crawl_footstep, s->impact_death, s->jump, s->squash})
            if (!row_ok(row)) std::abort();
    }
}

void check_movemodes()
{
    // Starts one below the first index and ends one past the last: even those two must give a
    // usable record, not null.
    for (int32_t i = -1; i <= MOVEMODE_COUNT; ++i) {
        const movemode* m = movemode_from_index(i);
        if (m == nullptr || m->index < 0 || m->index >= MOVEMODE_COUNT) std::abort();
        // Each of the three components has its own reference for movement and for rotation,
        // numbered 0 to 3.
        for (int32_t k = 0; k < 3; ++k)
            if (m->move_ref[k] < 0 || m->move_ref[k] > 3 || m->rot_ref[k] < 0 || m->rot_ref[k] > 3) std::abort();
    }
    // Every built-in name must resolve whatever the table said, even if it left modes out.
    for (const char* name : Movemode_names)
        if (movemode_index_from_name(name) == nullptr) std::abort();
}

void check_personas()
{
    if (Persona_count < 0 || Persona_count > PERSONA_MAX) std::abort();
    for (int32_t i = 0; i < Persona_count; ++i) {
        if (!terminated(Personas[i].name, sizeof Personas[i].name) || persona_find(Personas[i].name) < 0) std::abort();
        for (int32_t row : Personas[i].lines)
            if (!row_ok(row)) std::abort();
    }
}

const fuzz_table Tables[] = {
    {"entity.tbl", [] { entity_classes_load(); check_classes(); }},
    {"entity_sounds.tbl", [] { entity_sounds_load(); check_sound_sets(); }},
    {"movemodes.tbl", [] { movemodes_load(); check_movemodes(); }},
    {"personas.tbl", [] { personas_load(); check_personas(); }},
};
constexpr size_t TABLE_COUNT = sizeof(Tables) / sizeof(Tables[0]);

std::string foley_text()
{
    return kit_sound_set_table_text({{"Steps", "Metal", true, {{"a.wav"}}},
                                     {"Splash", "Water", false, {{"b.wav"}}},
                                     {"Shout", "", false, {{"c.wav"}}}});
}

void one(const uint8_t* data, size_t size)
{
    // Kept between inputs: a fatal error leaves this function without unwinding.
    static std::string foley;
    if (foley.empty()) foley = foley_text();
    // Cleared before loading, so rows do not pile up from one input to the next and row numbers
    // stay the same.
    foley_reset();
    foley_load_table_text(foley.c_str(), "foley.tbl");
    fuzz_run_table(Tables, TABLE_COUNT, data, size);
}

void add(fuzz_corpus* out, size_t index, const std::vector<uint8_t>& text)
{
    fuzz_add_table_input(out, Tables, index, text);
}

void seeds(fuzz_corpus* out)
{
    fuzz_add_demo_tables(out, Tables, TABLE_COUNT);

    kit_entity_class full;
    full.name = "walker";
    full.stinger_name = "Walker";
    full.mesh = "walker.k3d";
    full.skeleton = "walker";
    full.lod_distances = {10, 20, 30, 40, 50};
    full.corpse_mesh = "walker_dead.k3d";
    full.flags = {"walk", "crouch", "EMP_kills"};
    full.movement_radius = 2.0f;
    full.eye_limits = true;
    full.slow_factor = 0.5f;
    // The empty name in the middle checks that a gap in the list does not upset the entries after
    // it.
    full.effects = {"spark", "", "smoke"};
    full.persona = "grunt";
    full.fly_sound = "buzz.wav";
    full.fly_range = 10.0f;
    full.fly_volume = 0.8f;
    full.use = "vehicle";
    full.spheres = std::vector<kit_entity_sphere>(9, kit_entity_sphere{{0, 1, 0}, 0.5f, 2.0f, 3.0f});
    full.crouch_spheres = {kit_entity_sphere{}};
    // One skin lists sixteen textures and the other none, so both a long and an empty list are
    // read.
    full.skins = {{"red", "walker.peg", std::vector<std::string>(16, "walker_red.tga")}, {"blue", "walker.peg", {}}};
    kit_entity_mp_override mp;
    mp.flags = {"walk"};
    add(out, 0, fuzz_bytes(kit_entity_table_text({full, kit_entity_class{}}, &mp)));
    // The same class now declares 17 skins while listing two, so the declared number and the rows
    // disagree.
    full.num_skins = 17;
    add(out, 0, fuzz_bytes(kit_entity_table_text({full})));

    // "Nowhere" is not among the sets in foley_text, so it has no row to resolve to. The second
    // set leaves every sound empty.
    add(out, 1, fuzz_bytes(kit_entity_sounds_table_text(
                    {{"human", {"Steps", "Splash", "Nowhere"}, {"Steps", "Steps"}, "Steps", {"Splash"}, "Shout", "Shout", ""},
                     {"quiet", {}, {}, "", {}, "", "", ""}})));
    std::vector<kit_movemode> modes = kit_default_movemodes();
    // An extra row with an unknown mode name follows the complete default set.
    modes.push_back({"not a mode", {"eye", "body", "parent"}, {"eye-obj", "body-obj", "body-world"}});
    add(out, 2, fuzz_bytes(kit_movemodes_table_text(modes)));
    kit_persona grunt;
    grunt.name = "grunt";
    grunt.lines.fill("Shout");
    kit_persona broken = grunt;
    broken.name = "broken";
    broken.omit_line = 7;
    // All 64 personas share one name, so this fills the table while each lookup can stop at the
    // first.
    add(out, 3, fuzz_bytes(kit_personas_table_text(std::vector<kit_persona>(64, grunt))));
    // The second persona lacks one line, so the reader meets a gap after a complete record.
    add(out, 3, fuzz_bytes(kit_personas_table_text({grunt, broken})));
}

}  // namespace

FUZZ_TARGET(entity_tables, nullptr, seeds, one, FUZZ_TABLE_FATALS, "Invalid Corona '%s' in entity.tbl!");
