// What the entity frame, damage, death and the level's entity records do on the kit guard, stepped
// at 1/60 s: the fade under reduced gore, the corpse offset that follows the head bone while the
// position follows the death tag, vehicle smokes, hiding and showing the class effects; the
// attacker's damage factor, blast directions and the fall away from them, the corpse that replays
// its death animation, helmets knocked off by name; armour and followers from the level.
#include "tests/entities/humanoid_scene.h"
#include "tests/effects/effect_files.h"

#include <chrono>
#include <thread>

#include "core/localize.h"
#include "core/random.h"
#include "effects/debris.h"
#include "effects/effect_object.h"
#include "effects/effect_table.h"
#include "effects/particles.h"
#include "entities/ai_seams.h"
#include "entities/entity_death.h"
#include "entities/entity_eye.h"
#include "entities/motion.h"
#include "gameplay/foley.h"
#include "models/skeleton.h"
#include "multiplayer/multi.h"
#include "objects/corpse.h"
#include "objects/damage.h"
#include "objects/physics.h"
#include "tools/kit/bot_persona_writer.h"
#include "world/level_objects.h"

namespace {

struct EntitySeams : humanoid_scene {
    emitter_file file;
    kit_entity_class guard = kit_guard_class();

    void SetUp() override
    {
        humanoid_scene::SetUp();
        if (HasFatalFailure()) return;
        particle_pool_init();
        vfx_pool_init();
        effect_system_reset();
        effect_tbl_load_text("#Start\n"
                             "$Effect Name: \"l_fire_hg\" $VFX: \"puff.vfx\"\n"
                             "$Effect Name: \"l_smoke_blk_lg\" $VFX: \"puff.vfx\"\n"
                             "$Effect Name: \"glow\" $VFX: \"puff.vfx\"\n"
                             "#End\n",
                             "effects.tbl");
        pool_entry("puff.zqe", file);
        kit_entity_class chopper = guard;
        chopper.name = "chopper";
        chopper.flags = {"fly"};
        kit_entity_class glowing = guard;
        glowing.name = "glowing";
        glowing.effects = {"glow", "glow"};
        load({guard, chopper, glowing});
        // The start-up reads the bots' table as well; none of them plays here.
        const std::string bots = kit_bot_personas_table_text({});
        add_loose("bot_personas.tbl", std::vector<uint8_t>(bots.begin(), bots.end()));
        entity_system_init();  // the classes again, and the effect rows the entity frame uses
        Reduced_gore = 0;
        Multiplayer_active = 0;
        corpse_level_reset();
        debris_level_reset();
        zq2::srand(3);
        Frametime = Frametime_unscaled = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        Reduced_gore = 0;
        effect_tbl_load_text("#Start\n#End\n", "effects.tbl");
        humanoid_scene::TearDown();
    }
    // One frame of the body's animation and of the movement step, the pose taken as the physics
    // step takes it.
    static void fall_frame(entity* e)
    {
        service_anims();
        character_instance_process_anims(e->head.character, Frametime);
        e->head.physics.time_left = Frametime;
        e->head.physics.flags &= ~static_cast<uint32_t>(PF_INTEGRATED);
        entity_move_step(e);
        e->head.position.x = e->head.physics.position.x;
        e->head.position.z = e->head.physics.position.z;
    }
    // The animation reads the game frame services; the body's death animation is waited for
    // (the reads run in the background), so that the fall starts on the frame it is asked for.
    static void service_anims()
    {
        for (int i = 0; i < 1000 && anim_queue_count() > 0; ++i) anim_queue_service();
    }
    static void wait_for_death_animation(entity* e)
    {
        animation* a = anim_by_index(entity_death_animation(e));
        for (int i = 0; i < 5000 && a != nullptr && !anim_is_loaded(a); ++i) {
            anim_queue_service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(a != nullptr && anim_is_loaded(a));
    }
    static vector3 tag_world(entity* e, int32_t tag, const vector3& origin)
    {
        vector3 out;
        matrix3 m;
        character_instance_get_tag_world(e->head.character, tag, &e->head.orientation, &origin, &m, &out);
        return out;
    }
};

using EntityFrameSteps = EntitySeams;
using EntityDeathHooks = EntitySeams;
using EntityDamageHooks = EntitySeams;
using EntityFollowers = EntitySeams;

int32_t effect_count() { return effect_list_count(); }

}  // namespace

TEST_F(EntityFrameSteps, TheFadeLevelFallsOnlyUnderReducedGoreForADeadBody)
{
    const struct {
        bool reduced, dead, finished;
        bool fades;
    } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}};
    for (const auto& k : cases) {
        entity* e = create(0);
        Reduced_gore = k.reduced ? 1 : 0;
        if (k.dead) e->entity_flags |= EF_DEAD;
        e->head.character->finished = k.finished ? 1 : 0;
        for (int frame = 0; frame < 31; ++frame) entity_fade_step(e);
        EXPECT_EQ((e->entity_flags2 & EF2_FADING) != 0, k.fades) << k.reduced << k.dead << k.finished;
        // The first frame marks it at 1.0, the next thirty take a frame time each.
        if (k.fades) {
            EXPECT_NEAR(e->fade_level, 0.5f, 1e-4f);
        }
        obj_delete(&e->head);
    }
}

