// Player controls through the input layer's own key and mouse state: the control tests by
// trigger mode, movement and look of one frame, the quick spin and the fire handler.
#include <cmath>

#include "audio_input/bindings.h"
#include "audio_input/keyboard.h"
#include "audio_input/mouse.h"
#include "core/matrix.h"
#include "player_fixture.h"
#include "player_weapons/controls.h"
#include "player_weapons/gun.h"

namespace {

// Sends key and mouse events through the input layer, runs player_read_movement,
// player_do_controls or a single handler, and checks the player, its body and its gun. A key event
// sets both a held state and a went-down mark. key_clear_went_down drops the mark, which is how a
// test moves on to a frame where the key is merely held. The guns here are local objects that
// count calls or answer class flags, so a test unhooks its gun from the body before it ends. Input
// modules, match settings and game states are global and are put back by the fixture or the test.
struct Controls : player_fixture {
    entity* me = nullptr;
    player* p = nullptr;
    control_config* cfg = nullptr;

    void SetUp() override
    {
        player_fixture::SetUp();
        key_init(0);
        mouse_init(640, 480);
        me = body({0, 0, 0});
        p = main_with(me);
        cfg = &p->settings.controls;
        binding_init(cfg);
        // A slowdown below 1 changes the look factor, so the tests start without one.
        p->autoaim_slowdown = 1.0f;
        Old_style_controls = false;
    }
    void TearDown() override
    {
        key_reset_module();
        mouse_reset_module();
        player_fixture::TearDown();
    }
    // Looks up the first key bound to the action, so the tests follow the default bindings.
    int key_of(int action) { return binding_key(cfg, action, 0); }
    void press(int action) { key_event(key_of(action), true, 0); }
    void release(int action) { key_event(key_of(action), false, 0); }
    // More than a read: the call also stores the strafe input and takes the next step of a running
    // quick spin, so calling it twice in a frame counts twice.
    move_controls read()
    {
        move_controls rec{};
        player_read_movement(p, &rec);
        return rec;
    }
};

TEST_F(Controls, TestByModeAnswersBySourceAndTriggerMode)
{
    const int action = CONTROL_USE;
    struct row {
        int32_t mode;
        int source;  // 100 key, 101 mouse button, 102 wheel
        bool went;   // the input went down this poll
        bool counts, reports_went;
    };
    // A held key counts in modes 0 and 2 but not in -1, and mode 2 reports it as newly down each
    // time. A held mouse button counts in all three modes, without such a report. The wheel has no
    // held state, so its rows are all fresh turns.
    const row rows[] = {
        {-1, 100, false, false, false}, {-1, 100, true, true, true},  {0, 100, false, true, false},
        {0, 100, true, true, true},     {2, 100, false, true, true},  {2, 100, true, true, true},
        {-1, 101, false, true, false},  {-1, 101, true, true, true},  {0, 101, false, true, false},
        {0, 101, true, true, true},     {2, 101, false, true, false}, {2, 101, true, true, true},
        {-1, 102, true, true, true},    {0, 102, true, true, true},   {2, 102, true, true, true},
    };
    for (const row& r : rows) {
        // Both kinds of binding are removed first, so that the one source of this row gives the
        // answer.
        binding_clear_keys(cfg, action);
        binding_set_mouse(cfg, action, -1);
        cfg->rows[action].mode = r.mode;
        if (r.source == 100) {
            binding_set_keys(cfg, action, 0x20, 0x21, 0, 0);
            // The first key, 0x20, stays up, so a test that looked at the first binding alone
            // would fail.
            key_event(0x21, true, 0);  // the second bound key
            if (!r.went) key_clear_went_down();
        } else if (r.source == 101) {
            binding_set_mouse(cfg, action, 1);
            mouse_button_event(1, true);
            mouse_poll();
            // A second poll without a new event leaves the button held but no longer newly down.
            if (!r.went) mouse_poll();
        } else {
            binding_set_mouse(cfg, action, MOUSE_WHEEL_UP);
            mouse_button_event(MOUSE_WHEEL_UP, true);
            mouse_poll();
        }
        Kbm_used_this_frame = 0;
        // Starts as the opposite of the expected value, so a call that never writes the result is
        // noticed.
        bool went = !r.reports_went;
        int source = 0;
        const bool answer = control_test_by_mode(cfg, action, &went, &source);
        const char* where = r.source == 100 ? "key" : r.source == 101 ? "mouse" : "wheel";
        EXPECT_EQ(answer, r.counts) << where << " mode " << r.mode << " went " << r.went;
        if (r.counts) {
            EXPECT_EQ(went, r.reports_went) << where << " mode " << r.mode << " went " << r.went;
            EXPECT_EQ(source, r.source) << where << " mode " << r.mode;
            EXPECT_EQ(Kbm_used_this_frame, 1);
        }
        // Every input is let go, whichever the row used, and the two polls clear the down and
        // went-down states before the next row.
        key_event(0x21, false, 0);
        mouse_button_event(1, false);
        mouse_button_event(MOUSE_WHEEL_UP, false);
        mouse_poll();
        mouse_poll();
    }
    // An action of 43 and a missing configuration are both refused, and the two result pointers
    // may be null.
    EXPECT_FALSE(control_test_by_mode(cfg, 43, nullptr, nullptr));
    EXPECT_FALSE(control_test_by_mode(nullptr, 2, nullptr, nullptr));
}

TEST_F(Controls, MovementKeysAndTheirPairsAndEmp)
{
    press(CONTROL_MOVE_FORWARD);
    EXPECT_EQ(read().movement.z, 1.0f);
    // Opposite keys add up: forward 1 and back -1 leave 0.
    press(10);  // move back as well: the stick value (0) stays
    EXPECT_EQ(read().movement.z, 0.0f);
    release(10);
    press(12);  // slide right
    move_controls rec = read();
    EXPECT_EQ(rec.movement.x, 1.0f);
    EXPECT_EQ(p->strafe_input, 1.0f);
    // EMP multiplies movement by -0.5, sideways as well as forward, so the two keys still held now
    // push the other way.
    timestamp_set(p->emp_time, 1000);
    rec = read();
    EXPECT_EQ(rec.movement.z, -0.5f) << "forward moves backwards at half speed under EMP";
    EXPECT_EQ(rec.movement.x, -0.5f);
    timestamp_invalidate(p->emp_time);
    // Jump adds up only when held by its mode.
    press(CONTROL_JUMP);
    // The key has just gone down, yet its on-press mode adds nothing to the vertical movement; the
    // held mode below gives 1 for the same key.
    EXPECT_EQ(read().movement.y, 0.0f);
    cfg->rows[CONTROL_JUMP].mode = CONTROL_MODE_HELD;
    EXPECT_EQ(read().movement.y, 1.0f);
}

TEST_F(Controls, LookAccelerationGrowsWithTheHoldTime)
{
    press(18);  // turn right
    // The times add up to 0, 200, 400 and 1000 ms of holding. The factor grows by 1.125 for each
    // 200 ms, from 1 to 3.25 at 400 ms, and stays there. The read at 0 ms matters too, as it
    // starts the hold.
    const struct {
        int at_ms;
        float factor;
    } rows[] = {{0, 1.0f}, {200, 2.125f}, {200, 3.25f}, {600, 3.25f}};
    for (const auto& r : rows) {
        advance(r.at_ms);
        EXPECT_NEAR(read().rotation.y, cfg->sensitivity[0] * r.factor, 1e-4f) << r.at_ms;
    }
    // With the autoaim slowdown below 1 the stick factor takes over.
    p->autoaim_slowdown = 0.5f;
    // The hold has long reached 3.25, so a factor of 1.67 shows that the acceleration is left out
    // here; the slowdown of 0.5 is applied on top.
    EXPECT_NEAR(read().rotation.y, cfg->sensitivity[0] * 0.5f * 1.67f, 1e-5f);
    p->autoaim_slowdown = 1.0f;
    Old_style_controls = true;
    EXPECT_NEAR(read().rotation.y, cfg->sensitivity[0] * 1.67f, 1e-5f);
}

// Half a turn in 0.25 s whatever the frame rate: the last step is shortened.
TEST_F(Controls, QuickSpinIsExactlyAHalfTurn)
{
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        for (bool emp : {false, true}) {
            matrix_identity(&me->head.orientation);
            // The spin steps by Frametime. The clock stands still, so the EMP time of 5000 ms
            // cannot run out during the loop.
            Frametime = 1.0f / fps;
            if (emp) timestamp_set(p->emp_time, 5000);
            else timestamp_invalidate(p->emp_time);
            // The part of the half turn still to go. It falls by 4 per second, or by 2 under EMP.
            p->spin_remaining = 1.0f;
            p->spin_right = 1;
            int frames = 0;
            float turned = 0.0f;
            // The limit on frames ends the loop if a spin never finishes.
            while (p->spin_remaining > 0.0f && frames < 1000) {
                float before, bank, pitch;
                matrix_get_angles(&me->head.orientation, &pitch, &bank, &before);
                move_controls rec = read();
                // The spin turns the body's orientation directly. Passing it in the look record as
                // well would turn the body twice.
                EXPECT_EQ(rec.rotation.y, 0.0f);
                float after;
                matrix_get_angles(&me->head.orientation, &pitch, &bank, &after);
                // Headings jump by a full circle at the wrap, so the difference is brought back to
                // the range of -pi to pi before it is added up.
                turned += std::remainder(after - before, 6.2831853f);
                ++frames;
            }
            const float seconds = emp ? 0.5f : 0.25f;
            // At 30 frames per second 0.25 s is 7.5 frames, so 8 are needed and the last one turns
            // half as far. The small margin keeps a product just above a whole number, such as 15
            // at 60, from rounding up to 16.
            EXPECT_EQ(frames, static_cast<int>(std::ceil(seconds * fps - 1e-3f))) << fps << " emp " << emp;
            EXPECT_NEAR(std::fabs(turned), 3.14159265f, 1e-3f) << fps << " emp " << emp;
            EXPECT_EQ(p->spin_remaining, 0.0f);
        }
    }
}

