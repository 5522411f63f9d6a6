// entity.tbl: the entity classes and the multiplayer override section.
#include "entities/entity_class.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/cfile.h"
#include "core/fatal_error.h"
#include "core/table_parser.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "entities/persona.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "objects/damage.h"
#include "player_weapons/weapon.h"
#include "world/material.h"

// Reads entity.tbl into a fixed array of class records and lets one shared set of multiplayer
// values stand in for the classes' own. entity_classes_load drives the parser: entity_class_parse
// fills the next free record until it returns -1, then the optional override section goes into
// Entity_class_mp. Tunable values are kept as a current and a saved copy.
// entity_classes_apply_multiplayer overwrites the current copies and entity_classes_restore brings
// the saved ones back, so both need a finished load, and restoring after applying undoes the
// override.
entity_class Entity_classes[ENTITY_MAX_CLASSES];
int32_t Entity_class_count = 0;
entity_class_override Entity_class_mp;

// The position of a name is its bit number, so the order must match the ECF_ constants in the
// header: "swim" at index 7 goes with ECF_SWIM, 1u << 7.
const char* const Entity_class_flag_names[32] = {
    "walk", "fly", "climb", "holds_weapons", "sentient", "water_only", "use_nano_gl", "swim",
    "turret", "mouselook", "humanoid", "no_world_collide", "is_camera", "no_catch_fire", "kamikaze", "slippery",
    "fire_outside_range", "collide_player", "collide_entity", "no_berserk", "crouch", "wep_sphere_collide",
    "identity_explosion", "no_chrome", "can_be_rigged_with_explosives", "can_be_targeted_with_stinger",
    "processed", "limping", "submarine", "mech", "always_color_cycle", "EMP_kills",
};

namespace {
constexpr float DEG_TO_RAD = 3.14159265358979f / 180.0f;
constexpr float PI = 3.14159265358979f;

// Seeds both copies with the table value, so a restore before any override changes nothing.
void both(entity_class_value* v, float value) { v->current = v->saved = value; }

float required_float(parse_state* p, const char* keyword)
{
    parse_required_string(p, keyword);
    return parse_float(p);
}

void required_text(parse_state* p, const char* keyword, char* out, int32_t size)
{
    parse_required_string(p, keyword);
    parse_string(p, out, size);
}

// An optional sound-set name; -1 when absent or unknown.
int32_t optional_sound(parse_state* p, const char* keyword)
{
    if (!parse_optional_string(p, keyword)) return -1;
    char name[64];
    parse_string(p, name, sizeof name);
    return foley_find(name);
}

// The table gives degrees and the class keeps radians: 90 becomes about 1.571.
void parse_angles(parse_state* p, vector3* out)
{
    parse_vector(p, out);
    out->x *= DEG_TO_RAD;
    out->y *= DEG_TO_RAD;
    out->z *= DEG_TO_RAD;
}

// Reads sphere blocks for as long as the keyword repeats and returns how many were stored, at most
// ENTITY_CLASS_MAX_SPHERES.
int32_t parse_spheres(parse_state* p, const char* keyword, entity_class_sphere* out)
{
    int32_t count = 0;
    while (parse_optional_string(p, keyword)) {
        entity_class_sphere s{};
        parse_vector(p, &s.centre);
        s.radius = required_float(p, "+radius:");
        s.damage_factor = parse_optional_string(p, "+damage_factor:") ? parse_float(p) : 1.0f;
        s.spring = parse_optional_string(p, "+spring constant:") ? parse_float(p) : -1.0f;
        // The block has been read in full by now, so a ninth sphere is dropped without leaving its
        // keys behind for the next parse call.
        if (count < ENTITY_CLASS_MAX_SPHERES) out[count++] = s;
    }
    return count;
}

void parse_skins(parse_state* p, entity_class* c)
{
    parse_required_string(p, "$Num Skins:");
    int32_t count = parse_int(p);
    // Must come before the loop, which indexes the skins array by this count with no bound of its
    // own.
    if (count < 0 || count > ENTITY_CLASS_MAX_SKINS)
        parse_error(p, "a skin count of 0 to 16 (an entity class holds at most 16 skins)");
    c->skin_count = count;
    for (int32_t i = 0; i < count; ++i) {
        entity_class_skin* s = &c->skins[i];
        required_text(p, "$Skin:", s->name, sizeof s->name);
        required_text(p, "+Peg filename:", s->package, sizeof s->package);
        while (parse_optional_string(p, "+Tex:")) {
            // texture_count starts at 0 because entity_class_parse clears the whole record first.
            // Unlike surplus spheres, a seventeenth texture is reported as an error.
            if (s->texture_count == ENTITY_CLASS_MAX_SKIN_TEXTURES)
                parse_error(p, "the next skin (an entity skin holds at most 16 textures)");
            char bitmap[24];
            parse_string(p, bitmap, sizeof bitmap);
            s->textures[s->texture_count++] = bm_load(bitmap);
        }
    }
}

// "$Effect %d:" or "$Corona %d:" numbered from 1 while present; at most 8 stored.
template <typename Find>
int32_t parse_numbered(parse_state* p, const char* format, int32_t* out, Find find)
{
    int32_t count = 0;
    // The numbering must have no gaps: with entries 1, 2 and 4 the loop looks for 3, fails to find
    // it and stops, leaving 4 unread.
    for (int32_t n = 1;; ++n) {
        char keyword[32];
        std::snprintf(keyword, sizeof keyword, format, n);
        if (!parse_optional_string(p, keyword)) break;
        char name[64];
        parse_string(p, name, sizeof name);
        // An empty name is stored as -1 without calling find, so it still takes up its slot and
        // later entries keep their positions.
        int32_t value = name[0] != '\0' ? find(name) : -1;
        if (count < ENTITY_CLASS_MAX_EFFECTS) out[count++] = value;
    }
    return count;
}
}  // namespace

