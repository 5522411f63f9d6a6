// The profiles screen over a private profiles folder of kit-made .plr files, on the real
// keyboard, popup box, profile store and save-location operation, with a 2D layer that draws
// nothing: the rows by the profile count, the switch, create and copy with their questions,
// the damaged and corrupt prompts, delete and the return from the statistics screen.
#include "audio_input/input_test_support.h"
#include "core/file_system.h"
#include "core/game_state.h"
#include "core/save_storage.h"
#include "core/timer.h"
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/profiles.h"
#include "objects/item.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the profiles screen against real files in a temporary folder that Program_folder is pointed
// at for each test. A test writes its profiles, then active() enters the screen and steps it until
// the folder scan and the slides are over. Actions arrive as key taps or as direct calls of the
// handlers a popup button would call. Results are read from the globals Menu_profiles, Popup and
// Profile_slots and from the files; settle() steps through a save or delete that needs several
// frames.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// Reports 16777216 free, so that the space question of the save operation stays out of these
// tests.
int32_t plenty() { return 1 << 24; }

// The save_ members hold copies of global state the screen writes to, because slots, setups and
// the state stack outlive a single test.
class ProfilesScreen : public input_test::fixture {
protected:
    fs::path root;
    char saved_folder[FS_MAX_PATH] = {};
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    player_profile saved_slots[PROFILE_SLOTS];
    profile_local_setup saved_setups[PROFILE_SLOTS];

    void SetUp() override
    {
        input_test::fixture::SetUp();
        std::snprintf(saved_folder, sizeof saved_folder, "%s", Program_folder);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zq2_profiles_screen_XXXXXX";
        root = mkdtemp(tmpl);
        std::snprintf(Program_folder, sizeof Program_folder, "%s/", root.c_str());
        fs::create_directories(root / "profiles");
        savefile_init();
        saveloc_set_free_space_probe(plenty);
        // The caller's stack has to be saved before the menu stack below replaces it.
        gamestate_save(stack, params, &depth);
        const int32_t menus[GAMESTATE_MAX_DEPTH] = {GS_MAIN_MENU, GS_PROFILES};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(menus, none, 1);
        saved_frametime = Frametime;
        Frametime = 0.05f;
        Gr_screen_bodies = NOTHING;
        // Both tables are saved, but only the slots are blanked. The local setups keep their
        // values until a test writes its own.
        for (int i = 0; i < PROFILE_SLOTS; ++i) {
            saved_slots[i] = Profile_slots[i];
            saved_setups[i] = Profile_local_setups[i];
            profile_init(&Profile_slots[i]);
        }
        popup_reset();
        // Shown profile, selection and remembered name live in this global and would otherwise
        // carry over from the test before.
        Menu_profiles = {};
    }
    void TearDown() override
    {
        popup_reset();
        saveloc_reset();
        // saveloc_reset alone can leave an operation busy at its first step, as it also serves as
        // the Yes answer of a retry question. Clearing the struct ends it.
        Saveloc = {};
        saveloc_set_free_space_probe(nullptr);
        // The store must not go on listing files of a folder that is removed below.
        profile_store_init(&Profile_store);
        for (int i = 0; i < PROFILE_SLOTS; ++i) {
            Profile_slots[i] = saved_slots[i];
            Profile_local_setups[i] = saved_setups[i];
        }
        Profile_save_source = nullptr;
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        std::snprintf(Program_folder, sizeof Program_folder, "%s", saved_folder);
        fs::remove_all(root);
        input_test::fixture::TearDown();
    }
    // A kit profile, its enemy kills all with one weapon type (-1: none), its first magic word
    // damaged when asked.
    void write_profile(const std::string& name, int weapon = -1, bool bad_magic = false)
    {
        kit_plr_options o;
        o.name = name;
        o.bad_magic = bad_magic;
        // Seven kills with a single type make it the profile's favourite weapon, which the screen
        // uses to choose the pose.
        if (weapon >= 0) o.enemy_kills = {{weapon, 7}};
        // A failed ASSERT returns from this helper only; the calling test goes on. The same holds
        // for active() and answer_first().
        ASSERT_TRUE(kit_write_file((root / "profiles" / (name + ".plr")).string(), kit_plr_file(o)));
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_profiles_frame();
    }
    // Entered, scanned and through both slides.
    void active(int previous = GS_MAIN_MENU)
    {
        menu_profiles_enter(previous);
        // The scan and the slides end independently, so both are waited for. The limit of 60 turns
        // a screen that never gets ready into a failure instead of a hang.
        for (int i = 0; i < 60 && (Menu_profiles.waiting_rescan || Menu_profiles.phase != 2); ++i) menu_profiles_frame();
        ASSERT_EQ(Menu_profiles.phase, 2);
    }
    // The key is down for one frame and released without another, so the caller sees the state
    // right after the press.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_profiles_frame();
        keys({{sc, false}});
    }
    // Files are addressed by their place in the store's list, whose order the tests do not take
    // for granted.
    std::string name_of(int file) const { return profile_store_file_name(&Profile_store, 0, file); }
    // Answers the open popup's first button as its fade-out would.
    void answer_first()
    {
        // The callback is fetched before the popup closes and called after it, because it may open
        // a popup of its own, as the retry answer does with the name entry. Closing last would
        // shut that new popup.
        const popup_callback yes = Popup.callbacks[0];
        popup_close();
        ASSERT_NE(yes, nullptr);
        yes();
    }
    // Runs the screen until the save and the rescan after it are over.
    void settle()
    {
        // Nothing is asserted at the limit of 200 frames, so a save that never ends shows up in
        // the expectations of the calling test.
        for (int i = 0; i < 200 && (saveloc_busy() || Menu_profiles.waiting_rescan || Menu_profiles.phase != 2); ++i)
            menu_profiles_frame();
    }
};

