// The damage dispatcher, blasts and the use search.
#include "objects/damage.h"

#include <cfloat>
#include <cmath>
#include <strings.h>

#include "player_weapons/player_rumble.h"
#include "core/intersect.h"
#include "core/table_parser.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/gameplay.h"
#include "gameplay/trigger.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collide.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Indexed by difficulty. obj_apply_damage uses it in multiplayer, for player-related targets hit
// by a source that is not a player.
constexpr float MULTIPLAYER_DAMAGE_SCALE[3] = {0.25f, 0.45f, 0.8f};
constexpr int32_t WT_FP_TURRET = 27;
constexpr uint32_t PLAYER_MANS_TURRET = 0x20000;
constexpr int32_t PROJ_KIND_SATCHEL = 2;
constexpr int32_t SATCHEL_STATE_SPENT = 1;
// Damage to a brush falls to zero over this distance whatever the blast's radius: a brush face 3
// away takes nothing even from a blast of radius 10.
constexpr float BRUSH_FALL_OFF = 2.0f;
// Line flags of the blast's line of sight and of the vehicle and turret use line.
constexpr uint32_t BLAST_SIGHT_LINE = 0x5;
constexpr uint32_t USE_LINE = 0x1;
// Clutter must lie within about 45 degrees of the aim, while seats and triggers only have to be in
// front of the eye.
constexpr float CLUTTER_USE_MIN_COSINE = 0.7f;

// Clamped to 0..2 because the result indexes the damage scale tables directly.
int32_t skill_index() {
    int32_t skill = gameplay_get_difficulty();
    return skill < 0 ? 0 : skill > 2 ? 2 : skill;
}

// Valid only once the object's type is known to be OBJ_ENTITY; the cast itself checks nothing.
entity* as_entity(game_object* obj) { return reinterpret_cast<entity*>(obj); }
const entity* as_entity(const game_object* obj) { return reinterpret_cast<const entity*>(obj); }

bool player_related(const game_object* obj) { return obj_get_player_entity(obj, nullptr); }

// A hit entity with a colour-cycling character flashes (not with more than two split screens).
void start_hit_flash(entity* e) {
    if (Multiplayer_active && multi_local_player_count() > 2) return;
    character_instance* ci = e->head.character;
    // A character that is already flashing is left alone, so rapid hits do not restart the flash.
    if (ci == nullptr || ci->base == nullptr || ci->base->color_cycle < 0 || ci->hit_flash != 0) return;
    if (entity_class_flags(e) & ECF_ALWAYS_COLOR_CYCLE) return;
    ci->hit_flash = 1;
}

// Only the entity branch reports an amount. The other kinds may lose life and still give 0, so a
// result of 0 does not mean that nothing was damaged.
float kind_damage(game_object* obj, float damage, object_handle source, int32_t type, const collide_hit* hit,
                  int32_t part) {
    switch (obj->type) {
    case OBJ_ENTITY: return entity_damage(as_entity(obj), damage, source, type, part, hit);
    case OBJ_ITEM: obj->life -= damage; break;
    case OBJ_WEAPON: proj_take_damage(proj_from_head(obj), damage, source, type, hit); break;
    case OBJ_CLUTTER: clutter_damage(reinterpret_cast<clutter_object*>(obj), damage, type); break;
    case OBJ_CORPSE: corpse_damage(reinterpret_cast<corpse_object*>(obj), damage, type); break;
    default: break;
    }
    return 0.0f;
}

}  // namespace

// Clamps the skill itself, so callers may pass a value outside 0..2.
float obj_multiplayer_damage_scale(int32_t skill) { return MULTIPLAYER_DAMAGE_SCALE[skill < 0 ? 0 : skill > 2 ? 2 : skill]; }

