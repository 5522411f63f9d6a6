// The eye by stance, the weapon prop points, coronas on their own prop points and the
// spine-bending switch, on the kit humanoid.
#include "tests/entities/humanoid_scene.h"

#include <cmath>

#include "core/console.h"
#include "effects/glare.h"
#include "entities/ai_seams.h"
#include "entities/entity_eye.h"
#include "entities/motion.h"
#include "objects/object_frame.h"
#include "gameplay/level.h"
#include "player_weapons/player.h"

namespace {

struct EntityEye : humanoid_scene {
    float saved_level_time = Level_time;
    void SetUp() override
    {
        humanoid_scene::SetUp();
        kit_entity_class body = kit_guard_class("burke");
        body.flags.push_back("mouselook");
        load({kit_guard_class(), body});
    }
    void TearDown() override
    {
        Level_time = saved_level_time;
        Spine_bending_enabled = true;
        humanoid_scene::TearDown();
    }
};

}  // namespace

TEST_F(EntityEye, TheStanceChoosesTheEyeAndADeadEyeStays)
{
    entity* e = create(0);
    const entity_class& c = *e->cls;
    const struct {
        uint32_t flags, flags2;
        int stance;
    } cases[] = {{0, 0, 0}, {EF_CROUCHING, 0, 1}, {0, EF2_LEAN_LEFT, 2}, {0, EF2_LEAN_RIGHT, 3}};
    for (const auto& k : cases) {
        e->entity_flags = k.flags;
        e->entity_flags2 = k.flags2;
        const vector3 before = e->eye_position;
        entity_update_eye(e, false);
        EXPECT_EQ(e->previous_eye_position.y, before.y);
        EXPECT_NEAR(e->eye_position.x, e->head.position.x + c.eye_offsets[k.stance].x, 1e-5f) << k.stance;
        EXPECT_NEAR(e->eye_position.y, e->head.position.y + c.eye_offsets[k.stance].y, 1e-5f) << k.stance;
    }
    const vector3 kept = e->eye_position;
    e->entity_flags = EF_DEAD;
    e->head.position.y += 3.0f;
    entity_update_eye(e, true);
    EXPECT_EQ(e->eye_position.y, kept.y);
}

// The bodiless player's eye eases over the 200 ms stance timer by sqrt(1 - left / 200).
TEST_F(EntityEye, TheStanceTimerFollowsTheSquareRootLaw)
{
    entity* e = create(1, {0, 1, 0}, ENTITY_CREATE_PLAYER);
    ASSERT_EQ(e->head.character, nullptr);
    player owner{};
    e->owner = &owner;
    Level_time = 5.0f;
    entity_update_eye(e, true);
    const float stand = e->cls->eye_offsets[0].y, crouch = e->cls->eye_offsets[1].y;
    EXPECT_NEAR(e->eye_position.y - e->head.position.y, stand, 1e-5f);
    e->entity_flags |= EF_CROUCHING;
    timestamp_set(e->stance_timer, 200);
    for (int ms : {50, 50, 60, 40}) {
        step_ms(ms);
        entity_update_eye(e, false);
        const int left = timestamp_time_left(e->stance_timer);
        const float t = left > 0 ? std::sqrt(1.0f - left / 200.0f) : 1.0f;
        EXPECT_NEAR(e->eye_position.y - e->head.position.y, stand + (crouch - stand) * t, 1e-4f) << left;
    }
    EXPECT_NEAR(e->eye_position.y - e->head.position.y, crouch, 1e-5f);
    // Without its player record the body's eye is left alone.
    e->owner = nullptr;
    e->head.position.y += 1.0f;
    const float kept = e->eye_position.y;
    entity_update_eye(e, true);
    EXPECT_EQ(e->eye_position.y, kept);
}

TEST_F(EntityEye, WeaponPropPointsBeyondTheClassCountAreRefused)
{
    entity* e = create(0);
    ASSERT_EQ(e->cls->weapon_point_count, 1);
    vector3 at;
    matrix3 m;
    ASSERT_TRUE(entity_get_prop_point(e, 0, &at, &m));
    vector3 tag;
    matrix3 tag_m;
    character_instance_get_tag_world(e->head.character, e->cls->weapon_points[0], &e->head.orientation,
                                     &e->head.position, &tag_m, &tag);
    EXPECT_NEAR(at.x, tag.x, 1e-5f);
    EXPECT_NEAR(at.z, tag.z, 1e-5f);
    for (int32_t index : {1, 3, -1}) EXPECT_FALSE(entity_get_prop_point(e, index, &at, &m)) << index;
}

