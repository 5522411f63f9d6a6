// The bot manager, its traits and weapon order, and the saved-bot record, driven through the real
// keyboard and pointer with a 2D layer that draws nothing; the record through the kit's writer.
#include "audio_input/input_test_support.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/bot_manager.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/trait_cost.h"
#include "interface/ui/menu_widgets.h"
#include "multiplayer/multi_table.h"
#include "no_drawing.h"
#include "player_weapons/player.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The screen's one global state. Tests read it for results and at times write it to reach a
// situation directly.
bot_manager_state& B = Bot_manager;

// Gives each test the bot manager on top of the bot match screen, a named profile in slot 0 and
// two known characters. The globals replaced for this are copied into the fields first and put
// back in TearDown.
class BotScreen : public input_test::fixture {
protected:
    float saved_frametime = 0;
    int32_t saved_w = 0, saved_h = 0;
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    int32_t saved_characters = 0;
    multi_character characters[2] = {};
    player_profile saved_profile;

    void SetUp() override
    {
        input_test::fixture::SetUp();
        // Saved before the replacement below, since TearDown needs the caller's stack, parameters
        // and depth together.
        gamestate_save(stack, params, &depth);
        const int32_t menus[GAMESTATE_MAX_DEPTH] = {GS_BOT_MATCH, GS_BOT_MANAGER};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(menus, none, 1);
        saved_frametime = Frametime;
        // The same 50 ms that frames() adds to the clock, so movement by frame time and timing by
        // the clock advance together.
        Frametime = 0.05f;
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        // The mouse's pixels map to the virtual screen through a 640 x 480 screen of its own.
        gr_screen.width = 640, gr_screen.height = 480;
        // Set after the screen size, because the scaling from virtual units to pixels depends on
        // both; TearDown keeps the same order.
        gr_set_2d_area(512, 448);
        ui_dispatch_reset();
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        popup_reset();
        saveloc_reset();
        Saveloc.active = false;
        // The copy has to precede profile_init, which wipes the slot.
        saved_profile = Profile_slots[0];
        profile_init(&Profile_slots[0]);
        profile_make_named("ANN", &Profile_slots[0]);
        saved_characters = Multi_character_count;
        std::memcpy(characters, multi_characters, sizeof characters);
        const char* names[2] = {"Grunt", "Miner"};
        // The two characters differ in class, persona, name and skins, so a test can tell from any
        // one field which was taken: character 1 has class 11, persona 4 and "skin1".
        for (int i = 0; i < 2; ++i) {
            multi_character c{};
            c.bot_image = c.icon = c.locked_image = -1;
            c.unlock[0] = 0, c.unlock[1] = c.unlock[2] = -1;  // open to every profile
            c.entity_class = 10 + i;
            c.persona = 3 + i;
            c.screen_name = names[i];
            std::snprintf(c.skin, sizeof c.skin, "skin%d", i);
            std::snprintf(c.fast_skin, sizeof c.fast_skin, "fast%d", i);
            multi_characters[i] = c;
        }
        Multi_character_count = 2;
    }
    void TearDown() override
    {
        Multi_character_count = saved_characters;
        std::memcpy(multi_characters, characters, sizeof characters);
        Profile_slots[0] = saved_profile;
        popup_reset();
        saveloc_reset();
        Saveloc.active = false;
        key_set_disabled(false);
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        // A state change that a test asked for but never ran is dropped before the old stack
        // returns, so it cannot act on that stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    // Entered and slid in, at rest.
    void enter(int previous = GS_BOT_MATCH)
    {
        menu_bot_manager_enter(previous);
        // Eight frames of 50 ms are 400 ms, longer than the quarter second the panel takes to
        // move.
        frames(8);
    }
    // The clock moves before the screen runs, so each frame sees its own 50 ms as already passed.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            input_test::advance_ms(50);
            menu_bot_manager_frame();
        }
    }
    // Press and release each get a frame of their own; without the second, a repeat of the same
    // key would look like one long hold.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        frames(1);
        keys({{sc, false}});
        frames(1);
    }
    // Puts a bot straight into the profile without going through the screen. Class 11 with "SKIN1"
    // is character 1 in another letter case, so loading it also tests how the model is matched.
    void save_bot(int32_t slot, const char* name)
    {
        profile_bot& b = Profile_slots[0].bots[slot];
        std::memset(&b, 0, sizeof b);
        std::snprintf(b.persona.name, sizeof b.persona.name, "%s", name);
        std::snprintf(b.persona.skin, sizeof b.persona.skin, "SKIN1");
        b.persona.entity_class = 11;
        b.persona.life = 60;
        b.persona.weapon_pref_count = 3;
        b.persona.weapon_prefs[0] = 4, b.persona.weapon_prefs[1] = 5, b.persona.weapon_prefs[2] = 6;
        b.points = 20;
        b.slot = slot;
    }
    // A bot made with New, the selection on `row` and its panel at rest.
    void new_bot_on(int32_t row)
    {
        enter();
        // The selection starts on New, so Return makes the bot.
        tap(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(B.available[BOT_ROW_NAME]);
        menu_bot_manager_select_row(row);
        // Lets the panel come to rest, as input during its movement is not what these tests are
        // about.
        frames(8);
    }
    // Goes one step further than new_bot_on: Return on the selected row starts editing it. The
    // assertion ends only this helper, not the test that called it.
    void edit(int32_t row)
    {
        new_bot_on(row);
        tap(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(B.editing);
    }
    // A running total of requests, so tests take the value beforehand and compare the difference.
    int sounds(int32_t which) const { return Menu_sound_requests[which]; }
    // Converts a point in the menu's virtual units to the pixels that the mouse and the widgets'
    // press, drag and release calls use.
    static void pixel(int32_t vx, int32_t vy, int* x, int* y)
    {
        int32_t px = vx, py = vy;
        gr_scale_coords(&px, &py, nullptr, nullptr, true);
        *x = px, *y = py;
    }
    // Moves the mouse without running a frame; the screen notices at the next poll and frame,
    // which button() supplies or the test runs itself.
    void point_at(int32_t vx, int32_t vy)
    {
        int x = 0, y = 0;
        pixel(vx, vy, &x, &y);
        input_test::move_mouse_to(x, y);
    }
    void button(bool down)
    {
        input_test::push_mouse_button(SDL_BUTTON_LEFT, down);
        // The event has to leave the queue before polling, or the poll would still see the old
        // button state.
        input_test::drain();
        mouse_poll();
        mouse_poll();
        frames(1);
    }
};

using BotManager = BotScreen;
using BotTraits = BotScreen;

TEST_F(BotManager, RowsAvailableByProfileSlotsAndBot)
{
    struct row_case {
        bool named, slot_used, bot_loaded;
        bool expected[BOT_ROWS];
    };
    // A used slot opens the second and third rows, and a loaded bot the rows from the fourth on.
    // The fourth also needs a named profile, as the last case shows.
    const row_case cases[] = {
        {true, false, false, {true, false, false, false, false, false, false, false, false}},
        {true, true, false, {true, true, true, false, false, false, false, false, false}},
        {true, false, true, {true, false, false, true, true, true, true, true, true}},
        {false, true, true, {true, true, true, false, true, true, true, true, true}},
    };
    for (const row_case& c : cases) {
        Profile_slots[0].name[0] = '\0';
        profile_init(&Profile_slots[0]);
        if (c.named) profile_make_named("ANN", &Profile_slots[0]);
        // Comes after profile_init, which would empty the slot again.
        if (c.slot_used) save_bot(2, "KEPT");
        enter();
        if (c.bot_loaded) {
            ASSERT_TRUE(menu_bot_manager_new_bot());
        }
        for (int32_t r = 0; r < BOT_ROWS; ++r)
            EXPECT_EQ(B.available[r], c.expected[r])
                << "row " << r << " named " << c.named << " used " << c.slot_used << " loaded " << c.bot_loaded;
    }
}

TEST_F(BotManager, UpAndDownSkipUnavailableRowsAndWrap)
{
    // One saved bot makes Load and Delete available while the rows that need a loaded bot stay
    // closed, so there is a gap to skip.
    save_bot(0, "KEPT");
    enter();
    tap(SDL_SCANCODE_UP);  // from New over the unavailable rows to Delete
    EXPECT_EQ(B.selection, BOT_ROW_DELETE);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(B.selection, BOT_ROW_NEW);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(B.selection, BOT_ROW_LOAD);
}

TEST_F(BotManager, NewBotTakesTheDefaults)
{
    enter();
    tap(SDL_SCANCODE_RETURN);
    const profile_bot& b = B.bot;
    const int32_t order[BOT_NEW_WEAPONS] = {18, 13, 10, 16, 15, 12, 17, 14, 6, 7, 11, 3, 8, 4, 5, 2, 0};
    ASSERT_EQ(b.persona.weapon_pref_count, BOT_NEW_WEAPONS);
    for (int32_t i = 0; i < BOT_NEW_WEAPONS; ++i) EXPECT_EQ(b.persona.weapon_prefs[i], order[i]) << i;
    // Name, skins, class and persona all come from the first character in the table.
    EXPECT_STREQ(b.persona.name, "Grunt");
    EXPECT_STREQ(b.persona.skin, "skin0");
    EXPECT_STREQ(b.persona.fast_skin, "fast0");
    EXPECT_EQ(b.persona.entity_class, 10);
    EXPECT_EQ(b.persona.voice_persona, 3);
    EXPECT_EQ(b.persona.skill, 1);
    EXPECT_EQ(b.persona.life, 50);
    EXPECT_EQ(b.persona.accuracy + b.persona.reaction + b.persona.aggression + b.persona.camping +
                  b.persona.damage_multiplier,
              0);
    // A new bot has its full 100 points because its levels are all zero; a life of 50 is the
    // bottom of the range, not a purchase.
    EXPECT_EQ(b.points, 100);
    // No slot belongs to the bot until it is saved.
    EXPECT_EQ(b.slot, -1);
    EXPECT_EQ(B.selection, BOT_ROW_NAME);
    EXPECT_FALSE(B.clean);  // the profile has a name
}

TEST_F(BotManager, NewIsRefusedWithoutCharactersOrFreeSlots)
{
    Multi_character_count = 0;
    enter();
    // Counted after entering, so sounds made on the way in do not matter.
    const int beeps = sounds(MENU_SND_NEGATIVE);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_FALSE(B.available[BOT_ROW_NAME]);

    Multi_character_count = 2;
    // With the slots full, the refusal is a message to confirm rather than the beep used when
    // there are no characters.
    for (int32_t s = 0; s < PROFILE_BOTS; ++s) save_bot(s, "FULL");
    enter();
    tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(popup_query(POPUP_OK));
    EXPECT_FALSE(B.available[BOT_ROW_NAME]);
}

TEST_F(BotManager, LoadedBotIsCleanSoBackAsksNothing)
{
    // Slot 3 rather than 0, to show that the list opens on the first slot in use and not simply at
    // the top.
    save_bot(3, "KEPT");
    enter();
    tap(SDL_SCANCODE_DOWN);    // Load
    tap(SDL_SCANCODE_RETURN);  // the slot list, on the first slot in use
    EXPECT_EQ(B.slot, 3);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(B.bot.persona.name, "KEPT");
    EXPECT_EQ(B.model, 1);  // entity class and skin, the case aside
    EXPECT_TRUE(B.clean);
    EXPECT_FALSE(B.editing);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(popup_query(99));
    EXPECT_EQ(B.leave_action, BOT_LEAVE_BACK);
}

TEST_F(BotManager, UnsavedBotAsksBeforeLeavingAndBeforeNew)
{
    enter();
    tap(SDL_SCANCODE_RETURN);  // a new bot: unsaved with a named profile
    menu_bot_manager_select_row(BOT_ROW_NEW);
    frames(8);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(popup_query(POPUP_YES_NO));
    // Closes the first question, so that the next check can only be met by the one Escape raises.
    popup_reset();
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(popup_query(POPUP_YES_NO));
    // Nothing may be leaving yet: the choice waits for the answer to the question.
    EXPECT_EQ(B.leave_action, 0);
}

TEST_F(BotManager, TypedNameIsAcceptedWithEnterAndCancelledWithEscape)
{
    edit(BOT_ROW_NAME);
    // Typing starts a new name instead of adding to the default "Grunt", so the result is just
    // "BOB".
    for (SDL_Scancode sc : {SDL_SCANCODE_B, SDL_SCANCODE_O, SDL_SCANCODE_B}) tap(sc);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(B.editing);
    EXPECT_STREQ(B.bot.persona.name, "BOB");

    tap(SDL_SCANCODE_RETURN);  // again, typed, then cancelled
    tap(SDL_SCANCODE_Z);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(B.editing);
    EXPECT_STREQ(B.bot.persona.name, "BOB");
    // Both copies matter: the bot's own name and the edit text, which would otherwise still show
    // the cancelled letter.
    EXPECT_STREQ(B.name, "BOB");
}

TEST_F(BotManager, DoneCommitsTheTypedName)
{
    edit(BOT_ROW_NAME);
    for (SDL_Scancode sc : {SDL_SCANCODE_A, SDL_SCANCODE_L}) tap(sc);
    // While a row is being edited, the Back button's rectangle serves as Done; two units in from
    // its corner is inside it.
    point_at(B.back.x + 2, B.back.y + 2);  // the Done button
    button(true);
    button(false);
    EXPECT_FALSE(B.editing);
    EXPECT_STREQ(B.bot.persona.name, "AL");
}

TEST_F(BotManager, SaveCopiesTheBotIntoTheFirstFreeSlot)
{
    // Slot 0 is taken, so the first free one is 1, and the old bot there must survive the save.
    save_bot(0, "KEPT");
    edit(BOT_ROW_NAME);
    for (SDL_Scancode sc : {SDL_SCANCODE_B, SDL_SCANCODE_O, SDL_SCANCODE_B}) tap(sc);
    tap(SDL_SCANCODE_RETURN);
    menu_bot_manager_select_row(BOT_ROW_SAVE);
    frames(8);
    tap(SDL_SCANCODE_RETURN);
    // The first Return opens the slot list with the free slot chosen; the second writes to it.
    EXPECT_EQ(B.slot, 1);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(Profile_slots[0].bots[1].persona.name, "BOB");
    // The stored copy also learns its slot number, which was -1 while the bot was new.
    EXPECT_EQ(Profile_slots[0].bots[1].slot, 1);
    EXPECT_STREQ(Profile_slots[0].bots[0].persona.name, "KEPT");
}

TEST_F(BotManager, DeleteWithNoBotLeftReturnsToNew)
{
    save_bot(4, "GONE");
    enter();
    menu_bot_manager_select_row(BOT_ROW_DELETE);
    frames(8);
    // Chooses the slot directly and then calls the two halves of a deletion in order, which passes
    // by the list and its question.
    B.slot = 4;
    menu_bot_manager_delete_slot();
    menu_bot_manager_after_delete();  // what the write's outcome runs, whichever it is
    EXPECT_FALSE(profile_bot_in_use(&Profile_slots[0].bots[4]));
    // The last bot is gone, so Load and Delete have nothing to work on; the selection was on
    // Delete and has to move to a row that still exists.
    EXPECT_FALSE(B.available[BOT_ROW_LOAD]);
    EXPECT_FALSE(B.available[BOT_ROW_DELETE]);
    EXPECT_EQ(B.selection, BOT_ROW_NEW);
    EXPECT_FALSE(B.editing);
}

TEST_F(BotManager, ReturningFromStatisticsKeepsTheBotOnStats)
{
    save_bot(1, "KEPT");
    enter();
    menu_bot_manager_load_slot(1);
    menu_bot_manager_select_row(BOT_ROW_STATS);
    frames(8);
    tap(SDL_SCANCODE_RETURN);
    // Gives the screen time to slide out, after which it asks for the statistics state.
    frames(8);
    EXPECT_EQ(gamestate_pending(), GS_PROFILE_STATS) << B.phase << " " << B.leave_action << " " << B.selection;
    // The request is dropped and the screen entered again as if coming back from statistics. That
    // previous state is what makes it keep the bot instead of starting empty.
    gamestate_cancel_pending();
    enter(GS_PROFILE_STATS);
    EXPECT_EQ(B.selection, BOT_ROW_STATS);
    EXPECT_STREQ(B.bot.persona.name, "KEPT");
    EXPECT_TRUE(B.available[BOT_ROW_STATS]);
}

TEST_F(BotManager, ModelSteppingWrapsAndTakesTheCharacter)
{
    edit(BOT_ROW_MODEL);
    // Left from character 0 wraps to the last, 1 of 2, and Right from there wraps back to 0.
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(B.model, 1);
    EXPECT_STREQ(B.bot.persona.skin, "skin1");
    EXPECT_EQ(B.bot.persona.entity_class, 11);
    EXPECT_EQ(B.bot.persona.voice_persona, 4);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(B.model, 0);
}

TEST_F(BotManager, LeavingModelEditingOnALockedCharacterRestoresTheRememberedOne)
{
    multi_characters[1].unlock[1] = 2;  // the first level finished on hard
    edit(BOT_ROW_MODEL);
    tap(SDL_SCANCODE_RIGHT);
    ASSERT_EQ(B.model, 1);
    // A locked character can be looked at, and the bot takes its fields meanwhile; it just cannot
    // be accepted.
    EXPECT_STREQ(B.bot.persona.skin, "skin1");
    const int beeps = sounds(MENU_SND_NEGATIVE);
    tap(SDL_SCANCODE_RETURN);  // refused: still choosing
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    EXPECT_TRUE(B.editing);
    // Escape has to restore the whole character, not just the index, since stepping had already
    // copied skin, class and voice into the bot.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(B.editing);
    EXPECT_EQ(B.model, 0);
    EXPECT_STREQ(B.bot.persona.skin, "skin0");
    EXPECT_STREQ(B.bot.persona.fast_skin, "fast0");
    EXPECT_EQ(B.bot.persona.entity_class, 10);
    EXPECT_EQ(B.bot.persona.voice_persona, 3);
}

TEST_F(BotManager, PanelBoxMovesBetweenRowsInAQuarterSecond)
{
    new_bot_on(BOT_ROW_NAME);
    const menu_rect from = menu_bot_manager_panel_rect(BOT_ROW_NAME);
    const menu_rect to = menu_bot_manager_panel_rect(BOT_ROW_MODEL);
    menu_bot_manager_select_row(BOT_ROW_MODEL);
    // Selecting a row only starts the move; until a frame has run, the panel is still at the old
    // row.
    EXPECT_EQ(menu_bot_manager_panel_now().x, from.x);
    // Half of the quarter second per frame, so one frame gives the midpoint and a second completes
    // the move. The clock is not advanced: this movement goes by Frametime.
    Frametime = 0.125f;
    menu_bot_manager_frame();
    const menu_rect half = menu_bot_manager_panel_now();
    EXPECT_EQ(half.x, (from.x + to.x) / 2);
    EXPECT_EQ(half.h, (from.h + to.h) / 2);
    menu_bot_manager_frame();
    EXPECT_EQ(menu_bot_manager_panel_now().w, to.w);
}

TEST_F(BotTraits, PointsBuyLevelsByTheCostTable)
{
    new_bot_on(BOT_ROW_TRAITS);
    // The first 45 levels cost one point each, so 100 - 45 = 55 are left. The next 20 cost two
    // each, which takes 40 more and leaves 15 at level 65.
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(trait_raise(BOT_TRAIT_ACCURACY));
    EXPECT_EQ(B.bot.points, 55);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(trait_raise(BOT_TRAIT_ACCURACY));
    EXPECT_EQ(B.bot.persona.accuracy, 65);
    EXPECT_EQ(B.bot.points, 15);
    // Lowering gives back what the undone step cost.
    ASSERT_TRUE(trait_lower(BOT_TRAIT_ACCURACY));
    EXPECT_EQ(B.bot.points, 17);
    // Nineteen more steps at two points bring 17 to 55, at level 45. The following step undoes a
    // one-point level, hence 56 and not 57.
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(trait_lower(BOT_TRAIT_ACCURACY));
    ASSERT_TRUE(trait_lower(BOT_TRAIT_ACCURACY));
    EXPECT_EQ(B.bot.points, 56);
}

TEST_F(BotTraits, HealthStaysWithinItsRangeAndCostShowsMaxAtTheTop)
{
    new_bot_on(BOT_ROW_TRAITS);
    // A new bot's health is already at its lowest, 50, so it cannot be sold for points.
    EXPECT_FALSE(trait_lower(BOT_TRAIT_HEALTH));
    // Exactly the price of all 100 levels: the loop must reach 150 and use up the last point
    // together.
    B.bot.points = trait_cost_to_max(0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(trait_raise(BOT_TRAIT_HEALTH)) << i;
    EXPECT_EQ(B.bot.persona.life, 150);
    EXPECT_EQ(B.bot.points, 0);
    // Points are at hand again, so the refusal comes from the upper end of the range and not from
    // a lack of them.
    B.bot.points = 50;
    EXPECT_FALSE(trait_raise(BOT_TRAIT_HEALTH));
    // The cost goes by level, 0 to 100, whereas life runs from 50 to 150, hence the 50 taken off.
    // At level 100 there is no next step and the cost is -1.
    EXPECT_EQ(trait_step_cost(B.bot.persona.life - 50), -1);  // what "MAX" stands for
    // The free traits cost nothing and stop at 0 and 100.
    EXPECT_FALSE(trait_lower(BOT_TRAIT_CAMPING));
    B.bot.persona.camping = 100;
    EXPECT_FALSE(trait_raise(BOT_TRAIT_CAMPING));
    EXPECT_EQ(B.bot.points, 50);
}

TEST_F(BotTraits, RefusedStepBeepsAndChangesNothing)
{
    edit(BOT_ROW_TRAITS);
    // Emptied after editing began, so the next step fails for want of points.
    B.bot.points = 0;
    const int beeps = sounds(MENU_SND_NEGATIVE);
    B.trait = BOT_TRAIT_AGILITY;
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), beeps + 1);
    // The agility trait is kept in the field called reaction.
    EXPECT_EQ(B.bot.persona.reaction, 0);
}