// Takes a hit through its stages in a fixed order: target checks, difficulty scale, small-damage
// cut-off, hit flash, the attacker's own factor, invulnerability, and then the handler for the
// target's kind. Blasts end here too, through blast_apply.
float obj_apply_damage(int32_t target, float damage, int32_t source, int32_t type, const collide_hit* hit,
                       int32_t part) {
    game_object* obj = obj_from_handle_live(target);
    if (obj == nullptr || (obj->physics.flags & PF_NO_DAMAGE)) return 0.0f;
    if (type == OBJ_DAMAGE_IMPACT && Multiplayer_active) return 0.0f;
    // Set before the damage is scaled or refused, so the flag tells that the object was hit, not
    // that it lost life.
    obj->flags |= OF_DAMAGED;
    const bool related = player_related(obj);
    // Impact damage is left unscaled. In multiplayer at skill 1, 100 points from a source that is
    // not a player become 45; in single player the scale applies whatever the source.
    if (type != OBJ_DAMAGE_IMPACT && related) {
        if (Multiplayer_active) {
            if (!obj_is_player(obj_from_handle(source))) damage *= MULTIPLAYER_DAMAGE_SCALE[skill_index()];
        } else {
            damage *= Ai_player_damage_scale[skill_index()];
        }
    }
    // The cut-off comes before the attacker's factor, so it looks at the damage as scaled by
    // difficulty alone.
    if (damage < 0.001f) return 0.0f;
    if (obj->type == OBJ_ENTITY) start_hit_flash(as_entity(obj));
    game_object* attacker = obj_from_handle_live(source);
    if (attacker != nullptr && attacker->type == OBJ_ENTITY) damage *= entity_damage_factor(as_entity(attacker));
    // Tested this late, so an invulnerable entity still flashes and is still flagged as damaged.
    if (obj->flags & OF_INVULNERABLE) return 0.0f;
    // The value returned is what the handler reports; the small rest of life removed below is not
    // added to it.
    const float done = kind_damage(obj, damage, source, type, hit, part);
    // A player's body is not left clinging to a sliver of life.
    if (related && obj->life > 0.0f && obj->life <= 0.5f) obj->life = 0.0f;
    return done;
}

