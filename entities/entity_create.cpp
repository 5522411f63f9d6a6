// Entity start-up and level start, creation and destruction, and the per-frame steps.
#include "entities/entity.h"
#include "entities/entity_death.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/localize.h"
#include "core/random.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/ai_scripted.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/movemode.h"
#include "entities/entity_sounds.h"
#include "gameplay/foley.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "gameplay/gameplay.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "multiplayer/net_sync.h"
#include "objects/collision_pairs.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"

namespace {
// These rows stay -1 until entity_system_init looks them up by name. entity_vehicle_damage_effects
// starts nothing while the row it picked is negative.
int32_t Effect_fire = -1;
int32_t Effect_smoke = -1;
int32_t Effect_big_boom = -1;
}  // namespace

// The class count goes back to zero before entity_classes_load, so no class from an earlier run is
// still counted when the load begins.
void entity_system_init()
{
    Entity_class_count = 0;
    entity_classes_load();
    Effect_fire = effect_tbl_find("l_fire_hg");
    Effect_smoke = effect_tbl_find("l_smoke_blk_lg");
    Effect_big_boom = effect_tbl_find("big_boom");
    entity_gore_init();
    entity_ring_reset();
    bot_personas_load();
    entity_weapons_init();
    entity_level_calls_install();
}

// Appends to attached_effects and does not reset the count, so the caller must have it at zero for
// a fresh start: start_class_effects zeroes it first, and entity_unhide_effects calls here only
// when it is already zero.
void entity_start_class_effects(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr) return;
    // A rigged class skips its first two effect entries, so with two or fewer in its list it
    // starts none here.
    const int32_t first = (c->flags & ECF_RIGGED) ? 2 : 0;
    for (int32_t i = first; i < c->effect_count && e->attached_effect_count < ENTITY_MAX_EFFECTS; ++i) {
        // The point list may be shorter than the effect list; an effect past its end is played
        // with point -1.
        const int32_t point = i < c->effect_point_count ? c->effect_points[i] : -1;
        const object_handle h = effect_tbl_play(c->effects[i], e->head.room, &e->head.position, &e->head.orientation,
                                                true, e->head.handle, point, e->head.handle);
        // Only handles that were really returned are stored, so the array has no gaps and a failed
        // effect does not use up a slot.
        if (h >= 0) e->attached_effects[e->attached_effect_count++] = h;
    }
}

// Creation.

