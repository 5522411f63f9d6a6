// The extras screens driven through their handlers: the extras menu's focus by the state it
// returns from and its pushes, the gallery's remembered choice, the browser's wrap, group jumps,
// package loads and movie playing, the cheat entry's codes and leaving, and the model viewer's
// delayed load, rotation and empty lists.
#include "extras_fixture.h"

#include "core/localize.h"
#include "interface/screens/cheats.h"
#include "interface/screens/extras.h"
#include "interface/screens/gallery.h"
#include "interface/screens/movies.h"
#include "interface/screens/viewer.h"
#include "models/character.h"
#include "player_weapons/cheat.h"

#include <cmath>
#include <cstring>

namespace {

using extras_test::Asked;
using extras_test::Popup_up;

// ---- Extras menu -----------------------------------------------------------------------------

class ExtrasMenu : public extras_test::fixture {
protected:
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        // The main menu lies under the extras menu, so that leaving by a pop has a state to return
        // to.
        on_stack({GS_MAIN_MENU, GS_EXTRAS});
    }
    void active(int previous)
    {
        menu_extras_enter(previous);
        // Six frames are 0.3 s, enough to finish the slide-in. The assertion below leaves just
        // this helper when it fails; the calling test runs on.
        frames(menu_extras_frame, 6);
        ASSERT_EQ(Extras_menu.pattern.phase, SCREEN_ACTIVE);
    }
};

TEST_F(ExtrasMenu, FocusFollowsTheStateReturnedFrom)
{
    // The last two rows are states without an item of their own to go back to: they put the focus
    // on the gallery.
    const struct {
        int previous;
        int32_t focus;
    } cases[] = {{GS_CREDITS, EXTRAS_CREDITS}, {GS_CHEATS, EXTRAS_CHEATS},     {GS_MOVIE_BROWSER, EXTRAS_MOVIES},
                 {GS_GALLERY, EXTRAS_GALLERY}, {GS_MAIN_MENU, EXTRAS_GALLERY}, {GS_MODEL_VIEWER, EXTRAS_GALLERY}};
    for (const auto& c : cases) {
        // A focus from before the entry, so that an entry which left it alone would fail the rows
        // that expect the gallery.
        Extras_menu.focus = 3;
        menu_extras_enter(c.previous);
        EXPECT_EQ(Extras_menu.focus, c.focus) << c.previous;
        EXPECT_EQ(Extras_menu.pattern.phase, SCREEN_FADE_IN) << c.previous;
    }
}