TEST_F(BotTraits, TypedValueIsClampedAndApproachedAsFarAsThePointsReach)
{
    new_bot_on(BOT_ROW_TRAITS);
    ui_value_field& health = B.numbers[BOT_TRAIT_HEALTH];
    // Calls the control's change handler as a finished entry would. 120 is first clamped to 99,
    // which is level 49 and costs 45 + 4 x 2 = 53 points, leaving 47.
    health.on_change(&health, 120);
    EXPECT_EQ(B.bot.persona.life, 99);
    EXPECT_EQ(B.bot.points, 100 - (45 + 4 * 2));
    ui_value_field& damage = B.numbers[BOT_TRAIT_DAMAGE];
    damage.on_change(&damage, 90);  // 47 points buy 45 levels and one more
    // The 45 cheap levels take 45 of the 47 points and the last two buy level 46; the rest of the
    // wish for 90 is dropped.
    EXPECT_EQ(B.bot.persona.damage_multiplier, 46);
    EXPECT_EQ(B.bot.points, 0);
    health.on_change(&health, 0);  // health is in its own units: down to 50
    EXPECT_EQ(B.bot.persona.life, 50);
    // Going from level 49 back to 0 returns the same 53 points it cost.
    EXPECT_EQ(B.bot.points, 53);
}

