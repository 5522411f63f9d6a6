// The four camera slots and the camera modes.
#include <cmath>

#include "player_weapons/camera.h"
#include "tests/audio_input/input_test_support.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Places an entity, attaches its player to a camera slot, chooses a mode, and checks the position
// and orientation that camera_do_frame or camera_update leaves in the camera. Kick and shake end
// by the test clock, which advance() moves in milliseconds, while orbit and freelook step by
// Frametime. Debug_target is a global that the orbit and fixed modes read, so the tests that set
// it clear it again. CameraFreelook adds the input layer, since freelook reads the controller's
// buttons as well as the camera's own movement record.
struct Camera : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    player_camera* cam = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({1, 0, 2});
        p = main_with(e);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null cam.
        ASSERT_EQ(camera_attach_player(p), 0);
        cam = p->camera;
    }
};

TEST_F(Camera, SlotsAreSharedOutToFourPlayersAndAFifthKeepsANullCamera)
{
    EXPECT_EQ(cam, &Camera_slots[0]);
    EXPECT_EQ(cam->head.type, OBJ_CAMERA);
    EXPECT_TRUE(cam->head.flags & OF_FIXED_ROOM);
    EXPECT_EQ(camera_attach_player(p), -1) << "a player holds one slot";
    player* others[4];
    // With the fixture's player in slot 0, these three take slots 1 to 3, and the next player
    // finds none free.
    for (int i = 0; i < 3; ++i) {
        others[i] = player_create(i < 2);
        EXPECT_EQ(camera_attach_player(others[i]), i + 1);
    }
    others[3] = player_create(false);
    EXPECT_EQ(camera_attach_player(others[3]), -1);
    EXPECT_EQ(others[3]->camera, nullptr);
    // Every camera operation takes the null camera.
    camera_update(nullptr);
    camera_shake(nullptr, 1.0f, 1.0f);
    camera_kick(nullptr, 5.0f, 1.0f);
    EXPECT_FALSE(camera_set_first_person(nullptr));
    EXPECT_FALSE(camera_set_third_person(nullptr));
    EXPECT_EQ(camera_get_target(nullptr), OBJ_HANDLE_NONE);
    EXPECT_EQ(camera_get_room(nullptr), nullptr);
    camera_detach(&Camera_slots[2]);
    EXPECT_FALSE(camera_slot_in_use(2));
    others[2]->camera = nullptr;
    // Slots 0, 1 and 3 are still held, so the freed slot 2 is the one place left.
    EXPECT_EQ(camera_attach_player(others[3]), 2);
}

TEST_F(Camera, FirstPersonFollowsTheEyeAndFreezesWhereTheEntityDied)
{
    ASSERT_TRUE(camera_set_first_person(cam));
    EXPECT_EQ(camera_get_target(cam), e->head.handle);
    EXPECT_EQ(camera_get_room(cam), room);
    e->eye_position = {3, 2, 4};
    matrix_from_angles(&e->eye_orientation, 0.2f, 0.0f, 1.0f);
    camera_do_frame();
    vector3 at;
    camera_get_pos(cam, &at);
    EXPECT_FLOAT_EQ(at.x, 3.0f);
    EXPECT_FLOAT_EQ(at.z, 4.0f);
    matrix3 o;
    camera_get_orient(cam, &o);
    EXPECT_FLOAT_EQ(o.forward.x, e->eye_orientation.forward.x);
    bool main_known = camera_main_position(&at);
    EXPECT_TRUE(main_known);

    e->entity_flags |= EF_DEAD;
    // The eye moves after the death flag is set. A camera that still followed it would read 9
    // instead of the 3 kept from the last living frame.
    e->eye_position = {9, 9, 9};
    camera_do_frame();
    camera_get_pos(cam, &at);
    EXPECT_FLOAT_EQ(at.x, 3.0f) << "the view stays where the eyes were";
}