TEST_F(ExtrasMenu, EachItemPushesItsScreenAndBackPops)
{
    // Downs are counted from the gallery, where an entry from the main menu puts the focus. The
    // last row wraps round the four items: 5 downs end on item 1, the movies.
    const struct {
        int downs;
        int pushed;
    } cases[] = {{0, GS_GALLERY}, {1, GS_MOVIE_BROWSER}, {2, GS_CHEATS}, {3, GS_CREDITS}, {5, GS_MOVIE_BROWSER}};
    for (const auto& c : cases) {
        on_stack({GS_MAIN_MENU, GS_EXTRAS});
        active(GS_MAIN_MENU);
        for (int i = 0; i < c.downs; ++i) tap(menu_extras_frame, SDL_SCANCODE_DOWN);
        tap(menu_extras_frame, SDL_SCANCODE_RETURN);
        // Accepting just starts the fade-out. The push is requested when the fade has run, which
        // the six frames below allow for.
        EXPECT_EQ(Extras_menu.pattern.phase, SCREEN_FADE_OUT);
        frames(menu_extras_frame, 6);
        EXPECT_EQ(gamestate_pending(), c.pushed) << c.downs;
        // Dropped so that the next row cannot pass on this row's request.
        gamestate_cancel_pending();
    }
    // The last row went to the browser through the movies item, which also sets the browser's mode
    // and title.
    EXPECT_EQ(Movies.mode, MOVIES_MODE_MOVIES);
    EXPECT_STREQ(Movies.title, "MOVIES");
    on_stack({GS_MAIN_MENU, GS_EXTRAS});
    active(GS_CHEATS);
    const int back = sounds(MENU_SND_BACK);
    tap(menu_extras_frame, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(sounds(MENU_SND_BACK), back + 1);
    frames(menu_extras_frame, 6);
    // The pop is a request until the state machine processes it; then the main menu under the
    // extras menu becomes current.
    frames([] { gamestate_process(); }, 1);
    EXPECT_EQ(gamestate_current(), GS_MAIN_MENU);
}

TEST_F(ExtrasMenu, APopupHoldsTheInputWhileTheSlideGoesOn)
{
    // Set before the entry, so the whole slide-in runs under an open popup and must still reach
    // the active phase.
    Popup_up = true;
    menu_extras_enter(GS_MAIN_MENU);
    frames(menu_extras_frame, 6);
    EXPECT_EQ(Extras_menu.pattern.phase, SCREEN_ACTIVE);
    tap(menu_extras_frame, SDL_SCANCODE_DOWN);
    tap(menu_extras_frame, SDL_SCANCODE_RETURN);
    // Neither key got through: Down would have moved the focus and Return would have started the
    // fade-out.
    EXPECT_EQ(Extras_menu.focus, EXTRAS_GALLERY);
    EXPECT_EQ(Extras_menu.pattern.phase, SCREEN_ACTIVE);
    Popup_up = false;
    tap(menu_extras_frame, SDL_SCANCODE_DOWN);
    EXPECT_EQ(Extras_menu.focus, EXTRAS_MOVIES);
}

// ---- Gallery ---------------------------------------------------------------------------------

class Gallery : public extras_test::fixture {
protected:
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_GALLERY});
    }
    // Entered from previous, then down to item and accepted.
    void choose(int previous, int item)
    {
        // With GS_EXTRAS as previous the focus starts at 0, so item is also the number of Down
        // presses. The last six frames run the fade-out, after which the request is pending.
        menu_gallery_enter(previous);
        frames(menu_gallery_frame, 6);
        for (int i = 0; i < item; ++i) tap(menu_gallery_frame, SDL_SCANCODE_DOWN);
        tap(menu_gallery_frame, SDL_SCANCODE_RETURN);
        frames(menu_gallery_frame, 6);
    }
};

TEST_F(Gallery, TheChoiceIsRememberedAcrossTheViewerAndKeptUnfocusedAfterTheBrowser)
{
    choose(GS_EXTRAS, 3);
    EXPECT_EQ(Gallery_choice, 3);
    EXPECT_EQ(gamestate_pending(), GS_MODEL_VIEWER);
    // The viewer's kind is the number of the chosen gallery item, here 3.
    EXPECT_EQ(Viewer_kind, 3);
    gamestate_cancel_pending();
    // Coming back from the viewer takes the focus from Gallery_choice, which still holds 3.
    menu_gallery_enter(GS_MODEL_VIEWER);
    EXPECT_EQ(Gallery_menu.focus, 3);
    // After the browser the focus goes to the first item, while the remembered choice is left as
    // it was.
    menu_gallery_enter(GS_MOVIE_BROWSER);
    EXPECT_EQ(Gallery_menu.focus, 0);
    EXPECT_EQ(Gallery_choice, 3);
    // A new visit from the extras menu forgets the choice; -1 stands for none.
    menu_gallery_enter(GS_EXTRAS);
    EXPECT_EQ(Gallery_choice, -1);
}

TEST_F(Gallery, ConceptArtOpensTheBrowserAndLeftRightDoNothing)
{
    menu_gallery_enter(GS_EXTRAS);
    frames(menu_gallery_frame, 6);
    tap(menu_gallery_frame, SDL_SCANCODE_RIGHT);
    tap(menu_gallery_frame, SDL_SCANCODE_LEFT);
    EXPECT_EQ(Gallery_menu.focus, 0);
    tap(menu_gallery_frame, SDL_SCANCODE_RETURN);
    frames(menu_gallery_frame, 6);
    EXPECT_EQ(gamestate_pending(), GS_MOVIE_BROWSER);
    EXPECT_EQ(Movies.mode, MOVIES_MODE_CONCEPTS);
    EXPECT_STREQ(Movies.title, "CONCEPT ART");
    // Without this the check after choose could pass on the request made above.
    gamestate_cancel_pending();
    choose(GS_EXTRAS, 5);  // past the last item wraps to the first
    EXPECT_EQ(gamestate_pending(), GS_MOVIE_BROWSER);
}

