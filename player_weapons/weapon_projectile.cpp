// The weapon projectile: one class for grenade rounds, thrown grenades, bomblets, rockets, shells
// and torpedoes, told apart by a kind that selects a row of one data table.
#include "entities/perception.h"
#include "player_weapons/weapon_projectile.h"

#include "audio_input/game_sound.h"
#include "core/memory.h"
#include "core/localize.h"
#include "core/random.h"
#include "effects/carvex_fx.h"
#include "effects/effect.h"
#include "effects/trails.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/damage.h"
#include "objects/item.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "world/face.h"
#include "world/room.h"
#include "world/vertex.h"

// Kinds whose fuse starts at the first bounce, and the impact-fused kinds.
const wproj_kind_row Wproj_kinds[WPROJ_KIND_COUNT] = {
    //  flight              trail            explosion       direct hit      dmg   rad  fuse  bounce impact elast direct translucent gravity crater
    {nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f, -1, false, false, -1.0f, false, false, true, 1.56f},
    {"grenaderound", nullptr, "big_boom", "big_boom", 1.25f, 1.5f, 20000, false, true, -1.0f, true, true, true, 1.56f},
    {"grenaderound_alt", "alt_grenade", "grn_lanch_hit", "big_boom", 1.0f, 1.0f, 20000, true, false, 0.35f, true, false,
     true, 2.5f},
    {nullptr, "frag_grenade", "grn_lanch_hit", nullptr, 2.0f, 1.5f, 10000, true, false, 0.25f, false, false, true, 2.5f},
    {"fire_grenade", "incin_grenade", "incen boom", nullptr, 1.0f, 1.0f, 10000, true, false, 0.25f, false, true, true,
     1.56f},
    {"emp_grenade", "emp_grenade", "emp boom", nullptr, 1.0f, 1.0f, 10000, true, false, 0.25f, false, false, true,
     1.56f},
    {"rockets", "rocket_smoke", "big_boom", "big_boom", 1.0f, 1.0f, -1, false, true, -1.0f, true, true, false, 1.56f},
    {"rockets", nullptr, "l_tank_shell", "l_tank_shell", 6.0f, 2.0f, 10000, false, true, 0.25f, true, false, true,
     2.75f},
    {"bomblet_grenade", "bomblet", "bomblet", "big_boom", 1.0f, 1.0f, 10000, true, false, 0.25f, false, false, true,
     0.0f},
    {"torpedo", nullptr, "wtr_big_boom", "wtr_big_boom", 0.5f, 2.0f, 20000, false, true, -1.0f, false, true, true,
     5.4f},
    {"rockets", "rocket_smoke", "l_tank_shell", "big_boom", 3.0f, 1.5f, 20000, false, true, -1.0f, true, true, false,
     1.56f},
    {"rockets", "rocket_smoke", "wasp_hit", "wasp_hit", 3.0f, 1.5f, 20000, false, true, -1.0f, true, true, false,
     2.75f},
};

// These are the single-player numbers; wproj_level_start writes them again or swaps in the
// multiplayer set, so an edit here must be repeated there. The order is the player's damage and
// radius, then the other shooters' damage and radius.
wproj_values Wproj_values = {300.0f, 4.0f, 200.0f, 3.0f};