// Counts calls instead of shooting. Its class flags come from mask, where bit n stands for flag n,
// and the comma in the fire methods counts first and then returns true.
struct counting_gun : gun {
    int presses = 0, releases = 0;
    uint32_t mask = 0;
    bool gun_class_has_flag(int32_t bit) const override { return mask >> bit & 1u; }
    bool gun_fire_pressed(int32_t) override { return ++presses, true; }
    bool gun_fire_released(int32_t) override { return ++releases, true; }
};

TEST_F(Controls, FireHandlerRefusals)
{
    const struct {
        const char* why;
        void (*set)(Controls* t, counting_gun* g);
        bool pressed;
    } rows[] = {
        {"release while not firing", [](Controls*, counting_gun* g) { g->state = GUN_IDLE; }, false},
        {"re-fire wait", [](Controls* t, counting_gun*) { timestamp_set(t->p->refire_time, 500); }, true},
        {"under water", [](Controls* t, counting_gun*) { t->me->entity_flags |= EF_EYE_UNDER_LIQUID; }, true},
        {"dead", [](Controls* t, counting_gun*) { t->me->entity_flags |= EF_DEAD; }, true},
        {"hidden", [](Controls* t, counting_gun*) { t->me->head.flags |= OF_HIDDEN; }, true},
        {"turret kind 0",
         [](Controls* t, counting_gun*) {
             t->p->flags |= PF_PLAYER_ON_TURRET;
             t->p->vehicle_use.turret_kind = 0;
         },
         true},
    };
    for (const auto& r : rows) {
        counting_gun g;
        g.state = GUN_FIRING;
        // Brings back a state in which the gun could act, undoing the previous row, so that the
        // row's own condition is the one cause of a refusal.
        me->current_gun = &g;
        me->entity_flags = 0;
        me->head.flags &= ~OF_HIDDEN;
        p->flags &= ~PF_PLAYER_ON_TURRET;
        timestamp_invalidate(p->refire_time);
        r.set(this, &g);
        player_handle_fire(p, 0, r.pressed);
        EXPECT_EQ(g.presses + g.releases, 0) << r.why;
    }
    counting_gun g;
    me->current_gun = &g;
    p->flags &= ~PF_PLAYER_ON_TURRET;
    me->head.flags &= ~OF_HIDDEN;
    // The same condition that refused the gun in the table; the underwater class flag now lets it
    // fire.
    me->entity_flags = EF_EYE_UNDER_LIQUID;
    g.mask = 1u << GUN_CLASS_UNDERWATER;
    player_handle_fire(p, 1, true);
    EXPECT_EQ(g.presses, 1) << "a gun that fires under water";
    EXPECT_TRUE(p->flags & PF_PLAYER_LAST_FIRE_SECONDARY);
    // Set for 10 ms and overtaken by 20. The handler must see that the wait has passed, unset it
    // and go on to release the gun.
    timestamp_set(p->refire_time, 10);
    advance(20);
    g.state = GUN_FIRING;
    player_handle_fire(p, 0, false);
    EXPECT_EQ(g.releases, 1) << "a passed re-fire wait is unset";
    EXPECT_FALSE(timestamp_valid(p->refire_time));
    // The gun is a local object, so the body must not keep a pointer to it once the test returns.
    me->current_gun = nullptr;
}