// Each corona sits on the prop point it was made for, whatever the list's order.
TEST_F(EntityEye, CoronasFollowTheirOwnPropPoints)
{
    entity* e = create(0);
    glare a{}, b{};
    const int32_t head = e->cls->body_prop_points[0], chest = e->cls->body_prop_points[18];
    ASSERT_GE(head, 0);
    ASSERT_GE(chest, 0);
    e->glares[0] = &b;
    e->glare_points[0] = chest;
    e->glares[1] = &a;
    e->glare_points[1] = head;
    e->glare_count = 2;
    vector3 to = {3, 1, 4};
    obj_set_position(&e->head, &to);
    vector3 want_head, want_chest;
    matrix3 m;
    character_instance_get_tag_world(e->head.character, head, &e->head.orientation, &to, &m, &want_head);
    character_instance_get_tag_world(e->head.character, chest, &e->head.orientation, &to, &m, &want_chest);
    EXPECT_NEAR(a.position.y, want_head.y, 1e-5f);
    EXPECT_NEAR(b.position.y, want_chest.y, 1e-5f);
    EXPECT_NEAR(b.position.z, want_chest.z, 1e-5f);
    EXPECT_GT(a.position.y, b.position.y);
    e->glare_count = 0;
}

TEST_F(EntityEye, SpineBendingTogglesOrTakesABool)
{
    ASSERT_TRUE(Spine_bending_enabled);
    EXPECT_EQ(console_execute("spine_bending"), 0);
    EXPECT_FALSE(Spine_bending_enabled);
    console_execute("spine_bending");
    EXPECT_TRUE(Spine_bending_enabled);
    console_execute("spine_bending false");
    EXPECT_FALSE(Spine_bending_enabled);
    console_execute("spine_bending true");
    EXPECT_TRUE(Spine_bending_enabled);
}