namespace {

// Set on every entity body besides the shape and activity bits.
constexpr uint32_t PF_ENTITY_BODY = 0x400;
// Indexed by the creation count modulo 3, so that entities made in a row do not all walk the same
// line: a count of 4 gives index 1, an offset of 0.5, and a count of 5 gives -0.5.
constexpr float LATERAL_OFFSETS[3] = {0.0f, 0.5f, -0.5f};

bool has(const entity_class* c, uint32_t flag) { return (c->flags & flag) != 0; }

// Language 1 counts as reduced whatever the setting says. entity_create turns the answer into
// EF_CORPSE_FADES.
bool gore_reduced() { return Reduced_gore != 0 || lang_current() == 1; }

// Up becomes world up; forward and right are rebuilt about it, nudged off up when they lie
// along it, and the whole is orthonormalised.
void stand_upright(matrix3* m)
{
    const vector3 up = {0.0f, 1.0f, 0.0f};
    m->up = up;
    // A forward that lies along up would give a cross product near zero and so no usable right.
    // The 0.99 limit catches anything within about eight degrees of straight up or down.
    if (std::fabs(vector_dot(&m->forward, &up)) > 0.99f) m->forward.x += 0.1f;
    vector_cross(&up, &m->right, &m->forward);
    if (std::fabs(vector_dot(&m->right, &up)) > 0.99f) m->right.x += 0.1f;
    // Forward is worked out last, from right and up, so its pitch and the old bank are gone and
    // only the heading survives.
    vector_cross(&m->right, &m->forward, &up);
    matrix_orthonormalize(m);
}

// The names go into info as pointers into the class record and the package argument, not as
// copies, so both must stay alive until obj_create has used them.
void fill_create_info(obj_create_info* info, const entity_class* c, int32_t flags, const char* package,
                      const vector3* position, const matrix3* orientation)
{
    obj_create_info_init(info);
    bool player = (flags & ENTITY_CREATE_PLAYER) != 0;
    info->mesh_name = c->mesh_file[0] != '\0' ? c->mesh_file : nullptr;  // a class without a mesh file has none
    info->skeleton_name = c->skeleton[0] != '\0' ? c->skeleton : nullptr;
    info->package_name = package;
    // The single-player body is never drawn.
    if (player && !Multiplayer_active) info->create_flags |= OBJ_CREATE_NO_MESH;
    info->drag = 10.0f;
    info->material = c->material;
    info->mass = c->mass;
    info->position = *position;
    info->orientation = *orientation;
    info->radius = -1.0f;
    // The class may list more spheres than an object can hold; those past OBJ_MAX_SPHERES are
    // dropped, so the order in the class decides which survive.
    for (int32_t i = 0; i < c->sphere_count && info->sphere_count < OBJ_MAX_SPHERES; ++i) {
        physics_sphere& s = info->spheres[info->sphere_count++];
        s.centre = c->spheres[i].centre;
        s.radius = c->spheres[i].radius;
        s.spring = c->spheres[i].spring;
    }
    // Starts from the usual set of bits, and the class flags below then take away or add single
    // ones. entity_create later removes world collision again for the turret movement mode.
    uint32_t pf = PF_ACTIVE | PF_ENTITY_BODY | PF_COLLIDE | PF_COLLIDE_WORLD | PF_PUSHABLE;
    if (has(c, ECF_NO_WORLD_COLLIDE)) pf &= ~PF_COLLIDE_WORLD;
    if (has(c, ECF_COLLIDE_ENTITY)) pf |= PF_CROWD;
    if (c->use_kind == ENTITY_USE_TURRET) pf |= PF_NO_WALK;
    if (player && has(c, ECF_MOUSELOOK)) pf |= PF_TURN_IN_PLACE;
    info->physics_flags = pf;
}

// Gives the path finder the height and radius it must keep free. Humanoids share fixed numbers, so
// their routes do not depend on the model; everything else is measured from its character.
void set_path_clearance(entity* e, const entity_class* c)
{
    if (has(c, ECF_HUMANOID)) {
        e->ai.nav_height = 2.0f;
        e->ai.nav_radius = 0.5f;
        return;
    }
    // The box used when there is no character to measure: it gives a height of 1.8 and, without a
    // class radius, a radius of 0.175.
    vector3 lo = {-0.175f, 0.0f, -0.175f}, hi = {0.175f, 1.8f, 0.175f};
    if (e->head.character != nullptr) character_instance_get_bbox(e->head.character, &lo, &hi);
    e->ai.nav_height = hi.y - lo.y;
    float half = 0.5f * std::fmax(hi.x - lo.x, hi.z - lo.z);
    // The class's own radius wins when it is set. Otherwise the wider side counts: a box 3 wide
    // and 5 deep gives 2.5.
    e->ai.nav_radius = c->movement_radius > 0.0f ? c->movement_radius : half;
}

void apply_skin(entity* e, const entity_class* c, const char* skin)
{
    // -1 means no skin and also stays when the name matches none of the class's skins. The index
    // is recorded even for an entity without a character, which then gets no texture overrides.
    e->skin = -1;
    if (skin == nullptr) return;
    for (int32_t i = 0; i < c->skin_count; ++i) {
        if (strcasecmp(c->skins[i].name, skin) != 0) continue;
        e->skin = i;
        character_instance* ci = e->head.character;
        if (ci == nullptr) return;
        const entity_class_skin& s = c->skins[i];
        // Slots beyond the skin's own textures are written as -1, so nothing left from an earlier
        // override shows through.
        for (int32_t t = 0; t < CHARACTER_TEXTURE_OVERRIDES; ++t)
            ci->texture_overrides[t] = t < s.texture_count ? s.textures[t] : -1;
        ci->texture_override_on = 1;
        return;
    }
}

void start_class_effects(entity* e, const entity_class* c)
{
    e->attached_effect_count = 0;
    entity_start_class_effects(e);
    e->glare_count = 0;
    // That level lights its coronas itself.
    if (strcasecmp(Level_file_name, "L09S1.zql") == 0) return;
    // A corona needs both a row and a point, so the shorter list sets the limit: three coronas
    // with two points give at most two glares.
    int32_t n = c->corona_point_count < c->corona_count ? c->corona_point_count : c->corona_count;
    for (int32_t i = 0; i < n && e->glare_count < ENTITY_MAX_GLARES; ++i) {
        if (c->coronas[i] < 0) continue;
        glare* g = glare_create_on_object(c->coronas[i], &e->head, c->corona_points[i]);
        if (g == nullptr) continue;
        // glares and glare_points share one index, so both are written together and the count
        // rises only for a glare that was really created.
        e->glares[e->glare_count] = g;
        e->glare_points[e->glare_count++] = c->corona_points[i];
    }
}

}  // namespace