TEST_F(BotTraits, EnterOpensTheNumberControlWhichTakesTypedDigits)
{
    edit(BOT_ROW_TRAITS);
    // Return inside the traits opens the number control of the current trait; while it is open,
    // the keys go to it.
    tap(SDL_SCANCODE_RETURN);  // health's control
    ASSERT_EQ(Valuefield_editing, &B.numbers[BOT_TRAIT_HEALTH]);
    for (SDL_Scancode sc : {SDL_SCANCODE_7, SDL_SCANCODE_0}) tap(sc);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Valuefield_editing, nullptr);
    EXPECT_EQ(B.bot.persona.life, 70);
    // A life of 70 is level 20, at one point a level.
    EXPECT_EQ(B.bot.points, 80);
    EXPECT_TRUE(B.editing);  // still on the traits
    // Escape restores the control and leaves the traits as they are.
    tap(SDL_SCANCODE_RETURN);
    tap(SDL_SCANCODE_9);
    // The first Escape closes the number control alone, so the traits stay open for editing.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(B.bot.persona.life, 70);
    EXPECT_TRUE(B.editing);
}

TEST_F(BotTraits, HeldRightSpeedsUpAfter600And1200Milliseconds)
{
    edit(BOT_ROW_TRAITS);
    // Camping costs nothing, so the steps cannot run out of points halfway through the hold.
    B.trait = BOT_TRAIT_CAMPING;
    keys({{SDL_SCANCODE_RIGHT, true}});
    std::vector<int32_t> at;  // the hold time of each step
    // Runs in 10 ms slices instead of using frames(), whose 50 ms would be as long as the fastest
    // repeat and too coarse to measure it.
    for (int ms = 0; ms <= 1600; ms += 10) {
        const int32_t before = B.bot.persona.camping;
        menu_bot_manager_frame();
        if (B.bot.persona.camping != before) at.push_back(ms);
        input_test::advance_ms(10);
        key_poll();
    }
    keys({{SDL_SCANCODE_RIGHT, false}});
    ASSERT_GE(at.size(), 4u);
    int slow = 0, middle = 0, fast = 0;
    // Each rate keeps the last gap seen in its band. Steps just after 600 and 1200 ms are left out
    // because their gap may span the change of rate.
    for (size_t i = 1; i < at.size(); ++i) {
        const int gap = at[i] - at[i - 1];
        if (at[i] < 600) slow = gap;
        else if (at[i] > 700 && at[i] < 1200) middle = gap;
        else if (at[i] > 1300) fast = gap;
    }
    EXPECT_NEAR(slow, 300, 20);
    EXPECT_NEAR(middle, 100, 20);
    EXPECT_NEAR(fast, 50, 20);
    // A new trait starts slow again.
    tap(SDL_SCANCODE_UP);
    keys({{SDL_SCANCODE_RIGHT, true}});
    const int32_t start = B.bot.persona.aggression;
    // 250 ms is less than the slow gap of 300, so only the step at the press may happen; a fast
    // rate carried over from the last trait would give several.
    for (int ms = 0; ms < 250; ms += 10) {
        menu_bot_manager_frame();
        input_test::advance_ms(10);
        key_poll();
    }
    keys({{SDL_SCANCODE_RIGHT, false}});
    EXPECT_EQ(B.bot.persona.aggression, start + 1);
}