// Blasts.
namespace {

// One blast's fixed data, shared by the tests on each object and brush. The box is the cube around
// the blast's sphere and serves as a cheap first test: a centre at 5 with radius 3 spans 2 to 8 on
// that axis.
struct blast {
    g_room* room;
    vector3 centre;
    float damage;
    float radius;
    object_handle source;
    int32_t type;
    vector3 box_min;
    vector3 box_max;
};

// The player a blast on the object concerns: its own, or the driver's of a vehicle.
player* player_concerned(const game_object* obj) {
    if (player* p = obj_get_player(obj)) return p;
    if (obj->type == OBJ_ENTITY && entity_is_vehicle(as_entity(obj))) {
        const entity* e = as_entity(obj);
        // The first seat whose rider is a player decides, so with several players aboard only that
        // one gets the hit marker and the rumble.
        for (int32_t i = 0; i < e->seat_count; ++i)
            if (player* p = obj_get_player(obj_from_handle(e->seats[i].rider))) return p;
    }
    return nullptr;
}

// Decides by type, flags and source whether the blast concerns the object at all, and last by
// overlap of boxes. Distance and line of sight are left to blast_apply.
bool takes_blasts(game_object* obj, const blast& b) {
    if (obj->type == OBJ_WEAPON) {
        const projectile* proj = proj_from_head(obj);
        // Of the projectiles only satchels that are not yet spent react to a blast.
        if (proj == nullptr || proj_kind(proj) != PROJ_KIND_SATCHEL || proj_state(proj) == SATCHEL_STATE_SPENT)
            return false;
    } else if (obj->type != OBJ_ENTITY && obj->type != OBJ_CLUTTER) {
        return false;
    }
    if (obj->flags & (OF_HIDDEN | OF_INVULNERABLE)) return false;
    game_object* source = obj_from_handle(b.source);
    if (obj->type == OBJ_ENTITY) {
        entity* e = as_entity(obj);
        // A player who is attached to a host and flagged as manning a turret is spared, unless the
        // current gun is itself of the WT_FP_TURRET type.
        if (player* p = obj_get_player(obj); p != nullptr && obj->host != OBJ_HANDLE_NONE &&
                                               (player_flags(p) & PLAYER_MANS_TURRET) &&
                                               !(e->current_gun != nullptr && gun_weapon_type(e->current_gun) == WT_FP_TURRET))
            return false;
        const bool related = player_related(obj);
        // An entity not related to a player is spared its own blast, whereas a player can be hurt
        // by theirs.
        if (!related && source == obj) return false;
        // Blasts from entities of team 2 do not harm player-related entities; a blast of the
        // target's own still does.
        if (related && source != nullptr && source != obj && source->type == OBJ_ENTITY && source->team == 2)
            return false;
        // Entities of such a class are hurt only by blasts whose source is related to a player.
        if ((entity_class_flags(e) & ECF_KAMIKAZE) && !player_related(source)) return false;
    } else if (obj->type == OBJ_CLUTTER && source != nullptr) {
        // A player's own blast spares the turret of the vehicle that player is using.
        if (player* p = obj_get_player(source); p != nullptr && player_get_vehicle_turret(p) == obj->handle) return false;
    }
    vector3 lo = obj->position, hi = obj->position;
    lo.x -= obj->radius, lo.y -= obj->radius, lo.z -= obj->radius;
    hi.x += obj->radius, hi.y += obj->radius, hi.z += obj->radius;
    // The boxes can overlap where the spheres do not: with radius 5, an object at (4, 4, 0) from
    // the centre passes here although it is 5.66 away. The falloff in blast_apply then turns it
    // down.
    return intersect_box_box(&lo, &hi, &b.box_min, &b.box_max);
}

// Works out one object's share of the blast, gives a player concerned the feedback, sets the death
// direction and passes the damage on to obj_apply_damage.
void blast_apply(game_object* obj, const blast& b) {
    const bool is_entity = obj->type == OBJ_ENTITY;
    entity* e = is_entity ? as_entity(obj) : nullptr;
    const bool related = player_related(obj);
    // Only players, objects in another room than the blast's and humanoids without a gun need a
    // clear line to the centre. Other objects in the blast's own room are hit even behind cover.
    if (obj_is_player(obj) || obj->room != b.room ||
        (is_entity && entity_is_humanoid(e) && e->current_gun == nullptr)) {
        collide_hit hit;
        if (collide_line(&b.centre, &obj->position, BLAST_SIGHT_LINE, &hit)) return;
    }
    // Linear falloff: with radius 10 and damage 100, an object 4 away gets a factor of 0.6 and
    // takes 60.
    float f = 1.0f - vector_distance(&b.centre, &obj->position) / b.radius;
    // Entities that are neither humanoid, mech nor player-related take the full damage at any
    // distance, as does clutter in the one level named below. These branches skip the test for a
    // factor of zero or less.
    if (is_entity && !entity_is_humanoid(e) && !entity_is_mech(e) && !related) f = 1.0f;
    else if (obj->type == OBJ_CLUTTER && strcasecmp(Level_file_name, "L02S1.zql") == 0) f = 1.0f;
    else if (f <= 0.0f) return;
    const float d = f * b.damage;
    if (player* p = player_concerned(obj)) {
        game_object* source = obj_from_handle(b.source);
        // For a vehicle this is the player's own entity, not the vehicle, so the team compared is
        // that of the rider.
        game_object* body = obj_from_handle(player_entity_handle(p));
        const bool friendly = Multiplayer_active && multi_is_team_game() && !multi_friendly_fire() &&
                              source != nullptr && source->type == OBJ_ENTITY && body != nullptr &&
                              source->team == body->team;
        // Only the direction marker is withheld for a team mate's blast; the rumble plays and the
        // damage is passed on regardless.
        if (!friendly) {
            vector3 direction;
            vector_sub(&direction, &obj->position, &b.centre);
            player_mark_hit_direction(p, d, &direction);
        }
        // Rumble grows with damage up to full strength: 25 points give 0.5, and 50 or more give 1.
        float strength = d * 0.02f;
        ffb_play_scaled(p, 1, strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength);
    }
    // Set before the damage is applied, so that it is in place if the entity dies in that call.
    // The test uses d before obj_apply_damage scales it, so it is a forecast and the entity may
    // yet survive.
    if (is_entity && obj->character != nullptr && obj->life > 0.0f && d > obj->life)
        entity_set_death_direction(e, obj_blast_death_direction(e, &b.centre, obj_from_handle(b.source)));
    obj_apply_damage(obj->handle, d, b.source, b.type, nullptr, -1);
}

// Damages the room's intact destructible brushes that touch the blast's box. The index moves on
// only when the list has kept its length, which is why the loop header has no increment.
void blast_brushes(g_room* room, const blast& b) {
    for (int32_t i = 0; i < dest_brush_room_count(room);) {
        g_room* brush = dest_brush_room_get(room, i);
        if ((brush->flags & (DEST_ROOM_BROKEN | DEST_ROOM_DISABLED)) || !(brush->flags & DEST_ROOM_DESTRUCTIBLE) ||
            !intersect_box_box(&brush->bbox_min, &brush->bbox_max, &b.box_min, &b.box_max)) {
            ++i;
            continue;
        }
        vector3 middle = {(brush->bbox_min.x + brush->bbox_max.x) * 0.5f, (brush->bbox_min.y + brush->bbox_max.y) * 0.5f,
                          (brush->bbox_min.z + brush->bbox_max.z) * 0.5f};
        vector3 entry, normal;
        float t;
        // The full damage stands when the line from the blast to the brush's middle meets no face
        // of the box.
        float dealt = b.damage;
        if (intersect_segment_box_face(&brush->bbox_min, &brush->bbox_max, &b.centre, &middle, &entry, &normal, &t)) {
            // Measured to the point where the line enters the box, not to its middle, so a large
            // brush is not favoured: an entry 0.5 away leaves 0.75 of the damage.
            const float f = 1.0f - vector_distance(&b.centre, &entry) / BRUSH_FALL_OFF;
            dealt = f > 0.0f ? f * b.damage : 0.0f;
        }
        const int32_t before = dest_brush_room_count(room);
        if (dealt > 0.0f) dest_brush_apply_damage(brush, dealt, b.source);
        // A broken brush left the list: the next one now sits at this index.
        if (dest_brush_room_count(room) == before) ++i;
    }
}

}  // namespace

