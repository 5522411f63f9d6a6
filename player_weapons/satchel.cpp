// Satchel charges and bomblets: charges that stick to walls, doors and characters and explode
// when their fuse runs out or they are shot.
#include "entities/perception.h"
#include "player_weapons/satchel.h"

#include <algorithm>

#include "core/memory.h"
#include "core/random.h"
#include "effects/carvex_fx.h"
#include "effects/effect.h"
#include "effects/trails.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "world/face.h"

namespace {

// Runs thrown charges from the throw, through sticking, to the explosion. satchel_set_kind starts
// the thrown fuse, and proj_on_contact replaces it with a sticking fuse and calls stick, which
// stores the pose relative to the host. proj_frame then rebuilds the world pose from that offset,
// or lets the charge go when the host is gone. proj_late_frame watches the fuse and goes through
// satchel_detonate to satchel_explode. satchel_load must come first, as it clears the pool and
// looks up the effects, sounds and mesh that the rest uses.
proj_pool<satchel_projectile, PROJ_SATCHEL_POOL_SIZE> Pool;

struct satchel_kind_row {
    int32_t thrown_fuse_ms;
    const char* explosion;
    float crater;  // 0: none
};
// Indexed by the charge's kind, as is Explosion_rows. The fuse here runs from the throw, and a
// crater of 0 means satchel_explode carves nothing.
const satchel_kind_row Kinds[2] = {{10000, "big_boom", 1.56f}, {5000, "bomblet", 0.0f}};
int32_t Explosion_rows[2] = {-1, -1};
int32_t Boom_near = -1, Attach_sound = -1, Bomblet_flight = -1, Bomblet_trail = -1;
k3d_mesh* Satchel_mesh = nullptr;

constexpr const char* BONES[4] = {"Chest", "Back", "Left_Thigh", "Right_Thigh"};
constexpr uint32_t CLASS_NO_CHARGE_DAMAGE = 0x400000;

int32_t sticking_fuse_ms(int32_t kind)
{
    if (kind == 0) return 3600;
    // The random part spreads the fuses of bomblets that land together. A draw of 0 gives 3250 ms,
    // 0.5 gives 2000 + 1250 * 0.5 = 2625 ms, and 2 gives 750 ms.
    return static_cast<int32_t>(2000.0f + 1250.0f * (1.0f - rand_float(0.0f, 2.0f)));
}

// Up along the normal, the rest any frame about it.
void flat_on(const vector3* normal, matrix3* out)
{
    matrix3 m;
    matrix_from_forward(&m, normal);
    out->right = m.right;
    out->up = m.forward;
    // Taking the old forward as up and the negated old up as forward is a quarter turn about
    // right, so the frame keeps its handedness. Without the negation it would be mirrored.
    vector_negated_copy(&m.up, &out->forward);
}

// The offset of a pose from its host's frame.
void relative_to(const vector3* host_position, const matrix3* host_orientation, const vector3* position,
                 const matrix3* orientation, vector3* offset, matrix3* offset_orientation)
{
    vector3 d;
    vector_sub(&d, position, host_position);
    // The transpose undoes the host's rotation, giving the offset along the host's own axes. With
    // an unrotated host at (10, 0, 0) and a charge at (10, 2, 0) the offset is (0, 2, 0), and it
    // still fits after the host turns.
    vector_mul_matrix_transpose(&d, offset, host_orientation);
    vector_mul_matrix_transpose(&orientation->right, &offset_orientation->right, host_orientation);
    vector_mul_matrix_transpose(&orientation->up, &offset_orientation->up, host_orientation);
    vector_mul_matrix_transpose(&orientation->forward, &offset_orientation->forward, host_orientation);
}

// The inverse of relative_to: the offset is rotated into the world first and the host's position
// added after. In the other order the host's position would be rotated too.
void from_host(const vector3* host_position, const matrix3* host_orientation, const vector3* offset,
               const matrix3* offset_orientation, vector3* position, matrix3* orientation)
{
    vector_mul_matrix(offset, position, host_orientation);
    vector_add_in_place(position, host_position);
    vector_mul_matrix(&offset_orientation->right, &orientation->right, host_orientation);
    vector_mul_matrix(&offset_orientation->up, &orientation->up, host_orientation);
    vector_mul_matrix(&offset_orientation->forward, &orientation->forward, host_orientation);
}

// The frame the charge is held in: the bone's world pose on a character, else the host's own.
bool host_frame(const satchel_projectile* s, vector3* position, matrix3* orientation)
{
    game_object* host = obj_from_handle(s->host);
    // False both for a host that has gone and for a charge on the level itself, whose handle is
    // OBJ_HANDLE_NONE.
    if (host == nullptr) return false;
    *position = host->position;
    *orientation = host->orientation;
    if (s->bone >= 0 && host->character != nullptr)
        character_instance_get_tag_world(host->character, s->bone, &host->orientation, &host->position, orientation,
                                         position);
    return true;
}

void stick(satchel_projectile* s, game_object* host, int32_t bone)
{
    // host and bone must be set before host_frame reads them, and the caller must already have
    // placed the head, since the offset is taken from its pose. With a null host no offset is
    // stored and the charge simply rests where it is.
    s->host = host != nullptr ? host->handle : OBJ_HANDLE_NONE;
    s->bone = bone;
    vector3 at;
    matrix3 frame;
    if (host_frame(s, &at, &frame))
        relative_to(&at, &frame, &s->head.position, &s->head.orientation, &s->offset, &s->offset_orientation);
    physics_stop(&s->head);
    s->stuck = 1;
    foley_play_on_object(Attach_sound, &s->head.position, true);
    entity_emp_blast(&s->head.position, &s->head);
}

// The nearest of the four bones to the point, -1 when the character has none.
int32_t nearest_bone(game_object* obj, const vector3* point)
{
    if (obj->character == nullptr) return -1;
    int32_t best = -1;
    float best_d = 0.0f;
    for (const char* name : BONES) {
        const int32_t bone = character_instance_find_tag(obj->character, name);
        // A character may lack some of these tags; those are skipped, and -1 comes back when none
        // is found. The caller then attaches the charge to the object's own frame.
        if (bone < 0) continue;
        vector3 at;
        matrix3 o;
        character_instance_get_tag_world(obj->character, bone, &obj->orientation, &obj->position, &o, &at);
        // Squared distances order the bones just as true distances do, without a square root.
        const float d = vector_distance_squared(&at, point);
        if (best < 0 || d < best_d) best = bone, best_d = d;
    }
    return best;
}

bool live_target(const game_object* obj)
{
    if (obj == nullptr || !(obj->flags & OF_LIVE) || (obj->flags & OF_DELETED)) return false;
    // The check for being dead applies to entities alone; other live objects can carry a charge as
    // they are.
    return obj->type != OBJ_ENTITY || !entity_is_dead(reinterpret_cast<const entity*>(obj));
}

}  // namespace