// Builds an entity in a fixed order, since later steps read what earlier ones set. Returns null
// for a class index out of range or when obj_create fails; both are checked before any entity
// field is written, so there is nothing to undo.
entity* entity_create(int32_t class_index, const char* name, object_handle parent, const vector3* position,
                      const matrix3* orientation, const char* skin, int32_t flags, const char* package)
{
    // 1-2. Flags.
    if (netgame_is_networked()) flags |= ENTITY_CREATE_NETWORKED;
    if (class_index < 0 || class_index >= Entity_class_count) return nullptr;
    entity_class* c = &Entity_classes[class_index];
    const bool player = (flags & ENTITY_CREATE_PLAYER) != 0;
    uint32_t object_flags = 0;
    if (player) object_flags |= OF_PLAYER;
    if (flags & ENTITY_CREATE_HIDDEN) object_flags |= OF_HIDDEN;
    if (flags & ENTITY_CREATE_PLAYER_PASSES) object_flags |= OF_PLAYER_PASSES;
    // 3. Upright unless the class flies freely.
    matrix3 m = *orientation;
    movemode* mode = movemode_index_from_name(c->movemode_name);
    const int32_t mode_index = mode->index;
    if (mode_index != MM_FIGHTER && mode_index != MM_ROBOT_FLY) stand_upright(&m);
    // The object itself is created with m, but a player's body angles and eye keep the orientation
    // that was passed in, pitch included. For others the two are the same.
    const matrix3 reference = player ? *orientation : m;
    // 4-5. The object.
    obj_create_info info;
    fill_create_info(&info, c, flags, package, position, &m);
    game_object* obj = obj_create(OBJ_ENTITY, 0, parent, &info, object_flags, nullptr);
    if (obj == nullptr) return nullptr;
    // The cast relies on the game_object head lying at the very start of entity.
    auto* e = reinterpret_cast<entity*>(obj);
    // 6. Fields.
    e->extra_anim_time = 0.0f;
    e->body_colour[0] = e->body_colour[1] = e->body_colour[2] = 200;
    e->owner = nullptr;
    // Must come before the steps below, which add single bits such as EF_CLOAKED and
    // EF_CORPSE_FADES; clearing later would lose them.
    e->entity_flags = e->entity_flags2 = e->ai_flags = e->entity_flags4 = 0;
    e->cls = c;
    e->class_index = class_index;
    e->sound_set = entity_sound_set_of(c->sound_set);
    e->render_offset = {0, 0, 0};
    e->speed_factor = 1.0f;
    // Step 12 divides by this to get a drag that balances the class's acceleration at top speed,
    // and uses a fixed 100 when it is zero. With acceleration 20, mass 80 and speed 8, drag is 20
    // * 80 / 8 = 200; a water-only class gets half, 100.
    e->max_speed = c->max_vel.current;
    // 7. The character instance.
    e->root_bone = -1;
    if (character_instance* ci = obj->character) {
        e->root_bone = character_instance_root_bone(ci);
        if (strcasecmp(c->name, "vasha_cloak") == 0) {
            ci->base->flags |= BASE_CHARACTER_CLOAKED;
            e->entity_flags |= EF_CLOAKED;
            obj->flags |= OF_TRANSLUCENT;
        }
        if (has(c, ECF_NO_CHROME)) ci->no_envmap = 1;
        if (has(c, ECF_ALWAYS_COLOR_CYCLE)) ci->color_cycling = 1;
        character_set_anim_scale(ci->base, c->anim_scale);
    }
    // 8. Name.
    std::snprintf(e->name, sizeof e->name, "%s", name != nullptr ? name : "");
    e->envirosuit = c->envirosuit.current;
    // The class flag works the other way round from the object flag: a class that does not ask to
    // collide with the player gets the bit that lets him through, even if the caller did not ask
    // for it.
    if (!has(c, ECF_COLLIDE_PLAYER)) obj->flags |= OF_PLAYER_PASSES;
    // 9. Guns, seats, prop points, AI state.
    for (gun*& g : e->guns) g = nullptr;
    // The slots were nulled just before because step 18 and entity_destroy take any non-null slot
    // for a live gun.
    e->current_gun = nullptr;
    entity_seats_from_tags(e);
    entity_class_prop_points_once(e);
    e->ai_mode = 0;
    e->ai_default_mode = AI_MODE_WAIT;
    e->ai_submode = e->ai_default_submode = 0;
    e->ai_target = OBJ_HANDLE_NONE;
    e->ai.path_offset = LATERAL_OFFSETS[entity_creation_count() % 3];
    e->ai.nav_node = -1;
    e->ai.nav_node2 = -1;
    e->ai.nav_last_node = -1;
    e->ai.wait_mover = -1;
    e->ai.jump_from = -1;
    e->ai.jump_to = -1;
    timestamp_invalidate(e->ai.path_pause_timer);
    timestamp_invalidate(e->ai.waypoint_wait_timer);
    set_path_clearance(e, c);
    entity_motion_init(e);
    ai_combat_init(e);
    ai_scripted_init(e);
    e->turret_limits[0] = 180;
    e->turret_limits[1] = 90;
    e->persona = c->persona;
    // This range lasts only for a player; step 18 draws a shorter one for everyone else.
    timestamp_set_random(e->ai.idle_timer, 60000, 90000);
    e->view_cone = c->view_cone;
    // 10. Life.
    if (c->life.current < 0.0f) {
        // A negative class life marks an entity that cannot be hurt. It still gets a positive
        // life, since entity_frame treats zero or less as a death.
        obj->life = 100.0f;
        obj->flags |= OF_INVULNERABLE;
    } else {
        obj->life = e->max_life[0] = e->max_life[1] = c->life.current;
    }
    // 11. Skin, movement mode, speed, angles.
    apply_skin(e, c, skin);
    e->mode = mode;
    // Has to follow obj_create, because fill_create_info had switched world collision on from the
    // class flags alone.
    if (mode_index == MM_TURRET) obj->physics.flags &= ~PF_COLLIDE_WORLD;
    e->speed_mode = SPEED_NORMAL;
    float pitch, bank, heading;
    matrix_get_angles(orientation, &pitch, &bank, &heading);
    // matrix_get_angles hands back pitch, bank, heading, while the vectors store pitch, heading,
    // bank. Only a player starts with a pitched or banked view; others keep just the heading.
    e->view_angles = player ? vector3{pitch, heading, bank} : vector3{0.0f, heading, 0.0f};
    matrix_get_angles(&reference, &pitch, &bank, &heading);
    e->body_angles = {pitch, heading, bank};
    // 12. Drag from the class's acceleration.
    if (e->max_speed == 0.0f)
        obj->physics.drag = 100.0f;
    else
        obj->physics.drag = c->acceleration.current * obj->physics.mass /
                            (e->max_speed * (has(c, ECF_WATER_ONLY) ? 2.0f : 1.0f));
    // 13. Shapes and the eye.
    entity_class_shapes_init(e);
    e->eye_position = e->previous_eye_position = obj->position;
    entity_update_eye(e, true);
    // Set after entity_update_eye, so this orientation is the one that stands whatever that call
    // worked out.
    e->eye_orientation = reference;
    // 14. Sounds.
    e->move_sound = e->fly_emitter = e->speech = e->pain_sound = e->rev_sound = -1;
    // The stream is registered by the first entity of the class that needs it and shared through
    // the class record. entity_level_init puts the index back to -1, so the next level registers
    // it again.
    if (c->fly_sound_name[0] != '\0' && c->fly_sound < 0)
        c->fly_sound = snd_register_stream(c->fly_sound_name, c->fly_sound_range, 1.0f);
    if (c->move_sound >= 0) entity_start_move_sound(e);
    // 15. Effects and coronas.
    start_class_effects(e, c);
    // 16. Timers and handles.
    timestamp_clear(e->pain_timer);
    timestamp_clear(e->stance_timer);
    timestamp_clear(e->level_start_timer);
    e->opacity = 255;
    timestamp_clear(e->hit_flash_ramp);
    timestamp_clear(e->hit_flash_hold);
    timestamp_clear(e->mouth_timer);
    timestamp_clear(e->voice_timer);
    timestamp_clear(e->remark_timer);
    timestamp_clear(e->bend_in_timer);
    timestamp_clear(e->bend_out_timer);
    e->ground_object = OBJ_HANDLE_NONE;
    e->last_attacker = OBJ_HANDLE_NONE;
    e->damage_effects[0] = e->damage_effects[1] = OBJ_HANDLE_NONE;
    e->damage_effect_point = -1;
    e->ground_material = -1;
    e->death_action = e->death_action_preset = e->death_drop = -1;
    timestamp_clear(e->death_timer);
    timestamp_clear(e->burn_timer);
    e->armour = 0.0f;
    for (int32_t& t : e->prop_tags) t = -1;
    // Needs the movement mode from step 11 and a room to find a floor in, so an entity created
    // outside any room stays where it was put.
    if (obj->room != nullptr && entity_is_ground_mode(e)) obj_snap_to_floor(obj);
    // 17. The ring.
    entity_ring_append(e);
    // 18. AI entities fidget sooner and carry part-used clips.
    if (!player) {
        timestamp_set_random(e->ai.idle_timer, 5000, 30000);
        // Each gun starts with between a quarter and all of its clip.
        for (gun* g : e->guns)
            if (g != nullptr) gun_set_clip_fraction(g, rand_float(0.25f, 1.0f));
    }
    // 19. Mouth, eye limits, pairs.
    e->mouth_prop_point = obj_find_tag(obj, "mouth");
    if (gore_reduced()) e->entity_flags |= EF_CORPSE_FADES;
    e->min_eye_angles = c->min_eye_angles;
    e->max_eye_angles = c->max_eye_angles;
    if ((obj->physics.flags & PF_COLLIDE) && !(obj->flags & OF_CREATED_HIDDEN)) obj_collide_pairs_add(obj);
    // 20. The first pose.
    if (character_instance* ci = obj->character) {
        character_instance_clear_actions(ci);
        if (!player) {
            // Spheres and a first animation step are done here so that a new entity does not
            // appear in its unposed shape before its first frame. Players are left out.
            entity_update_stance_spheres(e);
            character_instance_process_anims(ci, Frametime);
        }
    }
    // 21. Powerups, the collision set, vehicle kinds.
    if (Multiplayer_active) {
        for (float& p : e->powerups) p = 0.0f;
    } else if (!player && !(e->entity_flags2 & EF2_ALWAYS_SIMULATE)) {
        // In single player, non-player entities start outside the collidable set. entity_flags2
        // was zeroed in step 6, so the exception holds only if a call since then has set the bit.
        obj_collidable_clear(obj);
    }
    if (has(c, ECF_SUBMARINE)) obj->flags |= OF_IN_LIQUID;
    if (has(c, ECF_SUBMARINE) || has(c, ECF_MECH)) e->entity_flags |= EF_MECH_OR_SUB;
    e->network_id = -1;
    return e;
}