// While the dead guard falls, its position follows the head bone (the death tag) and the render
// offset undoes that, so the drawn body stays where it was killed.
TEST_F(EntityFrameSteps, TheCorpseOffsetFollowsTheHeadBone)
{
    entity* e = create(0, {0, 1, 0});
    ASSERT_GE(e->cls->head_bone, 0);
    e->head.life = -1.0f;
    entity_set_death_direction(e, EA_DEATH_BLAST_FORWARD);
    entity_die(e);
    ASSERT_EQ(e->death_action, EA_DEATH_BLAST_FORWARD);
    wait_for_death_animation(e);
    const vector3 killed_at = e->head.position;
    for (int frame = 0; frame < 60; ++frame) {
        fall_frame(e);
        entity_corpse_offset_step(e);
        const vector3 drawn = {e->head.position.x + e->render_offset.x, e->head.position.y,
                               e->head.position.z + e->render_offset.z};
        EXPECT_NEAR(drawn.x, killed_at.x, 0.02f) << frame;
        EXPECT_NEAR(drawn.z, killed_at.z, 0.02f) << frame;
        const vector3 head = tag_world(e, e->cls->head_bone, drawn);
        EXPECT_NEAR(e->head.position.x, head.x, 0.01f) << frame;
        EXPECT_NEAR(e->head.position.z, head.z, 0.01f) << frame;
    }
    // Down on its face and kept there: the head, and with it the body's position, lies ahead of
    // where it stood, and the dying step now leaves a corpse in that pose.
    EXPECT_GT(e->head.position.z, killed_at.z + 0.25f);
    EXPECT_FALSE(entity_action_playing(e, EA_DEATH_BLAST_FORWARD));
    const float head_down = tag_world(e, e->cls->head_bone, e->head.position).y;
    entity_dying_frame(e);
    corpse_object* corpse = corpse_list_first();
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(corpse->head.character, nullptr);  // the body's instance, taken over
    vector3 lying;
    matrix3 m;
    character_instance_process_anims(corpse->head.character, Frametime);
    character_instance_get_tag_world(corpse->head.character, e->cls->head_bone, &corpse->head.orientation,
                                     &corpse->head.position, &m, &lying);
    EXPECT_NEAR(lying.y, head_down, 0.05f) << "the corpse stood up again";
    // A body kept where it fell has no offset.
    entity* kept = create(0, {3, 1, 0});
    kept->entity_flags |= EF_DEAD;
    kept->entity_flags4 |= EF4_KEEP_BODY;
    entity_frame(kept);
    EXPECT_EQ(kept->render_offset.z, 0.0f);
}

