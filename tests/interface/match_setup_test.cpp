// The team selection and the player set-up through their handlers on the real keyboard and
// menu-button layers, with a 2D layer that draws nothing and a two-character table: persona
// filling, qualities, the red/blue rule, per-player input, saved bots, and the panels' states.
#include "audio_input/input_test_support.h"
#include "no_drawing.h"
#include "core/file_system.h"
#include "core/game_state.h"
#include "core/save_storage.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/player_setup.h"
#include "interface/screens/team_select.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/frontend_tables_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Both characters are guards and differ in name and skin, so a lookup that finds the right one has
// matched on skin. Red is entry 0 and blue entry 1; the icon, lock and wrap checks below count on
// that order.
std::string two_character_table()
{
    kit_multi_level arena;
    arena.name = kit_text("Arena", "Arena", "Arene");
    arena.level_file = "demo_mp.zql";
    arena.description = kit_text("A square arena.", "Eine Arena.", "Une arene.");
    arena.types = {"dm", "team dm"};
    kit_multi_character red, blue;
    red.name = kit_text("Red", "Rot", "Rouge");
    blue.name = kit_text("Blue", "Blau", "Bleu");
    for (kit_multi_character* c : {&red, &blue}) {
        c->entity_type = "guard";
        c->persona = "guard";
    }
    red.skin = red.fast_skin = "red";
    blue.skin = blue.fast_skin = "blue";
    return kit_multi_table_text({{arena}, {red, blue}});
}

// The index k is readable back from the result: aggression is 10 + k, so no two personas share it,
// and the skin follows parity. For k = 3 that gives "P3", skin "BLUE", aggression 13 and camping
// 23. Odd skins are in capitals while the table has "blue", so an icon lookup on them has to
// ignore case.
void name_persona(bot_persona* p, int32_t k)
{
    *p = bot_persona{};
    std::snprintf(p->name, sizeof p->name, "P%d", k);
    std::snprintf(p->easy_name, sizeof p->easy_name, "Easy%d", k);
    std::snprintf(p->medium_name, sizeof p->medium_name, "Mid%d", k);
    std::snprintf(p->hard_name, sizeof p->hard_name, "Hard%d", k);
    std::snprintf(p->skin, sizeof p->skin, "%s", k % 2 ? "BLUE" : "red");
    p->entity_class = 7;
    p->aggression = 10 + k;
    p->camping = 20 + k;
}

// Entries from n upward keep what an earlier call wrote and are merely outside the count. Because
// of that, the cases with few personas also show that the count is respected: a pick past it would
// bring in one more distinct persona.
void set_personas(int32_t n)
{
    Bot_persona_count = n;
    for (int32_t k = 0; k < n; ++k) name_persona(&Bot_personas[k], k);
}

// A saved bot in the profile's record layout: the persona's bytes as the bot editor keeps them.
void save_bot(int32_t player, int32_t slot, const char* name, int32_t life)
{
    bot_persona b{};
    std::snprintf(b.name, sizeof b.name, "%s", name);
    std::snprintf(b.skin, sizeof b.skin, "blue");
    b.entity_class = 7;
    // The life is the caller's because it decides whether the slot counts as used: with 0 the bot
    // stays out of the load list. The other qualities run from 61 to 65, all different, so two
    // swapped fields show up in a comparison.
    b.life = life;
    b.accuracy = 61;
    b.reaction = 62;
    b.aggression = 63;
    b.damage_multiplier = 64;
    b.camping = 65;
    Profile_slots[player].bots[slot].persona = b;
}