TEST_F(BotTraits, SliderSetsTheValueAlongItsWidth)
{
    new_bot_on(BOT_ROW_TRAITS);
    bot_trait_slider& s = B.sliders[0];
    int32_t left = s.x, top = s.y, width = s.w, height = s.h;
    // The rectangle is in virtual units, while press and drag take pixels.
    gr_scale_coords(&left, &top, &width, &height, true);
    // The last pixel is left + width - 1, so the value is a share of width - 1 and the right edge
    // gives a full 100.
    s.press(left + width - 1, top);
    EXPECT_EQ(B.bot.persona.aggression, 100);
    s.drag(left + (width - 1) / 2, top);
    // The offset and the result are both cut to whole numbers: at a width of 100 pixels, the
    // middle is 49 and 49 / 99 x 100 = 49.49 gives 49.
    EXPECT_EQ(B.bot.persona.aggression, static_cast<int32_t>(((width - 1) / 2) / float(width - 1) * 100.0f));
    // A drag that has left the slider is held at its end, so far to the left means 0.
    s.drag(0, top);
    EXPECT_EQ(B.bot.persona.aggression, 0);
    EXPECT_EQ(B.trait, BOT_TRAIT_AGGRESSION);
}

TEST_F(BotTraits, KeyboardMoveIsUndoneByBackWhichStaysInTheList)
{
    edit(BOT_ROW_WEAPONS);
    // Copied because the moves below reorder B.weapons in place.
    const std::vector<int32_t> before(B.weapons, B.weapons + BOT_NEW_WEAPONS);
    tap(SDL_SCANCODE_RETURN);  // move mode
    ASSERT_TRUE(B.move_mode);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(B.weapons[1], before[0]);
    // The cursor goes along with the entry being moved.
    EXPECT_EQ(B.cursor, 1);
    tap(SDL_SCANCODE_ESCAPE);
    // In move mode Escape gives up the move and nothing more; the old order returns but the list
    // is still being edited.
    EXPECT_FALSE(B.move_mode);
    EXPECT_TRUE(B.editing);
    EXPECT_EQ(std::vector<int32_t>(B.weapons, B.weapons + BOT_NEW_WEAPONS), before);
    // The cursor stayed on entry 1; accept turns move mode off and commits the order.
    tap(SDL_SCANCODE_RETURN);
    tap(SDL_SCANCODE_DOWN);
    // The move is so far only in the screen's own list; the bot's preferences take it over when
    // the second Return accepts it.
    EXPECT_EQ(B.bot.persona.weapon_prefs[2], before[2]);  // not yet
    tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(B.move_mode);
    EXPECT_EQ(B.bot.persona.weapon_prefs[2], before[1]);
    EXPECT_EQ(B.bot.persona.weapon_prefs[1], before[2]);
}