namespace {

proj_pool<weapon_projectile, PROJ_WEAPON_POOL_SIZE> Pool;

struct kind_rows {
    int32_t flight, explosion, direct, trail;
};
// Table indices resolved from the names in Wproj_kinds by wproj_load, with -1 where a row has no
// name. proj_start_effects and wproj_set_kind read these instead of searching by name at launch.
kind_rows Rows[WPROJ_KIND_COUNT];
// Drawn by proj_render while a projectile has no live flight effect, as with kind 3, whose row
// names none.
k3d_mesh* Grenade_mesh = nullptr;
int32_t Big_boom = -1, Alt_grenade_trail = -1;
int32_t Boom_underwater = -1, Bounce_default = -1, Bounce_rock = -1, Bounce_metal = -1;

constexpr int32_t DAMAGE_KIND_EXPLOSION = 3;
constexpr uint32_t ROOM_GLASS = 0x80000000u;

// The range check comes first because the kind indexes the table directly; a kind out of range
// counts as neither impact-fused nor bouncing.
bool impact_fused(int32_t kind) { return kind >= 0 && kind < WPROJ_KIND_COUNT && Wproj_kinds[kind].impact; }
bool bounces(int32_t kind) { return kind >= 0 && kind < WPROJ_KIND_COUNT && Wproj_kinds[kind].bounce; }

// A breakable pane of a glass room.
bool glass_face(const g_face* face)
{
    return face != nullptr && g_face_is_glass(face) && face->room != nullptr && (face->room->flags & ROOM_GLASS);
}

// Writes the vector from the face's first vertex to its second. Without a face or a second ring
// entry the output stays as it was, so orientation_hint keeps its earlier value, at first (0, 0,
// 1).
void face_first_edge(const g_face* face, vector3* out)
{
    if (face == nullptr || face->ring == nullptr || face->ring->next == nullptr) return;
    vector_sub(out, &face->ring->next->vertex->position, &face->ring->vertex->position);
}

// The explosion's orientation, from its normal and the last face's edge.
void blast_orientation(const vector3* normal, const vector3* hint, matrix3* out)
{
    // The normal becomes the forward axis and the hint only settles the roll around it, which the
    // normal alone would leave open.
    matrix_from_forward_up(out, normal, hint);
}

}  // namespace

// The collision test reports a blocked line, so its result is inverted here. The fraction starts
// at 1, the full length of the line.
bool wproj_line_clear(const vector3* point, const game_object* obj)
{
    collide_hit hit{};
    hit.fraction = 1.0f;
    return !collide_line(point, &obj->position, 0x50, &hit);
}

weapon_projectile* wproj_from(projectile* p)
{
    // The class_kind test is what makes the downcast valid, so callers must handle null for a
    // projectile of another class.
    return p != nullptr && p->class_kind == PROJ_WEAPON ? static_cast<weapon_projectile*>(p) : nullptr;
}

// Returns null when the pool has no record left. The fields reset here must not leak from one shot
// to the next: a leftover detonate would set off the new projectile in its first late frame, and a
// leftover fuse_armed would stop its first bounce from setting the fuse.
projectile* wproj_alloc()
{
    weapon_projectile* w = Pool.take();
    if (w == nullptr) return nullptr;
    w->contact_flag = w->detonate = w->fuse_armed = 0;
    w->kind = 0;
    w->saved_contact.face = nullptr;
    timestamp_invalidate(w->fuse);
    w->orientation_hint = {0.0f, 0.0f, 1.0f};
    return w;
}
void wproj_free(projectile* proj) { Pool.give_back(proj); }
projectile* wproj_find(const game_object* head) { return Pool.find(head); }
int32_t wproj_live_count() { return Pool.count(); }

void wproj_load()
{
    // Emptying the count drops whatever records the pool held, so this belongs at start-up, before
    // a projectile is launched.
    Pool.used = 0;
    float radius = 0.0f;
    Grenade_mesh = k3d_load("tp-grenade-01.zqm", MEM_TYPE_ARENA_1, &radius, 0, 0);  // loaded once for the run
    for (int32_t k = 0; k < WPROJ_KIND_COUNT; ++k) {
        const wproj_kind_row& r = Wproj_kinds[k];
        Rows[k].flight = r.flight != nullptr ? effect_tbl_find(r.flight) : -1;
        Rows[k].explosion = r.explosion != nullptr ? effect_tbl_find(r.explosion) : -1;
        Rows[k].direct = r.direct != nullptr ? effect_tbl_find(r.direct) : -1;
        Rows[k].trail = r.trail != nullptr ? trail_type_find(r.trail) : -1;
    }
    Big_boom = effect_tbl_find("big_boom");
    Alt_grenade_trail = trail_type_find("alt_grenade");
    Boom_underwater = foley_find("Boom Underwater");
    Bounce_default = foley_find("Gren Bounce Default");
    Bounce_rock = foley_find("Gren Bounce Rock");
    Bounce_metal = foley_find("Gren Bounce Metal");
}