// ---- Browser ---------------------------------------------------------------------------------

std::vector<std::string> Calls;

// The browser over fake movie, music and package calls. The fakes append to Calls in the order
// they are called, so a test can compare a whole sequence, such as a release before the next load.
class ExtrasBrowser : public extras_test::fixture {
protected:
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_MOVIE_BROWSER});
        Movies.package = -1;  // what an earlier case left loaded belongs to its own table
        Calls.clear();
        Movies_calls.play = [](const char* name, int flags) {
            Calls.push_back(std::string("play ") + name + " " + std::to_string(flags));
            return true;
        };
        Movies_calls.stop_music = [] { Calls.push_back("stop music"); };
        Movies_calls.start_music = [] { Calls.push_back("start music"); };
        Movies_calls.load_package = [](const char* peg) { Calls.push_back(std::string("load ") + peg); };
        Movies_calls.release_package = [](const char* peg) { Calls.push_back(std::string("release ") + peg); };
        // Two levels: the second section opens the locked entries.
        kit_levels_table t = test_levels_with_sections({"a.zql", "b.zql"});
        // The second movie is tied to b.zql and stays locked for the fresh profile, so two of the
        // three are unlocked.
        t.movies = {{"One", "one.pss", "one.tga", {}}, {"Two", "two.pss", "two.tga", {"b.zql", 0, ""}},
                    {"Three", "three.pss", "three.tga", {}}};
        // Groups 0 and 1 share nothing; group 2 is empty; groups 3 and 4 each hold one picture.
        t.concepts[0].entries = {{"p0.peg", "p0.kpp", "c0.tga", {}}, {"", "", "c1.tga", {}}, {"", "", "c2.tga", {}}};
        // The first entry of a filled group names the package and the others leave it empty. This
        // group covers indices 3 and 4, and its second picture is locked.
        t.concepts[1].entries = {{"p1.peg", "p1.kpp", "c3.tga", {}}, {"", "", "c4.tga", {"b.zql", 0, ""}}};
        t.concepts[3].entries = {{"p3.peg", "p3.kpp", "c5.tga", {}}};
        t.concepts[4].entries = {{"p4.peg", "p4.kpp", "c6.tga", {}}};
        // The table is turned into text and read back by the level reader, so counts and group
        // starts in Levels_list are the reader's own. The base TearDown puts the old list back.
        test_read_levels(kit_levels_table_text(t));
    }
    void TearDown() override
    {
        movies_calls_reset();
        extras_test::fixture::TearDown();
    }
    void open(int32_t mode)
    {
        // The mode is set before the entry, because the list shown, its count and the first
        // package depend on it.
        menu_movies_set_mode(mode, "TITLE");
        menu_movies_enter(GS_EXTRAS);
        // Seven frames, 0.35 s, carry the slide-in to phase 2, where the tests begin to press
        // keys.
        frames(menu_movies_frame, 7);
        ASSERT_EQ(Movies.phase, 2);
    }
    void key(SDL_Scancode sc) { tap(menu_movies_frame, sc); }
};

TEST_F(ExtrasBrowser, StepsWrapAtBothEndsAndCountTheUnlockedShare)
{
    open(MOVIES_MODE_MOVIES);
    EXPECT_EQ(Movies.total, 3);
    EXPECT_NEAR(Movies.unlocked_fraction, 2.0f / 3.0f, 1e-6);
    // From index 0 a step left wraps to 2, the last of three, and a step right from there wraps to
    // 0.
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Movies.index, 2);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Movies.index, 0);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Movies.index, 1);
}