// Shared ground for both screens. The screen size and the game-state stack are saved and put back;
// settings, profiles and personas are reset to a blank state instead, so a test may change those
// freely but must not expect earlier values to return.
class MatchSetup : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    int32_t saved_w = 0, saved_h = 0;

    void SetUp() override
    {
        // The input layer comes up first and goes down last, so everything set here is undone
        // while the layer is still there.
        input_test::fixture::SetUp();
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(512, 448);
        // The real stack has to be copied out before the next lines replace it with one that holds
        // just the team selection at depth 0. TearDown needs all three values to rebuild it.
        gamestate_save(stack, params, &depth);
        const int32_t s[GAMESTATE_MAX_DEPTH] = {GS_TEAM_SELECT};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(s, none, 0);
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        multi_read_table(two_character_table().c_str());
        // Must follow the table read, which fills these entries. Class 7 is the one given to the
        // personas and saved bots, since an icon is found by skin and class together; 100 and 101
        // tell the two characters apart.
        multi_characters[0].entity_class = multi_characters[1].entity_class = 7;
        multi_characters[0].icon = 100;
        multi_characters[1].icon = 101;
        multi_settings_defaults();
        for (player_profile& p : Profile_slots) profile_make_named("", &p);
        // With every player on the keyboard, one key event serves whichever player a test hands to
        // the input functions. Tests that need a pad change the controller afterwards, before
        // entering the screen.
        for (multi_player_setup& s : multi_player_setups) s.controller = CTRL_KEYBOARD;
        set_personas(6);
        // A fixed seed makes the persona picks and quality rolls the same in each run.
        std::srand(7);
    }
    void TearDown() override
    {
        Bot_persona_count = 0;
        multi_settings_defaults();
        for (player_profile& p : Profile_slots) profile_make_named("", &p);
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        // Tests that leave a screen end with a state change still pending. It is dropped before
        // the old stack returns, otherwise the change would be applied to that stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    // Call this before entering a screen. The numbers also fix the row layout: human players come
    // first and bots after them, so bot b sits on row players + b. With two players and one bot
    // the bot is row 2.
    void match(int32_t type, int32_t players, int32_t bots)
    {
        multi_settings.game_type = type;
        multi_settings.num_players = players;
        multi_settings.num_bots = bots;
    }
    void enter_team_select()
    {
        menu_team_select_enter(GS_MULTI_SETTINGS);
        // Phase 1 is where the screen takes input. Forcing it skips the opening, so the first tap
        // already counts; the phase goes to 2 when an action is chosen and to 3 when the screen is
        // done.
        Team_select.frame.phase = 1;
    }
    // One frame runs while the key is down, and the release comes after it. The frame thus sees a
    // single new press, and a second tap of the same key is a press of its own.
    void team_tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_team_select_frame();
        keys({{sc, false}});
    }
    // The counter is never cleared here, so a test reads it before and after the action and
    // compares the difference.
    int32_t sounds(int32_t which) { return Menu_sound_requests[which]; }
};

using TeamSelect = MatchSetup;

TEST_F(TeamSelect, SlotsTakeDistinctPersonasWhileThereAreEnoughThenReuseThem)
{
    // The distinct count is the smaller of the personas and the slots: six personas still give
    // five, while two have to be used again to fill the rest.
    struct {
        int32_t personas, distinct;
    } const cases[] = {{6, 5}, {5, 5}, {2, 2}, {1, 1}};
    for (const auto& c : cases) {
        set_personas(c.personas);
        // Several seeds, so that a pass does not hang on one lucky order of picks.
        for (uint32_t seed : {1u, 2u, 3u, 99u}) {
            std::srand(seed);
            team_select_fill_slots();
            std::set<std::string> seen;
            for (int32_t j = 0; j < TEAM_SELECT_BOTS; ++j) {
                // Skin and aggression joined identify the persona, as in "BLUE13" for index 3. The
                // name would be a poorer key, because it changes with the difficulty.
                seen.insert(multi_bot_slots[j].persona.skin + std::to_string(multi_bot_slots[j].persona.aggression));
                EXPECT_EQ(multi_bot_slots[j].custom, nullptr);
            }
            EXPECT_EQ(static_cast<int32_t>(seen.size()), c.distinct) << c.personas << " personas, seed " << seed;
        }
    }
}

TEST_F(TeamSelect, SlotNamesFollowTheBotDifficulty)
{
    // With a single persona each slot has to take index 0, so the expected names do not depend on
    // the random pick.
    set_personas(1);
    const char* const expected[] = {"Easy0", "Mid0", "Hard0"};
    for (int32_t d = 0; d < 3; ++d) {
        multi_settings.difficulty = d;
        team_select_fill_slots();
        EXPECT_STREQ(team_select_bot_name(0), expected[d]);
    }
    // A persona without the difficulty's name keeps its own.
    Bot_personas[0].hard_name[0] = 0;
    // The difficulty is still 2 from the loop's last pass, so the hard name just emptied is the
    // one looked up. The slots must be filled again, as that is when the name is chosen.
    team_select_fill_slots();
    EXPECT_STREQ(team_select_bot_name(0), "P0");
}

TEST_F(TeamSelect, NoPersonaLoadedStopsTheProgram)
{
    Bot_persona_count = 0;
    // The exit happens in a child process, so the test program itself goes on. The message is a
    // regular expression, hence the escaped brackets.
    EXPECT_EXIT(team_select_fill_slots(), testing::ExitedWithCode(1), "No bot personas loaded \\(bot_personas.tbl\\)");
}