void wproj_level_start()
{
    // In multiplayer both halves are equal (150 damage, radius 5), so it makes no difference there
    // whether the shooter is a player. In single player the player's blasts are the stronger ones.
    Wproj_values = Multiplayer_active ? wproj_values{150.0f, 5.0f, 150.0f, 5.0f} : wproj_values{300.0f, 4.0f, 200.0f, 3.0f};
}

// Fills the creation record before the object exists. Gravity is set for every projectile here,
// and wproj_set_kind later clears it for the kinds that fly straight.
void wproj_init(obj_create_info* info, object_handle owner)
{
    info->mass = 200.0f;
    info->radius = 0.001f;
    info->physics_flags = PF_ACTIVE | PF_COLLIDE | PF_CROWD | PF_CLAMP_PITCH | PF_GRAVITY;
    const entity* e = entity_from_handle(owner);
    // An owner with this flag set launches at exactly 15; other owners, and a handle that finds no
    // entity, get a random speed from 13.5 to 16.5.
    const float speed = e != nullptr && (e->entity_flags & 0x4000000u) ? 15.0f : rand_float(13.5f, 16.5f);
    info->velocity = info->orientation.forward;
    vector_scale_in_place(&info->velocity, speed);
}

// Copies the kind's row into the live projectile. An invalid kind or another projectile class
// changes nothing, leaving the state from wproj_alloc.
void wproj_set_kind(projectile* proj, int32_t kind)
{
    weapon_projectile* w = wproj_from(proj);
    if (w == nullptr || kind < 0 || kind >= WPROJ_KIND_COUNT) return;
    // The swap comes before the row is looked up, so effects, damage, fuse and the later kind
    // tests all follow kind 3, and the burning code for kind 4 is never reached.
    if (kind == 4 && (Reduced_gore || lang_current() == LANG_GERMAN)) kind = 3;
    const wproj_kind_row& r = Wproj_kinds[kind];
    w->kind = kind;
    w->explosion_effect = Rows[kind].explosion;
    w->direct_hit_effect = Rows[kind].direct;
    // Kinds flagged for a direct hit deal a million points to the entity struck, on top of the
    // blast; for the others this extra damage is 0.
    w->direct_hit_damage = r.direct_hit ? 1000000.0f : 0.0f;
    w->sphere_contact = r.bounce ? 1 : 0;
    // The scales multiply the level's values at the moment of the blast. A player's kind 7 in
    // single player does 300 * 6 = 1800 damage over a radius of 4 * 2 = 8.
    w->damage_scale = r.damage_scale;
    w->radius_scale = r.radius_scale;
    // A negative fuse or elasticity in the table means "leave alone": the fuse stays invalid from
    // wproj_alloc and the body keeps the elasticity it was created with.
    if (r.fuse_ms >= 0) timestamp_set(w->fuse, r.fuse_ms);
    if (r.elasticity >= 0.0f) w->head.physics.elasticity = r.elasticity;
    if (r.translucent) w->head.flags |= OF_TRANSLUCENT;
    if (!r.gravity) w->head.physics.flags &= ~static_cast<uint32_t>(PF_GRAVITY);
}