// Sorts the push on the body into four sectors relative to its facing: 4 along forward, 5
// backwards, 6 to its right and 7 to its left. Height is ignored. A blast at the origin and an
// entity at z = 3 facing +z give 4.
int32_t obj_blast_death_direction(const entity* e, const vector3* centre, const game_object* source) {
    vector3 d = {e->head.position.x - centre->x, 0.0f, e->head.position.z - centre->z};
    // A centre almost level with the body's own position gives no usable direction, so the way
    // from the blast's source is taken instead.
    if (vector_length(&d) < 0.5f && source != nullptr)
        d = {e->head.position.x - source->position.x, 0.0f, e->head.position.z - source->position.z};
    vector_normalize_safe(&d);
    const matrix3& axes = e->head.orientation;
    const float cos45 = 0.70710678f;
    // The cosine of 45 degrees makes the front and back sectors 90 degrees wide each; what is left
    // is split by the sign along the right axis.
    if (vector_dot(&d, &axes.forward) >= cos45) return 4;
    if (-vector_dot(&d, &axes.forward) >= cos45) return 5;
    return vector_dot(&d, &axes.right) > 0.0f ? 6 : 7;
}

// Finds the rooms within the radius, then damages the objects and brushes in each of them, and
// finally shatters glass once for the whole blast.
void obj_blast_damage(g_room* room, const vector3* centre, float damage, float radius, int32_t source,
                      int32_t type) {
    // Written as negated comparisons so that a NaN damage or radius is turned away as well.
    if (!(damage > 0.0f) || !(radius > 0.1f)) return;
    blast b{room, *centre, damage, radius, source, type,
            {centre->x - radius, centre->y - radius, centre->z - radius},
            {centre->x + radius, centre->y + radius, centre->z + radius}};
    g_room* rooms[OBJ_BLAST_MAX_ROOMS];
    int32_t count = 0;
    if (g_solid* level = Level_state.static_solid) {
        // The array bounds the search: once OBJ_BLAST_MAX_ROOMS rooms are found, later ones in the
        // level's list are left out.
        for (g_room* r = level->rooms; r != nullptr && count < OBJ_BLAST_MAX_ROOMS; r = r->next)
            if (box_expanded_contains_point(centre, radius, &r->bbox_min, &r->bbox_max)) rooms[count++] = r;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (const obj_room_rings* rings = obj_room_rings_of(rooms[i]); rings != nullptr && rings->objects != nullptr) {
            // Gathered first: damage may destroy or relink what it hits.
            object_handle handles[OBJ_MAX_OBJECTS];
            int32_t n = 0;
            game_object* o = rings->objects;
            // The ring has at least one object here, so the test can come last; the bound on n
            // protects the array.
            do {
                handles[n++] = o->handle;
                o = o->room_next;
            } while (o != rings->objects && n < OBJ_MAX_OBJECTS);
            for (int32_t k = 0; k < n; ++k) {
                // The handle is looked up again because an earlier victim may have taken this
                // object with it; a null result is skipped.
                game_object* obj = obj_from_handle(handles[k]);
                if (obj != nullptr && takes_blasts(obj, b)) blast_apply(obj, b);
            }
        }
        // Runs for rooms without objects too, and after the objects of its room have been hit.
        blast_brushes(rooms[i], b);
    }
    glass_shatter_radius(centre, &b.box_min, &b.box_max, damage, radius);
}