TEST_F(Controls, DoControlsFeedsTheEntityAndTheActions)
{
    binding_set_keys(cfg, 26, 0x30, 0, 0, 0);  // quick spin, on press
    cfg->rows[26].mode = CONTROL_MODE_ON_PRESS;
    press(CONTROL_MOVE_FORWARD);
    press(26);
    Last_input_was_kbm = 0;
    player_do_controls(p);
    EXPECT_EQ(me->move_input.z, 1.0f);
    // Still the full turn: the press starts the spin after this frame's movement was read, so the
    // first step is taken in the next call.
    EXPECT_EQ(p->spin_remaining, 1.0f);
    EXPECT_EQ(Last_input_was_kbm, 1);
    // The key stays held but is no longer newly down, which in on-press mode must not set the spin
    // back to 1.
    key_clear_went_down();
    player_do_controls(p);
    EXPECT_FLOAT_EQ(p->spin_remaining, 1.0f - 4.0f * Frametime) << "held, the spin is not restarted";
    p->flags |= PF_PLAYER_PAUSED;
    player_do_controls(p);
    // The forward key is still down, so the zero comes from the pause.
    EXPECT_EQ(me->move_input.z, 0.0f) << "a paused player's record is cleared";
}

// The fire control is polled every frame: held, the gun is pressed again in each frame (so an
// automatic gun keeps firing); let go, it is released for as long as it reports firing.
struct primary_gun : gun {
    int presses = 0, releases = 0;
    bool gun_is_firing(int32_t trigger) const override { return trigger == 0 && state == GUN_FIRING; }
    bool gun_fire_pressed(int32_t trigger) override { return presses += trigger == 0, true; }
    bool gun_fire_released(int32_t trigger) override { return releases += trigger == 0, true; }
};