// The result replaces the launch fuse at the first bounce: a player's kind 3 goes from 10000 ms at
// launch to 1500 ms from the bounce. Kind 4 gets 0.
int32_t wproj_bounce_fuse_ms(int32_t kind, bool players_shot)
{
    // Drawn for every kind although only kind 8 uses it; moving it into that case would change how
    // many random numbers are consumed.
    const float r = rand_float(0.0f, 2.0f);
    switch (kind) {
    case 2:
    case 3: return players_shot ? 1500 : 3000;
    case 4: return 0;
    case 5: return players_shot ? 1000 : 3000;
    // With r from 0 to 2 the last term runs from +1250 to -1250, which spreads out bomblets that
    // land together. A player's fuse lies between 150 and 2650 ms, another shooter's between 1750
    // and 4250; r = 0.5 gives a player 1400 + 625 = 2025.
    case 8: return static_cast<int32_t>((players_shot ? 1400.0f : 3000.0f) + 1250.0f * (1.0f - r));
    default: return -1;
    }
}

// The tests run from weakest to strongest and a later one overwrites an earlier one. A kind 7
// blast facing up first picks l_dirt_blast, but in liquid it ends as big_boom. Kind 9 keeps its
// own effect in liquid, and a row without a direct-hit name falls back to its explosion. The
// result can be null, as for kind 0 out of liquid.
const char* wproj_pick_effect(int32_t kind, bool in_liquid, bool hit_entity, bool faces_up, int32_t local_players)
{
    if (kind < 0 || kind >= WPROJ_KIND_COUNT) return nullptr;
    const wproj_kind_row& r = Wproj_kinds[kind];
    const char* name = hit_entity && r.direct != nullptr ? r.direct : r.explosion;
    if (kind == 7 && faces_up) name = "l_dirt_blast";
    if (in_liquid && kind != 9) name = "big_boom";
    if (kind == 1 && Multiplayer_active && local_players > 2) name = "big_boom";
    return name;
}

int32_t weapon_projectile::proj_get_code() const { return -1; }
bool weapon_projectile::proj_is_ballistic() const { return true; }
float weapon_projectile::proj_get_blast_radius() const { return Wproj_values.player_radius; }

void weapon_projectile::proj_start_effects()
{
    flight_effect = effect_tbl_play(Rows[kind].flight, head.room, &head.position, &head.orientation, true, head.handle,
                                    -1, head.parent);
    // These two kinds start with the flight effect hidden; proj_render shows it once the
    // projectile is 0.05 old. The early return also skips the trail, which proj_render starts for
    // kind 2.
    if (kind == 1 || kind == 2) {
        if (game_object* fx = obj_from_handle(flight_effect)) obj_hide(fx);
        return;
    }
    if (Rows[kind].trail >= 0) trail = trail_start(Rows[kind].trail, &head.position);
}

void weapon_projectile::proj_frame()
{
    age += Frametime;
    if (game_object* fx = obj_from_handle(flight_effect)) {
        vector3 v = head.physics.velocity;
        // The effect is turned to face along the flight path. At zero velocity there is no
        // direction to take, so the last orientation stays.
        if (vector_normalize_safe_get_length(&v) > 0.0f) matrix_from_forward(&fx->orientation, &v);
        fx->flags |= OF_MOVED;
    }
    if (trail != -1) {
        trail_set_position(trail, &head.position);
        if (age >= 3.0f) {
            trail_stop(trail);
            trail = -1;
        }
    }
}

void weapon_projectile::proj_render()
{
    game_object* fx = obj_from_handle(flight_effect);
    // No flight effect is alive, so the grenade mesh is drawn directly; if that failed to load,
    // nothing is drawn.
    if (fx == nullptr) {
        if (Grenade_mesh == nullptr) return;
        mesh_render_params params;
        mesh_render_params_init(&params);
        // Unlit in white: its own texture as it is, not the black of a model no light reaches.
        params.flags = MESH_RENDER_UNLIT;
        params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;
        mesh_queue_begin();
        k3d_queue_render(Grenade_mesh, &head.position, &head.orientation, &params, -1);
        mesh_queue_draw();
        return;
    }
    // Up to this age the hidden effects of kinds 1 and 2 stay hidden and the trail of kind 2 does
    // not begin.
    if (age < 0.05f) return;
    if (fx->flags & OF_HIDDEN) obj_unhide(fx);
    if (kind == 2 && trail == -1 && Alt_grenade_trail >= 0) trail = trail_start(Alt_grenade_trail, &head.position);
}