TEST_F(ProfilesScreen, RowsFollowTheProfileCount)
{
    struct row_case {
        const char* what;
        int count;
        bool usable;
        bool enabled[PROFILES_ROWS];
        // Greyed is separate from disabled: with eight profiles, create and copy look unavailable
        // but can still be chosen, which lets them answer with a message.
        bool greyed[PROFILES_ROWS];
        int selection;
    };
    const row_case cases[] = {
        {"none: only create", 0, true, {false, false, true, false, false}, {}, 2},
        {"one on an unusable location", 1, false, {true, true, false, false, false}, {}, 1},
        {"eight: create and copy greyed", 8, true, {true, true, true, true, true},
         {false, false, true, false, true}, 0},
        {"three: as they were", 3, true, {true, false, true, false, true}, {}, 4},
    };
    for (const row_case& c : cases) {
        for (int i = 0; i < PROFILES_ROWS; ++i) {
            Menu_profiles.rows[i].disabled = i % 2;  // the state "as they were"
            Menu_profiles.greyed[i] = false;
        }
        // Starting on the last row makes every expected move visible: to 2, 1 and 0 in the first
        // three cases. With three profiles the selection has to stay at 4.
        Menu_profiles.selection = 4;
        Menu_profiles.usable = c.usable;
        menu_profiles_update_rows_for(c.count);
        for (int i = 0; i < PROFILES_ROWS; ++i) {
            EXPECT_EQ(Menu_profiles.rows[i].disabled == 0, c.enabled[i]) << c.what << " row " << i;
            EXPECT_EQ(Menu_profiles.greyed[i], c.greyed[i]) << c.what << " row " << i;
        }
        EXPECT_EQ(Menu_profiles.selection, c.selection) << c.what;
    }
}

