// The save-location operation, a step or two each frame: space, folder, listing, the questions
// an existing name or a full location raises, the profile save and its failure message.
#include "interface/save_location.h"

#include <cstdio>
#include <cstring>

#include "core/game_state.h"
#include "core/strings.h"
#include "gameplay/pause.h"
#include "interface/hud/hud_local.h"
#include "interface/popup.h"
#include "player_weapons/profile.h"

// Runs one profile save through three nested step counters in Saveloc, which saveloc_process
// advances on each call: the presence check, then the folder and space check, then the listing,
// the name decision and the write. saveloc_start must come first, since nothing moves while active
// is false. A step that needs an answer opens a popup and parks its counter on a value no case
// acts on; the popup's callback then restarts the counters, begins the save or ends the operation.
// The end comes through succeed or saveloc_fail, which clear both stamp pointers and call the
// caller's callback.
saveloc_state Saveloc;
// Holds what Profile_save_source was at saveloc_start, so that saveloc_overwrite_yes can put it
// back.
player_profile* Saveloc_stamp_keep;

namespace {

constexpr int32_t KB = 1024;
// Used just to word the messages: a requirement of 64 KB would read as 4 blocks.
constexpr int32_t BLOCK_KB = 16;
constexpr int32_t PROFILE_KB = 32;
const char* const SEPARATOR = "\xB7";

saveloc_free_space_fn Free_space = savefile_free_space;

void clear_stamp_pointers()
{
    Profile_save_source = nullptr;
    Saveloc_stamp_keep = nullptr;
}

void show_question(const char* text, popup_callback yes, popup_callback no)
{
    popup_show_yes_no(hud_text(63, "ZQ II"), text, yes, no, Saveloc.controller, SAVELOC_POPUP_QUESTION, 1);
}

// Leaves active, the callbacks and the name alone, so the next saveloc_process repeats everything
// from the presence check with a fresh listing.
void retry() { saveloc_reset(); }

// Writes nothing itself: step 5 makes main_steps call profile_save_step on later frames, by which
// time the file name must be set.
void begin_save()
{
    Saveloc.main_step = 5;
    char name[SAVELOC_NAME_MAX + 8];
    std::snprintf(name, sizeof name, "%s.plr", Saveloc.profile_name);
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    savefile_widen(name, wide, SAVEFILE_NAME_MAX + 1);
    profile_save_set_name(wide);
}

void succeed()
{
    // The callback runs last, after active is cleared, so it may call saveloc_start itself;
    // clearing afterwards would cancel the operation it had just begun.
    saveloc_callback done = Saveloc.on_success;
    clear_stamp_pointers();
    Saveloc.active = false;
    if (done) done();
}

// Reached when the name is not yet at the location, so the save would add a profile. With
// SAVELOC_MAX_PROFILES already found it asks instead; one fewer still goes through.
void count_test()
{
    if (Saveloc.profiles_found >= SAVELOC_MAX_PROFILES) {
        char text[256];
        char most[12];
        string_fill(text, sizeof text,
                    hud_text(70, "%s already contains the maximum allowed profiles (%d). Do you want to retry?"),
                    {Saveloc.location_name, string_format_int(most, sizeof most, SAVELOC_MAX_PROFILES)});
        show_question(text, retry, saveloc_fail);
        Saveloc.main_step = 4;
        return;
    }
    // A new file, like a file whose check gives 1, is saved with a null source; a confirmed
    // overwrite keeps the source it had.
    Profile_save_source = nullptr;
    begin_save();
}

void main_steps()
{
    switch (Saveloc.main_step) {
    case 0:
        Profile_current_location = Saveloc.location;
        profile_list_start(&Saveloc.profiles_found);
        Saveloc.main_step = 1;
        break;
    case 1:
        if (profile_list_step(nullptr)) Saveloc.main_step = 2;
        break;
    case 2: {
        // With check set, 1 saves without asking, 2 asks before overwriting and 0 goes on to the
        // profile count. Without check, 1 and 2 both lead to the retry question, which comes back
        // for as long as the file is there.
        const int32_t stamp = profile_file_stamp_check(Saveloc.location, &Profile_save_buffer);
        char text[256];
        if (Saveloc.check) {
            if (stamp == 1) {
                Profile_save_source = nullptr;
                begin_save();
            } else if (stamp == 2) {
                string_fill(text, sizeof text,
                            hud_text(667, "%s contains a different profile named (%s). Do you want to overwrite?"),
                            {Saveloc.location_name, Saveloc.profile_name});
                show_question(text, saveloc_overwrite_yes, saveloc_fail);
                Saveloc.main_step = 8;
            } else {
                count_test();
            }
        } else if (stamp != 0) {
            string_fill(text, sizeof text,
                        hud_text(69, "%s already contains a profile named (%s). Do you want to retry?"),
                        {Saveloc.location_name, Saveloc.profile_name});
            show_question(text, retry, saveloc_fail);
            Saveloc.main_step = 8;
        } else {
            count_test();
        }
        break;
    }
    case 5: {
        const int32_t r = profile_save_step(Saveloc.location);
        // Any other result stays on step 5, so the save continues on the next frame.
        if (r == 1) Saveloc.main_step = 6;
        if (r == 2) Saveloc.main_step = 7;
        break;
    }
    case 6:
        Saveloc.main_step = 3;
        if (popup_query(99)) popup_close_animated();
        break;
    case 3: succeed(); break;
    case 7:
        popup_show_ok(hud_text(16, "ERROR"), hud_text(624, "Save failed! An error was encountered while saving data."),
                      saveloc_fail, Saveloc.controller, SAVELOC_POPUP_FAILED);
        // Stops saveloc_process and makes saveloc_busy false while the message is still up;
        // on_failure runs later, when the popup calls saveloc_fail.
        Saveloc.active = false;
        Saveloc.main_step = 9;
        break;
    default: break;  // 4, 8, 9: the popup's answer
    }
}

void folder_start()
{
    // With no name there is nothing to write: main step 3 reports success in this same frame,
    // without touching the disk.
    if (!Saveloc.profile_name[0]) {
        Saveloc.main_step = 3;
        Saveloc.folder_step = 1;
        return;
    }
    // An existing folder needs room for the profile alone, so 31 KB free fails and 32 passes; a
    // missing folder needs the full savefile_required_kb.
    int32_t need = PROFILE_KB;
    const int32_t free_kb = Free_space() / KB;
    bool missing = false;
    if (!savefile_enter_dir(Saveloc.location)) {
        need = savefile_required_kb();
        missing = true;
    } else if (Saveloc.check && profile_file_stamp_check(Saveloc.location, &Profile_save_buffer) != 0) {
        // The file is there and will be overwritten: no space test.
        Saveloc.folder_step = 1;
        return;
    }
    if (need > 0 && free_kb < need) {
        char text[320];
        char second[200], blocks[12];
        string_fill(second, sizeof second,
                    hud_text(66, "Zanquore%sII requires at least %d blocks of free space to save game data.  Do you "
                                 "want to retry?"),
                    {SEPARATOR, string_format_int(blocks, sizeof blocks, savefile_required_kb() / BLOCK_KB)});
        std::snprintf(text, sizeof text, "%s %s", hud_text(796, "Insufficient free space on hard disk."), second);
        popup_show_ok(hud_text(63, "ZQ II"), text, saveloc_fail, Saveloc.controller, SAVELOC_POPUP_QUESTION);
        Saveloc.folder_step = 5;
        return;
    }
    // A missing folder costs extra frames: this one decides, the next creates it, the one after
    // moves to step 1, and main_steps starts on the fourth.
    Saveloc.folder_step = missing ? 2 : 1;
}

}  // namespace

