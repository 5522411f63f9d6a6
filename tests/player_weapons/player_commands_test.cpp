// The player's console commands, run through the console as a script line would.
#include <string>

#include "core/console.h"
#include "core/game_state.h"
#include "interface/screens/endgame.h"
#include "interface/levels_table.h"
#include "player_fixture.h"
#include "player_weapons/profile.h"
#include "tests/support/levels_fixture.h"

namespace {

// Collects what the console prints. It lives outside the fixture because a lambda without
// captures, as used for the hook, can reach it only there.
std::string Printed;

// Text is cleared between tests but not between commands, so within one test a search sees the
// output of every command so far.
struct PlayerCommands : player_fixture {
    void SetUp() override
    {
        player_fixture::SetUp();
        Printed.clear();
        console_set_output_hook([](const char* text) { Printed += text; });
    }
    void TearDown() override
    {
        // Unhooked before the base teardown, so nothing printed from then on lands in Printed.
        console_set_output_hook(nullptr);
        player_fixture::TearDown();
    }
};

// Run in this order by the first test. Some lines carry bad or missing arguments on purpose, such
// as an unknown weapon name, since these too must return 0.
const char* const Commands[] = {
    "give_all", "pcollide", "teleport 1 2 3", "kill", "invulnerable", "invulnerable 1 0", "freelook",
    "target_closest", "kill_target", "target", "hide_target", "select_weapon shotgun", "select_weapon foo",
    "set_view -999", "set_view 12", "set_ammo 5", "endgame", "profile_mark_all_levels", "drop_fixed_cam",
    "orbit_cam", "ps2_firstperson", "ps2_freelook", "ps2_fixed_cam", "ps2_3rd_person",
};

// The list runs twice: before this test creates a player, then with a player that was given no
// body. Commands that look up either one must cope with its absence.
TEST_F(PlayerCommands, EveryCommandIsHarmlessWithoutALevel)
{
    for (const char* line : Commands) EXPECT_EQ(console_execute(line), 0) << line;
    Main_player = player_create(true);
    for (const char* line : Commands) EXPECT_EQ(console_execute(line), 0) << line;
    // Asked for help, they only print their help text.
    EXPECT_EQ(console_execute("help kill"), 0);
    // endgame asked for the ending screen; the tests after this one start from no request.
    EXPECT_TRUE(endgame_is_set());
    gamestate_cancel_pending();
    endgame_reset();
}

TEST_F(PlayerCommands, InvulnerableReadsOneArgumentPerPlayer)
{
    entity* first = body({0, 0, 0});
    entity* second = body({3, 0, 0});
    main_with(first);
    player* other = player_create(true);
    // main_with ties only the first player to its body, so the second pair is linked by hand in
    // both directions: handle on the player, owner on the entity.
    other->entity_handle = second->head.handle;
    second->owner = other;
    ASSERT_EQ(console_execute("invulnerable 1"), 0);
    EXPECT_TRUE(first->head.flags & OF_INVULNERABLE);
    EXPECT_TRUE(second->head.flags & OF_INVULNERABLE);  // no argument left: toggled on
    EXPECT_NE(Printed.find("Player 1 is invulnerable"), std::string::npos) << Printed;
    EXPECT_NE(Printed.find("Player 2 is invulnerable"), std::string::npos) << Printed;

    // The same line again tells setting from toggling: player 1 has an argument and stays
    // invulnerable, player 2 has none and flips back to mortal.
    ASSERT_EQ(console_execute("invulnerable 1"), 0);
    EXPECT_TRUE(first->head.flags & OF_INVULNERABLE);
    EXPECT_FALSE(second->head.flags & OF_INVULNERABLE);
    EXPECT_NE(Printed.find("Player 2 is mortal again"), std::string::npos) << Printed;
    ASSERT_EQ(console_execute("invulnerable 0 1"), 0);
    EXPECT_FALSE(first->head.flags & OF_INVULNERABLE);
    EXPECT_TRUE(second->head.flags & OF_INVULNERABLE);
}

// invert_look sets or toggles the main player's inversion, and keeps the choice for its spawns.
TEST_F(PlayerCommands, InvertLookSetsAndToggles)
{
    // With no main player there is no setting to change, so only the stored choice can take the
    // value.
    Main_player = nullptr;
    ASSERT_EQ(console_execute("invert_look 1"), 0);
    EXPECT_EQ(Player_invert_look_choice, 1);
    entity* e = body({0, 0, 0});
    player* p = main_with(e);
    // The body was made without a spawn, so the stored choice of 1 has not reached the player. The
    // toggle below therefore starts from the player's own 0 and gives 1, which shows that it does
    // not flip the stored choice.
    ASSERT_EQ(p->settings.controls.byte_c, 0);
    ASSERT_EQ(console_execute("invert_look"), 0);
    EXPECT_EQ(p->settings.controls.byte_c, 1) << "no argument toggles";
    ASSERT_EQ(console_execute("invert_look"), 0);
    EXPECT_EQ(p->settings.controls.byte_c, 0) << "no argument toggles";
    ASSERT_EQ(console_execute("invert_look 1"), 0);
    EXPECT_EQ(p->settings.controls.byte_c, 1);
    EXPECT_NE(Printed.find("Look inverted"), std::string::npos) << Printed;
    ASSERT_EQ(console_execute("invert_look 0"), 0);
    EXPECT_EQ(Player_invert_look_choice, 0);
    // The choice is a global that outlives the test. Put back to -1, it is neither of the two
    // values the command stores here.
    Player_invert_look_choice = -1;
}

TEST_F(PlayerCommands, CameraCommandsChangeOnlyTheModesTheyName)
{
    entity* e = body({0, 0, 0});
    player* p = main_with(e);
    ASSERT_EQ(camera_attach_player(p), 0);
    player_camera* cam = p->camera;
    Debug_target = e->head.handle;  // the orbit needs a target
    ASSERT_EQ(camera_get_mode(cam), CAMERA_FIRST_PERSON);
    console_execute("freelook");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_FREELOOK);
    console_execute("freelook");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_FIRST_PERSON);
    console_execute("orbit_cam");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_ORBIT);
    // freelook switches between first person and free look only, so from the orbit it changes
    // nothing. The ps2_ commands below name their mode and leave the orbit directly.
    console_execute("freelook");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_ORBIT);
    console_execute("ps2_3rd_person");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_THIRD_PERSON);
    console_execute("ps2_firstperson");
    EXPECT_EQ(camera_get_mode(cam), CAMERA_FIRST_PERSON);
    // A global handle: left set, it would still name this test's body in the tests that follow.
    Debug_target = -1;
}