// Decides what a collision does and tells the physics through the return value: stop, respond with
// a bounce, or treat the contact as dealt with. It never explodes the projectile itself; it sets
// detonate, and proj_late_frame performs the blast, so the object stays alive while the contact is
// being handled.
int32_t weapon_projectile::proj_on_contact()
{
    // 1. The contact is kept.
    const collide_hit& c = head.physics.contact;
    saved_contact = c;
    contact_flag = 1;
    if (c.face != nullptr) face_first_edge(c.face, &orientation_hint);
    // This face material sets off kind 9 at once, ahead of the mine, glass and brush handling
    // below.
    if (kind == 9 && c.face != nullptr && c.material == 3) {
        detonate = 1;
        return PHYSICS_CONTACT_STOP;
    }
    // 2. A homing mine goes off toward the shooter.
    game_object* hit = obj_from_handle(c.object);
    if (hit != nullptr && hit->type == OBJ_ITEM && item_is_homing_mine(reinterpret_cast<item_object*>(hit)))
        homing_mine_detonate(reinterpret_cast<item_object*>(hit), head.parent);
    // Kept squared to match the glass limit: 6 here means a speed of about 2.45. The direction is
    // normalised in a copy, leaving the body's velocity alone.
    const float speed2 = vector_length_squared(&head.physics.velocity);
    vector3 direction = head.physics.velocity;
    vector_normalize_safe(&direction);
    // 3. Impact fuses: glass and breakable brushes give way, anything else sets it off.
    if (impact_fused(kind)) {
        // Only contacts with something of zero inverse mass, which a collision cannot push, are
        // tested for glass or a breakable brush.
        if (c.inverse_mass == 0.0f) {
            if (glass_face(c.face) && speed2 >= 6.0f) {
                glass_shatter_face(c.face, &c.hit_point, &direction, Wproj_values.player_damage);
                // The pane has just been broken, so its face must not be carried into a later
                // blast. detonate stays clear, and the projectile outlives the pane.
                saved_contact.face = nullptr;
                return PHYSICS_CONTACT_USED;
            }
            if (hit != nullptr && hit->type == OBJ_MOVER_BRUSH && hit->life > 0.0f) {
                glass_shatter_mover(reinterpret_cast<mover_brush_object*>(hit), c.face, &c.hit_point, &direction,
                                    Wproj_values.player_damage);
                saved_contact.face = nullptr;
                return PHYSICS_CONTACT_USED;
            }
        }
        detonate = 1;
        return PHYSICS_CONTACT_STOP;
    }
    // 4. Bouncing kinds.
    if (bounces(kind)) {
        entity_emp_blast(&c.hit_point, &head);
        entity* touched = entity_from_handle(c.object);
        // Players, and entities with a player in them, are left out of the flinch.
        if (touched != nullptr && !entity_is_player(touched) && !obj_has_player(&touched->head)) entity_flinch(touched);
        // Only the first bounce sets the fuse; without this latch each further bounce would
        // restart the countdown and a rolling grenade would keep postponing its blast.
        if (!fuse_armed) {
            const game_object* shooter = obj_from_handle(head.parent);
            const bool players = obj_is_player(shooter) || obj_has_player(shooter);
            timestamp_set(fuse, wproj_bounce_fuse_ms(kind, players));
            fuse_armed = 1;
        }
        // These kinds go off on touching an entity, whatever time is left on the fuse. Kinds 3 and
        // 5 bounce off and wait for it.
        if (touched != nullptr && (kind == 2 || kind == 4 || kind == 8)) detonate = 1;
        if (c.inverse_mass == 0.0f) {
            const int32_t row = c.material == 1 ? Bounce_rock : c.material == 2 ? Bounce_metal : Bounce_default;
            foley_play_on_object(row, &head.position, true);
            if (glass_face(c.face) && speed2 >= 6.0f) {
                glass_shatter_face(c.face, &c.hit_point, &direction, 30.0f);
                return PHYSICS_CONTACT_USED;
            }
        }
        return PHYSICS_CONTACT_RESPOND;
    }
    // 5. Kind 0.
    return PHYSICS_CONTACT_USED;
}