// Null restores the real disk query.
void saveloc_set_free_space_probe(saveloc_free_space_fn fn) { Free_space = fn ? fn : savefile_free_space; }

void saveloc_name(int32_t, char* out, int32_t size) { std::snprintf(out, static_cast<size_t>(size), "hard disk"); }

void saveloc_reset()
{
    Saveloc.presence_step = 0;
    Saveloc.folder_step = 0;
    Saveloc.main_step = 0;
    Saveloc.profiles_found = 0;
}

void saveloc_start(int32_t location, int32_t controller, saveloc_callback on_success, saveloc_callback on_failure,
                   const char* profile_name, bool check)
{
    saveloc_reset();
    Saveloc.location = location;
    Saveloc.controller = controller;
    Saveloc.on_success = on_success;
    Saveloc.on_failure = on_failure;
    std::snprintf(Saveloc.profile_name, sizeof Saveloc.profile_name, "%s", profile_name ? profile_name : "");
    Saveloc.check = check;
    // Copied now because the save paths set Profile_save_source to null.
    Saveloc_stamp_keep = Profile_save_source;
    Saveloc.active = true;
}

bool saveloc_busy() { return Saveloc.active; }

void saveloc_fail()
{
    saveloc_callback failed = Saveloc.on_failure;
    Saveloc.active = false;
    clear_stamp_pointers();
    if (failed) failed();
}

// The answer to the overwrite question; it skips the profile count, as the file is replaced rather
// than added.
void saveloc_overwrite_yes()
{
    if (!Profile_save_source) Profile_save_source = Saveloc_stamp_keep;
    // The save gives the working profile a stamp of its own.
    Profile_save_buffer.stamp = 0;
    begin_save();
}

void saveloc_process()
{
    // A lost controller freezes the operation at its current step, and it resumes there
    // afterwards.
    if (!Saveloc.active || gamestate_current() == GS_CONTROLLER_LOST) return;
    gameplay_dim_screen(true, 1.0f);
    saveloc_name(Saveloc.location, Saveloc.location_name, sizeof Saveloc.location_name);
    if (Saveloc.presence_step == 0) {
        if (!saveloc_is_hard_disk(Saveloc.location)) {
            char text[256], blocks[12];
            string_fill(text, sizeof text,
                        hud_text(64, "Memory unit not found in %s. Zanquore%s II requires at least %d blocks of free "
                                     "space to save game data."),
                        {Saveloc.location_name, SEPARATOR,
                         string_format_int(blocks, sizeof blocks, savefile_required_kb() / BLOCK_KB)});
            popup_show_ok(hud_text(63, "ZQ II"), text, saveloc_fail, Saveloc.controller, SAVELOC_POPUP_QUESTION);
            Saveloc.presence_step = 2;
            return;
        }
        Saveloc.presence_step = 1;
    }
    // Presence step 2 waits here until the popup's OK reaches saveloc_fail.
    if (Saveloc.presence_step != 1) return;
    switch (Saveloc.folder_step) {
    case 0:
        folder_start();
        if (Saveloc.folder_step == 1) main_steps();
        break;
    case 1: main_steps(); break;
    case 2:
        savefile_create_dir(Saveloc.location);
        Saveloc.folder_step = 3;
        break;
    case 3: Saveloc.folder_step = 1; break;
    default: break;
    }
}