TEST_F(TeamSelect, QualitiesByDifficultyStayWithinTenPercentAndSpreadBothWays)
{
    // Health is fixed by the difficulty, while the base is the middle of a random range. Ten
    // percent in whole numbers makes that range 5 to 5, 36 to 44 and 72 to 88.
    const int32_t health[3] = {75, 100, 125}, base[3] = {5, 40, 80};
    for (int32_t d = 0; d < 3; ++d) {
        std::srand(static_cast<uint32_t>(11 + d));
        bool below = false, above = false;
        for (int32_t roll = 0; roll < 200; ++roll) {
            multi_bot_slot s{};
            s.persona.aggression = 33;
            team_select_roll_qualities(&s, d);
            EXPECT_EQ(s.tuning[BOT_TUNING_HEALTH], health[d]);
            // Aggression is the persona's own and is neither rolled nor scaled by the difficulty.
            EXPECT_EQ(s.tuning[BOT_TUNING_AGGRESSION], 33);
            for (int32_t t : {BOT_TUNING_ACCURACY, BOT_TUNING_AGILITY, BOT_TUNING_DAMAGE}) {
                EXPECT_GE(s.tuning[t], base[d] - base[d] * 10 / 100) << d;
                EXPECT_LE(s.tuning[t], base[d] + base[d] * 10 / 100) << d;
                // Collected over 600 values for each difficulty. The range checks alone would also
                // pass for a roll that always gave the base or leaned to one side.
                below = below || s.tuning[t] < base[d];
                above = above || s.tuning[t] > base[d];
            }
        }
        // The lowest difficulty is left out because 5 * 10 / 100 is 0 in whole numbers: its
        // qualities are exactly 5 and can fall on neither side.
        if (d > 0) {
            EXPECT_TRUE(below && above) << d;
        }
    }
}

TEST_F(TeamSelect, ContinueNeedsEveryoneInATeamAndBothColours)
{
    match(MP_GAME_TDM, 1, 2);
    enter_team_select();
    // Entering a team match leaves everyone without a team, so continue starts disabled.
    EXPECT_FALSE(Team_select.continue_enabled);
    // Row 0 is the player and rows 1 and 2 are the bots. The last case has both colours and still
    // fails, because one bot has no team.
    struct {
        int32_t teams[3];
        bool enabled;
    } const cases[] = {
        {{TEAM_RED, TEAM_RED, TEAM_RED}, false},
        {{TEAM_RED, TEAM_BLUE, TEAM_RED}, true},
        {{TEAM_BLUE, TEAM_BLUE, TEAM_BLUE}, false},
        {{TEAM_RED, TEAM_BLUE, TEAM_NONE}, false},
    };
    for (const auto& c : cases) {
        // The returned pointer leads to the team field itself, in the player's set-up or in the
        // bot's slot, so one loop serves both kinds of row. No frame runs here, so the check has
        // to be called by hand.
        for (int32_t p = 0; p < 3; ++p) *team_select_team_of(p) = c.teams[p];
        team_select_check_continue();
        EXPECT_EQ(Team_select.continue_enabled, c.enabled);
    }
    // Losing continue while it is selected puts the selection back on the first row.
    for (int32_t p = 0; p < 3; ++p) *team_select_team_of(p) = p == 1 ? TEAM_BLUE : TEAM_RED;
    team_select_check_continue();
    // Selected only after the check has enabled it with red, blue, red. Turning row 1 red then
    // leaves a single colour and takes continue away from under the selection.
    Team_select.selected = TEAM_SELECT_CONTINUE;
    *team_select_team_of(1) = TEAM_RED;
    team_select_check_continue();
    EXPECT_EQ(Team_select.selected, 0);
}

TEST_F(TeamSelect, TheFirstPlayerMovesTeamsByKeysAndASecondPlayerOnlyHisOwn)
{
    // Rows 0 and 1 are the players and row 2 is the bot. All start without a team, which lies
    // between red on the left and blue on the right.
    match(MP_GAME_TDM, 2, 1);
    enter_team_select();
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(*team_select_team_of(p), TEAM_NONE);
    team_tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(multi_player_setups[0].team, TEAM_RED);
    // A second step left stays on red: the move stops at the end and does not wrap round to blue.
    team_tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(multi_player_setups[0].team, TEAM_RED);
    team_tap(SDL_SCANCODE_DOWN);
    team_tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Team_select.selected, 2);
    team_tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(multi_bot_slots[0].team, TEAM_BLUE);
    // Player 2's own keys: right moves him, and nobody else.
    keys({{SDL_SCANCODE_RIGHT, true}});
    // Called directly for player 2 while the selection is still on the bot's row. His keys work on
    // his own team and ignore the selection, which belongs to the first player.
    team_select_player_input(1);
    keys({{SDL_SCANCODE_RIGHT, false}});
    EXPECT_EQ(multi_player_setups[1].team, TEAM_BLUE);
    EXPECT_EQ(multi_player_setups[0].team, TEAM_RED);
    EXPECT_EQ(multi_bot_slots[0].team, TEAM_BLUE);
    // No frame has run since player 2 moved, so continue must be worked out again before the next
    // tap. The teams are now red, blue, blue, which enables it and lets Down reach it from the
    // last row.
    team_select_check_continue();
    EXPECT_TRUE(Team_select.continue_enabled);
    team_tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Team_select.selected, TEAM_SELECT_CONTINUE);
    team_tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Team_select.action, TEAM_SELECT_START);
    EXPECT_EQ(Team_select.frame.phase, 2);
}