// The negated comparison also turns a negative or NaN acceleration into 0, which a plain test for
// zero would let through.
float entity_rot_time_constant(float max_rot_vel, float rot_acceleration)
{
    // Without an acceleration the constant would be infinite or NaN; 0 means "turn at once".
    if (!(rot_acceleration > 0.0f)) return 0.0f;
    // ln 0.05 is about -2.996, so the result is negative for a positive velocity: a maximum of 6
    // with an acceleration of 3 gives 2 / -2.996, about -0.668. Code using the constant has to
    // expect that sign.
    return max_rot_vel / rot_acceleration / std::log(0.05f);
}

int32_t entity_class_parse(parse_state* p)
{
    if (!parse_skip_to_string(p, "$Name:", "#End")) return -1;
    // Tested before anything is written, so a full table keeps its records. The caller gets the
    // same -1 as when the records run out.
    if (Entity_class_count >= ENTITY_MAX_CLASSES) return -1;
    entity_class* c = &Entity_classes[Entity_class_count];
    // Gives each counter and absent optional value a zero start, also when a second load reuses
    // the slot. Fields for which 0 would be a real index are set to -1 further down.
    std::memset(c, 0, sizeof *c);
    required_text(p, "$Name:", c->name, sizeof c->name);
    if (parse_optional_string(p, "$Stinger Name:")) parse_string(p, c->stinger_name, sizeof c->stinger_name);
    required_text(p, "$K3D Filename:", c->mesh_file, sizeof c->mesh_file);
    parse_required_string(p, "$Box Max:");
    parse_vector(p, &c->box_max);
    parse_required_string(p, "$Box Min:");
    parse_vector(p, &c->box_min);
    required_text(p, "$Skeleton:", c->skeleton, sizeof c->skeleton);
    c->anim_scale = required_float(p, "$Anim Scale:");
    if (parse_optional_string(p, "$LOD Distances:")) {
        parse_required_string(p, "{");
        while (!parse_optional_string(p, "}")) {
            // Without this test a missing closing brace would keep the loop running at the end of
            // the file.
            if (parse_at_end(p)) parse_error(p, "}");
            float distance = parse_float(p);
            // Distances past the fourth are read and dropped, so the loop still reaches the
            // closing brace.
            if (c->lod_count < ENTITY_CLASS_MAX_LODS) c->lod_distances[c->lod_count++] = distance;
        }
    }
    if (parse_optional_string(p, "$Corpse K3D Filename:")) parse_string(p, c->corpse_mesh_file, sizeof c->corpse_mesh_file);
    required_text(p, "$Movemode:", c->movemode_name, sizeof c->movemode_name);
    c->mass = required_float(p, "$Mass:");
    char text[64];
    required_text(p, "$Material:", text, sizeof text);
    int32_t material = material_find(text);
    // An unknown material falls back to index 0. Casting the -1 directly would store 255 in the
    // unsigned byte.
    c->material = static_cast<uint8_t>(material < 0 ? 0 : material);
    parse_required_string(p, "$Flags:");
    c->flags = c->saved_flags = parse_flags(p, Entity_class_flag_names, 32);
    c->collision_radius = required_float(p, "$Collision Radius:");
    c->collision_damage_given = required_float(p, "$Collision Damage Given:");
    if (parse_optional_string(p, "$Movement Radius:")) c->movement_radius = parse_float(p);
    // Stores the cosine of half the angle, which can be compared directly with the dot product of
    // two unit vectors. A field of view of 120 gives cos 60 degrees, 0.5; a wider one gives a
    // smaller number.
    c->view_cone = std::cos(required_float(p, "$FOV:") * 0.5f * DEG_TO_RAD);
    both(&c->envirosuit, required_float(p, "$Envirosuit:"));
    both(&c->life, required_float(p, "$Life:"));
    // Default limits, already in radians: a quarter turn either way on x, a full turn on y and
    // none on z. The table replaces them as a pair, since a minimum makes the maximum required.
    c->min_eye_angles = {-PI / 2, -2 * PI, 0};
    c->max_eye_angles = {PI / 2, 2 * PI, 0};
    if (parse_optional_string(p, "$Min Relative Eye PHB:")) {
        parse_angles(p, &c->min_eye_angles);
        parse_required_string(p, "$Max Relative Eye PHB:");
        parse_angles(p, &c->max_eye_angles);
    }
    both(&c->max_vel, required_float(p, "$Max Vel:"));
    // An absent factor has to become 1 explicitly, as the cleared record would otherwise leave it
    // at 0.
    both(&c->slow_factor, parse_optional_string(p, "+slow factor:") ? parse_float(p) : 1.0f);
    both(&c->fast_factor, parse_optional_string(p, "+fast factor:") ? parse_float(p) : 1.0f);
    both(&c->acceleration, required_float(p, "$Acceleration:"));
    both(&c->max_rot_vel, required_float(p, "$Max Rot Vel:"));
    both(&c->rot_acceleration, required_float(p, "$Rot Acceleration:"));
    // Derived from the two values just read, so it must stay below them. It is kept as a pair too,
    // so that it switches together with the velocity and acceleration it belongs to.
    both(&c->rot_time_constant, entity_rot_time_constant(c->max_rot_vel.current, c->rot_acceleration.current));
    required_text(p, "$Default Gun:", text, sizeof text);
    c->default_gun = text[0] != '\0' ? weapon_type_from_name(text) : -1;
    c->force_launch_sound = optional_sound(p, "$Force Launch Sound:");
    c->effect_count = parse_numbered(p, "$Effect %d:", c->effects, effect_tbl_find);
    // An unknown corona name stops the load, while an unknown effect name above just stores what
    // its lookup returns. An empty corona name does not reach this check, because parse_numbered
    // stores -1 for it.
    c->corona_count = parse_numbered(p, "$Corona %d:", c->coronas, [](const char* name) {
        int32_t type = glare_type_find(name);
        if (type < 0) fatal_error("Invalid Corona '%s' in entity.tbl!", name);
        return type;
    });
    if (parse_optional_string(p, "$Unholster Delay:")) c->unholster_delay = parse_float(p);
    parse_required_string(p, "$Attack Style:");
    parse_string(p, text, sizeof text);
    c->berserk_fire_factor = parse_optional_string(p, "$Berserk Fire Factor:") ? parse_float(p) : 0.5f;
    c->blind_pursuit_time = required_float(p, "$Blind Pursuit Time:");
    c->persona = -1;
    if (parse_optional_string(p, "$Persona:")) {
        parse_string(p, text, sizeof text);
        c->persona = persona_find(text);
    }
    if (parse_optional_string(p, "$Multi Mugshot:")) parse_string(p, c->mugshot, sizeof c->mugshot);
    required_text(p, "$FlySnd:", c->fly_sound_name, sizeof c->fly_sound_name);
    // Range and volume follow the name without keywords of their own, and are read only when the
    // name is not empty. Otherwise both stay 0.
    if (c->fly_sound_name[0] != '\0') {
        c->fly_sound_range = parse_float(p);
        c->fly_sound_volume = parse_float(p);
    }
    c->fly_sound = -1;
    c->min_fly_volume = required_float(p, "$Min FlySnd Volume:");
    required_text(p, "$Entity Sounds:", text, sizeof text);
    c->sound_set = entity_sounds_find(text);
    c->move_sound = optional_sound(p, "$Move Sound:");
    c->engine_fwd_sound = optional_sound(p, "$Engine Rev Fwd Sound:");
    c->engine_back_sound = optional_sound(p, "$Engine Rev Back Sound:");
    c->startle_sound = optional_sound(p, "$StartleSnd:");
    c->attach_sound = optional_sound(p, "$AttachSnd:");
    c->detach_sound = optional_sound(p, "$DetachSnd:");
    c->rotate_sound = optional_sound(p, "$RotateSnd:");
    c->explode_effect = -1;
    // Marks damage as not given, which keeps it distinct from a table value of 0. Radius, damage
    // and offset are looked for only after an explode animation, so without one this -1 remains.
    c->explosion_damage = -1.0f;
    if (parse_optional_string(p, "$Explode Anim:")) {
        parse_string(p, text, sizeof text);
        c->explode_effect = effect_tbl_find(text);
        if (parse_optional_string(p, "$Explode Anim Radius:")) c->explode_radius = parse_float(p);
        if (parse_optional_string(p, "$Explosion Damage:")) c->explosion_damage = parse_float(p);
        if (parse_optional_string(p, "$Explode Offset:")) parse_vector(p, &c->explode_offset);
    }
    obj_read_use_token(p, &c->use_kind, &c->use_radius);
    // The colon in the keyword keeps this call from taking the "$Collision Sphere Crouch:" blocks,
    // which the next call collects.
    c->sphere_count = parse_spheres(p, "$Collision Sphere:", c->spheres);
    c->crouch_sphere_count = parse_spheres(p, "$Collision Sphere Crouch:", c->crouch_spheres);
    parse_skins(p, c);
    if (parse_optional_string(p, "$Body Temperature(F):")) c->body_temperature = parse_float(p);
    if (parse_optional_string(p, "$RedTeamSkin:")) parse_string(p, c->red_team_skin, sizeof c->red_team_skin);
    if (parse_optional_string(p, "$BlueTeamSkin:")) parse_string(p, c->blue_team_skin, sizeof c->blue_team_skin);
    // Index 0 would pass for a resolved point, so -1 marks these as unset. Lists with a counter,
    // such as weapon_points, need no mark because their count is still 0.
    for (int32_t& point : c->body_prop_points) point = -1;
    c->eye_prop_point = c->shell_eject_prop_point = c->led_prop_point = -1;
    c->head_bone = c->upper_spine_bone = c->lower_spine_bone = -1;
    // Counted last, so entity_class_lookup and the loops over the classes do not see a half-filled
    // record.
    ++Entity_class_count;
    return 0;
}