TEST_F(Camera, AKickStartsAtItsAngleSwingsAndEndsAtZero)
{
    // The angle is in radians, and the second argument h is the part of the kick still to come: 1
    // at the start, 0 at the end.
    const float a = 0.1f;
    EXPECT_FLOAT_EQ(camera_kick_angle(a, 1.0f), a);
    EXPECT_FLOAT_EQ(camera_kick_angle(a, 0.0f), 0.0f);
    // g(2g + 1) runs from 0 to 3 as h falls: three cosine periods, decaying with h cubed.
    int sign_changes = 0;
    float last = camera_kick_angle(a, 1.0f);
    for (int i = 99; i >= 0; --i) {
        const float now = camera_kick_angle(a, i / 100.0f);
        // A cosine crosses zero twice in a period, so three periods give the six changes expected
        // below. The exact 0 at h = 0 is not counted as a crossing.
        if ((now < 0) != (last < 0) && now != 0.0f) ++sign_changes;
        // The swing must stay inside the envelope a * h^3: at h = 0.5 that is 0.1 * 0.125 =
        // 0.0125.
        EXPECT_LE(std::fabs(now), a * std::pow(i / 100.0f, 3.0f) + 1e-6f);
        last = now;
    }
    EXPECT_EQ(sign_changes, 6);

    // Played on the camera: the pitch at the start of the kick, none once it has passed.
    camera_set_first_person(cam);
    camera_kick(cam, 10.0f, 0.5f);
    // The caller gives degrees and the camera stores radians: 10 becomes about 0.1745.
    EXPECT_NEAR(cam->kick_angle, 10.0f * 0.017453292f, 1e-7);
    camera_do_frame();
    // The clock has not moved since the kick, so h is still 1. The forward vector has length 1, so
    // the arcsine of its y is the pitch.
    EXPECT_NEAR(std::asin(cam->head.orientation.forward.y), cam->kick_angle, 1e-3)
        << "kicked up by the full angle";
    // Exactly the 0.5 s of the kick. The next frame must unset the end time, leaving the eye's
    // plain view along +z.
    advance(500);
    camera_do_frame();
    EXPECT_FALSE(timestamp_valid(cam->kick_end));
    EXPECT_FLOAT_EQ(cam->head.orientation.forward.z, 1.0f);
}

TEST_F(Camera, AShakeDecaysInItsLastSecond)
{
    camera_set_first_person(cam);
    camera_shake(cam, 0.000001f, 1.0f);
    EXPECT_FALSE(timestamp_valid(cam->shake_end)) << "too small to store";
    camera_shake(cam, 0.2f, 1.5f);
    EXPECT_EQ(timestamp_time_left(cam->shake_end), 1500);
    camera_do_frame();
    EXPECT_FLOAT_EQ(cam->shake_amplitude, 0.2f) << "more than a second left";
    EXPECT_LT(cam->head.orientation.forward.z, 1.0f) << "the view moved within the cone";
    // The amplitude bounds how far forward.z may drop: 1 - 0.2 = 0.8. The shake may point anywhere
    // inside that cone, so the test checks limits and not a direction.
    EXPECT_GE(cam->head.orientation.forward.z, 0.8f - 1e-5f);
    advance(600);
    camera_do_frame();
    // Of 1500 ms, 900 are left, so the last second has begun and the frame has scaled the stored
    // amplitude.
    EXPECT_FLOAT_EQ(cam->shake_amplitude, 0.2f * 0.6002401f);
    camera_do_frame();
    // The factor is applied again although the clock did not move. The decay therefore goes by
    // frames drawn and accumulates in shake_amplitude: 0.2, then 0.120, then 0.072.
    EXPECT_FLOAT_EQ(cam->shake_amplitude, 0.2f * 0.6002401f * 0.6002401f);
    advance(1000);
    camera_do_frame();
    EXPECT_FLOAT_EQ(cam->head.orientation.forward.z, 1.0f) << "over: the eye's orientation again";
}