// A player on a fixed gun looks along the gun, turned by the player's view angles.
TEST_F(EntityEye, TheRiderOfAFixedGunLooksWithinTheGunsFrame)
{
    entity* e = create(1, {0, 1, 0}, ENTITY_CREATE_PLAYER);
    player owner{};
    owner.flags = PF_PLAYER_ON_TURRET;
    e->owner = &owner;
    game_object* gun = obj_scene::body(OBJ_CLUTTER, {0, 1, 0}, 0.5f, 0, 10.0f, room);
    matrix_from_angles(&gun->orientation, 0.0f, 0.0f, 90.0f * 3.14159265f / 180.0f);  // facing +x
    e->head.host = gun->handle;
    e->view_angles = {0.0f, 0.0f, 0.0f};
    entity_update_eye(e, false);
    EXPECT_NEAR(e->eye_orientation.forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(e->eye_position.y - e->head.position.y, e->cls->eye_offsets[0].y, 1e-5f);
    e->view_angles = {-0.5f, 0.0f, 0.0f};  // looking up
    entity_update_eye(e, false);
    EXPECT_NEAR(e->eye_orientation.forward.y, std::sin(0.5f), 1e-4f);
    EXPECT_NEAR(e->eye_orientation.forward.x, std::cos(0.5f), 1e-4f);
    e->head.host = OBJ_HANDLE_NONE;
}

// A motion blend into or out of a crouch state moves the eye by the blend's elapsed share, frame
// by frame at 1/60 s; a blend between two upright states leaves the stance's own offset.
TEST_F(EntityEye, TheCrouchBlendCarriesTheEyeOverItsDuration)
{
    entity* e = create(0);
    const float stand = e->cls->eye_offsets[0].y, crouch = e->cls->eye_offsets[1].y;
    const auto offset = [e] { return e->eye_position.y - e->head.position.y; };
    const struct {
        int32_t from, to;
        float start, end;  // the share of the way from standing to crouching
    } cases[] = {{ES_STAND, ES_CROUCH, 0.0f, 1.0f}, {ES_ATTACK_CROUCH, ES_STAND, 1.0f, 0.0f}};
    for (const auto& k : cases) {
        e->ai.motion_state = k.from;
        e->ai.motion_next = -1;
        entity_set_motion_state(e, k.to, 0.25f);
        entity_crouch_blend_state blend;
        ASSERT_TRUE(entity_crouch_blend(e, &blend));
        EXPECT_EQ(blend.toward_crouch, k.to == ES_CROUCH);
        for (int frame = 1; frame < 15; ++frame) {
            e->ai.motion_blend_elapsed = frame / 60.0f;  // what the motion step advances by the frame time
            entity_update_eye(e, false);
            const float share = k.start + (k.end - k.start) * (frame / 60.0f) / 0.25f;
            EXPECT_NEAR(offset(), stand + (crouch - stand) * share, 1e-4f) << k.from << " frame " << frame;
        }
    }
    e->ai.motion_state = ES_STAND;
    entity_set_motion_state(e, ES_WALK, 0.25f);
    entity_crouch_blend_state none;
    EXPECT_FALSE(entity_crouch_blend(e, &none));
    entity_update_eye(e, false);
    EXPECT_NEAR(offset(), stand, 1e-5f);
}

// Others see, shoot and are seen from the eye; what is carried on the body follows the drawn body.
TEST_F(EntityEye, TheEyeIsWhereOthersLookFromAndTheOffsetIsTheDrawnBodys)
{
    entity* e = create(0, {2, 1, 3});
    vector3 eye;
    entity_get_eye_position(e, &eye);
    EXPECT_NEAR(eye.y, 1.0f + e->cls->eye_offsets[0].y, 1e-5f);
    vector3 view;
    ASSERT_TRUE(obj_get_view_position(&e->head, &view));
    EXPECT_EQ(view.y, eye.y);
    vector3 offset;
    entity_eye_offset(e, &offset);
    EXPECT_EQ(offset.x, 0.0f);
    e->render_offset = {0.5f, 0, -0.25f};
    entity_eye_offset(e, &offset);
    EXPECT_EQ(offset.x, 0.5f);
    EXPECT_EQ(offset.z, -0.25f);

    // Placed elsewhere, the eye goes with the body and the last frame's eye stays the previous one.
    e->render_offset = {0, 0, 0};
    entity_update_eye(e, false);
    const vector3 before = e->eye_position;
    const vector3 to = {2, 1, 5};
    obj_set_position(&e->head, &to);
    EXPECT_NEAR(e->eye_position.z, 5.0f + e->cls->eye_offsets[0].z, 1e-5f);
    EXPECT_EQ(e->previous_eye_position.z, before.z);
}

// The players' eyes sink 0.067 once a frame, after the entity frame placed them; a dead eye stays.
TEST_F(EntityEye, TheObjectFrameLowersThePlayersEyeOnce)
{
    entity* e = create(1, {0, 1, 0}, ENTITY_CREATE_PLAYER);
    player owner{};
    owner.entity_handle = e->head.handle;
    e->owner = &owner;
    player* saved = Main_player;
    Main_player = &owner;
    Level_time = 5.0f;
    Frametime = Frametime_unscaled = 1.0f / 60.0f;
    for (int frame = 0; frame < 3; ++frame) {
        obj_do_frame();
        EXPECT_NEAR(e->eye_position.y - e->head.position.y, e->cls->eye_offsets[0].y - 0.067f, 1e-4f) << frame;
    }
    const float kept = e->eye_position.y;
    e->entity_flags |= EF_DEAD;
    entity_lower_eye(e, 0.067f);
    EXPECT_EQ(e->eye_position.y, kept);
    Main_player = saved;
    e->owner = nullptr;
}

TEST_F(EntityEye, BodyPropPointsAreFoundByName)
{
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"Head", 0}, {"right_face", 2}, {"Chest", 18}, {"Grenade", 15}, {"Nose", -1}, {"", -1}};
    for (const auto& k : cases) EXPECT_EQ(entity_prop_point_by_name(k.name), k.index) << k.name;
    EXPECT_EQ(entity_prop_point_by_name(nullptr), -1);
}