// Gives up what the entity holds and cuts the references others have to it. It does not free the
// entity's own storage.
void entity_destroy(entity* e)
{
    // Goes first, while the guns, sounds and handles that the mode may be using are still in
    // place.
    ai_leave_mode(e);
    for (gun*& g : e->guns) {
        if (g != nullptr) gun_free(g);
        g = nullptr;
    }
    e->current_gun = nullptr;
    e->seat_count = 0;
    // The pointer must not outlive the entity; users such as ridden_by_local_player test it for
    // null.
    if (e == Local_player_entity) Local_player_entity = nullptr;
    if (player* p = player_from_entity_handle(e->head.handle)) player_forget_entity(p);
    if (e->fly_emitter >= 0) snd_emitter_set_volume(e->fly_emitter, 0.0f);
    e->fly_emitter = -1;
    if (e->move_sound >= 0) snd_stop(e->move_sound);
    e->move_sound = -1;
    for (int32_t i = 0; i < e->attached_effect_count; ++i) obj_delete(obj_from_handle(e->attached_effects[i]));
    e->attached_effect_count = 0;
    e->glare_count = 0;
    e->ai_move_request = {0, 0, 0};
    e->ai_look_direction = {0, 0, 0};
    entity_ring_unlink(e);
    netgame_entity_destroyed(e);
}