TEST_F(Controls, AHeldTriggerIsPressedEveryFrame)
{
    primary_gun g;
    g.state = GUN_IDLE;
    me->current_gun = &g;
    press(CONTROL_FIRE_PRIMARY);
    for (int frame = 0; frame < 3; ++frame) {
        player_do_controls(p);
        // The later frames see a held key without a new press, so three presses prove that holding
        // is enough.
        key_clear_went_down();
        g.state = GUN_FIRING;
    }
    EXPECT_EQ(g.presses, 3);
    EXPECT_EQ(g.releases, 0);
    release(CONTROL_FIRE_PRIMARY);
    player_do_controls(p);
    // The test leaves the state at firing, so a second frame releases the gun again. Once the
    // state is idle, no further release is sent.
    player_do_controls(p);
    EXPECT_EQ(g.presses, 3);
    EXPECT_EQ(g.releases, 2) << "released while it reports firing";
    g.state = GUN_IDLE;
    player_do_controls(p);
    EXPECT_EQ(g.releases, 2);
    me->current_gun = nullptr;
}

}  // namespace

namespace {

// Answers for the sway flag alone, and the test can turn that off to compare a gun that does not
// sway.
struct swaying_gun : gun {
    bool sways = true;
    bool gun_class_has_flag(int32_t bit) const override { return sways && bit == GUN_CLASS_SWAYS; }
};

TEST_F(Controls, GunSwayFollowsItsTargetAtABoundedRate)
{
    swaying_gun g;
    me->current_gun = &g;
    // At 0.35 per second one step may move the sway by 0.035. The target 0.02 lies within that and
    // is reached exactly; -0.5 does not, so the sway stops at -0.035.
    Frametime = 0.1f;
    p->fp_sway[0] = p->fp_sway[1] = 0.0f;
    p->fp_sway_target[0] = 0.02f;
    p->fp_sway_target[1] = -0.5f;
    player_gun_sway_step(p);
    EXPECT_FLOAT_EQ(p->fp_sway[0], 0.02f) << "a near target is reached";
    EXPECT_FLOAT_EQ(p->fp_sway[1], -0.035f) << "at most 0.35 per second";
    g.sways = false;
    // A gun without the flag has its targets set to zero. Both values are no more than one step
    // away from zero, so a single call brings them back.
    player_gun_sway_step(p);
    EXPECT_EQ(p->fp_sway_target[1], 0.0f);
    EXPECT_FLOAT_EQ(p->fp_sway[0], 0.0f);
    EXPECT_FLOAT_EQ(p->fp_sway[1], 0.0f);
    me->current_gun = nullptr;
    // A null player is accepted and ignored.
    player_gun_sway_step(nullptr);
}

}  // namespace