TEST_F(BotTraits, MouseDropIsTheOrderASaveWrites)
{
    new_bot_on(BOT_ROW_WEAPONS);
    const std::vector<int32_t> before(B.weapons, B.weapons + BOT_NEW_WEAPONS);
    // Entry 0 picked and dropped on the boundary below entry 2.
    point_at(300, 137 + 10);
    button(true);
    EXPECT_TRUE(B.editing);
    // Two units past the third row's lower edge, so the drop falls at the boundary between entries
    // 2 and 3.
    point_at(300, 137 + 3 * BOT_LIST_ROW + 2);
    mouse_poll();
    frames(1);
    EXPECT_TRUE(B.move_mode);
    button(false);
    EXPECT_FALSE(B.move_mode);
    // Taking entry 0 out lets 1 and 2 move up, and it lands in third place; entry 3 is untouched.
    const std::vector<int32_t> dropped = {before[1], before[2], before[0], before[3]};
    EXPECT_EQ(std::vector<int32_t>(B.bot.persona.weapon_prefs, B.bot.persona.weapon_prefs + 4), dropped);
    EXPECT_FALSE(B.clean);
    // Writes the slot directly, so the comparison shows that the dropped order had already reached
    // the bot and needed no further accept.
    menu_bot_manager_write_slot(0);
    EXPECT_EQ(std::vector<int32_t>(Profile_slots[0].bots[0].persona.weapon_prefs,
                                   Profile_slots[0].bots[0].persona.weapon_prefs + 4),
              dropped);
}