TEST_F(Camera, OrbitCirclesTheCentreInEightSecondsAndNeedsATarget)
{
    camera_set_first_person(cam);
    // Puts the camera at the eye first, since the orbit is laid out from the camera's line of
    // sight.
    camera_update(cam);
    Debug_target = OBJ_HANDLE_NONE;
    EXPECT_FALSE(camera_set_orbit(cam));
    EXPECT_EQ(hud_last_message(p), "Orbit camera requries a target");

    entity* target = body({1, 0, 12});
    Debug_target = target->head.handle;
    ASSERT_TRUE(camera_set_orbit(cam));
    EXPECT_EQ(camera_get_mode(cam), CAMERA_ORBIT);
    // The closest point of the line of sight (along +z from the eye) to the target.
    EXPECT_FLOAT_EQ(Camera_orbit_centre.x, 1.0f);
    EXPECT_FLOAT_EQ(Camera_orbit_centre.z, 12.0f);
    // The eye is at z 2 and the centre at z 12, so the circle has radius 10 and starts here.
    const vector3 start = cam->head.position;
    Frametime = 0.01f;
    float farthest = 0.0f;
    // 800 steps of 0.01 s make the 8 seconds of one full circle.
    for (int i = 0; i < 800; ++i) {
        camera_do_frame();
        farthest = std::fmax(farthest, vector_distance(&cam->head.position, &start));
        // The distance to the centre measured along the view direction. It equals the radius of 10
        // only while the camera looks straight at the centre.
        EXPECT_NEAR(vector_dot_difference(&Camera_orbit_centre, &cam->head.orientation.forward, &cam->head.position),
                    10.0f, 1e-2) << "facing the centre";
    }
    EXPECT_NEAR(farthest, 20.0f, 0.01f) << "across the circle";
    EXPECT_NEAR(vector_distance(&cam->head.position, &start), 0.0f, 0.01f) << "back after 8 s";
    Debug_target = OBJ_HANDLE_NONE;
}