TEST_F(ExtrasBrowser, ALockedMovieDoesNotPlayAnUnlockedOneStopsTheMusicAndTheBackdropFadesBack)
{
    open(MOVIES_MODE_MOVIES);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_RETURN);
    // A locked movie does not even stop the music: the call list stays empty.
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(Movies.picture_state, MOVIES_PICTURE_LOCKED);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_RETURN);
    // All three calls come from the one frame of the key press, in this order: the music is off
    // before the movie starts and comes back when play returns.
    EXPECT_EQ(Calls, (std::vector<std::string>{"stop music", "play three.pss 1", "start music"}));
    EXPECT_EQ(Movies.phase, 0);
    // The backdrop fades back over a second, then the slide-in follows with the index kept.
    frames(menu_movies_frame, 19);
    EXPECT_EQ(Movies.phase, 0);
    // So far 19 frames, 0.95 s, have passed. Two more make 1.05 s, which leaves room for rounding
    // in the sum of the frame times.
    frames(menu_movies_frame, 2);
    EXPECT_EQ(Movies.phase, 1);
    // The slide-in needs its own 0.3 s before the browser is in phase 2 again.
    frames(menu_movies_frame, 6);
    EXPECT_EQ(Movies.phase, 2);
    EXPECT_EQ(Movies.index, 2);
}

TEST_F(ExtrasBrowser, OnePackageAtATimeLoadedWhenAStepCrossesIntoAnotherGroup)
{
    open(MOVIES_MODE_CONCEPTS);
    EXPECT_EQ(Calls, std::vector<std::string>{"load p0.peg"});
    EXPECT_EQ(Movies.picture_state, MOVIES_PICTURE_LOADED);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Calls.size(), 1u);  // inside the first group
    // From index 2 to 3, the first picture of group 1. The old package is released before the new
    // one is loaded.
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Calls, (std::vector<std::string>{"load p0.peg", "release p0.peg", "load p1.peg"}));
    // Over twenty steps each load follows the release of the package before it.
    int loaded = 1;
    for (int i = 0; i < 20; ++i) {
        // One step left and two right, so three steps move on by one. Starting at 3, the twenty
        // steps cross group borders in both directions, wrap past index 6 and end at 2.
        key(i % 3 == 0 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT);
        loaded = 0;
        // Recounted from the start of the list: a load adds one and a release takes one away, so 1
        // means a single package is loaded. rfind with position 0 tests for a prefix.
        for (const std::string& c : Calls) loaded += c.rfind("load", 0) == 0 ? 1 : c.rfind("release", 0) == 0 ? -1 : 0;
        ASSERT_EQ(loaded, 1) << i;
    }
    key(SDL_SCANCODE_ESCAPE);
    // Leaving gives the package back at once, before the slide-out of phase 3 has run.
    EXPECT_EQ(Calls.back().rfind("release", 0), 0u);
    EXPECT_EQ(Movies.phase, 3);
}

TEST_F(ExtrasBrowser, UpAndDownJumpBetweenGroups)
{
    // Group firsts: 0, 3, 5 (empty), 5, 6.
    open(MOVIES_MODE_CONCEPTS);
    // Group 2 is empty and shares its first index, 5, with group 3. The jump from 1 therefore
    // lands on the picture of group 3.
    const struct {
        int32_t from;
        SDL_Scancode key;
        int32_t to;
    } cases[] = {
        {0, SDL_SCANCODE_UP, 3},   // on a group's first: the next group's first
        {1, SDL_SCANCODE_UP, 5},   // inside group 0: the group after the next
        {0, SDL_SCANCODE_DOWN, 6}, // group 4's first
        {3, SDL_SCANCODE_DOWN, 0},
        {6, SDL_SCANCODE_UP, 0},   // past the last group's first: wraps
    };
    for (const auto& c : cases) {
        // The index is written directly, so a row does not depend on where the one before it
        // ended.
        Movies.index = c.from;
        key(c.key);
        EXPECT_EQ(Movies.index, c.to) << c.from;
    }
}

