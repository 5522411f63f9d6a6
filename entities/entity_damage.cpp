// The entity branch of damage: refusals, the hit location, life, death marks, credit, kill
// texts and the pain reactions.
#include <cstdio>

#include "core/localize.h"
#include "core/random.h"
#include "effects/debris.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_eye.h"
#include "entities/motion.h"
#include "gameplay/foley.h"
#include "graphics/font.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "objects/entity_move.h"
#include "player_weapons/player.h"
#include "player_weapons/statistics.h"
#include "player_weapons/weapon.h"

namespace {

// Compared with the kind passed to entity_damage. KIND_KILL is only sent, by entity_kill_outright;
// no branch here tests for it.
constexpr int32_t KIND_BULLET = 1;
constexpr int32_t KIND_EXPLOSION = 3;
constexpr int32_t KIND_FIRE = 4;
constexpr int32_t KIND_KILL = 9;
constexpr int32_t KIND_SILENT = 10;
constexpr int32_t KIND_DROWNING = 11;
constexpr int32_t WEAPON_FP_TURRET = 27;
constexpr int32_t POWERUP_LEECH = 0;
constexpr int32_t POWERUP_TRIPLE = 1;
constexpr int32_t POWERUP_INVULNERABLE = 2;

bool gore_on() { return !Reduced_gore; }
bool multiplayer() { return multi_game_active(); }

// The three kill texts: the string table's when it holds them, else these.
const char* kill_text(int32_t id, const char* builtin)
{
    const char* const* slot = lang_xstr(builtin, id);
    return slot != nullptr && *slot != nullptr && **slot != 0 ? *slot : builtin;
}

// A player's profile name comes before a bot's name, and the entity's own name is the last resort.
const char* entity_display_name(entity* e)
{
    if (player* p = obj_get_player(&e->head)) return p->name;
    if (e->bot != nullptr) return bot_name(e);
    return e->name;
}

// Null for an entity that is neither player nor bot, so callers must test the result before
// counting.
weapon_stats* stats_of(entity* e)
{
    if (player* p = obj_get_player(&e->head)) return &p->level_stats;
    return e->bot != nullptr ? bot_stats(e) : nullptr;
}

// A player on a turret or in a vehicle takes no damage himself. The exception is a current gun of
// type 27, which leaves him exposed; having no gun at all does not.
bool vehicle_refuses(entity* e)
{
    player* p = obj_get_player(&e->head);
    if (p == nullptr) return false;
    if (!(p->flags & PF_PLAYER_ON_TURRET) && !entity_is_in_vehicle(e)) return false;
    return e->current_gun == nullptr || gun_weapon_type(e->current_gun) != WEAPON_FP_TURRET;
}

// Riders are looked up by handle, so a seat whose rider has been destroyed counts as empty.
bool seats_empty(const entity* e)
{
    for (int32_t i = 0; i < e->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (obj_from_handle(e->seats[i].rider) != nullptr) return false;
    return true;
}

bool ridden_by_local_player(const entity* e)
{
    if (Local_player_entity == nullptr) return false;
    for (int32_t i = 0; i < e->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (e->seats[i].rider == Local_player_entity->head.handle) return true;
    return false;
}

// Tells the killer and the victim, each only if a player. A player's suicide gives one message,
// and a bot's kill is told to its victim alone.
void kill_messages(entity* target, entity* attacker)
{
    if (!multiplayer() || attacker == nullptr) return;
    // Texts 543 and 545 are used as formats with one name as the argument, so a translation must
    // keep its single %s. Text 544 is shown as it stands.
    const char* you_killed = kill_text(543, "You killed %s");
    const char* yourself = kill_text(544, "You killed yourself");
    const char* killed_you = kill_text(545, "%s killed you");
    // A local copy, because fitting and sanitising change the text in place.
    char victim_name[64];
    std::snprintf(victim_name, sizeof victim_name, "%s", entity_display_name(target));
    if (multi_local_player_count() > 2) multi_fit_text(victim_name, Gr_font_hud, 80);
    // Names come from profiles and bot records: a `$` in one would read as a control token.
    hud_sanitize_name(victim_name);
    char name[64];
    char text[160];
    player* victim = obj_get_player(&target->head);
    if (player* k = obj_get_player(&attacker->head)) {
        if (target == attacker) {
            hud_add_message(yourself, k, 0, 0, nullptr);
            return;
        }
        if (victim != nullptr) {
            std::snprintf(name, sizeof name, "%s", k->name);
            hud_sanitize_name(name);
            std::snprintf(text, sizeof text, killed_you, name);
            hud_add_message(text, victim, 0, 0, nullptr);
        }
        // The killer hears of players and bots only; shooting an ordinary entity gives no message.
        if (victim != nullptr || target->bot != nullptr) {
            std::snprintf(text, sizeof text, you_killed, victim_name);
            hud_add_message(text, k, 0, 0, nullptr);
        }
    } else if (attacker->bot != nullptr && victim != nullptr) {
        std::snprintf(name, sizeof name, "%s", bot_name(attacker));
        hud_sanitize_name(name);
        std::snprintf(text, sizeof text, killed_you, name);
        hud_add_message(text, victim, 0, 0, nullptr);
    }
}

void kill_credit(entity* target, entity* attacker)
{
    weapon_stats* s = attacker != nullptr ? stats_of(attacker) : nullptr;
    if (s == nullptr) return;
    // Teams 0 and 3 count as enemy kills whatever the target is. On other teams only humanoids
    // count, so a team 2 vehicle adds nothing.
    const int32_t team = target->head.team;
    if (team == 0 || team == 3)
        stats_count_enemy_kill(s);
    else if (entity_is_humanoid(target))
        stats_count_other_kill(s);
}

// Each attached prop may fly off a body that dies whole.
void props_fly_off(entity* e)
{
    static const char* const NEVER[] = {"Back", "Grenade"};
    const int32_t head = entity_prop_point_by_name("Head");
    const int32_t face = entity_prop_point_by_name("Right_Face");
    // A prop point that is not found should match no slot: i starts at 0, so an index of -1
    // excludes nothing.
    int32_t skip[2] = {entity_prop_point_by_name(NEVER[0]), entity_prop_point_by_name(NEVER[1])};
    for (int32_t i = 0; i < ENTITY_BODY_PROP_POINTS; ++i) {
        if (e->prop_meshes[i] == nullptr || i == skip[0] || i == skip[1]) continue;
        if (i == head && ((e->entity_flags4 & EF4_HELMET_OFF) || Reduced_gore)) continue;
        if (i == face && Reduced_gore) continue;
        // Each remaining prop has a one in four chance, drawn separately, so several may fly off
        // or none.
        if (zq2::rand() % 4 == 0) entity_knock_off_prop(e, i, false);
    }
}

// A head shot knocks off a helmet or face plate.
void head_shot_prop(entity* e)
{
    const int32_t head = entity_prop_point_by_name("Head");
    const int32_t face = entity_prop_point_by_name("Right_Face");
    const bool h = head >= 0 && e->prop_meshes[head] != nullptr;
    const bool f = face >= 0 && e->prop_meshes[face] != nullptr;
    // A class that is not processed loses its helmet on the first head shot, whatever its life,
    // and its face plate is left alone.
    if (!(entity_class_flags(e) & ECF_PROCESSED)) {
        if (h) entity_knock_off_prop(e, head, true);
        return;
    }
    // Life is measured against the stored second maximum, with the general maximum as a fallback.
    // If neither is positive the ratio is 0, which lets a piece fall.
    const float saved = e->max_life[1] > 0.0f ? e->max_life[1] : entity_max_life(e);
    const float r = saved > 0.0f ? e->head.life / saved : 0.0f;
    // With both pieces on, one falls once life is at most 1.1 times the maximum: with a maximum of
    // 100, life 120 keeps both and life 90 drops the helmet. With a single piece left, it holds
    // until life is gone.
    if ((h && f && r > 1.1f) || ((!h || !f) && r > 0.0f)) return;
    const int32_t chosen = !f ? head : !h ? face : head;
    // Exactly one piece was worn, so this shot takes the last. From then on entity_hit_location
    // reports no more head hits.
    if (h != f) e->entity_flags4 |= EF4_PROTECTION_LOST;
    if (chosen >= 0) entity_knock_off_prop(e, chosen, true);
}

}  // namespace

// Returns 0 for a low hit, 1 for the body and 2 for the head. Without hit data, and for a player
// in single player, the answer is 1, which leaves damage unscaled.
int32_t entity_hit_location(const entity* e, const collide_hit* hit)
{
    if (hit == nullptr || (!multiplayer() && obj_get_player(&e->head) != nullptr)) return 1;
    vector3 lo, hi;
    entity_stance_box(e, &lo, &hi);
    // A box without height says nothing about where the hit landed.
    if (!(hi.y - lo.y > 1e-6f)) return 1;
    // The height of the hit as a share of the stance box. In a box from 0 to 2, a hit at 1.7 gives
    // 0.85, the head; one at 0.9 gives 0.45, a limb.
    const float h = (hit->hit_point.y - lo.y) / (hi.y - lo.y);
    const bool low_stance = entity_is_crouching(e) || entity_in_crouch_stance(e);
    if (e->entity_flags4 & EF4_PROTECTION_LOST) return low_stance || h >= 0.625f ? 1 : 0;
    // A crouching box is short, so the head starts lower, at 0.7, and there is no limb zone.
    if (low_stance) return h > 0.7f ? 2 : 1;
    return h > 0.8f ? 2 : h < 0.5f ? 0 : 1;
}

// Single player spreads the factors much wider: a hit of 20 on an enemy does 10 to a limb and 80
// to the head, against 16 and 25 in multiplayer.
float entity_location_factor(const entity* e, int32_t location)
{
    if (location == 1) return 1.0f;
    if (multiplayer()) return location == 0 ? 0.8f : 1.25f;
    if (location == 0) return 0.5f;
    return e == Local_player_entity ? 2.0f : 4.0f;
}

// Returns the damage after all scaling, not cut down to the life that was left, or 0 when the hit
// is refused. It lowers life and marks the death, but the dying itself starts in entity_frame.
float entity_damage(entity* e, float amount, object_handle source, int32_t kind, int32_t, const collide_hit* hit)
{
    // 1. Refusals.
    if ((e->entity_flags & EF_DEAD) || e->head.life <= 0.0f) return 0.0f;
    if (vehicle_refuses(e)) return 0.0f;
    if (entity_is_mech(e) && e->ai_mode == 1 && seats_empty(e)) return 0.0f;
    if (cheat_is_active(CHEAT_SUPER_HEALTH) && entity_is_vehicle(e) && ridden_by_local_player(e)) return 0.0f;
    // Null when the source is not an entity or no longer exists, so each use of the attacker below
    // is guarded.
    entity* attacker = entity_from_handle(source);
    player* target_player = obj_get_player(&e->head);
    bool blocked = false;
    // 2. Multiplayer refusals and attacker scales.
    if (multiplayer()) {
        if (entity_powerup_active(e, POWERUP_INVULNERABLE)) {
            entity_hit_flash(e, 2);
            return 0.0f;
        }
        if (attacker != nullptr) {
            // A bot's skill scales its damage from 0.75 to 1.25: 0 percent gives 0.75, 50 gives
            // 1.0 and 100 gives 1.25. The triple powerup multiplies on top, up to 3.75.
            if (attacker->bot != nullptr) amount *= 0.75f + 0.5f * float(bot_skill_percent(attacker)) / 100.0f;
            if (entity_powerup_active(attacker, POWERUP_TRIPLE)) amount *= 3.0f;
        }
        game_object* src = obj_from_handle(source);
        // The source is compared with the target first, so a player can still hurt himself while
        // friendly fire is off.
        if (multi_is_team_game() && !multi_friendly_fire() && src != nullptr && src != &e->head &&
            src->team == e->head.team)
            return 0.0f;
    } else if (attacker != nullptr && attacker->head.team == 2 && e->head.team == 2 &&
               (e->entity_flags & EF_FRIENDLY) && !(attacker->owner != nullptr && attacker->owner == target_player)) {
        // 3. Friendly fire: no harm, but it still hurts their feelings.
        amount = 0.0f;
        // No early return here: the flag makes the target raise its weapon and cry out below
        // although the amount is zero, and it keeps ai_on_damaged from being called for a target
        // that is not a player.
        blocked = true;
    }
    // 4. Hit location.
    const bool humanoid = entity_is_humanoid(e);
    int32_t location = 1;
    if (humanoid) {
        location = entity_hit_location(e, hit);
        amount *= entity_location_factor(e, location);
    }
    const float dealt = amount;
    // 5. Statistics.
    weapon_stats* attacker_stats = attacker != nullptr ? stats_of(attacker) : nullptr;
    if (attacker_stats != nullptr && kind != KIND_FIRE) {
        if (humanoid) {
            if (location == 2) {
                stats_count_head_hit(attacker_stats);
                // Life has not been lowered yet, so the kill is foreseen here, with the same 0.5
                // limit that step 13 uses.
                if (e->head.life - amount <= 0.5f) stats_count_head_kill(attacker_stats);
            } else if (location == 1) {
                stats_count_body_hit(attacker_stats);
            } else {
                stats_count_limb_hit(attacker_stats);
            }
        } else if (obj_get_player(&attacker->head) != nullptr) {
            stats_count_body_hit(attacker_stats);
        }
    }
    // 6. Mech warnings for the driver.
    const float life_before = e->head.life;
    if (entity_is_mech(e) && entity_is_player_driven(e)) {
        const float m = entity_max_life(e);
        // A warning sounds only on the hit that crosses its mark. With a maximum of 1000, going
        // from 520 to 490 crosses 500 and plays level 0; the next hit, from 490, does not repeat
        // it. One hit that crosses several marks plays only the gravest.
        const float n = float(int32_t(life_before - amount));
        if (n <= 0.03f * m && life_before > 0.03f * m) mech_play_warning(e, 2);
        else if (n <= 0.25f * m && life_before > 0.25f * m) mech_play_warning(e, 1);
        else if (n <= 0.5f * m && life_before > 0.5f * m) mech_play_warning(e, 0);
    }
    // 7. Drowning is refused until the player's timer is due.
    bool drowning_due = false;
    if (kind == KIND_DROWNING && target_player != nullptr) {
        if (timestamp_valid(target_player->drown_time) && !timestamp_elapsed(target_player->drown_time))
            return 0.0f;
        // Only a timer that is set and due forces the pain reactions below. With no timer set,
        // life still drops, but the reactions depend on the amount.
        drowning_due = timestamp_valid(target_player->drown_time);
        // Water comes from every side: all four damage-direction tints light.
        for (float& tint : target_player->hit_indicator_times)
            if (tint == 0.0f) tint = 1.0f;
    }
    // 8. Life.
    e->head.life -= amount;
    if (target_player != nullptr) stats_add_damage(&target_player->level_stats, amount);
    // 9. Instagib cheats.
    if (attacker != nullptr && obj_get_player(&attacker->head) != nullptr && !(e->entity_flags2 & EF2_NO_PAIN) &&
        ((kind == KIND_BULLET && cheat_is_active(CHEAT_INSTAGIB_AMMO)) ||
         (kind == KIND_EXPLOSION && cheat_is_active(CHEAT_INSTAGIB_EXPLOSIONS)))) {
        // Replaces the result of the ordinary subtraction. In multiplayer -10 is above the -100
        // that step 14 asks for, so the gib flag is set here directly.
        e->head.life = -10.0f;
        if (humanoid && gore_on()) e->entity_flags |= EF_GIB_ON_DEATH;
    }
    if (!multiplayer()) {
        // 10, 12.
        if (target_player != nullptr) player_use_health_kit(target_player);
        if (location == 2 && humanoid && gore_on() && !(e->entity_flags4 & EF4_HELMET_OFF)) head_shot_prop(e);
    } else if (attacker != nullptr) {
        // 11. Powerups of the attacker.
        if (attacker != e && entity_powerup_active(attacker, POWERUP_LEECH) && attacker->head.life < 100.0f) {
            // The attacker gains the scaled damage up to 100: at 90 life a hit of 30 gives 120,
            // cut to 100. An attacker already at 100 or more is not touched, so extra life is not
            // trimmed.
            attacker->head.life += amount;
            if (attacker->head.life > 100.0f) attacker->head.life = 100.0f;
        }
        if (entity_powerup_active(attacker, POWERUP_TRIPLE)) entity_hit_flash(e, 1);
        else if (entity_powerup_active(attacker, POWERUP_LEECH)) entity_hit_flash(e, 0);
    }
    // 13. A sliver of life is no life.
    if (e->head.life >= 0.0f && e->head.life <= 0.5f) e->head.life = -0.1f;
    // 14. Death.
    if (e->head.life <= 0.0f) {
        // A blast tears the body apart in multiplayer only when life falls below -100, and in
        // single player only when the entity is marked for it.
        if (kind == KIND_EXPLOSION && humanoid && gore_on() &&
            (multiplayer() ? e->head.life < -100.0f : (e->entity_flags4 & EF4_SP_GIB) != 0))
            e->entity_flags |= EF_GIB_ON_DEATH;
        if (!(e->entity_flags & EF_GIB_ON_DEATH)) props_fly_off(e);
        // Kept for the death that entity_frame starts when it finds life at zero or below.
        e->last_attacker = source;
        kill_credit(e, attacker);
        kill_messages(e, attacker);
    }
    // 15. Reactions.
    const bool processed = (entity_class_flags(e) & ECF_PROCESSED) != 0;
    const float max_life = entity_max_life(e);
    if (!processed && (amount > 5.0f || drowning_due || blocked)) entity_raise_weapon(e);
    // A voice needs more than a thousandth of full life, so 0.1 on a maximum of 100 stays silent.
    // A due drowning and a blocked friendly shot skip that test.
    if ((max_life > 0.0f && amount / max_life > 0.001f && kind != KIND_SILENT) || drowning_due || blocked)
        entity_voice_hurt(e);
    if (kind == KIND_FIRE && (e->entity_flags2 & EF2_CAUGHT_FIRE) && attacker != nullptr) {
        ai_flee_from(e, source, rand_float(3.0f, 5.0f));
        // Cleared so that the flight starts once, not again with each further burn.
        e->entity_flags2 &= ~EF2_CAUGHT_FIRE;
    }
    if (target_player != nullptr && life_before > 0.0f) player_note_hit(target_player);
    // When a player is hit, his companions are told in place of the player himself, even if the
    // hit was blocked or killed him.
    if (e->head.flags & OF_PLAYER) {
        for (entity* c = entity_ring_first(); c != nullptr; c = entity_ring_next(c))
            if (c != e && (c->entity_flags2 & EF2_COMPANION)) ai_on_damaged(c, source, amount, kind, 0);
    } else if (e->head.life > 0.0f && !blocked &&
               (kind != KIND_FIRE || (!processed && !(e->entity_flags2 & EF2_NO_PAIN)))) {
        ai_on_damaged(e, source, amount, kind, 0);
    }
    // 16.
    return dealt;
}

// Asks for one more than the life left, so that the target ends at -1 if the amount arrives
// unscaled. No hit data is passed.
void entity_kill_outright(entity* e, int32_t attacker)
{
    obj_apply_damage(e->head.handle, e->head.life + 1.0f, attacker, KIND_KILL, nullptr, -1);
    entity_play_squash_sound(e);
}

float entity_damage_factor(const entity* e)
{
    // The class's own damage factor: that of its first collision sphere (1 without spheres).
    if (e->cls == nullptr || e->cls->sphere_count < 1) return 1.0f;
    return e->cls->spheres[0].damage_factor;
}

// A direction outside the accepted range leaves the earlier death action as it was.
void entity_set_death_direction(entity* e, int32_t direction)
{
    // The directional deaths: blasts give 4-7, shots may give the head deaths 8 and 9.
    if (direction >= EA_DEATH_BLAST_FORWARD && direction <= EA_DEATH_HEAD_BACKWARD) e->ai.death_action = direction;
}

// Returns false when the point is out of range or already bare, so it can be called without
// checking. The slot is emptied before the debris is made, so the mesh is not drawn in both
// places.
bool entity_knock_off_prop(entity* e, int32_t prop_point, bool head_shot)
{
    if (prop_point < 0 || prop_point >= ENTITY_BODY_PROP_POINTS || e->prop_meshes[prop_point] == nullptr) return false;
    k3d_mesh* mesh = e->prop_meshes[prop_point];
    e->prop_meshes[prop_point] = nullptr;
    e->prop_tags[prop_point] = -1;
    if (prop_point == entity_prop_point_by_name("Head")) e->entity_flags4 |= EF4_HELMET_OFF;
    // It flies from where it sat on the drawn body.
    vector3 at = e->head.position, body = e->head.position;
    // The body is drawn at its position plus render_offset, so the tag has to be worked out from
    // there or the prop would start beside it.
    vector_add_in_place(&body, &e->render_offset);
    matrix3 orientation = e->head.orientation;
    const int32_t tag = e->cls != nullptr ? e->cls->body_prop_points[prop_point] : -1;
    obj_get_tag_world(&e->head, tag, &e->head.orientation, &body, &orientation, &at);
    vector3 velocity;
    if (head_shot) {
        vector3 axis;
        if (Local_player_entity != nullptr) {
            // Adding 1 to the height tilts a level look up to 45 degrees, so the prop flies up and
            // away from the local player. Without one, the direction is random.
            axis = Local_player_entity->head.orientation.forward;
            axis.y += 1.0f;
            vector_normalize_safe(&axis);
        } else {
            vector_random_unit(&axis);
        }
        vector3 direction;
        vector_random_in_cone(&direction, &axis, 0.992f);
        const vector3& v = e->head.physics.velocity;
        // Speed 4 in the chosen direction plus half the body's own motion: a body running at 6
        // adds 3.
        velocity = {4.0f * direction.x + 0.5f * v.x, 4.0f * direction.y + 0.5f * v.y, 4.0f * direction.z + 0.5f * v.z};
    } else {
        vector3 direction;
        vector_random_unit(&direction);
        velocity = {4.0f * direction.x, 4.0f * direction.y, 4.0f * direction.z};
    }
    debris_info info;
    debris_info_init(&info);
    info.mesh = mesh;
    debris_create(&at, &orientation, e->head.room, velocity.x, velocity.y, velocity.z, &info);
    return true;
}

void mech_play_warning(entity*, int32_t level)
{
    static const char* const ROWS[3] = {"Mech Damage Low", "Mech Damage Hi", "Mech Damage Critical"};
    if (level < 0 || level > 2) return;
    // Levels outside 0 to 2 have already been turned away, so the index fits the table; a name
    // without a foley row plays nothing.
    const int32_t row = foley_find(ROWS[level]);
    if (row >= 0) foley_play(row);
}

float entity_class_max_armour(int32_t class_index)
{
    return class_index >= 0 && class_index < Entity_class_count ? ENTITY_CLASS_MAX_ARMOUR : 0.0f;
}

// -1 stands for no entity, which a caller can tell apart from an entity with no armour, at 0.
float entity_get_armour(const entity* e) { return e != nullptr ? e->armour : -1.0f; }