TEST_F(BotTraits, PointerHeldBelowTheListScrollsAtOnceThenEvery200Milliseconds)
{
    new_bot_on(BOT_ROW_WEAPONS);
    point_at(300, 137 + 10);
    button(true);
    // Below the last visible row, where the held pointer scrolls the list instead of marking a
    // place in it.
    point_at(300, 137 + BOT_LIST_VISIBLE * BOT_LIST_ROW + 20);
    std::vector<int32_t> first;  // the window's first entry, frame by frame (50 ms apart)
    for (int i = 0; i < 60; ++i) {
        mouse_poll();
        frames(1);
        first.push_back(B.first_visible);
    }
    button(false);
    // The first frame scrolls at once. At 50 ms a frame the next 200 ms end on frame 4 and the
    // following on frame 8, so the window's start goes from 1 to 2 to 3.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[3], 1);
    EXPECT_EQ(first[4], 2);
    EXPECT_EQ(first[8], 3);
    // Sixty frames are three seconds, time enough for the window to reach its end and then stay
    // there.
    EXPECT_EQ(first.back(), BOT_NEW_WEAPONS - BOT_LIST_VISIBLE);  // no further than the last entry
}

TEST_F(BotTraits, DropOnItsOwnPlaceMovesNothing)
{
    new_bot_on(BOT_ROW_WEAPONS);
    const std::vector<int32_t> before(B.weapons, B.weapons + BOT_NEW_WEAPONS);
    const int backs = sounds(MENU_SND_BACK);
    int x = 0, y = 0, y2 = 0;
    // Both points lie within the second row, so the pointer moves without leaving the entry it
    // picked up.
    pixel(300, 137 + BOT_LIST_ROW + 5, &x, &y);
    pixel(300, 137 + BOT_LIST_ROW + 20, &x, &y2);
    B.list.press(x, y);
    B.list.drag(x, y2);
    B.list.release(x, y2);
    // The drop is still answered, with the back sound, though the order is the same.
    EXPECT_EQ(sounds(MENU_SND_BACK), backs + 1);
    EXPECT_EQ(std::vector<int32_t>(B.weapons, B.weapons + BOT_NEW_WEAPONS), before);
}