TEST_F(TeamSelect, WithoutTeamsTheSelectionNeverRestsOnAHumanRow)
{
    match(MP_GAME_DM, 2, 2);
    enter_team_select();
    EXPECT_TRUE(Team_select.continue_enabled);
    // Rows 0 and 1 are the humans. With no teams to choose there is nothing to do on them, so the
    // selection opens on the first bot.
    EXPECT_EQ(Team_select.selected, 2);
    // The run of downs and ups is long enough to pass both ends of the reachable rows, where a
    // plain wrap to row 0 would land on a human. Right and left must not move it there either.
    for (SDL_Scancode sc : {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP, SDL_SCANCODE_UP,
                            SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}) {
        team_tap(sc);
        EXPECT_GE(Team_select.selected, 2);
    }
}

TEST_F(TeamSelect, ASavedBotLoadsIntoOneSlotOnlyAndUnloads)
{
    std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "Owner");
    save_bot(0, 1, "Saved", 120);
    save_bot(0, 3, "Other", 90);
    save_bot(0, 4, "Free", 0);  // a free slot
    match(MP_GAME_DM, 1, 2);
    enter_team_select();
    ASSERT_EQ(Team_select.list_count, 2);
    // The list holds bot slot numbers of the profile, not positions: position 0 is slot 1 and
    // position 1 is slot 3. Slot 4 was saved with life 0 and is left out.
    EXPECT_EQ(Team_select.list[0], 1);
    EXPECT_EQ(Team_select.list[1], 3);
    // The list opens on the first bot not yet loaded; rows past its end stay disabled.
    team_tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Team_select.list_open);
    EXPECT_EQ(Team_select.list_rows[1].disabled, 0);
    for (int32_t r = 2; r < TEAM_SELECT_LIST_ROWS; ++r) EXPECT_EQ(Team_select.list_rows[r].disabled, 1) << r;
    team_tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(Team_select.list_open);
    EXPECT_STREQ(team_select_bot_name(0), "Saved");
    // The saved bot has skin "blue" and class 7, which is the table's second character.
    EXPECT_EQ(Team_select.bot_icons[0], 101);
    int32_t q[QUALITY_COUNT];
    team_select_bot_qualities(0, q);
    // Health comes from the saved life, and the rest are save_bot's values 61 to 65 in their order
    // there. They come through exactly, with no roll of ten percent either way.
    const int32_t want[QUALITY_COUNT] = {120, 61, 62, 63, 64, 65};
    for (int32_t i = 0; i < QUALITY_COUNT; ++i) EXPECT_EQ(q[i], want[i]) << i;
    // and the match plays them.
    const int32_t rolled_accuracy = Team_select.own_tuning[0][BOT_TUNING_ACCURACY];
    EXPECT_EQ(multi_bot_slots[0].tuning[BOT_TUNING_HEALTH], 120);
    EXPECT_EQ(multi_bot_slots[0].tuning[BOT_TUNING_DAMAGE], 64);
    // The second bot cannot take the same one.
    Team_select.selected = 2;
    const int32_t beeps = sounds(MENU_SND_NEGATIVE);
    // The argument is a position in the list. Position 0 is already held by the first bot, so the
    // load is refused with one sound and the slot keeps its persona; position 1 is free.
    EXPECT_FALSE(team_select_load(0));
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_EQ(multi_bot_slots[1].custom, nullptr);
    EXPECT_TRUE(team_select_load(1));
    // Space unloads the selected bot and its own icon comes back.
    Team_select.selected = 1;
    team_tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(multi_bot_slots[0].custom, nullptr);
    EXPECT_EQ(Team_select.loaded[0], -1);
    EXPECT_EQ(multi_bot_slots[0].tuning[BOT_TUNING_ACCURACY], rolled_accuracy);
    EXPECT_EQ(multi_bot_slots[0].tuning[BOT_TUNING_HEALTH], 75 + 25 * multi_settings.difficulty);
    // Which persona the slot drew is up to the random pick, so the expected icon is worked out
    // from its skin and not written as a number.
    EXPECT_EQ(Team_select.bot_icons[0], team_select_icon_for(multi_bot_slots[0].persona.skin, 7));
}