TEST_F(ProfilesScreen, TheSwitchWrapsPosesAfterItsSecondStepAndRemembersTheNameAtTheEnd)
{
    // Three different weapon types let the pose tell which profile the screen is dealing with.
    write_profile("AA", 0);
    write_profile("BB", 6);
    write_profile("CC", 11);
    active();
    ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 3);
    // Built from the names the store really lists, so the test holds for any scan order. If CC
    // comes first, for example, favourite[0] is 11.
    const int favourite[3] = {name_of(0) == "AA" ? 0 : name_of(0) == "BB" ? 6 : 11,
                              name_of(1) == "AA" ? 0 : name_of(1) == "BB" ? 6 : 11,
                              name_of(2) == "AA" ? 0 : name_of(2) == "BB" ? 6 : 11};
    EXPECT_EQ(Menu_profiles.weapon, favourite[0]);
    // Left from the first wraps to the last.
    tap(SDL_SCANCODE_LEFT);
    ASSERT_TRUE(Menu_profiles.switching);
    // The steps are called directly with their own time instead of by frames, so each boundary can
    // be checked on its own.
    menu_profiles_step_switch(0.25f);  // step 0 ends: fade out
    EXPECT_EQ(Menu_profiles.weapon, favourite[0]);
    menu_profiles_step_switch(0.5f);  // step 1 ends: the incoming profile's pose
    EXPECT_EQ(Menu_profiles.weapon, favourite[2]);
    EXPECT_EQ(Menu_profiles.shown, 0) << "shown still the old one while hidden";
    menu_profiles_step_switch(0.01f);  // step 2 has no length
    menu_profiles_step_switch(0.25f);
    EXPECT_FALSE(Menu_profiles.switching);
    EXPECT_EQ(Menu_profiles.shown, 2);
    EXPECT_EQ(Menu_profiles.remembered, name_of(2));
    // Right from the last wraps to the first.
    tap(SDL_SCANCODE_RIGHT);
    // The same four steps as before, now run in one go from index 2 back to 0.
    for (float dt : {0.25f, 0.5f, 0.01f, 0.25f}) menu_profiles_step_switch(dt);
    EXPECT_EQ(Menu_profiles.shown, 0);
}

TEST_F(ProfilesScreen, LeftAndRightDoNothingWithOneProfile)
{
    write_profile("SOLO");
    active();
    // The hard disk is usable, so one profile leaves every row open and the first selected.
    EXPECT_EQ(Menu_profiles.selection, PROFILES_CHOOSE);
    for (const menu_star_button& row : Menu_profiles.rows) EXPECT_EQ(row.disabled, 0);
    tap(SDL_SCANCODE_LEFT);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_FALSE(Menu_profiles.switching);
}

TEST_F(ProfilesScreen, ANameThatExistsAsksToRetryAndYesOpensTheNameEntryAgain)
{
    write_profile("TAKEN");
    active();
    // Stands in for typing: the name goes straight to where the create handler reads it.
    std::snprintf(Menu_profiles.entered, sizeof Menu_profiles.entered, "%s", "TAKEN");
    menu_profiles_create();
    ASSERT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_STREQ(Popup.text, "A profile named (TAKEN) already exists. Do you want to retry?");
    EXPECT_EQ(Popup.focus, 1) << "No is focused";
    // The name is checked against the list before any save starts, so a taken name never reaches
    // the save operation.
    EXPECT_FALSE(saveloc_busy());
    answer_first();
    EXPECT_TRUE(popup_query(POPUP_TEXT_ENTRY));
}

TEST_F(ProfilesScreen, ACreatedProfileIsWrittenShownAndBecomesTheCurrentOne)
{
    write_profile("OLD");
    active();
    std::snprintf(Menu_profiles.entered, sizeof Menu_profiles.entered, "%s", "NEWBIE");
    menu_profiles_create();
    // The handler only starts the save; the file appears during the frames that settle() runs.
    ASSERT_TRUE(saveloc_busy());
    settle();
    ASSERT_TRUE(fs::exists(root / "profiles" / "NEWBIE.plr"));
    EXPECT_EQ(fs::file_size(root / "profiles" / "NEWBIE.plr"), 32216u);
    // OLD is listed as well, so this shows that the screen moved to the new profile after the
    // rescan.
    EXPECT_EQ(name_of(Menu_profiles.shown), "NEWBIE");
    EXPECT_STREQ(Profile_slots[0].name, "NEWBIE");
    EXPECT_EQ(Menu_profiles.selection, 0);
    std::vector<uint8_t> used;
    // The remembered profile is compared byte for byte with what the kit builds from the location
    // name and the file name including its extension.
    ASSERT_TRUE(kit_read_file((root / "config" / "last_used_profile.dat").string(), &used));
    EXPECT_EQ(used, kit_last_used_profile(u"HARD DISK", u"NEWBIE.plr"));
}