TEST_F(ExtrasBrowser, EmptyListsShowNothingAndStepNowhere)
{
    // Emptied after the reader filled the list, so both modes open with nothing to show.
    Levels_list.movie_count = 0;
    Levels_list.picture_count = 0;
    for (int32_t mode : {MOVIES_MODE_MOVIES, MOVIES_MODE_CONCEPTS}) {
        Calls.clear();
        open(mode);
        EXPECT_EQ(Movies.total, 0);
        // With a total of 0 the share is set to 0; dividing would give no usable number.
        EXPECT_EQ(Movies.unlocked_fraction, 0.0f);
        for (SDL_Scancode sc : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                                SDL_SCANCODE_RETURN})
            key(sc);
        EXPECT_EQ(Movies.index, 0);
        EXPECT_TRUE(Calls.empty());
        // Escape still works with an empty list, so the player is not held on the screen.
        key(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(Movies.phase, 3);
    }
}

// ---- Cheat entry -----------------------------------------------------------------------------

struct save_call {
    // Kept so that a test can decide how the save ended by calling one of them.
    saveloc_callback ok, fail;
    std::string name;
};
std::vector<save_call> Saves;

// The cheat screen with its save replaced by a recorder. Nothing is written: a test reads Saves
// and finishes the save itself.
class CheatEntry : public extras_test::fixture {
protected:
    uint8_t saved_gore = 0;
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_CHEATS});
        saved_gore = Reduced_gore;
        // Gives the full list of twelve cheats; with reduced gore the screen lists seven.
        Reduced_gore = 0;
        Saves.clear();
        Cheats_save_start = [](int32_t, int32_t, saveloc_callback ok, saveloc_callback fail, const char* name, bool) {
            Saves.push_back({ok, fail, name});
        };
        // Switches live outside the screen, so those of an earlier test have to be cleared for
        // cheat_is_active to start false.
        cheat_clear_all();
    }
    void TearDown() override
    {
        Cheats_save_start = saveloc_start;
        Reduced_gore = saved_gore;
        cheat_clear_all();
        extras_test::fixture::TearDown();
    }
    void open()
    {
        menu_cheats_enter(GS_EXTRAS);
        frames(menu_cheats_frame, 6);
        ASSERT_EQ(Cheats_screen.pattern.phase, SCREEN_ACTIVE);
    }
    void key(SDL_Scancode sc) { tap(menu_cheats_frame, sc); }
    // Types a code over the pad letters and accepts it.
    void type(const char* code)
    {
        // The symbols x, s and t are typed with the keys X, Y and W, and what is left, c, with Z.
        // A symbol takes one frame; Return is pressed by the caller.
        for (const char* c = code; *c; ++c)
            key(*c == 'x' ? SDL_SCANCODE_X : *c == 's' ? SDL_SCANCODE_Y : *c == 't' ? SDL_SCANCODE_W : SDL_SCANCODE_Z);
    }
};

TEST_F(CheatEntry, TheFourKeysTypeUpToEightSymbolsAndBackspaceTakesTheLastAway)
{
    open();
    // Backspace on an empty code does nothing, and the length stays at 0.
    key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(Cheats_screen.code.length, 0);
    type("xstc");
    // Two spellings of one code are kept: symbols for the comparison with the cheats, display with
    // the letters of the keys.
    EXPECT_STREQ(Cheats_screen.code.symbols, "xstc");
    EXPECT_STREQ(Cheats_screen.code.display, "XYWZ");
    type("xstcx");
    // Four symbols and five more make nine; the ninth is dropped.
    EXPECT_STREQ(Cheats_screen.code.symbols, "xstcxstc");
    key(SDL_SCANCODE_BACKSPACE);
    // Left deletes like Backspace, so two of the eight symbols are gone and six remain.
    key(SDL_SCANCODE_LEFT);
    EXPECT_STREQ(Cheats_screen.code.display, "XYWZXY");
}