TEST_F(TeamSelect, IconsMatchSkinInAnyCaseAndClassElseTheFirstCharacter)
{
    // The table has both skins in small letters, so "BLUE" tests the case rule. "blue" with class
    // 3 fails on class and "green" on skin, and each falls back to the first character's icon.
    EXPECT_EQ(team_select_icon_for("BLUE", 7), 101);
    EXPECT_EQ(team_select_icon_for("red", 7), 100);
    EXPECT_EQ(team_select_icon_for("blue", 3), 100);
    EXPECT_EQ(team_select_icon_for("green", 7), 100);
}

TEST_F(TeamSelect, ATeamSlotPicksTheTeamByTheThirdUnderThePointer)
{
    ui_team_slot slot;
    slot.x = 17;
    slot.y = 112;
    slot.w = 480;
    slot.h = 36;
    int32_t x = slot.x, y = slot.y, w = slot.w, h = slot.h;
    // The slot is placed in 2D-area units but the pointer arrives in screen pixels, so the
    // rectangle is scaled before points are taken from it. The sixth, the half and five sixths of
    // the width are the middles of the thirds, 80, 240 and 400 of the 480 units.
    gr_scale_coords(&x, &y, &w, &h, true);
    const int32_t mid_y = y + h / 2;
    EXPECT_TRUE(slot.press(x + w / 6, mid_y));
    EXPECT_EQ(slot.value, TEAM_SLOT_RED);
    EXPECT_EQ(slot.changed, 0);
    EXPECT_TRUE(slot.drag(x + w / 2, mid_y));
    EXPECT_EQ(slot.value, TEAM_SLOT_NONE);
    EXPECT_EQ(slot.changed, 1);
    EXPECT_TRUE(slot.drag(x + w * 5 / 6, mid_y));
    EXPECT_EQ(slot.value, TEAM_SLOT_BLUE);
    // Dragged outside, the value stays; released outside, nothing is activated.
    EXPECT_FALSE(slot.drag(x + w / 6, y + h + 5));
    EXPECT_EQ(slot.value, TEAM_SLOT_BLUE);
    EXPECT_FALSE(slot.release(x + w / 6, y + h + 5));
    EXPECT_EQ(slot.pressed, 0);
    // The release outside ended the earlier press, so a new one is needed before a release inside
    // can activate the slot.
    slot.press(x + w / 2, mid_y);
    EXPECT_TRUE(slot.release(x + w / 2, mid_y));
}

TEST_F(TeamSelect, BackReturnsToTheMatchSettings)
{
    match(MP_GAME_DM, 1, 1);
    enter_team_select();
    team_tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Team_select.action, TEAM_SELECT_BACK);
    // The limit of 40 frames at 0.05 s, 2 s in all, turns a screen that never finishes leaving
    // into a failed check below instead of an endless loop.
    for (int32_t i = 0; i < 40 && Team_select.frame.phase < 3; ++i) {
        Frametime = 0.05f;
        menu_team_select_frame();
    }
    EXPECT_EQ(gamestate_pending(), GS_MULTI_SETTINGS);
}

// ---- player set-up

class PlayerSetup : public MatchSetup {
protected:
    // The phase and the store flag are written after the enter call so that its own initial values
    // do not replace them. The flag marks the profile store as already started.
    void enter(int32_t players)
    {
        multi_settings.num_players = players;
        menu_player_setup_enter(GS_MULTI_SETTINGS);
        Player_setup.frame.phase = 1;
        Player_setup.store_started = true;
    }
    // Runs one player's handler without a screen frame, so the phase does not advance and the
    // other panels get no input.
    void input(int32_t player, SDL_Scancode sc)
    {
        keys({{sc, true}});
        player_setup_player_input(player);
        keys({{sc, false}});
    }
    int32_t state(int32_t player) { return Player_setup.panels[player].state; }
};