// A chopper no player drives smokes below 0.75 of its life and burns below 0.4, each once, at one
// "effect_%d" point chosen for good.
TEST_F(EntityFrameSteps, VehiclesSmokeAndBurnOnceAsTheyLoseLife)
{
    entity* e = create(1);
    strcpy(e->cls->skeleton, "Chopper");
    const struct {
        float life;
        int smoke, fire;
    } steps[] = {{90, 0, 0}, {70, 1, 0}, {60, 1, 0}, {35, 1, 1}, {10, 1, 1}};
    for (const auto& k : steps) {
        e->head.life = k.life;
        entity_vehicle_damage_effects(e);
        entity_vehicle_damage_effects(e);
        EXPECT_EQ(effect_from_handle(e->damage_effects[1]) != nullptr, k.smoke == 1) << k.life;
        EXPECT_EQ(effect_from_handle(e->damage_effects[0]) != nullptr, k.fire == 1) << k.life;
        EXPECT_EQ(effect_count(), k.smoke + k.fire) << k.life;
    }
    EXPECT_GE(e->damage_effect_point, 1);
    EXPECT_LE(e->damage_effect_point, 4);
    // The guard's skeleton is no vehicle's: nothing.
    entity* g = create(0);
    g->head.life = 10.0f;
    entity_vehicle_damage_effects(g);
    EXPECT_EQ(g->damage_effects[0], OBJ_HANDLE_NONE);
    strcpy(e->cls->skeleton, "humanoid");
}

TEST_F(EntityFrameSteps, HidingAndShowingKeepTheClassEffects)
{
    entity* e = create(2);
    ASSERT_EQ(e->attached_effect_count, 2);
    const object_handle first = e->attached_effects[0];
    obj_hide(&e->head);
    EXPECT_EQ(e->attached_effect_count, 0);
    EXPECT_TRUE(effect_from_handle(first) == nullptr || (effect_from_handle(first)->head.flags & OF_DELETED));
    obj_unhide(&e->head);
    ASSERT_EQ(e->attached_effect_count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        effect_object* fx = effect_from_handle(e->attached_effects[i]);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->head.host, e->head.handle);
    }
    // Shown again without a hide: not doubled.
    e->head.flags |= OF_HIDDEN;
    obj_unhide(&e->head);
    EXPECT_EQ(e->attached_effect_count, 2);
    // A kept body forgets what the level held on it.
    e->prop_meshes[0] = reinterpret_cast<k3d_mesh*>(&file);
    entity_clear_attached(e);
    EXPECT_EQ(e->attached_effect_count, 0);
    EXPECT_EQ(e->prop_meshes[0], nullptr);
}

// The attacker's class sets its damage factor, through the dispatcher.
TEST_F(EntityDamageHooks, TheAttackersClassFactorScalesItsDamage)
{
    entity* attacker = create(0, {0, 1, 0});
    entity* target = create(1, {3, 1, 0});
    const float factors[] = {1.0f, 2.5f, 0.5f};
    for (float f : factors) {
        attacker->cls->spheres[0].damage_factor = f;
        EXPECT_FLOAT_EQ(entity_damage_factor(attacker), f);
        target->head.life = 100.0f;
        obj_apply_damage(target->head.handle, 10.0f, attacker->head.handle, 0, nullptr, -1);
        EXPECT_NEAR(target->head.life, 100.0f - 10.0f * f, 1e-4f) << f;
    }
    attacker->cls->spheres[0].damage_factor = 1.0f;
    // Without spheres the factor is 1.
    const int32_t spheres = attacker->cls->sphere_count;
    attacker->cls->sphere_count = 0;
    EXPECT_FLOAT_EQ(entity_damage_factor(attacker), 1.0f);
    attacker->cls->sphere_count = spheres;
}