// The single place where a projectile's own fuse or contact ends it. detonate is looked at before
// the fuse, so a contact wins when both fall in the same frame.
void weapon_projectile::proj_late_frame()
{
    const bool players = proj_shooter_is_player(this);
    const float damage = players ? Wproj_values.player_damage : Wproj_values.other_damage;
    const float radius = players ? Wproj_values.player_radius : Wproj_values.other_radius;
    // These kinds affect the entities around them through wproj_area_burst, which works out its
    // own radius; the damage and radius above are for wproj_explode.
    const bool area = kind == 4 || kind == 5;
    if (detonate) {
        if (area) wproj_area_burst(this);
        else wproj_explode(this, damage, radius, DAMAGE_KIND_EXPLOSION);
    } else if (timestamp_elapsed(fuse)) {
        timestamp_invalidate(fuse);
        // When the fuse runs out these kinds vanish without a blast: a kind 1 round that has hit
        // nothing is removed 20000 ms after launch.
        if (kind == 1 || kind == 6) obj_delete(&head);
        else if (area) wproj_area_burst(this);
        else wproj_explode(this, damage, radius, DAMAGE_KIND_EXPLOSION);
    }
    if (sound != -1) snd_set_position(sound, &head.position, 0, 1.0f);
}

void weapon_projectile::proj_support_removed() { physics_wake(&head); }

// The last argument is ignored, so the damage kind passed in has no effect here. The scales of the
// kind are applied inside, so callers pass unscaled damage and radius.
void wproj_explode(projectile* proj, float damage, float radius, int32_t)
{
    weapon_projectile* w = wproj_from(proj);
    // A projectile already marked deleted has had its end; without this test a second call would
    // explode it twice.
    if (w == nullptr || (w->head.flags & OF_DELETED)) return;
    const int32_t kind = w->kind;
    // 1.
    vector3 point, normal;
    // Kinds 2, 3 and 5 do not use the stored contact to place the blast, since they may have
    // bounced away from it by now. Kind 2 still keeps the object it touched for the direct hit
    // below, while 3 and 5 drop that as well.
    proj_blast_point(w, &w->saved_contact, w->contact_flag && kind != 2 && kind != 3 && kind != 5, &point, &normal);
    const object_handle hit = w->contact_flag && kind != 3 && kind != 5 ? w->saved_contact.object : OBJ_HANDLE_NONE;
    // 2. The crater.
    matrix3 orientation;
    blast_orientation(&normal, &w->orientation_hint, &orientation);
    // Kinds 0 and 8 leave no crater. For the rest the crater is counted only if the carve really
    // started.
    if (kind != 0 && kind != 8) {
        const float crater = Wproj_kinds[kind].crater * proj_carve_scale(w);
        if (carvex_fx_start(crater, w->head.handle, w->head.room, &point, &normal, 0, 0))
            proj_count_crater(w, &point, false);
    }
    // 3.
    ai_alert_nearby(&w->head, &point, Game_table.alert_explosion, 1);
    // 4-6. The effect: a direct hit on an entity other than the player's shows the direct-hit one.
    entity* touched = entity_from_handle(hit);
    // The local player's entity, and an entity with a player in it, get neither the direct-hit
    // damage nor its effect; the ordinary blast is still played.
    const bool hit_entity = touched != nullptr && touched != Local_player_entity && !obj_has_player(&touched->head);
    if (hit_entity) proj_direct_hit(w, hit, w->direct_hit_damage);
    // For unit vectors this means a normal within about 26 degrees of straight up.
    const bool faces_up = vector_dot(&normal, &Physics_up) > 0.9f;
    const char* name =
        wproj_pick_effect(kind, (w->head.flags & OF_IN_LIQUID) != 0, hit_entity, faces_up, Local_player_count);
    const int32_t effect = name != nullptr ? effect_tbl_find(name) : -1;
    // Kinds 2 and 3 show their effect unrotated. This comes after the carve, which takes the
    // normal and not this matrix.
    if (kind == 2 || kind == 3) matrix_identity(&orientation);
    // 7-8.
    gameplay_play_explosion_fx(effect, w->head.room, 0, &point, damage * w->damage_scale, radius * w->radius_scale,
                               w->head.parent, &orientation, 0.0f);
    // Deleted last, because the calls above still read its room, handle and parent.
    obj_delete(&w->head);
}