TEST_F(PlayerSetup, APanelMovesThroughItsRowsAndStates)
{
    enter(1);
    // Each case sets its starting state directly, so no case depends on where the one before
    // ended. The rows form a ring, Tab goes straight to ready, and Escape from ready returns to
    // the first row and not to the row left.
    struct {
        int32_t from;
        SDL_Scancode key;
        int32_t to;
    } const cases[] = {
        {SETUP_PROFILE_ROW, SDL_SCANCODE_DOWN, SETUP_NAME_ROW},
        {SETUP_PROFILE_ROW, SDL_SCANCODE_UP, SETUP_CONTINUE_ROW},
        {SETUP_CONTINUE_ROW, SDL_SCANCODE_DOWN, SETUP_PROFILE_ROW},
        {SETUP_OPTIONS_ROW, SDL_SCANCODE_DOWN, SETUP_CONTINUE_ROW},
        {SETUP_CONTINUE_ROW, SDL_SCANCODE_RETURN, SETUP_READY},
        {SETUP_MODEL_ROW, SDL_SCANCODE_TAB, SETUP_READY},
        {SETUP_READY, SDL_SCANCODE_ESCAPE, SETUP_PROFILE_ROW},
        {SETUP_READY, SDL_SCANCODE_DOWN, SETUP_READY},
        {SETUP_PROFILE_ROW, SDL_SCANCODE_RETURN, SETUP_PROFILES},
        {SETUP_PROFILES, SDL_SCANCODE_ESCAPE, SETUP_PROFILE_ROW},
        // Last: typing switches player 1's key queries off.
        {SETUP_NAME_ROW, SDL_SCANCODE_RETURN, SETUP_TYPING},
    };
    for (const auto& c : cases) {
        Player_setup.panels[0].state = c.from;
        input(0, c.key);
        EXPECT_EQ(state(0), c.to) << "from " << c.from << " key " << c.key;
    }
}