// A blast that kills gives the side it came from; the guard dies falling away from it.
TEST_F(EntityDamageHooks, ABlastSetsTheDeathDirectionAndTheBodyFallsAway)
{
    const struct {
        vector3 blast;
        int32_t action;
        float dz, dx;  // where the head ends up from where it stood
    } cases[] = {{{0, 1, -1.5f}, EA_DEATH_BLAST_FORWARD, 1, 0},
                 {{0, 1, 1.5f}, EA_DEATH_BLAST_FORWARD + 1, -1, 0},
                 {{-1.5f, 1, 0}, EA_DEATH_BLAST_FORWARD + 2, 0, 1},
                 {{1.5f, 1, 0}, EA_DEATH_BLAST_FORWARD + 3, 0, -1}};
    for (const auto& k : cases) {
        entity* e = create(0, {0, 1, 0});
        e->head.life = 20.0f;
        const vector3 at = e->head.position;
        obj_blast_damage(e->head.room, &k.blast, 500.0f, 4.0f, OBJ_HANDLE_NONE, 3);
        EXPECT_EQ(e->ai.death_action, k.action);
        entity_frame(e);  // the death step
        ASSERT_TRUE(entity_is_dead(e));
        EXPECT_EQ(e->death_action, k.action);
        wait_for_death_animation(e);
        for (int frame = 0; frame < 60; ++frame) fall_frame(e);  // the 0.8 s fall and a while after
        if (k.dz != 0) {
            EXPECT_GT((e->head.position.z - at.z) * k.dz, 0.25f) << k.action;
        }
        if (k.dx != 0) {
            EXPECT_GT((e->head.position.x - at.x) * k.dx, 0.25f) << k.action;
        }
        obj_delete(&e->head);
    }
    // Only the directional deaths are taken.
    entity* e = create(0);
    for (int32_t d : {3, 10, -1}) {
        e->ai.death_action = -1;
        entity_set_death_direction(e, d);
        EXPECT_EQ(e->ai.death_action, -1) << d;
    }
    entity_set_death_direction(e, EA_DEATH_HEAD_BACKWARD);
    EXPECT_EQ(e->ai.death_action, EA_DEATH_HEAD_BACKWARD);
}

// The corpse takes the death animation, the body's centre tag and the offset, and replays the
// animation to its end by the skeleton's name: the body lies down.
TEST_F(EntityDeathHooks, TheCorpseReplaysItsDeathAnimationToTheLastPose)
{
    entity* e = create(0, {0, 1, 0});
    e->head.life = -1.0f;
    entity_set_death_direction(e, EA_DEATH_BLAST_FORWARD);
    entity_die(e);
    const int32_t anim = entity_death_animation(e);
    ASSERT_GE(anim, 0);
    wait_for_death_animation(e);
    const char* name = skeleton_anim_name(e->head.character->base->skel, anim_by_index(anim));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "death_blast_forward");
    EXPECT_EQ(entity_body_centre_tag(e), e->cls->lower_spine_bone);
    EXPECT_GE(entity_body_centre_tag(e), 0);
    e->render_offset = {0.1f, 0, -0.2f};
    const int32_t head = e->cls->head_bone;
    const float standing_head = tag_world(e, head, e->head.position).y;
    corpse_object* c = corpse_create(e, &e->head.position, &e->head.orientation, false, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->animation, anim);
    EXPECT_EQ(c->tag, e->cls->lower_spine_bone);
    EXPECT_FLOAT_EQ(c->offset.z, -0.2f);
    EXPECT_TRUE(c->corpse_flags & CORPSE_PLAY_DEATH);
    corpse_do_frame(c);
    EXPECT_FALSE(c->corpse_flags & CORPSE_PLAY_DEATH);
    vector3 lying;
    matrix3 m;
    character_instance_get_tag_world(c->head.character, head, &c->head.orientation, &c->head.position, &m, &lying);
    EXPECT_LT(lying.y, standing_head - 0.8f) << "the head lies low at the fall's last pose";
    // A scripted death names its animation; no death at all names none.
    entity* s = create(0, {4, 1, 0});
    s->entity_flags2 |= EF2_SCRIPTED_DEATH;
    strcpy(s->death_anim, "death_blast_left");
    EXPECT_STREQ(skeleton_anim_name(s->head.character->base->skel, anim_by_index(entity_death_animation(s))),
                 "death_blast_left");
    entity* n = create(0, {-4, 1, 0});
    EXPECT_EQ(entity_death_animation(n), -1);
    // The humanoid class is drawn in its own vision mode.
    EXPECT_TRUE(entity_class_render_flags(e->cls) & ECF_HUMANOID);
}