#include "core/game_state.h"
#include "interface/menu_screens.h"

namespace {

// Jump and crouch are held actions for one frame under water, so the held keys swim up and down;
// the saved modes are back afterwards.
TEST_F(Controls, TriggerModesAreRewrittenForTheFrameAndRestored)
{
    press(CONTROL_JUMP);
    player_do_controls(p);
    EXPECT_EQ(me->move_input.y, 0.0f) << "on land jump is a press, not a climb";
    me->entity_flags |= EF_EYE_UNDER_LIQUID;
    // Without the went-down mark only a held mode can answer, so the 1 below shows that the mode
    // was rewritten for this frame.
    key_clear_went_down();
    player_do_controls(p);
    EXPECT_EQ(me->move_input.y, 1.0f) << "held jump swims up";
    release(CONTROL_JUMP);
    // cfg is the player's own settings, so a mode left rewritten would make jump a held action on
    // land too.
    EXPECT_EQ(cfg->rows[CONTROL_JUMP].mode, CONTROL_MODE_ON_PRESS);
    EXPECT_EQ(cfg->rows[CONTROL_CROUCH].mode, CONTROL_MODE_HELD);
    EXPECT_EQ(cfg->rows[24].mode, CONTROL_MODE_ON_PRESS);
    me->entity_flags = 0;
}

TEST_F(Controls, TurretAimFollowsTheLookKeysWithinItsLimits)
{
    p->flags |= PF_PLAYER_ON_TURRET;
    p->vehicle_use.turret_kind = 2;
    p->turret_pitch = 0.1f;
    p->turret_yaw = 1.0f;
    p->turret_pitch_min = 0.0f, p->turret_pitch_max = 0.5f;
    p->turret_yaw_min = 0.5f, p->turret_yaw_max = 1.2f;
    // With this rate and a frame of 0.1 s, one call carries both angles to their limits: pitch
    // from 0.1 down to 0, yaw from 1.0 up to 1.2.
    p->turret_pitch_rate = p->turret_yaw_rate = 10.0f;
    Frametime = 0.1f;
    const int look_up = 16, turn_right = 18;
    press(look_up);
    press(turn_right);
    player_do_controls(p);
    EXPECT_FLOAT_EQ(p->turret_pitch, 0.0f) << "looking up lowers the pitch angle, down to its minimum";
    EXPECT_FLOAT_EQ(p->turret_yaw, 1.2f) << "turning right stops at the maximum";
    p->flags &= ~PF_PLAYER_ON_TURRET;
}

// Without a body a press asks for a respawn: in a match the primary trigger once the wait passed 1 s.
TEST_F(Controls, ABodilessPlayersPrimaryTriggerRequestsTheRespawn)
{
    // Kept so that the player gets its body back at the end, before the fixture is taken down.
    const object_handle own = p->entity_handle;
    p->entity_handle = OBJ_HANDLE_NONE;
    Multiplayer_active = 1;
    // The first row meets every condition. Each later row breaks one of them: the wait is too
    // short, the trigger is let go, it is the secondary one, or the waiting flag is set.
    const struct {
        float waited;
        bool waiting_flag;
        int32_t trigger;
        bool pressed;
        bool requested;
    } rows[] = {
        {1.5f, false, 0, true, true},  {0.5f, false, 0, true, false}, {1.5f, false, 0, false, false},
        {1.5f, false, 1, true, false}, {1.5f, true, 0, true, false},  // a waiting player outside an arena
    };
    for (const auto& r : rows) {
        // A granted request leaves this set, so it is cleared or the following rows would seem to
        // ask as well.
        p->respawn_wait = 0;
        p->respawn_time = r.waited;
        p->flags = (p->flags & ~PF_PLAYER_WAIT_RESPAWN) | (r.waiting_flag ? uint32_t{PF_PLAYER_WAIT_RESPAWN} : 0u);
        player_handle_fire(p, r.trigger, r.pressed);
        EXPECT_EQ(p->respawn_wait != 0, r.requested) << r.waited << " s, trigger " << r.trigger;
        if (r.requested) {
            // A request also restarts the wait, so a trigger that stays down does not ask again in
            // the next frame.
            EXPECT_EQ(p->respawn_time, 0.0f);
        }
    }
    p->flags &= ~PF_PLAYER_WAIT_RESPAWN;
    p->entity_handle = own;
}

TEST_F(Controls, ObjectivesAndNightVisionActions)
{
    player_handle_action(p, CONTROL_OBJECTIVES, true);
    EXPECT_TRUE(p->flags & PF_PLAYER_OBJECTIVES_OPEN);
    EXPECT_TRUE(p->flags & PF_PLAYER_OBJECTIVES_HELD);
    // Outside a match the same action must leave the scoreboard closed.
    EXPECT_FALSE(p->flags & PF_PLAYER_SCOREBOARD);
    Multiplayer_active = 1;
    player_handle_action(p, CONTROL_OBJECTIVES, true);
    EXPECT_TRUE(p->flags & PF_PLAYER_SCOREBOARD) << "a match shows the scoreboard";
    EXPECT_TRUE(p->flags & PF_PLAYER_SCOREBOARD_HELD);
    Multiplayer_active = 0;

    const int night_vision = 25;
    player_handle_action(p, night_vision, true);
    EXPECT_TRUE(player_night_vision_is_on(p));
    // The last argument tells whether the control went down in this frame. With false it is merely
    // held, and the view must not flicker on and off.
    player_handle_action(p, night_vision, false);
    EXPECT_TRUE(player_night_vision_is_on(p)) << "held, not toggled again";
    me->entity_flags |= EF_EYE_UNDER_LIQUID;
    // A real press that would toggle on land. Under water it is ignored, so the view stays on
    // until the next press on land turns it off.
    player_handle_action(p, night_vision, true);
    EXPECT_TRUE(player_night_vision_is_on(p)) << "not under water";
    me->entity_flags = 0;
    player_handle_action(p, night_vision, true);
    EXPECT_FALSE(player_night_vision_is_on(p));
}

// Escape opens the pause menu over the game for a living player: the menu is told the player's
// local index, and the game below runs as under a menu (its controls off).
TEST_F(Controls, EscapeOpensThePauseMenuForALivingPlayer)
{
    for (bool dead : {true, false}) {
        // Clears what the previous pass left pending, so the dead and the living player are judged
        // separately.
        gamestate_reset();
        // No player has index -1, so a match below shows that the call wrote it.
        Menu_pause_player = -1;
        me->entity_flags = dead ? uint32_t{EF_DEAD} : 0u;
        key_event(KEY_ESCAPE, true, 0);
        player_pause_keys(p);
        // Let go and cleared, so that the second pass begins with a new press of the key.
        key_event(KEY_ESCAPE, false, 0);
        key_clear_went_down();
        EXPECT_EQ(gamestate_pending() == GS_PAUSE, !dead) << (dead ? "dead" : "alive");
        if (dead) continue;
        EXPECT_EQ(Menu_pause_player, p->local_index);
        int32_t stack[GAMESTATE_MAX_DEPTH];
        uint16_t params[GAMESTATE_COUNT];
        int32_t depth = 0;
        // Saving copies the stack and the parameters out, which lets the test look at the value
        // given to the pause state.
        gamestate_save(stack, params, &depth);
        EXPECT_EQ(params[GS_PAUSE], 1 | 1 << 8) << "an overlay whose state below runs as under a menu";
    }
    // The living pass ends with a pause still pending, which must not reach the next test.
    gamestate_reset();
    me->entity_flags = 0;
}

}  // namespace