TEST_F(ProfilesScreen, DamagedAndCorruptPromptsShareTheirTextIdButNotTheirWords)
{
    write_profile("BROKEN", -1, true);
    struct prompt_case {
        int row;
        const char* title;
        const char* text;
    };
    const prompt_case cases[] = {
        {PROFILES_CHOOSE, "DAMAGED", "Profile BROKEN is damaged!  Do you want to delete it?"},
        {PROFILES_STATS, "DAMAGED", "Profile BROKEN is damaged!  Do you want to delete it?"},
        {PROFILES_COPY, "ERROR", "Profile BROKEN is corrupt!  Do you want to delete it?"},
    };
    for (const prompt_case& c : cases) {
        // The case before leaves its question open, and it has to go before the screen is entered
        // again.
        popup_reset();
        active();
        Menu_profiles.selection = c.row;
        tap(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(popup_query(POPUP_YES_NO)) << c.title;
        EXPECT_STREQ(Popup.title, c.title);
        EXPECT_STREQ(Popup.text, c.text);
        // Whatever the wording, the first button leads to the same delete handler.
        EXPECT_EQ(Popup.callbacks[0], menu_profiles_delete);
        EXPECT_EQ(Menu_profiles.phase, 2) << "nothing chosen";
    }
}

TEST_F(ProfilesScreen, DeletingAProfileInUseResetsItsSlotsAndRenamesItsPlayers)
{
    write_profile("GONE");
    active();
    std::snprintf(Profile_slots[1].name, sizeof Profile_slots[1].name, "%s", "GONE");
    // A value other than the default, which shows that the whole slot is reset and not just its
    // name.
    Profile_slots[1].menu_byte = 3;
    // Written in lower case on purpose: the comparison with GONE must ignore case. The next setup
    // has another name and must be left alone.
    std::snprintf(Profile_local_setups[2].name, sizeof Profile_local_setups[2].name, "%s", "gone");
    std::snprintf(Profile_local_setups[3].name, sizeof Profile_local_setups[3].name, "%s", "KEEP");
    menu_profiles_delete();
    // The file goes at once, while slots and setups are cleaned up in the next frame; the flag
    // carries the work over.
    EXPECT_TRUE(Menu_profiles.delete_pending);
    EXPECT_FALSE(fs::exists(root / "profiles" / "GONE.plr"));
    frames(1);
    EXPECT_FALSE(Menu_profiles.delete_pending);
    EXPECT_STREQ(Profile_slots[1].name, "");
    EXPECT_EQ(Profile_slots[1].menu_byte, -1) << "back to the defaults";
    // Default names count from one, so the setup at index 2 becomes PLR 3.
    EXPECT_STREQ(Profile_local_setups[2].name, "PLR 3");
    EXPECT_STREQ(Profile_local_setups[3].name, "KEEP");
    settle();
    EXPECT_EQ(profile_store_file_count(&Profile_store, 0), 0);
    // With no profiles left, create is the only row that can be chosen, as in the first row case
    // above.
    EXPECT_EQ(Menu_profiles.selection, PROFILES_CREATE);
}

TEST_F(ProfilesScreen, AFailedDeleteOnlyClosesThePrompt)
{
    write_profile("HERE");
    active();
    // Removed without the store knowing: the profile is still listed, but the handler finds
    // nothing to delete.
    fs::remove(root / "profiles" / "HERE.plr");
    popup_show_yes_no("DELETE", "?", menu_profiles_delete, nullptr, -2, 2, 1);
    menu_profiles_delete();
    EXPECT_FALSE(Menu_profiles.delete_pending);
    EXPECT_FALSE(popup_query(99));
    EXPECT_EQ(Menu_profiles.phase, 2);
}

TEST_F(ProfilesScreen, EightProfilesRefuseCreateAndCopyAndANinthFileWarns)
{
    for (int i = 0; i < 9; ++i) write_profile("P" + std::to_string(i));
    menu_profiles_enter(GS_MAIN_MENU);
    // Waits for the scan alone, because the warning appears as soon as nine files are counted. The
    // slides are finished in the loop below, after the popup is gone.
    for (int i = 0; i < 60 && Menu_profiles.waiting_rescan; ++i) menu_profiles_frame();
    ASSERT_TRUE(popup_query(POPUP_OK));
    EXPECT_STREQ(Popup.text,
                 "More than eight profiles are saved. Zanquore\xB7II will display only the first eight profiles.");
    for (int row : {PROFILES_CREATE, PROFILES_COPY}) {
        popup_reset();
        for (int i = 0; i < 60 && Menu_profiles.phase != 2; ++i) menu_profiles_frame();
        Menu_profiles.selection = row;
        tap(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(popup_query(POPUP_OK)) << row;
        EXPECT_STREQ(Popup.text, "Unable to create profile. Zanquore\xB7II supports a maximum of 8 profiles per save "
                                 "location.");
    }
}

TEST_F(ProfilesScreen, ComingBackFromTheStatisticsKeepsTheShownProfileAndSelectsItsRow)
{
    write_profile("ONE");
    write_profile("TWO");
    active();
    // Neither value is what the return should leave by chance: a fresh entry could reset the shown
    // profile, and the selection has to move to the statistics row.
    Menu_profiles.shown = 1;
    Menu_profiles.selection = 0;
    menu_profiles_enter(GS_PROFILE_STATS);
    EXPECT_EQ(Menu_profiles.shown, 1);
    EXPECT_EQ(Menu_profiles.selection, PROFILES_STATS);
    // Coming back needs no new scan, as the list from the first entry still stands.
    EXPECT_FALSE(Menu_profiles.waiting_rescan);
}

TEST_F(ProfilesScreen, ThePoseSetIsNamedAfterTheWeaponTypeButTheStingerUsesAssault)
{
    // Type 13 borrows the set of another weapon, while type 6 has its own.
    EXPECT_STREQ(menu_profiles_pose_set(13), "assault");
    EXPECT_STREQ(menu_profiles_pose_set(6), "grenade launcher");
    // Valid types run from 0 to 27; the values just outside on both sides have no set.
    EXPECT_EQ(menu_profiles_pose_set(-1), nullptr);
    EXPECT_EQ(menu_profiles_pose_set(28), nullptr);
}

TEST_F(ProfilesScreen, OnlyWeaponTypesOfTheTableGetADisplaySlot)
{
    // The item table is not covered by the fixture, so the test saves it and restores it at the
    // end. It uses only EXPECT, which lets a failed check still reach that restore.
    const int32_t saved_count = Item_type_count;
    const item_type saved = Item_types[0];
    Item_type_count = 1;
    std::snprintf(Item_types[0].mesh_name, sizeof Item_types[0].mesh_name, "%s", "nowhere.k3d");
    const menu_profiles_weapon_slot before[PROFILE_WEAPON_TYPES] = {};
    // One below the table, the first past its end and one far beyond: none may write to a slot.
    for (int32_t type : {-1, 28, 4000}) {
        Item_types[0].weapon_type = type;
        for (menu_profiles_weapon_slot& s : Menu_profiles_weapons) s = {};
        menu_profiles_load_resources();
        EXPECT_EQ(std::memcmp(before, Menu_profiles_weapons, sizeof before), 0) << type;
    }
    // A type inside the table takes its slot, with no grip for a mesh that is not there.
    Item_types[0].weapon_type = 5;
    menu_profiles_load_resources();
    // The package name comes from the mesh name, with the dot turned into an underscore and .peg
    // added.
    EXPECT_STREQ(Menu_profiles_weapons[5].package, "nowhere_k3d.peg");
    EXPECT_EQ(Menu_profiles_weapons[5].mesh, nullptr);
    EXPECT_EQ(Menu_profiles_weapons[5].grip, -1);
    // Leaving the front end forgets the meshes, which the level load releases.
    Menu_profiles_weapons[5].mesh = reinterpret_cast<k3d_mesh*>(&Menu_profiles_weapons[6]);
    Menu_profiles_weapons[5].grip = 2;
    menu_profiles_unload_resources();
    EXPECT_EQ(Menu_profiles_weapons[5].mesh, nullptr);
    EXPECT_EQ(Menu_profiles_weapons[5].grip, -1);
    // The slot table is global and the fixture does not reset it, so the test clears the slot it
    // used.
    Menu_profiles_weapons[5] = {};
    Item_types[0] = saved;
    Item_type_count = saved_count;
}

} // namespace