void entity_class_parse_multiplayer(parse_state* p)
{
    entity_class_override* o = &Entity_class_mp;
    parse_required_string(p, "$Flags:");
    o->flags = parse_flags(p, Entity_class_flag_names, 32);
    o->envirosuit = required_float(p, "$Envirosuit:");
    o->life = required_float(p, "$Life:");
    o->max_vel = required_float(p, "$Max Vel:");
    o->slow_factor = parse_optional_string(p, "+slow factor:") ? parse_float(p) : 1.0f;
    o->fast_factor = parse_optional_string(p, "+fast factor:") ? parse_float(p) : 1.0f;
    o->acceleration = required_float(p, "$Acceleration:");
    o->max_rot_vel = required_float(p, "$Max Rot Vel:");
    o->rot_acceleration = required_float(p, "$Rot Acceleration:");
    o->rot_time_constant = entity_rot_time_constant(o->max_rot_vel, o->rot_acceleration);
    parse_required_string(p, "#End");
    // Set after the closing "#End" has been read, so the override counts as present only once
    // every value is in place.
    o->present = true;
}

void entity_classes_load()
{
    // Resetting the count and the override lets a repeated load start afresh; a table without the
    // multiplayer section then leaves no old override active.
    Entity_class_count = 0;
    Entity_class_mp = {};
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "entity.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&p, "#Entity Classes");
    // Each call adds one class. When the records run out, the call must leave "#End" unread,
    // because it is required next.
    while (entity_class_parse(&p) == 0) {}
    parse_required_string(&p, "#End");
    if (parse_optional_string(&p, "#Generic Multiplayer Entity")) entity_class_parse_multiplayer(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// Returns an index into Entity_classes, or -1 for a null or unknown name. Case is ignored, and of
// two classes with the same name the earlier one is found.
int32_t entity_class_lookup(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Entity_class_count; ++i)
        if (strcasecmp(Entity_classes[i].name, name) == 0) return i;
    return -1;
}

// Gives every loaded class the same values but writes only the current copies. A class with life
// 50 under an override of 100 has current 100 and saved 50, and goes back to 50 on restore.
void entity_classes_apply_multiplayer()
{
    const entity_class_override& o = Entity_class_mp;
    // A table without the section keeps the classes' own values.
    if (!o.present) return;
    for (int32_t i = 0; i < Entity_class_count; ++i) {
        entity_class* c = &Entity_classes[i];
        // Replaces the whole flag word instead of merging it, so a class loses any flag that the
        // override section does not list.
        c->flags = o.flags;
        c->life.current = o.life;
        c->envirosuit.current = o.envirosuit;
        c->max_vel.current = o.max_vel;
        c->slow_factor.current = o.slow_factor;
        c->fast_factor.current = o.fast_factor;
        c->acceleration.current = o.acceleration;
        c->max_rot_vel.current = o.max_rot_vel;
        c->rot_acceleration.current = o.rot_acceleration;
        c->rot_time_constant.current = o.rot_time_constant;
    }
}

void entity_classes_restore()
{
    for (int32_t i = 0; i < Entity_class_count; ++i) {
        entity_class* c = &Entity_classes[i];
        c->flags = c->saved_flags;
        // Lists the same nine pairs that entity_classes_apply_multiplayer overwrites. A new pair
        // has to be added in both places, or its multiplayer value would survive the restore.
        for (entity_class_value* v : {&c->life, &c->envirosuit, &c->max_vel, &c->slow_factor, &c->fast_factor,
                                      &c->acceleration, &c->max_rot_vel, &c->rot_acceleration, &c->rot_time_constant})
            v->current = v->saved;
    }
}
