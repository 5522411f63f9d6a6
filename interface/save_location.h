// The save-location operation: the per-frame state machine the front-end screens run before a
// profile is saved. It checks the location's space and its profiles folder, lists the profiles
// there, asks what an existing or foreign profile of the same name or a full location raises,
// runs the profile save and reports a failure, each in a popup answered by one controller.
// One operation at a time; main thread only.
#pragma once

#include <cstdint>

#include "core/save_storage.h"

struct player_profile;

constexpr int32_t SAVELOC_MAX_PROFILES = 8;
constexpr int32_t SAVELOC_POPUP_QUESTION = 26;
constexpr int32_t SAVELOC_POPUP_FAILED = 24;
constexpr int32_t SAVELOC_NAME_MAX = 15;

using saveloc_callback = void (*)();

struct saveloc_state {
    bool active;
    int32_t location;
    int32_t controller;
    saveloc_callback on_success, on_failure;
    char profile_name[SAVELOC_NAME_MAX + 1];
    bool check;
    char location_name[32];
    int32_t presence_step;  // 0 untested, 1 present, 2 waiting after a message
    int32_t folder_step;    // 0..5
    int32_t main_step;      // 0..9
    int32_t profiles_found;
};
extern saveloc_state Saveloc;
// The record whose save stamp the save reports (the profile save's target) and the one kept
// beside it, both set from the working profile's source when the operation starts.
extern player_profile* Saveloc_stamp_keep;

// Free bytes of the location; replaceable (null restores savefile_free_space).
using saveloc_free_space_fn = int32_t (*)();
void saveloc_set_free_space_probe(saveloc_free_space_fn fn);

void saveloc_name(int32_t location, char* out, int32_t size);
// A name over 15 characters is cut.
void saveloc_start(int32_t location, int32_t controller, saveloc_callback on_success, saveloc_callback on_failure,
                   const char* profile_name, bool check);
void saveloc_process();
bool saveloc_busy();
void saveloc_reset();
// The answers of its popups.
void saveloc_fail();
void saveloc_overwrite_yes();