// A body the network drives keeps the spheres its state came with unless this machine simulates
// it at the moment.
bool entity_sync_allows_spheres(const entity* e)
{
    // True without a network, for a null entity and for one simulated locally; only then are the
    // sync flags asked. entity_frame uses the answer before it moves the stance spheres.
    if (!netgame_is_networked() || e == nullptr || (e->head.flags & OF_LOCAL_SIM)) return true;
    return (netgame_object_sync_flags(&e->head) & NETSYNC_SIMULATED) != 0;
}

void entity_level_init()
{
    blood_pools_reset();
    entity_burning_level_init();
    entity_pain_timer_reset();
    ai_alert_statics_reset();
    entity_motion_statics_reset();
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (!entity_is_player(e)) continue;
        e->level_start_words[0] = e->level_start_words[1] = 0;
        timestamp_set(e->level_start_timer, 0);
    }
    // Forgets last level's stream numbers, so that entity_create registers the sounds afresh.
    for (int32_t i = 0; i < Entity_class_count; ++i) Entity_classes[i].fly_sound = -1;
}

// Sound handles that came with a saved state do not name sounds playing now, so they are dropped
// without being stopped. With move_sound at -1, entity_frame starts the class's loop again by
// itself.
void entity_reset_after_load(entity* e)
{
    entity_find_nav_node(e);
    e->move_sound = -1;
    e->fly_emitter = -1;
    e->speech = -1;
    if (e->owner != nullptr) entity_player_clear_view_kick(e);
}