TEST_F(BotTraits, WeaponTypesOutsideTheNameTableShowString149)
{
    // The name table is global, so its first and last entries are kept here and put back before
    // the second half.
    const char* saved[2] = {Menu_weapon_names[0], Menu_weapon_names[19]};
    Menu_weapon_names[0] = "Pistol";
    Menu_weapon_names[19] = "Last";
    const std::string unknown = menu_localised(149, "");
    EXPECT_STREQ(menu_bot_manager_weapon_name(0), "Pistol");
    EXPECT_STREQ(menu_bot_manager_weapon_name(19), "Last");
    // Covers the first type past the table, types well beyond it and a negative one, which must
    // all be caught before the table is indexed.
    for (int32_t type : {20, 27, 28, -1, 1000}) EXPECT_EQ(menu_bot_manager_weapon_name(type), unknown) << type;
    Menu_weapon_names[0] = saved[0];
    Menu_weapon_names[19] = saved[1];
    // A saved list of such types draws without reading past the tables.
    save_bot(0, "ODD");
    // Types 40 and -7 are written into the saved bot after save_bot has filled in valid ones.
    Profile_slots[0].bots[0].persona.weapon_prefs[0] = 40;
    Profile_slots[0].bots[0].persona.weapon_prefs[1] = -7;
    enter();
    menu_bot_manager_load_slot(0);
    menu_bot_manager_select_row(BOT_ROW_WEAPONS);
    frames(8);
    // Loading keeps the odd type as stored; only its displayed name falls back.
    EXPECT_EQ(B.weapons[0], 40);
}

TEST_F(BotTraits, MaxOutBotsTopsEveryUsedSlot)
{
    save_bot(1, "ONE");
    save_bot(3, "TWO");
    // Set to a value of its own to show that the command raises the traits that cost points and
    // leaves this one alone.
    Profile_slots[0].bots[1].persona.aggression = 33;
    player* saved = Main_player;
    Main_player = nullptr;
    console_execute("max_out_bots");
    // Still the 60 that save_bot wrote.
    EXPECT_EQ(Profile_slots[0].bots[1].persona.life, 60);  // no local player: nothing
    player someone{};
    // An empty player is enough, since the command just needs one to be present. The pointer is
    // put back before this local goes out of scope.
    Main_player = &someone;
    console_execute("max_out_bots");
    Main_player = saved;
    for (int32_t s : {1, 3}) {
        const profile_bot& b = Profile_slots[0].bots[s];
        EXPECT_EQ(b.persona.life, 150);
        EXPECT_EQ(b.persona.accuracy, 100);
        EXPECT_EQ(b.persona.reaction, 100);
        EXPECT_EQ(b.persona.damage_multiplier, 100);
        EXPECT_EQ(b.points, 0);
    }
    EXPECT_EQ(Profile_slots[0].bots[1].persona.aggression, 33);
    // A slot without a bot must stay unused instead of turning into a maxed-out one.
    EXPECT_FALSE(profile_bot_in_use(&Profile_slots[0].bots[0]));
}

// The record: the kit's writer, the game's reader and writer.
std::vector<uint8_t> image_of(const kit_plr_options& o) { return kit_plr_image(o); }