// Use.
void obj_read_use_token(parse_state* p, int32_t* kind, float* radius) {
    // A word's index is the use kind it yields, so the order matters: "turret" gives 4.
    static const char* const words[] = {"", "vehicle", "switch", "command", "turret", "monitor", "medic",
                                        "", "", "ai response", "play_sound"};
    // Without the token both outputs stay untouched, so the caller's defaults remain in force.
    if (!parse_optional_string(p, "$Use:")) return;
    char word[32];
    parse_string(p, word, sizeof word);
    *kind = OBJ_USE_NONE;
    for (int32_t i = 1; i < static_cast<int32_t>(sizeof words / sizeof words[0]); ++i)
        if (words[i][0] != '\0' && strcasecmp(words[i], word) == 0) *kind = i;
    // An unknown word also ends here, before the radius is read.
    if (*kind == OBJ_USE_NONE) return;
    parse_required_string(p, "+radius:");
    *radius = parse_float(p);
}

// Entities take the kind from their class and clutter from its own query; for projectiles and
// triggers the type alone decides.
int32_t obj_get_use_kind(const game_object* obj) {
    if (obj == nullptr) return OBJ_USE_NONE;
    switch (obj->type) {
    case OBJ_ENTITY: {
        const entity* e = as_entity(obj);
        return e->cls != nullptr ? e->cls->use_kind : OBJ_USE_NONE;
    }
    case OBJ_WEAPON: return OBJ_USE_PROJECTILE;
    case OBJ_CLUTTER: return clutter_use_kind(reinterpret_cast<const clutter_object*>(obj));
    case OBJ_TRIGGER: return OBJ_USE_TRIGGER;
    default: return OBJ_USE_NONE;
    }
}