TEST_F(PlayerCommands, ViewsTargetsWeaponsAndTheBody)
{
    entity* e = body({0, 0, 0});
    player* p = main_with(e);
    ASSERT_EQ(console_execute("set_view -999"), 0);
    // The player's own body becomes the viewed object, not an object with the number -999.
    EXPECT_EQ(p->used_object, e->head.handle);

    ASSERT_EQ(console_execute("select_weapon foo"), 0);
    EXPECT_NE(Printed.find("Invalid weapon name: foo\n"), std::string::npos) << Printed;

    // Takes no argument and flips the flag, from 1 to 0 and then back to 1.
    console_execute("pcollide");
    EXPECT_EQ(p->world_collision, 0);
    console_execute("pcollide");
    EXPECT_EQ(p->world_collision, 1);

    console_execute("teleport 4 5 -6");
    EXPECT_FLOAT_EQ(e->head.position.x, 4.0f);
    EXPECT_FLOAT_EQ(e->head.position.y, 5.0f);
    EXPECT_FLOAT_EQ(e->head.position.z, -6.0f);

    // hide_target acts on the debug target, here the player's own body, and each call flips its
    // hidden state.
    Debug_target = e->head.handle;
    console_execute("hide_target");
    EXPECT_TRUE(obj_is_hidden(&e->head));
    console_execute("hide_target");
    EXPECT_FALSE(obj_is_hidden(&e->head));
    Debug_target = -1;

    // Comes last because the body is dead afterwards. Life may end below zero, so the check is for
    // at most 0.
    console_execute("kill");
    EXPECT_LE(e->head.life, 0.0f);
}

TEST_F(PlayerCommands, MarkAllLevelsNeedsANamedProfile)
{
    // Three entries in all, at indexes 0 to 2, which is why completions[2] is marked below and
    // completions[3] stays 0.
    test_use_level_files({"a.zql", "b.zql"});  // and "THE_END"
    Profile_slots[0].name[0] = '\0';
    profile_init(&Profile_slots[0]);
    console_execute("profile_mark_all_levels");
    EXPECT_EQ(Profile_slots[0].completions[0], 0);
    // The same slot and the same command as before: only the name given here makes the marks
    // stick.
    profile_make_named("named", &Profile_slots[0]);
    console_execute("profile_mark_all_levels");
    EXPECT_EQ(Profile_slots[0].completions[0], 1);
    EXPECT_EQ(Profile_slots[0].completions[2], 1);
    EXPECT_EQ(Profile_slots[0].completions[3], 0);
    // The level table is shared, so the made-up files are taken out again.
    levels_reset();
}

}  // namespace