// The per-frame steps.

void entity_frame_all()
{
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (obj_is_hidden(&e->head) && !entity_arena_shown(e)) continue;
        const int32_t mode = entity_movemode(e);
        if (mode != MM_RUN && mode != MM_FALL) continue;
        // The ground is kept as a handle, so a platform that has since been destroyed comes back
        // as null and is skipped.
        game_object* ground = obj_from_handle(e->ground_object);
        if (ground == nullptr) continue;
        e->ground_velocity = ground->physics.velocity;
        // An entity at rest may be asleep in the physics; without waking it, it would not follow a
        // platform that starts to move.
        physics_wake(&e->head);
    }
}

void entity_post_move(entity* e) { entity_liquid_update(e); }

// The damage steps run before the life test, so an entity killed by liquid here dies in the same
// frame, and entity_dying_frame takes its first step at once.
void entity_frame(entity* e)
{
    // A hidden entity leaves here with its fly sound silenced, so it takes no liquid damage, does
    // not start dying and makes no footsteps until it is shown.
    if (obj_is_hidden(&e->head) && !entity_arena_shown(e)) {
        entity_fly_sound_silence(e);
        return;
    }
    entity_fade_step(e);
    if (entity_is_dead(e) && e->head.character != nullptr && !(e->entity_flags4 & EF4_KEEP_BODY))
        entity_corpse_offset_step(e);
    entity_liquid_damage(e);
    entity_vehicle_damage_effects(e);
    entity_sounds_frame(e);
    entity_update_eye(e, false);
    entity_footsteps(e);
    grenade_throw(e);
    entity* host = entity_from_handle(e->head.host);
    // Comes after entity_update_eye, so the host's view replaces the rider's own unless the rider
    // keeps its orientation.
    if (host != nullptr && !(e->head.flags & OF_KEEP_ORIENTATION)) e->eye_orientation = host->eye_orientation;
    if (e->head.life <= 0.0f) entity_die(e);
    if (entity_is_dead(e)) entity_dying_frame(e);
    if (e->head.character != nullptr && (!netgame_is_networked() || entity_sync_allows_spheres(e)))
        entity_update_stance_spheres(e);
    // The move sound is started again whenever it has ended or has no handle, which keeps it going
    // for as long as the entity is shown.
    if (e->cls != nullptr && e->cls->move_sound >= 0 && (e->move_sound < 0 || !snd_is_playing(e->move_sound)))
        entity_start_move_sound(e);
    if (!entity_is_player(e)) e->entity_flags &= ~EF_JUMPED;
    if (Multiplayer_active) entity_powerups_tick(e);
}

