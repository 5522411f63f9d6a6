// Entity movement: the angle helpers, the turns, and the walking, falling, free and rigid moves
// of one physics sub-step.
#include <cmath>

#include "moving_entity.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "player_weapons/player.h"
#include "tools/kit/material_table_writer.h"
#include "world/material.h"

namespace {

constexpr float TWO_PI = 6.2831855f;
// About 0.259. The approach leaves 0.05^(dt / T) of the gap to the wanted value, so 5 % of it
// remains after one response time T, whatever the step length.
const float SHARE_05 = 1.0f - std::pow(0.05f, 0.1f);  // dt 0.1 over a response time of 1

using EntityMove = MovingEntity;

// A tolerance of 0 asks for exact equality, which the tests use where a value has to be kept or
// copied and not worked out again.
void expect_near3(const vector3& got, const vector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST_F(EntityMove, EyeAnglesStayInsideTheClassLimitsOnEveryAxis) {
    entity* e = make({5, 5, 5}, &run);
    e->min_eye_angles = {-0.5f, -0.7f, -0.2f};
    e->max_eye_angles = {0.4f, 0.6f, 0.3f};
    entity_motion* m = entity_motion_of(e);
    const struct {
        vector3 start, rates, want;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {0.4f, 0.6f, 0.3f}},
        {{0, 0, 0}, {-1, -1, -1}, {-0.5f, -0.7f, -0.2f}},
        {{0.1f, 0.1f, 0.1f}, {0.1f, -0.2f, 0.05f}, {0.2f, -0.1f, 0.15f}},
    };
    for (const auto& c : cases) {
        m->eye_angles = c.start;
        // The rates are added whole, as the turn for this call and not per second: 0.1 + 0.1 = 0.2
        // and 0.1 - 0.2 = -0.1. A sum beyond a limit stops on it.
        m->eye_rates = c.rates;
        physics_update_angles(e);
        expect_near3(m->eye_angles, c.want, 1e-6f, "limited");
    }
    // Beyond a full turn an angle wraps once.
    e->min_eye_angles = {-20, -20, -20};
    e->max_eye_angles = {20, 20, 20};
    m->eye_angles = {6.0f, -6.0f, 0};
    m->eye_rates = {0.5f, -0.5f, 0};
    physics_update_angles(e);
    expect_near3(m->eye_angles, {6.5f - TWO_PI, -6.5f + TWO_PI, 0}, 1e-5f, "wrapped");
}

TEST_F(EntityMove, AngleHelpersClampWrapAndReset) {
    // Pitch stops at a quarter turn, so 1.5 + 0.2 gives π/2, unless free_pitch lets it run round.
    // Heading and the third angle wrap beyond half a turn: 3.5 becomes 3.5 - 2π, about -2.78.
    const struct {
        vector3 a, d;
        bool free_pitch;
        vector3 want;
    } adds[] = {
        {{1.5f, 0, 0}, {0.2f, 0, 0}, false, {1.5707964f, 0, 0}},
        {{-1.5f, 0, 0}, {-0.2f, 0, 0}, false, {-1.5707964f, 0, 0}},
        {{6.2f, 0, 0}, {0.2f, 0, 0}, true, {6.4f - TWO_PI, 0, 0}},
        {{0, 3.0f, -3.0f}, {0, 0.5f, -0.5f}, false, {0, 3.5f - TWO_PI, -3.5f + TWO_PI}},
    };
    for (const auto& c : adds) {
        vector3 out;
        physics_add_angles(&out, &c.a, &c.d, c.free_pitch);
        expect_near3(out, c.want, 1e-5f, "add");
    }

    entity* e = make({5, 5, 5}, &run);
    entity_motion* m = entity_motion_of(e);
    // A thousand turns are about 6283.19. Beyond that, in either direction, the heading is given
    // up and set to 0; below it whole turns come off, two of them for -13.
    const struct {
        float heading, want;
    } headings[] = {{6300.0f, 0.0f}, {-6290.0f, 0.0f}, {7.0f, 7.0f - TWO_PI}, {-13.0f, -13.0f + 2 * TWO_PI}, {1.0f, 1.0f}};
    for (const auto& h : headings) {
        e->body_angles = {0, h.heading, 0};
        // Set again in each round because the call cuts it to a quarter turn.
        m->eye_angles = {2.0f, 0, 0};
        entity_clamp_angles(e);
        EXPECT_NEAR(e->body_angles.y, h.want, 1e-4f) << h.heading;
        EXPECT_FLOAT_EQ(m->eye_angles.x, 1.5707964f);
    }
    // A heading just inside the thousand turns is reduced, not reset.
    e->body_angles = {0, 6283.0f, 0};
    entity_clamp_angles(e);
    EXPECT_LE(std::fabs(e->body_angles.y), TWO_PI);
    // Tells a reduction from a reset, which would leave 0. Taking 999 turns off 6283 leaves about
    // 6.1.
    EXPECT_GT(std::fabs(e->body_angles.y), 0.1f);
}

TEST_F(EntityMove, WalkingApproachesTheDesiredVelocityByTheResponseTime) {
    kit_material plain, grippy;
    // The order in the table gives the indices: Plain is 0 and Grippy is 1, the value used as
    // ground material below. -1 stands for no material.
    plain.name = "Plain";
    grippy.name = "Grippy";
    grippy.traction = 2.0f;
    material_read_table_text(kit_materials_table_text({plain, grippy}).c_str());

    // The response time is max_speed over the class maximum, divided by the traction. 10 / 10
    // gives 1, traction 2 halves it for a share of about 0.45, and 1e-6 / 10 is as good as none.
    // The last row would be 0 / 0 and has to take the wanted value too.
    const struct {
        const char* what;
        float max_speed, class_max;
        int32_t ground;
        float share;
    } cases[] = {
        {"a response time of one", 10.0f, 10.0f, -1, SHARE_05},
        {"traction divides the response time", 10.0f, 10.0f, 1, 1.0f - std::pow(0.05f, 0.2f)},
        {"a vanishing response time takes the desired value at once", 1e-6f, 10.0f, -1, 1.0f},
        {"a class that cannot move", 0.0f, 0.0f, -1, 1.0f},
    };
    for (const auto& c : cases) {
        cls.max_vel.current = c.class_max;
        entity* e = make({5, 1, 5}, &run);
        e->max_speed = c.max_speed;
        e->ground_material = c.ground;
        e->head.physics.velocity = {5, 0, 0};
        e->move_input = {0, 0, 1};
        entity_move_step(e);
        const vector3 v = e->head.physics.velocity;
        // Stops here if a division by zero got through, before its result spreads into the
        // position.
        ASSERT_TRUE(finite3(v)) << c.what;
        // The input asks for no speed along x and full speed along z. With a share of 0.259, x
        // falls from 5 to about 3.71 and z climbs from 0 to about 2.59.
        EXPECT_NEAR(v.x, 5.0f - 5.0f * c.share, 1e-5f) << c.what;
        EXPECT_NEAR(v.z, c.max_speed * c.share, 1e-5f) << c.what;
        // The step's path bends by the velocity change itself: p = x + dt·v - dt²/2·Δv.
        const vector3 dv = {-5.0f * c.share, 0, c.max_speed * c.share};
        // 0.005 for a step of 0.1. In the first row x ends at 5 + 0.3706 + 0.0065 = 5.377, a
        // little beyond what the new velocity alone would reach.
        const float bend = DT * DT * 0.5f;
        expect_near3(e->head.physics.position, {5 + DT * v.x - bend * dv.x, 1.0f, 5 + DT * v.z - bend * dv.z}, 1e-5f,
                     c.what);
        EXPECT_TRUE(e->head.physics.flags & PF_INTEGRATED);
        obj_destroy(&e->head);
    }
}

// A short tap: released, the walk comes to rest by the same response time; 95 % of the speed
// is gone within a second and the slide after the release is about a third of that speed.
TEST_F(EntityMove, ATapComesToRestByTheResponseTime) {
    entity* e = make({5, 1, 2}, &run);
    const float dt = 0.02f;
    auto frame = [&](float forward) {
        e->move_input = {0, 0, forward};
        // The flag says that this frame's velocity is already worked out. Left set, the next
        // frames would keep the old velocity and the walk would neither speed up nor stop.
        e->head.physics.flags &= ~PF_INTEGRATED;
        step(e, dt);
    };
    for (int i = 0; i < 5; ++i) frame(1.0f);  // 0.1 s held
    const float released = e->head.physics.velocity.z;
    const float released_at = e->head.position.z;
    // 0.1 s of the approach to 10 gives about 2.59. A lower speed would make the checks on the
    // slide below say little.
    ASSERT_GT(released, 2.0f);
    for (int i = 0; i < 50; ++i) frame(0.0f);
    EXPECT_LE(e->head.physics.velocity.z, released * 0.05f + 1e-4f) << "a second after the release";
    for (int i = 0; i < 100; ++i) frame(0.0f);
    // After three response times 0.05³ = 0.000125 of the speed is left, well under the 0.001
    // allowed.
    EXPECT_LT(std::fabs(e->head.physics.velocity.z), released * 0.001f) << "still sliding 3 s after the release";
    // The speed decays as 0.05^t, and the area under that curve is the start speed divided by ln
    // 20 = 2.9957, about 0.86 units here.
    EXPECT_NEAR(e->head.position.z - released_at, released / 2.9957323f, 0.05f) << "the slide's length";
    expect_near3({e->head.physics.velocity.x, e->head.physics.velocity.y, 0}, {0, 0, 0}, 1e-6f, "sideways");
    obj_destroy(&e->head);
}

TEST_F(EntityMove, SlopesSlowTheClimbAndLeaveTheDescentAlone) {
    cls.max_vel.current = 1e9f;  // a vanishing response time: the desired velocity is reached at once
    const float s30 = 0.5f, c30 = 0.8660254f;
    // The ground rises towards +x at 30°. Uphill the level speed is 10 × (1 - 0.25) = 7.5 and the
    // climb 7.5 × tan 30° = 4.33, so the velocity lies in the slope. Downhill it stays level at 10
    // and does not follow the ground.
    const struct {
        const char* what;
        vector3 input, want;
    } cases[] = {
        // Projected on the 30° slope its rise is r = sin 30°: × (1 - r²).
        {"uphill", {1, 0, 0}, {10.0f * 0.75f, 10.0f * 0.75f * s30 / c30, 0}},
        {"downhill keeps the level direction", {-1, 0, 0}, {-10.0f, 0, 0}},
        {"across the slope nothing changes", {0, 0, 1}, {0, 0, 10.0f}},
    };
    for (const auto& c : cases) {
        entity* e = make({5, 1, 5}, &run);
        // The step takes the slope from the last contact normal, so no sloped face is needed in
        // the room.
        e->head.physics.contact.normal = {-s30, c30, 0};
        e->move_input = c.input;
        entity_move_step(e);
        expect_near3(e->head.physics.velocity, c.want, 1e-3f, c.what);
        obj_destroy(&e->head);
    }
}

TEST_F(EntityMove, LaterSubStepsKeepTheVelocityAndRetraceThePath) {
    // Walking and falling are both covered, because each changes the velocity in its own way and
    // neither may do so twice in a frame.
    for (movemode* m : {&run, &fall}) {
        entity* e = make({5, 5, 5}, m);
        e->move_input = {0, 0, 1};
        e->head.physics.velocity = {1, 2, 0};
        entity_move_step(e);
        const vector3 v = e->head.physics.velocity;
        vector3 first;
        // The move writes its target to physics.position and leaves head.position, so the
        // difference is the path of this sub-step.
        vector_sub(&first, &e->head.physics.position, &e->head.position);
        // The second sub-step of the frame.
        e->head.physics.time_left = DT;
        // PF_INTEGRATED is still set from the first call. Without that check the second would add
        // gravity or another share of the approach.
        entity_move_step(e);
        expect_near3(e->head.physics.velocity, v, 0.0f, "velocity");
        vector3 second;
        vector_sub(&second, &e->head.physics.position, &e->head.position);
        expect_near3(second, first, 1e-6f, "path");
        obj_destroy(&e->head);
    }
}

TEST_F(EntityMove, FallingTakesHalfAirControlUpToItsSpeedLimit) {
    entity* e = make({5, 5, 5}, &fall);
    e->move_input = {0, 0, 1};
    entity_move_step(e);
    // Gravity takes 1.5 in one step of 0.1. The fall then covers 0.15 less 0.075, the half that
    // belongs to the speed gained on the way, and z moves by 0.5 × 0.1 = 0.05.
    expect_near3(e->head.physics.velocity, {0, -1.5f, 0.5f}, 1e-6f, "air control 0.5 and gravity");
    // The constant-acceleration fall with the new velocity.
    expect_near3(e->head.physics.position, {5, 5 - 0.15f + 0.075f, 5.05f}, 1e-5f, "fall path");

    const struct {
        const char* what;
        bool launched;
        float want;
    } limits[] = {{"launched keeps its launch speed", true, 12.0f}, {"otherwise the maximum speed", false, 5.0f}};
    for (const auto& c : limits) {
        entity* f = make({5, 5, 5}, &fall);
        f->max_speed = 5.0f;
        // Both rows store the launch speed and fly at it, so the flag alone decides which limit
        // applies.
        entity_set_launch_speed(f, 12.0f);
        if (c.launched) f->head.physics.flags |= PF_LAUNCHED;
        f->head.physics.velocity = {0, 0, 12.0f};
        entity_move_step(f);
        EXPECT_NEAR(f->head.physics.velocity.z, c.want, 1e-5f) << c.what;
    }
}

TEST_F(EntityMove, FlyingIsDampedAtLeastByTheMinimumDamping) {
    entity* e = make({5, 5, 5}, &fly);
    e->head.physics.velocity = {2, 0, 0};
    entity_move_step(e);
    // No drag: k = 0.5, a = -k·v.
    EXPECT_NEAR(e->head.physics.velocity.x, 2.0f - 0.1f, 1e-6f);
    // The acceleration is -0.5 × 2 = -1, so the speed drops to 1.9 and the position becomes 5 +
    // 0.19 - 0.005 = 5.185.
    EXPECT_NEAR(e->head.physics.position.x, 5 + DT * 1.9f + DT * DT * 0.5f * -1.0f, 1e-6f);
}

TEST_F(EntityMove, TurnsInPlaceAndMountedTurns) {
    entity* e = make({5, 5, 5}, &run);
    e->head.physics.flags |= PF_TURN_IN_PLACE;
    e->turn_input = {0.5f, 1.0f, 0};
    // Pitch and roll start off zero on purpose: a turn in place has to level the body and keep
    // only its heading.
    e->body_angles = {0.3f, 1.0f, 0.2f};
    entity_move_step(e);
    entity_motion* m = entity_motion_of(e);
    // Deltas: control × acceleration 4 × dt.
    expect_near3(e->body_angles, {0, 1.4f, 0}, 1e-6f, "body angles");
    // The pitch input goes to the eye and not to the body: 0.5 × 4 × 0.1 = 0.2.
    EXPECT_NEAR(m->eye_angles.x, 0.2f, 1e-6f);
    expect_near3(e->head.physics.rot_velocity, {2.0f, 4.0f, 0}, 1e-5f, "rotational velocity");
    expect_near3(e->turn_input, {0, 0, 0}, 0.0f, "control cleared");
    matrix3 want;
    matrix_from_angles(&want, 0, 0, 1.4f);
    expect_near3(e->head.orientation.forward, want.forward, 1e-5f, "orientation");
    // The aim joins the eye's pitch to the body's heading, while the body's own orientation above
    // has the heading alone.
    matrix_from_angles(&want, 0.2f, 0, 1.4f);
    expect_near3(e->eye_orientation.forward, want.forward, 1e-5f, "aim");
    // A step without a turn leaves no turn behind: a contact answered later in the frame, which
    // turns the body by the rotational velocity, must not go on turning the view by itself.
    e->head.physics.flags &= ~PF_INTEGRATED;
    entity_move_step(e);
    expect_near3(e->head.physics.rot_velocity, {0, 0, 0}, 0.0f, "rotational velocity after the turn");
    EXPECT_NEAR(e->body_angles.y, 1.4f, 1e-6f);

    // In this mode the heading turns by the same 1 × 4 × 0.1 = 0.4 without PF_TURN_IN_PLACE.
    entity* mounted = make({5, 5, 5}, &descent);
    mounted->turn_input = {0, 1.0f, 0};
    entity_move_step(mounted);
    EXPECT_NEAR(mounted->body_angles.y, 0.4f, 1e-5f);
    EXPECT_NEAR(mounted->head.physics.rot_velocity.y, 4.0f, 1e-5f);
    // The physics pose has to equal the shown one exactly; otherwise taking over the physics pose
    // later would turn the body a second time.
    expect_near3(mounted->head.physics.orientation.forward, mounted->head.orientation.forward, 0.0f, "mounted pose");
}

TEST_F(EntityMove, FreeTurnOfAnAiEntityDecaysOnlyWhileTurning) {
    cls.flags = ECF_WALK;  // not humanoid: the drift becomes the eye rates
    // With EF2_TURNED set, 0.91 of the spin survives the step. Without it the spin and the drift
    // stop at once.
    const struct {
        bool turned;
        float keep;
    } cases[] = {{true, 1.0f - 0.09f}, {false, 0.0f}};
    // A copy, so that sending pitch to the eye does not change the mode for others.
    movemode look = mode(MM_FIGHTER);
    look.rot_ref[0] = ROT_REF_EYE_OBJ;  // pitch turns the eye
    for (const auto& c : cases) {
        entity* e = make({5, 5, 5}, &look);
        entity_motion* m = entity_motion_of(e);
        if (c.turned) e->entity_flags2 |= EF2_TURNED;
        e->head.physics.rot_velocity = {0, 1.0f, 0};
        m->angle_drift = {0.5f, 0, 0};
        entity_move_step(e);
        EXPECT_NEAR(e->head.physics.rot_velocity.y, c.keep, 1e-6f);
        // The rates are already multiplied by the step, as the turn for this frame: 0.5 × 0.91 ×
        // 0.1 = 0.0455.
        EXPECT_NEAR(m->eye_rates.x, 0.5f * c.keep * DT, 1e-6f);
        EXPECT_NEAR(m->body_angle_change.y, c.keep * DT, 1e-6f);
        // The move step only stores the change of angle; the body turns when the frame is carried
        // out.
        physics_do_frame(e);
        EXPECT_NEAR(e->body_angles.y, c.keep * DT, 1e-6f);
    }
}

TEST_F(EntityMove, RigidGroundStepBrakesTumblesAndDrags) {
    cls.flags = 0;
    cls.use_kind = ENTITY_USE_VEHICLE;
    // Braking takes 3 per second and coasting 2, so a step of 0.1 leaves 0.7 or 0.8 of the 10.
    // Full throttle adds 1 either way: 7 - 1 = 6 in reverse, 11 forward. On its side up.y is 0, so
    // the thrust vanishes and only the braking is left.
    const struct {
        const char* what;
        float throttle;
        bool on_side, in_liquid;
        int32_t ground;
        float want_z;
    } cases[] = {
        // 10 × (1 - 3 dt), then the reverse thrust × traction 1 × up.y 1 × class max 10.
        {"braking against the thrust", -1.0f, false, false, 0, 10.0f * 0.7f - 1.0f},
        {"coasting brakes gently", 0.0f, false, false, 0, 10.0f * 0.8f},
        {"thrust along the motion", 1.0f, false, false, 0, 10.0f + 1.0f},
        {"on its side it tumbles", 1.0f, true, false, 0, 10.0f * 0.7f},
        {"in liquid off the ground it drags", 0.0f, false, true, -1, 10.0f - 10.0f * 0.2f * DT},
    };
    for (const auto& c : cases) {
        entity* e = make({5, 5, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
        e->ground_material = c.ground;
        e->head.physics.drag = c.in_liquid ? 1.0f : 0.0f;
        if (c.in_liquid) e->head.flags |= OF_IN_LIQUID;
        // The rows are right, up and forward. Up points along -x, so the vehicle lies on its side
        // and still faces along z.
        if (c.on_side) e->head.orientation = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
        e->head.physics.velocity = {0, 0, 10};
        e->move_input = {0, 0, c.throttle};
        entity_move_step(e);
        EXPECT_NEAR(e->head.physics.velocity.z, c.want_z, 1e-4f) << c.what;
        // Gravity works on all rows alike, with or without ground contact.
        EXPECT_NEAR(e->head.physics.velocity.y, -1.5f, 1e-5f) << c.what;
        // As the walk, the path bends by the velocity change: p = x + dt·v - dt²/2·Δv.
        EXPECT_NEAR(e->head.physics.position.y, 5.0f - 1.5f * DT + 1.5f * DT * DT * 0.5f, 1e-5f) << c.what;
        obj_destroy(&e->head);
    }
}

TEST_F(EntityMove, RigidTurnFollowsTheAngularMomentum) {
    cls.flags = 0;
    cls.use_kind = ENTITY_USE_VEHICLE;
    entity* e = make({5, 5, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
    e->ai_mode = 3;
    entity_motion* m = entity_motion_of(e);
    matrix_identity(&m->body_inverse_inertia);
    // Must follow the change of the body tensor, because the move reads the world tensor made from
    // it here.
    entity_world_inertia(e);
    e->turn_input = {0, 1.0f, 0};
    entity_move_step(e);
    // The momentum about up approaches 2/1 × 1 with the share of T = (2/4)/ln 0.05.
    const float share = 1.0f - std::exp(DT / (0.5f / std::log(0.05f)));
    // The step is a fifth of the response time 0.5, so the share is 1 - 0.05^0.2, about 0.45, and
    // the momentum 0.90. With an identity tensor the rotational velocity is the same number.
    EXPECT_NEAR(m->angular_momentum.y, 2.0f * share, 1e-5f);
    EXPECT_NEAR(e->head.physics.rot_velocity.y, 2.0f * share, 1e-5f);
    EXPECT_GT(std::fabs(e->head.physics.orientation.forward.x), 0.01f);

    // One centred sphere leaves the tensor zero: no spin target and nothing undefined.
    entity* lone = make({5, 5, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
    lone->ai_mode = 3;
    entity_motion* lm = entity_motion_of(lone);
    // The target momentum is a wanted spin divided by the inverse inertia, and with zeros that
    // division has no result. The momentum must stay 0 instead of turning infinite and spoiling
    // the orientation.
    lm->body_inverse_inertia = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    entity_world_inertia(lone);
    lone->turn_input = {1.0f, 1.0f, 0};
    entity_move_step(lone);
    EXPECT_TRUE(finite3(lm->angular_momentum));
    EXPECT_FLOAT_EQ(lm->angular_momentum.y, 0.0f);
    EXPECT_TRUE(finite3(lone->head.physics.orientation.forward));
}

TEST_F(EntityMove, WorldInertiaTurnsWithTheBody) {
    entity* e = make({5, 5, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
    entity_motion* m = entity_motion_of(e);
    m->body_inverse_inertia = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    // Turned a quarter about up: the body's right axis is the world's -z.
    e->head.orientation = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    entity_world_inertia(e);
    // The tensor's axes are turned with the body: its forward axis, with 3, now lies along world
    // x, and its right axis, with 1, along world z. Up is the axis of the turn and keeps 2.
    EXPECT_NEAR(m->world_inverse_inertia.right.x, 3.0f, 1e-6f);
    EXPECT_NEAR(m->world_inverse_inertia.up.y, 2.0f, 1e-6f);
    EXPECT_NEAR(m->world_inverse_inertia.forward.z, 1.0f, 1e-6f);
    EXPECT_NEAR(m->world_inverse_inertia.right.z, 0.0f, 1e-6f);
}

TEST_F(EntityMove, AVehicleAtRestStopsUnlessADriverSits) {
    cls.flags = 0;
    cls.use_kind = ENTITY_USE_VEHICLE;
    entity* driver = make({2, 2, 2}, &run);
    for (bool seated : {false, true}) {
        entity* v = make({5, 5, 5}, &run, 0.5f, PF_COLLIDE_WORLD | PF_RIGID);
        v->seat_count = 1;
        // Just one seat exists, and its handle is the only thing that differs between the two
        // rounds.
        v->seats[0] = {0, seated ? driver->head.handle : OBJ_HANDLE_NONE};
        // Still, and touching the floor halfway through the step.
        v->head.physics.position = v->head.position;
        // Neither moving nor falling, with a contact on immovable level ground: all that an empty
        // vehicle needs to be taken out of the simulation.
        collide_hit& c = v->head.physics.contact;
        c.fraction = 0.5f;
        c.normal = {0, 1, 0};
        c.inverse_mass = 0.0f;
        physics_do_frame(v);
        EXPECT_EQ(physics_is_active(&v->head), seated) << (seated ? "driven" : "empty");
    }
}

// On a server re-running an idle walker, the walk aims for the speed its owner's update span
// spends (T = 1.75 x (0.2 + 0.3) s: 10 x 0.1 / 0.875 off the 3 it has), not for a stop; outside
// a session the same body aims for a stop.
TEST_F(EntityMove, AnIdleReplicatedWalkerAimsForTheDeceleratedSpeed) {
    player* owner = player_create(false);
    owner->net_id = 1;
    // 3 - 1 / 0.875 is about 1.857. One step covers 0.259 of the way there and ends near 2.70,
    // against 2.22 when the aim is a stop.
    const float aimed = 3.0f - 10.0f * DT / 0.875f;
    const struct {
        const char* what;
        bool session;
        float want;
    } cases[] = {
        {"no session", false, 3.0f - 3.0f * SHARE_05},
        {"a server re-running it", true, 3.0f + (aimed - 3.0f) * SHARE_05},
    };
    for (const auto& c : cases) {
        if (c.session) {
            netgame_set_role(NETGAME_ROLE_SERVER);
            // Fills the first record, so that the next one has index 1 and belongs to the owner's
            // net_id of 1.
            netgame_add_record();
            net_player* r = netgame_add_record();
            // The interval is in milliseconds and the lag in seconds; together they make the 0.2 +
            // 0.3 s of the span.
            r->update_interval = 200;
            r->lag = 0.3f;
        }
        entity* e = make({5, 1, 5}, &run);
        e->owner = owner;
        e->head.physics.velocity = {0, 0, 3};
        e->move_input = {0, 0, 0};
        // Pushed in both rows, so the session is what makes the difference. It is popped right
        // after the step, to leave the mode as it was for the next row.
        netgame_push_sync_mode(NETSYNC_MODE_IDLE_RESIM);
        entity_move_step(e);
        netgame_pop_sync_mode();
        EXPECT_NEAR(e->head.physics.velocity.z, c.want, 1e-5f) << c.what;
        obj_destroy(&e->head);
        netgame_shutdown();
    }
    // Deleted last because the entities of both rows point to this owner.
    player_delete(owner);
}