// The end of kinds 4 and 5: rather than an explosion with damage and a crater, it plays an effect
// and then sets fire to, or applies EMP to, the entities in reach.
void wproj_area_burst(projectile* proj)
{
    weapon_projectile* w = wproj_from(proj);
    if (w == nullptr || (w->head.flags & OF_DELETED)) return;
    // 1.
    vector3 point, normal;
    // The stored contact places the burst only when the projectile moves slower than 1; a faster
    // one has probably left the spot where it last touched something.
    const bool slow = vector_length_squared(&w->head.physics.velocity) < 1.0f;
    proj_blast_point(w, &w->saved_contact, w->contact_flag && slow, &point, &normal);
    // 2.
    ai_alert_nearby(&w->head, &point, Game_table.alert_explosion, 1);
    matrix3 orientation;
    blast_orientation(&normal, &w->orientation_hint, &orientation);
    const int32_t effect = (w->head.flags & OF_IN_LIQUID) ? Big_boom : w->explosion_effect;
    effect_tbl_play(effect, w->head.room, &point, &orientation, false, OBJ_HANDLE_NONE, -1, w->head.parent);
    // 3. Everything in the cube of the radius.
    const bool players = proj_shooter_is_player(w);
    const float r = (players ? Wproj_values.player_radius : Wproj_values.other_radius) * w->radius_scale;
    entity* shooter = proj_shooter(w);
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (obj_is_hidden(&e->head)) continue;
        vector3 lo, hi;
        entity_stance_box(e, &lo, &hi);
        // Two boxes overlap unless they are apart on some axis, so one gap is enough to skip the
        // entity. With point.x = 10 and r = 4, a box starting at x = 13.5 is in reach and one
        // starting at 14.5 is not. Being a cube, the region reaches farther than r towards its
        // corners.
        if (lo.x > point.x + r || hi.x < point.x - r || lo.y > point.y + r || hi.y < point.y - r ||
            lo.z > point.z + r || hi.z < point.z - r)
            continue;
        // EMP passes through walls and affects any kind of entity in the cube; fire needs a
        // humanoid and a clear line from the burst.
        if (w->kind == 5) {
            entity_apply_emp(e);
        } else if (entity_is_humanoid(e) && wproj_line_clear(&point, &e->head)) {
            entity_ignite(e, shooter);
        }
    }
    // 4. An incendiary landing on the player burns it.
    if (w->kind == 4 && !Multiplayer_active && Local_player_entity != nullptr && w->contact_flag &&
        w->saved_contact.object == Local_player_entity->head.handle)
        obj_apply_damage(w->saved_contact.object, 300.0f, w->head.parent, DAMAGE_KIND_EXPLOSION, nullptr, -1);
    // 5.
    obj_delete(&w->head);
}

// False for null and for other projectile classes. The flag is set by wproj_set_kind for the
// bouncing kinds.
bool proj_sphere_contact(const projectile* proj)
{
    return proj != nullptr && proj->class_kind == PROJ_WEAPON && static_cast<const weapon_projectile*>(proj)->sphere_contact;
}