// Overwrites the handle without stopping what it named, so call it only when no move sound is
// running, as entity_create and entity_frame do.
void entity_start_move_sound(entity* e)
{
    if (e->cls == nullptr || e->cls->move_sound < 0) return;
    e->move_sound = foley_play_on_object(e->cls->move_sound, &e->head);
}

void entity_vehicle_damage_effects(entity* e)
{
    const entity_class* c = e->cls;
    if (c == nullptr || obj_is_player_controlled(&e->head)) return;
    if (strcasecmp(c->skeleton, "Chopper") != 0 && strcasecmp(c->skeleton, "Tread_tank") != 0) return;
    // The point, 1 to 4, is drawn once and then kept, so fire and smoke come from the same tag on
    // the vehicle.
    if (e->damage_effect_point < 0) e->damage_effect_point = 1 + zq2::rand() % 4;
    char name[16];
    std::snprintf(name, sizeof name, "effect_%d", e->damage_effect_point);
    const float max_life = entity_max_life(e);
    int32_t slot = -1, row = -1;
    // One effect is started per call, fire first. With a full life of 1000, a drop to 700 starts
    // smoke; a drop straight to 300 starts fire now and smoke on the next call. An effect that has
    // ended is started again.
    if (e->head.life < 0.4f * max_life && obj_from_handle(e->damage_effects[0]) == nullptr) {
        slot = 0;
        row = Effect_fire;
    } else if (e->head.life < 0.75f * max_life && obj_from_handle(e->damage_effects[1]) == nullptr) {
        slot = 1;
        row = Effect_smoke;
    }
    if (slot < 0 || row < 0) return;
    e->damage_effects[slot] = effect_tbl_play(row, e->head.room, &e->head.position, &e->head.orientation, true,
                                              e->head.handle, obj_find_tag(&e->head, name), e->head.handle);
}

// Glares are only switched off, so entity_unhide_effects can light them again, but the attached
// effects are deleted and have to be started anew. Both triggers are released so that no gun goes
// on firing while hidden.
void entity_hide_effects(entity* e)
{
    for (int32_t i = 0; i < e->glare_count && i < ENTITY_MAX_GLARES; ++i)
        if (e->glares[i] != nullptr) e->glares[i]->flags &= ~GLARE_ON;
    if (e->fly_emitter >= 0) snd_emitter_set_volume(e->fly_emitter, 0.0f);
    for (gun* g : e->guns) {
        if (g == nullptr) continue;
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
    for (int32_t i = 0; i < e->attached_effect_count; ++i) obj_delete(obj_from_handle(e->attached_effects[i]));
    e->attached_effect_count = 0;
}

void entity_unhide_effects(entity* e)
{
    for (int32_t i = 0; i < e->glare_count && i < ENTITY_MAX_GLARES; ++i)
        if (e->glares[i] != nullptr) e->glares[i]->flags |= GLARE_ON;
    if (e->fly_emitter >= 0) snd_emitter_set_volume(e->fly_emitter, 1.0f);
    // Shown twice without a hide between: the effects already running are not doubled.
    if (e->attached_effect_count == 0) entity_start_class_effects(e);
    // An entity just shown waits longer before it fidgets than a new one: 30000 to 60000 against
    // 5000 to 30000.
    timestamp_set_random(e->ai.idle_timer, 30000, 60000);
}

// Only forgets the references; unlike entity_hide_effects it deletes nothing.
void entity_clear_attached(entity* e)
{
    // What hangs on a kept body goes with the level: its effects and glares, and the prop meshes
    // that the level's memory holds.
    e->attached_effect_count = 0;
    for (int32_t i = 0; i < ENTITY_BODY_PROP_POINTS; ++i) {
        e->prop_meshes[i] = nullptr;
        e->prop_tags[i] = -1;
    }
    e->damage_effects[0] = e->damage_effects[1] = OBJ_HANDLE_NONE;
    e->glare_count = 0;
}