TEST_F(CheatEntry, AListedCodeUnlocksItsSwitchAgainAndAgainAndAWrongOneBeeps)
{
    open();
    EXPECT_EQ(Cheats_screen.count, 12);
    // A box stays disabled until its cheat is unlocked.
    EXPECT_TRUE(Cheats_screen.boxes[0].disabled);
    const int select = sounds(MENU_SND_SELECT), negative = sounds(MENU_SND_NEGATIVE);
    type("ctcxcsx");
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Profile_slots[0].cheats_unlocked[CHEAT_SUPER_HEALTH], 1);
    EXPECT_FALSE(Cheats_screen.boxes[0].disabled);
    EXPECT_STREQ(*Cheats_screen.boxes[0].label, "SuperHealth");
    EXPECT_TRUE(Cheats_screen.new_cheats);
    EXPECT_EQ(Cheats_screen.code.length, 0);
    // Cleared by hand, so the second entry of the same code must set it again although the cheat
    // is already unlocked.
    Cheats_screen.new_cheats = false;
    const int after_first = sounds(MENU_SND_SELECT);
    type("ctcxcsx");
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(sounds(MENU_SND_SELECT), after_first + 8);  // seven letters and the match
    EXPECT_TRUE(Cheats_screen.new_cheats);
    type("xxxx");
    key(SDL_SCANCODE_RETURN);
    // Compared with the count from the start of the test, so neither of the two matching codes may
    // have beeped.
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), negative + 1);
    EXPECT_GT(sounds(MENU_SND_SELECT), select);
}

TEST_F(CheatEntry, ReducedGoreListsSevenAndRefusesTheHiddenCodes)
{
    Reduced_gore = 1;
    open();
    EXPECT_EQ(Cheats_screen.count, 7);
    EXPECT_EQ(Cheats_screen.rows, 5);
    type(Cheats[CHEAT_FIRE_BULLETS]->code);  // cheat 7, not listed
    // Counted after typing, so that just the sound of accepting the code is measured.
    const int negative = sounds(MENU_SND_NEGATIVE);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(sounds(MENU_SND_NEGATIVE), negative + 1);
    EXPECT_EQ(Profile_slots[0].cheats_unlocked[CHEAT_FIRE_BULLETS], 0);
}

TEST_F(CheatEntry, AnUnlistedActionsCodeRunsItsAction)
{
    open();
    type(Cheats[CHEAT_UNLOCK_CHEATS]->code);
    key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Cheats_screen.new_cheats);
    // The box number is also the cheat number, so one loop checks the profile and the boxes
    // together.
    for (int i = 0; i < Cheats_screen.count; ++i) {
        EXPECT_EQ(Profile_slots[0].cheats_unlocked[i], 1) << i;
        EXPECT_FALSE(Cheats_screen.boxes[i].disabled) << i;
    }
}