TEST(BotRecord, RoundTripThroughTheKitWriter)
{
    kit_plr_options o;
    o.name = "ANN";
    kit_plr_bot bot = kit_plr_new_bot("BOB", 2);
    // The trait values differ from one another, so two fields read in the wrong order would show
    // up in the comparison.
    bot.life = 75, bot.agility = 12, bot.aggression = 40, bot.camping = 7, bot.accuracy = 55;
    bot.damage_multiplier = 30, bot.points = 9, bot.entity_class = 4, bot.voice_persona = 2, bot.skill = 2;
    bot.skin = "Miner", bot.fast_skin = "miner_f";
    bot.setup[0] = 17, bot.setup[21] = 3;
    o.bots.push_back(bot);
    const std::vector<uint8_t> image = image_of(o);
    static player_profile p;
    profile_image_read(&p, image.data());
    // Loading is a read followed by the clamping; the values here are in range, so the clamping
    // must leave them as they are.
    profile_sanitize(&p);
    const profile_bot& b = p.bots[2];
    EXPECT_STREQ(b.persona.name, "BOB");
    EXPECT_STREQ(b.persona.skin, "Miner");
    EXPECT_STREQ(b.persona.fast_skin, "miner_f");
    EXPECT_EQ(b.persona.weapon_pref_count, 17);
    // The kit's new bot carries the same weapon order as one made on the screen, from 18 first to
    // 0 last.
    EXPECT_EQ(b.persona.weapon_prefs[0], 18);
    EXPECT_EQ(b.persona.weapon_prefs[16], 0);
    const int32_t got[] = {b.persona.skill, b.persona.entity_class, b.persona.voice_persona, b.persona.life,
                           b.persona.reaction, b.persona.aggression, b.persona.camping, b.persona.accuracy,
                           b.persona.damage_multiplier, b.points, b.slot, b.persona.setup[0], b.persona.setup[21]};
    const int32_t want[] = {2, 4, 2, 75, 12, 40, 7, 55, 30, 9, 2, 17, 3};
    for (size_t i = 0; i < sizeof got / sizeof got[0]; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_FALSE(profile_bot_in_use(&p.bots[0]));

    // Written back, the bots' bytes are the kit's.
    std::vector<uint8_t> again(PROFILE_IMAGE_SIZE);
    profile_image_write(&p, again.data());
    // Just the range that starts at the bots is compared, since the rest of the image was not set
    // up to match.
    EXPECT_TRUE(std::equal(image.begin() + PROFILE_AT_BOTS, image.begin() + PROFILE_AT_MAGIC_END,
                           again.begin() + PROFILE_AT_BOTS));
    kit_plr_bot read;
    // The kit reads whole files, so the written image is sealed first.
    ASSERT_TRUE(kit_plr_read_bot(kit_plr_seal(again), 2, &read));
    EXPECT_EQ(read.name, "BOB");
    EXPECT_EQ(read.points, 9);
}

TEST(BotRecord, FieldsFromADamagedFileAreClampedOnLoad)
{
    struct clamp_case {
        const char* what;
        void (*set)(kit_plr_bot&);
        int32_t (*get)(const profile_bot&);
        int32_t expected;
    };
    // Each case spoils one field of an otherwise valid bot. Values go to the nearest end of their
    // range: a life of 400 becomes 150 and -3 becomes 50. The slot index is held to 4, the highest
    // slot, and not corrected to the 1 where the bot is stored.
    const clamp_case cases[] = {
        {"weapon count", [](kit_plr_bot& b) { b.weapon_count = 99; }, [](const profile_bot& b) { return b.persona.weapon_pref_count; }, 28},
        {"negative count", [](kit_plr_bot& b) { b.weapon_count = -5; }, [](const profile_bot& b) { return b.persona.weapon_pref_count; }, 0},
        {"skill", [](kit_plr_bot& b) { b.skill = 7; }, [](const profile_bot& b) { return b.persona.skill; }, 2},
        {"health high", [](kit_plr_bot& b) { b.life = 400; }, [](const profile_bot& b) { return b.persona.life; }, 150},
        {"health low", [](kit_plr_bot& b) { b.life = -3; }, [](const profile_bot& b) { return b.persona.life; }, 50},
        {"accuracy", [](kit_plr_bot& b) { b.accuracy = 250; }, [](const profile_bot& b) { return b.persona.accuracy; }, 100},
        {"agility", [](kit_plr_bot& b) { b.agility = -8; }, [](const profile_bot& b) { return b.persona.reaction; }, 0},
        {"damage", [](kit_plr_bot& b) { b.damage_multiplier = 1000; }, [](const profile_bot& b) { return b.persona.damage_multiplier; }, 100},
        {"camping", [](kit_plr_bot& b) { b.camping = 101; }, [](const profile_bot& b) { return b.persona.camping; }, 100},
        {"points", [](kit_plr_bot& b) { b.points = 99999; }, [](const profile_bot& b) { return b.points; }, PROFILE_BOT_POINTS_MAX},
        {"negative points", [](kit_plr_bot& b) { b.points = -1; }, [](const profile_bot& b) { return b.points; }, 0},
        {"slot index", [](kit_plr_bot& b) { b.slot_index = 9; }, [](const profile_bot& b) { return b.slot; }, 4},
    };
    // Shared by the cases, so each load has to overwrite what the one before left.
    static player_profile p;
    for (const clamp_case& c : cases) {
        kit_plr_options o;
        o.name = "ANN";
        kit_plr_bot bot = kit_plr_new_bot("BAD", 1);
        c.set(bot);
        o.bots.push_back(bot);
        const std::vector<uint8_t> image = image_of(o);
        profile_image_read(&p, image.data());
        profile_sanitize(&p);
        EXPECT_EQ(c.get(p.bots[1]), c.expected) << c.what;
    }
    // A name and skin that fill their fields: read within them, terminated.
    kit_plr_options o;
    o.name = "ANN";
    o.bots.push_back(kit_plr_new_bot("X", 0));
    std::vector<uint8_t> image = image_of(o);
    // Overwrites the text fields checked below with letters and leaves no terminator in them, so
    // the reader has to stop at the field's end and supply one.
    std::memset(&image[PROFILE_AT_BOTS + 88], 'A', 48 + 32);
    profile_image_read(&p, image.data());
    profile_sanitize(&p);
    // The last byte goes to the terminator: 11 letters of a name, 15 of a skin.
    EXPECT_EQ(std::strlen(p.bots[0].persona.name), 11u);
    EXPECT_EQ(std::strlen(p.bots[0].persona.skin), 15u);
    EXPECT_EQ(std::strlen(p.bots[0].persona.hard_name), 11u);
}

TEST(BotRecord, KitOptionAddsNewBotsInTurn)
{
    const char* args[] = {"--bot", "BOB", "--bot", "EVE"};
    kit_plr_options o;
    std::string error;
    // The arguments hold options alone, with no program name in front, so the count is 4 for two
    // names.
    ASSERT_TRUE(kit_plr_parse_options(4, const_cast<char**>(args), &o, &error)) << error;
    ASSERT_EQ(o.bots.size(), 2u);
    const std::vector<uint8_t> file = kit_plr_file(o);
    kit_plr_bot second;
    // Bots take slots in the order of their options, so the second name is in slot 1.
    ASSERT_TRUE(kit_plr_read_bot(file, 1, &second));
    EXPECT_EQ(second.name, "EVE");
    EXPECT_EQ(second.life, 50);
    EXPECT_EQ(second.points, 100);
    EXPECT_EQ(second.slot_index, 1);
    // Twelve letters, one more than a name can hold, so the option is refused and the name is not
    // cut.
    const char* bad[] = {"--bot", "TWELVELETTER"};
    EXPECT_FALSE(kit_plr_parse_options(2, const_cast<char**>(bad), &o, &error));
}

}  // namespace