TEST_F(PlayerSetup, EnterAcceptsATypedNameForTheEntryAndTheProfile)
{
    enter(1);
    Player_setup.panels[0].state = SETUP_NAME_ROW;
    // The key is pressed by hand and kept down, because input() would release it at once and the
    // held frame below could not be tested.
    keys({{SDL_SCANCODE_RETURN, true}});
    player_setup_player_input(0);
    ASSERT_EQ(state(0), SETUP_TYPING);
    // The next frames, with the key still held and then let go: the press that opened the
    // entry does not also accept it.
    keys({});
    player_setup_player_input(0);
    keys({{SDL_SCANCODE_RETURN, false}});
    player_setup_player_input(0);
    EXPECT_EQ(state(0), SETUP_TYPING);
    for (SDL_Scancode sc : {SDL_SCANCODE_Z, SDL_SCANCODE_E, SDL_SCANCODE_D}) input(0, sc);
    input(0, SDL_SCANCODE_RETURN);
    EXPECT_EQ(state(0), SETUP_NAME_ROW);
    EXPECT_STREQ(multi_player_setups[0].name, "ZED");
    EXPECT_STREQ(Profile_slots[0].settings.name, "ZED");
    // Escape keeps the old name.
    input(0, SDL_SCANCODE_RETURN);
    // Typed letters stay in the entry until it is accepted. Escape drops the Q, and neither stored
    // name has to be put back.
    input(0, SDL_SCANCODE_Q);
    input(0, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(state(0), SETUP_NAME_ROW);
    EXPECT_STREQ(multi_player_setups[0].name, "ZED");
}

TEST_F(PlayerSetup, TheScreenWaitsForEveryPanelAndBackingOutTouchesOnlyOne)
{
    match(MP_GAME_DM, 2, 1);
    enter(2);
    Player_setup.panels[0].state = SETUP_READY;
    Player_setup.panels[1].state = SETUP_MODEL_ROW;
    Frametime = 0.01f;
    // One panel is ready and one is not, so the screen must stay in phase 1.
    menu_player_setup_frame();
    EXPECT_EQ(Player_setup.frame.phase, 1);
    input(0, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(state(0), SETUP_PROFILE_ROW);
    EXPECT_EQ(state(1), SETUP_MODEL_ROW);
    Player_setup.panels[0].state = SETUP_READY;
    Player_setup.panels[1].state = SETUP_READY;
    menu_player_setup_frame();
    EXPECT_EQ(Player_setup.frame.phase, 2);
    EXPECT_EQ(Player_setup.action, SETUP_ACTION_CONTINUE);
    // The pending state is the team selection, although the screen was entered from the match
    // settings: the action decides where it leads, not the state it came from. The frame limit
    // keeps a stuck exit from looping for ever.
    for (int32_t i = 0; i < 40 && Player_setup.frame.phase < 3; ++i) menu_player_setup_frame();
    EXPECT_EQ(gamestate_pending(), GS_TEAM_SELECT);
}

TEST_F(PlayerSetup, AKeyPressActsOnlyForThePlayerOnTheKeyboard)
{
    match(MP_GAME_DM, 2, 1);
    multi_player_setups[1].controller = 0;   // a pad
    enter(2);
    Player_setup.panels[0].state = SETUP_CONTINUE_ROW;
    Player_setup.panels[1].state = SETUP_CONTINUE_ROW;
    Frametime = 0.01f;
    keys({{SDL_SCANCODE_TAB, true}});
    // A whole frame is needed here, since it is the frame that decides whose input is read. Tab
    // would make either panel ready, so the second one staying put shows that the key did not
    // reach it.
    menu_player_setup_frame();
    keys({{SDL_SCANCODE_TAB, false}});
    EXPECT_EQ(state(0), SETUP_READY);
    EXPECT_EQ(state(1), SETUP_CONTINUE_ROW);
}

TEST_F(PlayerSetup, ALockedModelCannotBeConfirmed)
{
    // Only the second character gets a lock, and before the screen is entered. The first stays
    // open for the last part of the test.
    multi_characters[1].lock_mask = 1;
    multi_characters[1].unlock[0] = 5;
    multi_characters[1].unlock[1] = 2;
    multi_characters[1].unlock[2] = -1;
    enter(1);
    Player_setup.panels[0].state = SETUP_MODEL_ROW;
    input(0, SDL_SCANCODE_RIGHT);
    // A locked model may still be looked at, and stepping to it already writes it to the set-up
    // and the profile. The lock is enforced when the panel is confirmed.
    EXPECT_EQ(Player_setup.panels[0].model, 1);
    EXPECT_EQ(multi_player_setups[0].character, 1);
    EXPECT_EQ(Profile_slots[0].settings.multiplayer_character, 1);
    const int32_t beeps = sounds(MENU_SND_NEGATIVE);
    input(0, SDL_SCANCODE_TAB);
    EXPECT_EQ(state(0), SETUP_MODEL_ROW);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    input(0, SDL_SCANCODE_RIGHT);   // wraps to the first, which is open
    EXPECT_EQ(Player_setup.panels[0].model, 0);
    input(0, SDL_SCANCODE_TAB);
    EXPECT_EQ(state(0), SETUP_READY);
}

TEST_F(PlayerSetup, DefaultGivesAnEmptyProfileNamedByThePlayersNumber)
{
    enter(2);
    std::snprintf(Profile_slots[1].name, sizeof Profile_slots[1].name, "Somebody");
    Profile_slots[1].settings.multiplayer_character = 1;
    // The arguments are player, device and entry, and entry 0 is the default. The player index
    // counts from 0 while the name counts from 1, so index 1 becomes "PLR 2".
    ASSERT_TRUE(player_setup_take_entry(1, 0, 0));
    EXPECT_TRUE(profile_is_empty(1));
    EXPECT_STREQ(Profile_slots[1].settings.name, "PLR 2");
    EXPECT_STREQ(multi_player_setups[1].name, "PLR 2");
    EXPECT_EQ(multi_player_setups[1].character, 0);
    EXPECT_EQ(state(1), SETUP_PROFILE_ROW);
}

TEST_F(PlayerSetup, EnteringReconcilesNamesModelsAndControllers)
{
    // Player 1 has a named profile with a character past the table; player 2 an empty one with
    // the default name; slot 3 takes no part but holds a profile.
    std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "Alpha");
    std::snprintf(Profile_slots[0].settings.name, sizeof Profile_slots[0].settings.name, "AlphaNameIsLong");
    Profile_slots[0].settings.multiplayer_character = 40;
    std::snprintf(Profile_slots[1].settings.name, sizeof Profile_slots[1].settings.name, "player");
    std::snprintf(multi_player_setups[1].name, sizeof multi_player_setups[1].name, "Second");
    multi_player_setups[1].controller = 3;
    std::snprintf(Profile_slots[3].name, sizeof Profile_slots[3].name, "Spare");
    enter(2);
    // The copy in the set-up is cut to ten characters. For player 1 the name goes from profile to
    // set-up; for player 2, whose profile has just the default name, it goes the other way.
    EXPECT_STREQ(multi_player_setups[0].name, "AlphaNameI");
    // Character 40 lies past the table of two and falls back to the first.
    EXPECT_EQ(multi_player_setups[0].character, 0);
    EXPECT_STREQ(Profile_slots[1].settings.name, "Second");
    EXPECT_TRUE(profile_is_empty(3));
    EXPECT_STREQ(Profile_slots[3].settings.name, "PLR 4");
    // The stand-in list holds one controller: the second player keeps his.
    EXPECT_EQ(multi_player_setups[1].controller, 3);
    EXPECT_EQ(Profile_slots[1].settings.controls.controller, 3);
}

TEST_F(PlayerSetup, WithoutCharactersTheModelDoesNotStep)
{
    // Replaces the table from SetUp with empty sections. With no characters there is no index to
    // wrap to, so a step either way must leave the model at 0, and the panel can still be
    // confirmed.
    multi_read_table("#Levels\n#End\n#Characters\n#End\n");
    enter(1);
    Player_setup.panels[0].state = SETUP_MODEL_ROW;
    input(0, SDL_SCANCODE_RIGHT);
    input(0, SDL_SCANCODE_LEFT);
    EXPECT_EQ(Player_setup.panels[0].model, 0);
    input(0, SDL_SCANCODE_TAB);
    EXPECT_EQ(state(0), SETUP_READY);
}

// Two profiles on the save location, one of them damaged.
class PlayerSetupProfiles : public PlayerSetup {
protected:
    std::filesystem::path root;
    char saved_folder[FS_MAX_PATH] = {};

    void SetUp() override
    {
        PlayerSetup::SetUp();
        // Copied out because the buffer itself is overwritten below; TearDown writes it back.
        std::snprintf(saved_folder, sizeof saved_folder, "%s", Program_folder);
        // Has to be a writable array: mkdtemp replaces the six X characters in place with the name
        // it made.
        char tmpl[] = "/tmp/zq2_player_setup_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        std::filesystem::create_directories(root / "profiles");
        for (const char* name : {"alpha", "broken"}) {
            kit_plr_options o;
            o.name = name;
            // The broken file is still written and listed, and only its contents are refused.
            o.bad_magic = std::strcmp(name, "broken") == 0;
            ASSERT_TRUE(kit_write_file((root / "profiles" / (std::string(name) + ".plr")).string(), kit_plr_file(o)));
        }
        savefile_init();
        profile_store_init(&Profile_store);
        bool present = false;
        // Loading takes several refreshes as the clock moves on. The limit of 200 steps of 100 ms
        // allows 20 s of test time, and the count below fails if that was not enough.
        for (int32_t i = 0; i < 200 && !profile_store_poll_loaded(&Profile_store, &present); ++i) {
            profile_store_refresh(&Profile_store);
            input_test::advance_ms(100);
        }
        ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 2);
    }
    void TearDown() override
    {
        // The store is reset and the program folder put back before the files are deleted, so
        // neither still refers to a folder that is gone.
        profile_store_init(&Profile_store);
        std::snprintf(Program_folder, sizeof Program_folder, "%s", saved_folder);
        std::filesystem::remove_all(root);
        PlayerSetup::TearDown();
    }
    // Finds the file by name, as the order of the store's listing is not assumed. Entry 0 is the
    // default, so file f is entry f + 1; -1 means the name is not listed.
    int32_t entry_of(const char* name)
    {
        for (int32_t f = 0; f < 2; ++f)
            if (std::strcmp(profile_store_file_name(&Profile_store, 0, f), name) == 0) return f + 1;
        return -1;
    }
};