TEST_F(CheatEntry, LeavingAppliesTheSwitchesAndAsksToSaveOnlyNewCheatsOfANamedProfile)
{
    enum answer { NONE, YES_SAVED, YES_FAILED, NO };
    // A question needs both a new cheat and a profile name. Only a Yes starts a save, and both
    // outcomes of that save must lead out of the screen.
    const struct {
        bool new_cheats, named;
        answer a;
        bool asked;
        size_t saves;
    } cases[] = {
        {false, true, NONE, false, 0}, {true, false, NONE, false, 0}, {true, true, NO, true, 0},
        {true, true, YES_SAVED, true, 1}, {true, true, YES_FAILED, true, 1},
    };
    for (const auto& c : cases) {
        Asked.clear();
        Saves.clear();
        // The row before ended with the pop to the extras menu, so the cheat screen is put on the
        // stack again.
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_CHEATS});
        std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "%s", c.named ? "robin" : "");
        // Unlocked and switched on in the profile only. It shows below at what point leaving turns
        // profile switches into active cheats.
        Profile_slots[0].cheats_unlocked[CHEAT_ZOMBIE_WALK] = 1;
        Profile_slots[0].cheats_on[CHEAT_ZOMBIE_WALK] = 1;
        open();
        if (c.new_cheats) {
            type(Cheats[CHEAT_SUPER_HEALTH]->code);
            key(SDL_SCANCODE_RETURN);
        }
        key(SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(Asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(Asked[0].title, "CHEATS");
            EXPECT_EQ(Asked[0].text, "New cheats entered.  Do you want to save their results?");
            EXPECT_EQ(Asked[0].focus, 1);
            EXPECT_TRUE(Asked[0].options & POPUP_BACK_ANSWERS_NO);
            // The screen waits in its active phase while the question is open; the answer starts
            // the fade-out.
            EXPECT_EQ(Cheats_screen.pattern.phase, SCREEN_ACTIVE);
            (c.a == NO ? Asked[0].no : Asked[0].yes)();
            ASSERT_EQ(Saves.size(), c.saves);
            if (c.saves) {
                EXPECT_EQ(Saves[0].name, "robin");
                (c.a == YES_SAVED ? Saves[0].ok : Saves[0].fail)();
            }
        }
        EXPECT_EQ(Cheats_screen.pattern.phase, SCREEN_FADE_OUT);
        // The switches are not applied when the fade-out starts but by the time it has run, six
        // frames later.
        EXPECT_FALSE(cheat_is_active(CHEAT_ZOMBIE_WALK));
        frames(menu_cheats_frame, 6);
        EXPECT_TRUE(cheat_is_active(CHEAT_ZOMBIE_WALK));
        gamestate_process();
        EXPECT_EQ(gamestate_current(), GS_EXTRAS);
        // Otherwise the zombie walk would still be active when the next row checks that it is not.
        cheat_clear_all();
    }
}

// ---- Model viewer ----------------------------------------------------------------------------

int Pulses;

class ModelViewer : public extras_test::fixture {
protected:
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_GALLERY, GS_MODEL_VIEWER});
        Pulses = 0;
        // Counts the pulses in place of the real shimmer, which TearDown puts back.
        Viewer_calls.nano_pulse = [](character_instance*, uint8_t, float, float) { ++Pulses; };
        // Records of classes the entity table lacks: each load finds nothing to draw.
        kit_levels_table t = test_levels_with_sections({"a.zql", "b.zql"});
        for (const char* name : {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"}) {
            kit_char_display d;
            d.name = name;
            d.packfile = "e.kpp";
            d.type = "no_such_class";
            d.animation = "stand";
            d.weapon = "glock";
            t.enemies.push_back(d);
        }
        // One locked record of eight gives the share of 7/8, and the rotation test uses it as the
        // item that does not turn.
        t.enemies[1].unlock = {"b.zql", 0, ""};
        test_read_levels(kit_levels_table_text(t));
        Viewer_kind = VIEWER_ENEMIES;
    }
    void TearDown() override
    {
        Viewer_calls.nano_pulse = character_nano_shimmer;
        extras_test::fixture::TearDown();
    }
    void open()
    {
        menu_viewer_enter(GS_GALLERY);
        frames(menu_viewer_frame, 6);
        ASSERT_EQ(Viewer.phase, 1);
    }
    void key(SDL_Scancode sc) { tap(menu_viewer_frame, sc); }
    // The angle about the vertical axis, from -pi to pi; 0 means that forward points along z.
    float heading() const { return std::atan2(Viewer.orient.forward.x, Viewer.orient.forward.z); }
};