TEST_F(Camera, FixedCameraLooksAtTheTarget)
{
    entity* target = body({4, 0, 0});
    Debug_target = target->head.handle;
    Camera_fixed_position = {0, 0, 0};
    camera_set_fixed(cam);
    camera_do_frame();
    EXPECT_NEAR(cam->head.orientation.forward.x, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(cam->head.position.x, 0.0f);
    Debug_target = OBJ_HANDLE_NONE;
}

TEST_F(Camera, ThirdPersonSitsBehindTheEyeAndTakesOverFromFreelookWithoutAJump)
{
    ASSERT_TRUE(camera_set_third_person(cam));
    camera_do_frame();
    // The entity looks along +z, so four units behind the eye means a smaller z at the same
    // height.
    EXPECT_FLOAT_EQ(cam->head.position.z, e->eye_position.z - 4.0f);
    EXPECT_FLOAT_EQ(cam->head.position.y, e->eye_position.y);

    ASSERT_TRUE(camera_set_freelook(cam));
    EXPECT_EQ(camera_get_target(cam), OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(cam->head.position.z, e->eye_position.z) << "freelook starts at the eye";
    // Moved by hand as a freelook flight would, to a place and a view that third person would not
    // choose by itself.
    cam->head.position = {6, 3, -2};
    matrix_from_angles(&cam->head.orientation, 0.3f, 0.0f, -0.7f);
    const vector3 where = cam->head.position;
    const matrix3 looking = cam->head.orientation;
    // The body turned away from the eye: the offset follows the eye, the view the body.
    matrix_from_angles(&e->head.orientation, 0.0f, 0.0f, 0.4f);
    matrix_from_angles(&e->eye_orientation, 0.0f, 0.0f, 0.4f);
    // The switch has to store the present placement relative to the entity, because the next frame
    // rebuilds the camera from that stored offset. If the default offset were used, the camera
    // would jump back behind the eye.
    ASSERT_TRUE(camera_set_third_person(cam));
    camera_do_frame();
    EXPECT_NEAR(vector_distance(&cam->head.position, &where), 0.0f, 1e-4);
    EXPECT_NEAR(vector_dot(&cam->head.orientation.forward, &looking.forward), 1.0f, 1e-5);
    // The forward vector alone would not show a roll about the line of sight, so the up vector is
    // compared as well.
    EXPECT_NEAR(vector_dot(&cam->head.orientation.up, &looking.up), 1.0f, 1e-5);
}

TEST_F(Camera, ReleasingTheTargetKeepsTheEyePlacement)
{
    camera_set_first_person(cam);
    e->eye_position = {7, 1, 7};
    // No frame ran after the eye moved, so the release itself must fetch the latest eye position.
    // Otherwise the camera would stay at its older place.
    camera_release_target(cam);
    EXPECT_EQ(camera_get_target(cam), OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(cam->head.position.x, 7.0f);
}

TEST_F(Camera, ModesWithoutAnEntityAnswerFalse)
{
    player* bodiless = player_create(true);
    // Having a body is no condition for a slot. The modes that follow an entity refuse, while
    // freelook needs none.
    ASSERT_EQ(camera_attach_player(bodiless), 1);
    EXPECT_FALSE(camera_set_first_person(bodiless->camera));
    EXPECT_FALSE(camera_set_third_person(bodiless->camera));
    EXPECT_TRUE(camera_set_freelook(bodiless->camera));
}

// Freelook is driven by the camera's movement record and the menu buttons of the player's
// controller (the keyboard here).
struct players_only : player_fixture {
    void TestBody() override {}
};
// A test can have one fixture as its base, so the player fixture is held as a member and its SetUp
// and TearDown are called by hand. Input comes up first and goes down last, so it exists for as
// long as the players do.
struct CameraFreelook : input_test::fixture {
    players_only players;
    void SetUp() override
    {
        input_test::fixture::SetUp();
        players.SetUp();
    }
    void TearDown() override
    {
        players.TearDown();
        input_test::fixture::TearDown();
    }
};

TEST_F(CameraFreelook, SettlesAtTheSpeedOfItsClass)
{
    player* p = player_create(true);
    Main_player = p;
    ASSERT_EQ(camera_attach_player(p), 0);
    player_camera* cam = p->camera;
    ASSERT_TRUE(camera_set_freelook(cam));
    cam->controls.movement = {0, 0, 1};
    Frametime = 0.02f;
    // Runs 200 frames, 4 s, so the velocity stops changing, then returns the distance covered in
    // one more frame divided by its time. The poll comes after the update, so a press is seen by
    // exactly one update.
    auto settle = [&] {
        // One keyboard poll a frame, as the game runs them: a press counts in one frame only.
        for (int i = 0; i < 200; ++i) {
            camera_update(cam);
            key_poll();
        }
        const float z0 = cam->head.position.z;
        camera_update(cam);
        return (cam->head.position.z - z0) / Frametime;
    };
    EXPECT_NEAR(settle(), 10.0f, 1e-2);
    keys({{SDL_SCANCODE_RIGHT, true}});
    EXPECT_NEAR(settle(), 40.0f, 1e-2) << "the fast button";
    EXPECT_NEAR(cam->velocity.z, 40.0f, 1e-3);
    // Both events go in together, so no frame runs with both buttons down or with neither.
    keys({{SDL_SCANCODE_RIGHT, false}, {SDL_SCANCODE_LEFT, true}});
    EXPECT_NEAR(settle(), 1.0f, 1e-2) << "the slow button";
    keys({{SDL_SCANCODE_LEFT, false}});

    // Turning: the heading grows by the settled rate, two radians a second at full stick.
    cam->controls.movement = {0, 0, 0};
    // The stick is released and full turn is held, again long enough for the rate to settle before
    // two successive updates are compared.
    cam->controls.rotation = {0, 1, 0};
    for (int i = 0; i < 100; ++i) camera_update(cam);
    const float h0 = cam->angles.y;
    camera_update(cam);
    EXPECT_NEAR((cam->angles.y - h0) / Frametime, 2.0f, 1e-3);
    EXPECT_LE(std::fabs(cam->angles.y), 6.2831853f);
}

}  // namespace