TEST_F(PlayerSetupProfiles, AProfileTakenByOnePlayerOrDamagedCannotBeTakenAgain)
{
    enter(2);
    menu_player_setup_frame();   // a frame lists the store's location as the one device
    // The default entry plus the two files, the damaged one included.
    ASSERT_EQ(player_setup_list_count(0), 3);
    const int32_t alpha = entry_of("alpha"), broken = entry_of("broken");
    ASSERT_GT(alpha, 0);
    ASSERT_GT(broken, 0);
    EXPECT_FALSE(player_setup_entry_usable(0, 0, broken));
    EXPECT_FALSE(player_setup_take_entry(0, 0, broken));
    ASSERT_TRUE(player_setup_take_entry(0, 0, alpha));
    EXPECT_STREQ(Profile_slots[0].name, "alpha");
    EXPECT_EQ(Profile_slots[0].settings.controls.controller, multi_player_setups[0].controller);
    // The second player may not take the same file, only the default.
    EXPECT_FALSE(player_setup_entry_usable(1, 0, alpha));
    EXPECT_FALSE(player_setup_take_entry(1, 0, alpha));
    // A refused entry must leave the player's slot as it was, here still empty.
    EXPECT_TRUE(profile_is_empty(1));
    EXPECT_TRUE(player_setup_take_entry(1, 0, 0));
}

} // namespace