void satchel_light_colour(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3])
{
    // Worked in 32 bits so that doubling cannot wrap: 200 becomes 400 and is cut to 255. A face of
    // (20, 20, 20) doubles to 40 and gives 64 in each channel, while (40, 10, 10) doubles to (80,
    // 20, 20), is not dark, and gives 128 in each.
    const int32_t c[3] = {std::min(r * 2, 255), std::min(g * 2, 255), std::min(b * 2, 255)};
    const bool dark = c[0] < 64 && c[1] < 64 && c[2] < 64;
    for (int32_t i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(dark ? 64 : std::max(c[i], 128));
}

satchel_projectile* satchel_from(projectile* p)
{
    return p != nullptr && p->class_kind == PROJ_SATCHEL ? static_cast<satchel_projectile*>(p) : nullptr;
}

// No fuse is started here, unlike the rocket's lifetime; satchel_set_kind does that after
// creation.
projectile* satchel_alloc() { return Pool.take(); }
void satchel_free(projectile* proj) { Pool.give_back(proj); }
projectile* satchel_find(const game_object* head) { return Pool.find(head); }
int32_t satchel_live_count() { return Pool.count(); }

void satchel_load()
{
    Pool.used = 0;
    for (int32_t k = 0; k < 2; ++k) Explosion_rows[k] = effect_tbl_find(Kinds[k].explosion);
    Boom_near = foley_find("Boom Near");
    Attach_sound = foley_find("Satchel Attach");
    Bomblet_flight = effect_tbl_find("bomblet_grenade");
    Bomblet_trail = trail_type_find("bomblet");
    float radius = 0.0f;
    Satchel_mesh = k3d_load("tp-satchel-01.zqm", MEM_TYPE_ARENA_1, &radius, 0, 0);  // loaded once for the run
}

void satchel_init(obj_create_info* info)
{
    info->mass = 100.0f;
    info->radius = 0.1f;
    info->velocity = info->orientation.forward;
    vector_scale_in_place(&info->velocity, 24.0f);
    info->physics_flags = PF_ACTIVE | PF_COLLIDE | PF_CROWD | PF_CLAMP_PITCH | PF_GRAVITY;
}

void satchel_set_kind(projectile* proj, int32_t kind)
{
    satchel_projectile* s = satchel_from(proj);
    // kind indexes Kinds and Explosion_rows, so a number other than 0 or 1 must not be stored.
    if (s == nullptr || kind < 0 || kind > 1) return;
    s->kind = kind;
    s->damage_scale = s->radius_scale = 1.0f;
    timestamp_set(s->fuse, Kinds[kind].thrown_fuse_ms);
}

float satchel_projectile::proj_get_blast_radius() const { return 5.0f * radius_scale; }

void satchel_projectile::proj_start_effects()
{
    // The plain charge has no flight effect or trail; proj_render draws its mesh instead.
    if (kind != 1) return;
    flight_effect = effect_tbl_play(Bomblet_flight, head.room, &head.position, &head.orientation, true, head.handle, -1,
                                    head.parent);
    if (Bomblet_trail >= 0) trail = trail_start(Bomblet_trail, &head.position);
}

int32_t satchel_projectile::proj_on_contact()
{
    // 1.
    if (stuck) return PHYSICS_CONTACT_STOP;
    // 2. Immovable geometry: flat on the surface, in the light there.
    const collide_hit& c = head.physics.contact;
    saved_contact = c;
    contact_flag = 1;
    game_object* hit = obj_from_handle(c.object);
    if (c.inverse_mass == 0.0f && (hit == nullptr || hit->type == OBJ_MOVER_BRUSH)) {
        // Restarts the fuse from the moment of contact. A kind 0 charge that lands 9 s into its 10
        // s throw still has 3.6 s left.
        timestamp_set(fuse, sticking_fuse_ms(kind));
        // The head and the physics body hold separate copies of the pose, so both are set. This
        // comes before stick, which measures the offset from the head.
        head.position = head.physics.position = c.hit_point;
        flat_on(&c.normal, &head.orientation);
        head.physics.orientation = head.orientation;
        // Used when the contact has no face: 128 doubles to 256 and is cut to 255, so the charge
        // is fully lit.
        uint8_t r = 128, g = 128, b = 128;
        if (c.face != nullptr) g_face_point_color(c.face, &c.hit_point, &r, &g, &b);
        satchel_light_colour(r, g, b, light);
        stick(this, hit, -1);
        return PHYSICS_CONTACT_STOP;
    }
    // 3. A live object other than the shooter carries it.
    if (live_target(hit) && hit->handle != head.parent) {
        timestamp_set(fuse, sticking_fuse_ms(kind));
        matrix_from_forward(&head.orientation, &c.normal);
        // Turns the charge to face into the surface. Negating right together with forward makes
        // this a half turn about up, not a mirror image.
        vector_negate(&head.orientation.forward);
        vector_negate(&head.orientation.right);
        head.physics.orientation = head.orientation;
        if (hit->type == OBJ_ENTITY) {
            // The amount is 0, so sticking names the thrower to the entity without doing harm
            // itself.
            ai_on_damaged(reinterpret_cast<entity*>(hit), head.parent, 0.0f, 3, 1);
        }
        stick(this, hit, nearest_bone(hit, &c.hit_point));
        return PHYSICS_CONTACT_STOP;
    }
    // 4.
    return PHYSICS_CONTACT_USED;
}

void satchel_projectile::proj_frame()
{
    age += Frametime;
    // A charge on the level has no host and needs no update, since it does not move.
    if (stuck && host != OBJ_HANDLE_NONE) {
        vector3 at;
        matrix3 frame;
        if (host_frame(this, &at, &frame)) {
            from_host(&at, &frame, &offset, &offset_orientation, &head.position, &head.orientation);
            head.physics.position = head.position;
            head.physics.orientation = head.orientation;
            head.flags |= OF_MOVED;
        } else {
            // Cleared before the call because proj_support_removed returns at once while a host is
            // set.
            host = OBJ_HANDLE_NONE;
            proj_support_removed();
        }
    }
    if (trail != -1) {
        trail_set_position(trail, &head.position);
        if (stuck || age >= 3.0f) {
            trail_stop(trail);
            trail = -1;
        }
    }
}

void satchel_projectile::proj_late_frame()
{
    if (!timestamp_elapsed(fuse)) return;
    // Invalidated first, so that the fuse sets off one detonation.
    timestamp_invalidate(fuse);
    satchel_detonate(this);
}

void satchel_projectile::proj_render()
{
    if (age < 0.05f) return;
    if (kind == 1) {
        if (game_object* fx = obj_from_handle(flight_effect)) obj_unhide(fx);
        return;
    }
    if (Satchel_mesh == nullptr) return;
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags |= 0x80;
    for (int32_t i = 0; i < 3; ++i) params.rig_color[i] = light[i];
    mesh_queue_begin();
    k3d_queue_render(Satchel_mesh, &head.position, &head.orientation, &params, -1);
    mesh_queue_draw();
}

void satchel_projectile::proj_support_removed()
{
    if (host != OBJ_HANDLE_NONE) return;
    // proj_on_contact ignores contacts while stuck is set, so it must be cleared for the charge to
    // stick again where it lands. The small velocity along the saved normal moves it off the old
    // surface.
    stuck = 0;
    physics_wake(&head);
    head.physics.velocity = saved_contact.normal;
    vector_scale_in_place(&head.physics.velocity, 0.1f);
}

void satchel_explode(projectile* proj, float damage, float radius, int32_t damage_kind)
{
    satchel_projectile* s = satchel_from(proj);
    if (s == nullptr || (s->head.flags & OF_DELETED)) return;
    // Marking the charge deleted before the blast lets the check above stop a second explosion if
    // the blast's damage comes back to it. The head is still read below, so the record must stay
    // intact until this function returns.
    obj_delete(&s->head);
    vector3 point, normal;
    proj_blast_point(s, &s->saved_contact, s->contact_flag != 0, &point, &normal);
    if (Kinds[s->kind].crater > 0.0f &&
        carvex_fx_start(Kinds[s->kind].crater * proj_carve_scale(s), s->head.handle, s->head.room, &point, &normal, 0, 0))
        proj_count_crater(s, &point, true);
    ai_alert_nearby(&s->head, &point, Game_table.alert_explosion, 1);
    if (entity* host = entity_from_handle(s->host)) {
        // Sets the damage of the whole blast to 0, not just the host's share, as the same value
        // goes to gameplay_play_explosion_fx. The direct hit below passes its own amount.
        if (host->cls != nullptr && (host->cls->flags & CLASS_NO_CHARGE_DAMAGE)) damage = 0.0f;
        proj_direct_hit(s, host->head.handle, 1000000.0f);
    }
    gameplay_play_explosion_fx(Explosion_rows[s->kind], s->head.room, 0, &point, damage, radius, s->head.parent, nullptr,
                               0.0f);
    foley_play_on_object(Boom_near, &point, true);
    (void)damage_kind;
}

void satchel_detonate(projectile* proj)
{
    satchel_projectile* s = satchel_from(proj);
    if (s == nullptr) return;
    // With both scales at 1 this is 500 damage within a radius of 5, the same radius that
    // proj_get_blast_radius reports.
    satchel_explode(s, 500.0f * s->damage_scale, 5.0f * s->radius_scale, 3);
}