// A head shot knocks the helmet at "Head" off as debris and marks it off; a second shot finds none.
TEST_F(EntityDeathHooks, AHeadShotKnocksTheHelmetOffByName)
{
    entity* e = create(0, {0, 1, 0});
    const int32_t head = entity_prop_point_by_name("Head");
    ASSERT_EQ(head, 0);
    k3d_mesh helmet{};
    e->prop_meshes[head] = &helmet;
    e->prop_tags[head] = 0;
    vector3 lo, hi;
    entity_stance_box(e, &lo, &hi);
    collide_hit hit{};
    hit.hit_point = {0, lo.y + 0.95f * (hi.y - lo.y), 0};
    const int before = debris_count();
    obj_apply_damage(e->head.handle, 5.0f, OBJ_HANDLE_NONE, 1, &hit, -1);
    EXPECT_EQ(e->prop_meshes[head], nullptr);
    EXPECT_TRUE(e->entity_flags4 & EF4_HELMET_OFF);
    ASSERT_EQ(debris_count(), before + 1);
    debris_chunk* chunk = debris_first();
    while (debris_next(chunk) != nullptr) chunk = debris_next(chunk);
    EXPECT_EQ(chunk->mesh, &helmet);
    EXPECT_GT(chunk->velocity.y, 0.0f) << "a helmet shot off flies up";
    EXPECT_FALSE(entity_knock_off_prop(e, head, true));
    // A prop elsewhere flies off at 4 units a second.
    k3d_mesh goggles{};
    const int32_t point = entity_prop_point_by_name("Goggles");
    e->prop_meshes[point] = &goggles;
    ASSERT_TRUE(entity_knock_off_prop(e, point, false));
    chunk = debris_first();
    while (debris_next(chunk) != nullptr) chunk = debris_next(chunk);
    EXPECT_NEAR(vector_length(&chunk->velocity), 4.0f, 1e-3f);
    debris_level_reset();
}

// Armour from the level record, clamped to the class maximum by the reader's hook, and read by
// the armour watchers.
TEST_F(EntityDamageHooks, ArmourComesFromTheLevelClampedToTheClassMaximum)
{
    ASSERT_NE(Level_object_calls.entity_class_max_armour, nullptr);
    EXPECT_FLOAT_EQ(Level_object_calls.entity_class_max_armour(0), ENTITY_CLASS_MAX_ARMOUR);
    EXPECT_FLOAT_EQ(Level_object_calls.entity_class_max_armour(99), 0.0f);
    entity* plain = create(0);
    EXPECT_FLOAT_EQ(entity_get_armour(plain), 0.0f);
    EXPECT_FLOAT_EQ(entity_get_armour(nullptr), -1.0f);
    const struct {
        float in, kept;
    } cases[] = {{-1.0f, 0.0f}, {40.0f, 40.0f}};
    for (const auto& k : cases) {
        level_entity_record r{};
        r.class_index = 0;
        r.position = {0, 1, 2};
        matrix_identity(&r.orientation);
        r.life = -1.0f;
        r.armour = k.in;
        entity* e = entity_create_from_level(&r);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(entity_get_armour(e), k.kept) << k.in;
    }
}

// A leader takes three followers; a fourth is refused and keeps no leader; a uid nobody has is
// left alone.
TEST_F(EntityFollowers, ALeaderTakesThreeAndRefusesAFourth)
{
    ASSERT_NE(Level_object_calls.entity_add_follower, nullptr);
    entity* leader = create(0, {0, 1, 0});
    leader->head.uid = 700;
    entity* followers[4];
    for (int i = 0; i < 4; ++i) followers[i] = create(0, {2.0f * (i + 1), 1, 0});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Level_object_calls.entity_add_follower(700, followers[i]), leader->head.handle);
        EXPECT_EQ(followers[i]->ai.squad_leader, leader->head.handle);
    }
    EXPECT_EQ(Level_object_calls.entity_add_follower(700, followers[3]), -2);
    EXPECT_EQ(followers[3]->ai.squad_leader, OBJ_HANDLE_NONE);
    ASSERT_EQ(leader->ai.squad_count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(leader->ai.squad[i], followers[i]->head.handle);
    EXPECT_EQ(Level_object_calls.entity_add_follower(701, followers[3]), OBJ_HANDLE_NONE);
}