TEST_F(ModelViewer, QuickScrollingLoadsOnlyTheItemThatStaysHalfASecond)
{
    open();
    EXPECT_NEAR(Viewer.unlocked_fraction, 7.0f / 8.0f, 1e-6);
    EXPECT_TRUE(Viewer.loading);
    // Eleven frames are 0.55 s, past the half second that a selection must stay before it is
    // loaded.
    frames(menu_viewer_frame, 11);
    EXPECT_FALSE(Viewer.loading);
    // Each step starts the half second again: at 0.05 s a frame, four frames between steps.
    for (int i = 0; i < 6; ++i) {
        key(SDL_SCANCODE_DOWN);
        frames(menu_viewer_frame, 3);
        ASSERT_TRUE(Viewer.loading) << i;
    }
    EXPECT_EQ(Viewer.selection, 6);
    EXPECT_EQ(Viewer.scroll, 1);
    // The last step's own frame, the three after it and these seven are eleven frames, 0.55 s.
    frames(menu_viewer_frame, 7);
    EXPECT_FALSE(Viewer.loading);
    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Viewer.selection, 7);  // not past the last
    // Two more than the seven needed from item 7. The list stops at its ends, unlike the browser,
    // which wraps.
    for (int i = 0; i < 9; ++i) key(SDL_SCANCODE_UP);
    EXPECT_EQ(Viewer.selection, 0);
    EXPECT_EQ(Viewer.scroll, 0);
}

TEST_F(ModelViewer, TheArrowsTurnTheUnlockedModelATenthOfARadianAFrame)
{
    open();
    const float start = heading();
    // Held over three frames and not tapped, since the model turns while the key is down: 3 times
    // 0.1 is 0.3 radians. The sign is left open by the fabs.
    keys({{SDL_SCANCODE_RIGHT, true}});
    frames(menu_viewer_frame, 3);
    keys({{SDL_SCANCODE_RIGHT, false}});
    EXPECT_NEAR(std::fabs(heading() - start), 0.3f, 1e-4);
    keys({{SDL_SCANCODE_LEFT, true}});
    frames(menu_viewer_frame, 3);
    keys({{SDL_SCANCODE_LEFT, false}});
    EXPECT_NEAR(heading(), start, 1e-4);
    // The locked second item does not turn and hides the rotate buttons.
    key(SDL_SCANCODE_DOWN);
    keys({{SDL_SCANCODE_RIGHT, true}});
    frames(menu_viewer_frame, 3);
    keys({{SDL_SCANCODE_RIGHT, false}});
    EXPECT_NEAR(heading(), start, 1e-4);
    EXPECT_TRUE(Viewer_rotate_left.disabled && Viewer_rotate_right.disabled);
}

TEST_F(ModelViewer, ReturningFromTheControllerScreenKeepsTheSelection)
{
    open();
    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_DOWN);
    // From this state the entry leaves the viewer as it is, selection and phase included. From the
    // gallery it starts over at item 0 and phase 0.
    menu_viewer_enter(GS_CONTROLLER_LOST);
    EXPECT_EQ(Viewer.selection, 2);
    EXPECT_EQ(Viewer.phase, 1);
    menu_viewer_enter(GS_GALLERY);
    EXPECT_EQ(Viewer.selection, 0);
    EXPECT_EQ(Viewer.phase, 0);
}

TEST_F(ModelViewer, TheWeaponsStartAQuarterTurnRoundAndNoKindButTheMainCharactersPulses)
{
    Viewer_kind = VIEWER_WEAPONS;
    // One weapon is written straight into the list, because the table read in SetUp was built for
    // the enemies.
    Levels_list.weapon_count = 1;
    std::snprintf(Levels_list.weapons[0].mesh, sizeof Levels_list.weapons[0].mesh, "no_such_mesh");
    open();
    // A quarter turn is pi / 2, 1.5707963; either direction passes.
    EXPECT_NEAR(std::fabs(heading()), 1.5707963f, 1e-4);
    EXPECT_TRUE(Viewer_nano.disabled);
    key(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Pulses, 0);
}

TEST_F(ModelViewer, AKindWithoutItemsLoadsNothingAndOnlyLeaves)
{
    Levels_list.enemy_count = 0;
    open();
    EXPECT_EQ(Viewer.count, 0);
    EXPECT_EQ(Viewer.unlocked_fraction, 0.0f);
    // No delayed load is started without an item, neither on entry nor by the Down press below.
    EXPECT_FALSE(Viewer.loading);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Viewer.selection, 0);
    EXPECT_FALSE(Viewer.loading);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Viewer.phase, 2);
}

}  // namespace