namespace {

// The state carried through both halves of obj_find_usable. A lower score is better, and FLT_MAX
// lets the first acceptable candidate win.
struct use_search {
    vector3 eye;
    vector3 aim;
    float best = FLT_MAX;
    game_object* found = nullptr;
};

// Distance by the fast estimate and the cosine between the aim and the way to the point.
void measure(const use_search& s, const vector3& point, float* d, float* c) {
    vector3 to;
    vector_sub(&to, &point, &s.eye);
    *d = vector_approx_length(&to);
    // The cosine needs the exact length. A point right at the eye has no direction and counts as
    // straight ahead, which also avoids a division by zero.
    const float length = vector_length(&to);
    *c = length > 0.0f ? vector_dot(&to, &s.aim) / length : 1.0f;
}

// Offers living, visible entities with a use kind to the search, once per seat, or once by
// distance alone for the AI response kind. A win also records the seat's prop point, or -1 where
// no seat is involved.
void search_entities(use_search& s, const entity* searcher, int32_t* use_point) {
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (e == searcher || entity_is_dead(e) || obj_is_hidden(&e->head) || e->cls == nullptr) continue;
        const int32_t kind = e->cls->use_kind;
        if (kind == OBJ_USE_NONE) continue;
        if (kind == OBJ_USE_AI_RESPONSE) {
            vector3 to;
            vector_sub(&to, &e->head.position, &s.eye);
            const float d = vector_approx_length(&to);
            // No angle is tested here: such an entity can be found behind the searcher, and its
            // plain distance competes with the d / c scores of the others.
            if (d < e->cls->use_radius && d < s.best) {
                s.best = d;
                s.found = &e->head;
                *use_point = -1;
            }
            continue;
        }
        for (int32_t i = 0; i < e->seat_count; ++i) {
            vector3 point;
            obj_get_tag_position(e->head.character, e->seats[i].prop_point, &e->head.position, &e->head.orientation,
                                 &point);
            float d, c;
            measure(s, point, &d, &c);
            // Dividing by the cosine favours what is looked at: 2 away straight ahead scores 2 and
            // beats 1.5 away at a cosine of 0.5, which scores 3. Points to the side or behind are
            // dropped before the division.
            if (d >= e->cls->use_radius || c <= 0.0f || d / c >= s.best) continue;
            if (kind == OBJ_USE_VEHICLE || kind == OBJ_USE_TURRET) {
                collide_hit hit;
                // The line goes to the entity's position rather than to the seat, so the seats of
                // one entity are all blocked or all reachable together.
                if (collide_line(&s.eye, &e->head.position, USE_LINE, &hit)) continue;
            }
            s.best = d / c;
            s.found = &e->head;
            *use_point = e->seats[i].prop_point;
        }
    }
}

}  // namespace

// Searches the entities first, then triggers and clutter in the object list, and returns the best
// score of all or null. Only the entity search writes use_point, so it has meaning only when the
// result is an entity.
game_object* obj_find_usable(entity* searcher, int32_t* use_point) {
    use_search s;
    entity_get_eye_position(searcher, &s.eye);
    s.aim = searcher->eye_orientation.forward;
    search_entities(s, searcher, use_point);
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        float d, c;
        if (o->type == OBJ_TRIGGER) {
            auto* t = reinterpret_cast<trigger_object*>(o);
            // trigger_can_activate has the say on whether the searcher may use the trigger; no
            // radius is tested here, only the direction and the score.
            if (!(trigger_flags(t) & TRIGGER_USE) || !trigger_can_activate(t, &searcher->head, true, false)) continue;
            measure(s, o->position, &d, &c);
            if (c <= 0.0f || d / c >= s.best) continue;
        } else if (o->type == OBJ_CLUTTER) {
            auto* cl = reinterpret_cast<clutter_object*>(o);
            // Clutter is usable only if it has a use sound, and not again until that sound has
            // stopped playing.
            if (clutter_use_sound(cl) < 0 || clutter_use_sound_playing(cl)) continue;
            measure(s, o->position, &d, &c);
            if (d >= clutter_use_radius(cl) || c <= CLUTTER_USE_MIN_COSINE || d / c >= s.best) continue;
        } else {
            continue;
        }
        // c is above zero on both paths that reach this line, so the division holds.
        s.best = d / c;
        s.found = o;
    }
    return s.found;
}
