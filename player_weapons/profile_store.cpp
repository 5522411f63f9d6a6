// The profile store: the save location's directory, the cache of profiles read from it, and the
// save, delete and listing procedures the profile screens step once a frame. A save writes
// "<name>.plr.tmp" and renames it over the old file, so a failed save loses nothing.
#include "player_weapons/profile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/joystick.h"
#include "core/console.h"
#include "core/timer.h"
#include "audio_input/key_names.h"
#include "interface/popup.h"
#include "core/save_storage.h"
#include "audio_input/keyboard.h"

// Profiles are listed, loaded through a small cache and written back here, with one global store
// and one save location, index 0. A scan fills the directory, and a load ties a directory entry to
// a cache slot through cache_index on one side and file on the other. The read itself may wait for
// profile_store_refresh, so profile_store_get returns null until it is done. A stepped save starts
// with profile_save_set_name and then repeats profile_save_step. A stepped listing starts with
// profile_list_start and repeats profile_list_step.
profile_store Profile_store;
char Profile_list_names[PROFILE_STORE_FILES][16];

namespace {

// A load completes its read at once if the last refresh was less than this long ago; otherwise the
// read stays pending.
constexpr uint32_t READ_AT_ONCE_MS = 100;
constexpr const char* DEVICE_NAME = "HARD DISK";

// 1 after a successful delete and also before the first one, 2 after a failed or refused one.
int32_t Delete_status = 1;
// The final file name of the stepped save, extension included; the temp name is derived from it on
// each step.
char16_t Save_name[SAVEFILE_NAME_MAX + 1];
// The next step of profile_save_step. 99 lies outside the switch cases and means that no save is
// running.
int32_t Save_step_counter;

// State of the stepped listing between calls. count_out belongs to the caller and is written on
// later steps, so it must stay valid until the listing ends. newest is an index into
// Profile_list_names, -1 while nothing has been found.
struct listing {
    int32_t* count_out;
    int32_t count;
    int32_t newest;
    uint64_t newest_time;
    bool first_call;
    int32_t handle;
} List = {nullptr, 0, -1, 0, true, -1};

uint32_t now_ms() { return static_cast<uint32_t>(timer_get(1000)); }

// Checks against file_count, so it fails for every file until a scan has run.
bool valid_file(const profile_store* store, int32_t location, int32_t file)
{
    return location == 0 && file >= 0 && file < store->location.file_count;
}

bool ends_with_plr(const char* name, size_t length)
{
    // The length test comes first because name + length - 4 would point before the string for
    // names under four characters.
    return length >= 4 && strcasecmp(name + length - 4, ".plr") == 0;
}

// name + suffix as a wide file name.
void wide_with(const char16_t* name, const char* suffix, char16_t* out, size_t count)
{
    // A null name counts as empty, and whatever does not fit is cut off. The test n + 1 < count
    // keeps one element for the terminator, so count must be at least 1.
    size_t n = 0;
    for (; name && name[n] && n + 1 < count; ++n) out[n] = name[n];
    for (size_t k = 0; suffix[k] && n + 1 < count; ++k) out[n++] = static_cast<char16_t>(suffix[k]);
    out[n] = 0;
}

void wide_of_profile(const player_profile* profile, const char* suffix, char16_t* out, size_t count)
{
    char16_t name[PROFILE_NAME_SIZE];
    savefile_widen(profile->name, name, PROFILE_NAME_SIZE);
    wide_with(name, suffix, out, count);
}

void mark_damaged(player_profile* profile)
{
    // Both marks are set because profile_cached_is_invalid expects PROFILE_MAGIC in both; the rest
    // of the profile keeps its initial values.
    profile->magic = profile->magic_end = PROFILE_MAGIC_DAMAGED;
}

void reinit_named(player_profile* profile, const char* name)
{
    std::snprintf(profile->name, PROFILE_NAME_SIZE, "%s", name);
    profile_init(profile);
}

const char* enter_name()
{
    const char* name = key_name_text(KEY_ENTER);
    return name && name[0] ? name : "Enter";
}

// Finishes the pending read, if there is one, and leaves a usable or a marked profile in its cache
// slot. profile_store_refresh calls it, and profile_store_load does so before starting another
// read or directly after opening the file.
void complete_read(profile_store* store)
{
    if (!store->pending_busy) return;
    const int32_t file = store->pending_file;
    // The pending state is cleared before anything can return, so each exit below leaves the store
    // ready for the next load. The local handle is now the sole reference to the open file and has
    // to be closed here.
    store->pending_busy = false;
    store->pending_file = -1;
    save_file* handle = store->pending_handle;
    store->pending_handle = nullptr;
    if (file < 0 || file >= PROFILE_STORE_FILES) {
        savefile_close(handle);
        return;
    }
    const profile_dir_entry& entry = store->location.files[file];
    // Without a cache slot there is nowhere to put the data, so the file is merely closed.
    if (entry.cache_index < 0) {
        savefile_close(handle);
        return;
    }
    player_profile* profile = &store->cache[entry.cache_index].profile;
    // The open failed in profile_store_load, which has already marked the slot as damaged; what
    // remains is to tell the player.
    if (handle == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "%s (%s) Press %s to continue.", "Unable to load profile.", entry.name,
                      enter_name());
        popup_show_ok("ERROR", text, nullptr, -2, 0);
        return;
    }
    static uint8_t image[PROFILE_IMAGE_SIZE];
    const bool read = savefile_read(image, PROFILE_IMAGE_SIZE, 1, handle) == 1;
    // The close result counts as well as the read: the image is decoded only if both succeeded, so
    // a partial one never reaches profile_image_read.
    const bool closed = savefile_close(handle);
    if (!read || !closed) {
        // The slot gets initial values under the file's name, so the list can still show it while
        // the damage mark makes it invalid.
        reinit_named(profile, entry.name);
        mark_damaged(profile);
        return;
    }
    profile_image_read(profile, image);
    profile_sanitize(profile);
    // The name becomes the file of the next save: one that is no plain file name is replaced by
    // the name of the file it came from.
    if (!savefile_name_is_plain(profile->name)) {
        console_printf("Profile %s.plr names itself \"%s\", no file name; it keeps the name %s\n", entry.name,
                       profile->name, entry.name);
        std::snprintf(profile->name, PROFILE_NAME_SIZE, "%s", entry.name);
    }
    // Cheats switched on in the saved profile do not carry over into the loaded one.
    std::memset(profile->cheats_on, 0, sizeof profile->cheats_on);
    control_config& cc = profile->settings.controls;
    // The stored index is replaced by the one the device with this guid has now. A negative index
    // is left as it is.
    if (cc.controller >= 0) cc.controller = joy_find_by_guid(cc.guid);
}

int32_t largest_stamp(const profile_store* store)
{
    int32_t largest = 0;
    for (const profile_cache_entry& e : store->cache)
        if (e.use_stamp > largest) largest = e.use_stamp;
    return largest;
}

void remove_temp(int32_t location)
{
    char16_t temp[SAVEFILE_NAME_MAX + 1];
    wide_with(Save_name, ".tmp", temp, SAVEFILE_NAME_MAX + 1);
    savefile_delete(location, temp);
}

// Common exit for a failed step: closes the file before deleting it, ends the sequence, and
// returns 2 for profile_save_step to pass on.
int32_t save_failed(int32_t location, save_file* open_file)
{
    if (open_file) savefile_close(open_file);
    remove_temp(location);
    Save_step_counter = 99;
    return 2;
}

}  // namespace

void profile_store_init(profile_store* store)
{
    // The store must already hold either null or a real handle here, since a handle left from
    // earlier use is closed before the state is cleared.
    if (store->pending_handle) savefile_close(store->pending_handle);
    std::memset(&store->location, 0, sizeof store->location);
    profile_location& loc = store->location;
    loc.id = SAVELOC_HARD_DISK;
    savefile_widen(DEVICE_NAME, loc.name, PROFILE_LOCATION_NAME_SIZE);
    std::snprintf(loc.display_name, sizeof loc.display_name, "%s", DEVICE_NAME);
    loc.present = true;
    loc.newest = -1;
    for (profile_cache_entry& e : store->cache) {
        // A stamp of 0 marks a free slot; slots in use have stamps from 1 upward.
        e.use_stamp = 0;
        e.location = -1;
        e.file = -1;
    }
    store->pending_file = -1;
    store->pending_busy = false;
    store->pending_handle = nullptr;
    store->last_refresh_ms = now_ms();
}

void profile_store_reset(profile_store* store)
{
    // Evicts the slots one by one, which also closes a pending read and clears the cache_index
    // links; the directory listing stays.
    for (int32_t i = 0; i < PROFILE_STORE_CACHE; ++i)
        if (store->cache[i].use_stamp > 0) profile_store_evict(store, i);
}

// Call this regularly: it completes a waiting read, and its time decides whether the next load may
// read at once.
void profile_store_refresh(profile_store* store)
{
    store->last_refresh_ms = now_ms();
    complete_read(store);
}

void profile_store_scan_device(profile_location* loc)
{
    // A finished listing is kept, so callers can ask for a scan freely; profile_store_rescan
    // clears listed to force a new one.
    if (!loc->present || loc->listed) return;
    loc->file_count = 0;
    loc->more_files = false;
    loc->newest = -1;
    loc->newest_time = 0;
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    save_find_data data;
    const int32_t h = savefile_find_first(loc->id, u"", wide, &data);
    for (bool more = h >= 0; more; more = savefile_find_next(loc->id, u"", wide, h, &data)) {
        const size_t length = std::strlen(data.name);
        // Twelve characters are an eight-character stem plus ".plr". "ACE.plr" has length 7 and
        // gives the stem "ACE"; a nine-character stem gives 13 and is skipped.
        if (length > 12 || !ends_with_plr(data.name, length)) continue;
        // Only a further qualifying file means there are more than eight.
        if (loc->file_count == PROFILE_STORE_FILES) {
            loc->more_files = true;
            break;
        }
        profile_dir_entry& entry = loc->files[loc->file_count];
        const size_t stem = length - 4;
        for (size_t i = 0; i < stem; ++i) {
            const auto c = static_cast<unsigned char>(data.name[i]);
            // Characters outside 32 to 126 become 127 in the display name. The wide name keeps the
            // real characters, and file names are built from that one.
            entry.name[i] = c > 126 || c < 32 ? 127 : static_cast<char>(c);
        }
        entry.name[stem] = '\0';
        for (size_t i = 0; i < stem; ++i) entry.wide[i] = wide[i];
        entry.wide[stem] = 0;
        entry.cache_index = -1;
        const uint64_t time = data.write_time;
        // The first file is taken unconditionally, later ones only if strictly newer, so of two
        // equal times the earlier listed file stays. Files beyond the limit do not take part.
        if (loc->newest < 0 || savefile_compare_times(time, loc->newest_time) > 0) {
            loc->newest = loc->file_count;
            loc->newest_time = time;
        }
        ++loc->file_count;
    }
    savefile_find_close(h);
    loc->listed = true;
}

int32_t profile_store_file_count(profile_store* store, int32_t location)
{
    if (location != 0 || !store->location.present) return 0;
    profile_store_scan_device(&store->location);
    return store->location.file_count;
}

const char* profile_store_file_entry(profile_store* store, int32_t location, int32_t file)
{
    return valid_file(store, location, file) ? store->location.files[file].name : "";
}

const char16_t* profile_store_file_wide_name(profile_store* store, int32_t location, int32_t file)
{
    return valid_file(store, location, file) ? store->location.files[file].wide : u"";
}

int32_t profile_store_find_file(profile_store* store, int32_t location, const char16_t* wide_name)
{
    if (location != 0 || wide_name == nullptr) return -1;
    profile_store_scan_device(&store->location);
    char wanted[SAVEFILE_NAME_MAX + 1], have[SAVEFILE_NAME_MAX + 1];
    savefile_narrow(wide_name, wanted, sizeof wanted);
    // The last-used file names the profile by its file name: the directory lists it without ".plr".
    const size_t length = std::strlen(wanted);
    // Both "Ace.plr" and "ace" find the entry "ACE", because the extension is cut and the
    // comparison ignores case.
    if (ends_with_plr(wanted, length)) wanted[length - 4] = '\0';
    for (int32_t i = 0; i < store->location.file_count; ++i) {
        savefile_narrow(store->location.files[i].wide, have, sizeof have);
        if (strcasecmp(wanted, have) == 0) return i;
    }
    return -1;
}

bool profile_store_device_present(profile_store* store, int32_t location)
{
    return location == 0 && store->location.present;
}

bool profile_store_more_files(profile_store* store, int32_t location)
{
    return location == 0 && store->location.more_files;
}

int32_t profile_store_newest_file(profile_store* store, int32_t location)
{
    return location == 0 ? store->location.newest : -1;
}

void profile_store_rescan(profile_store* store, int32_t location)
{
    if (location != 0 || !store->location.rescan_requested) return;
    // Eviction has to precede the new scan: slots refer to files by index, and the scan resets
    // cache_index and may give the same index to another file.
    for (int32_t i = 0; i < store->location.file_count; ++i)
        if (store->location.files[i].cache_index >= 0) profile_store_evict(store, store->location.files[i].cache_index);
    store->location.rescan_requested = false;
    store->location.listed = false;
    profile_store_scan_device(&store->location);
}

// Null means a bad index or a profile still being read, so callers ask again on a later frame. The
// pointer leads into a cache slot that a later load can reuse. A damaged profile is returned too;
// profile_cached_is_invalid tells them apart.
player_profile* profile_store_get(profile_store* store, int32_t location, int32_t file)
{
    if (location == 0) profile_store_scan_device(&store->location);
    if (!valid_file(store, location, file)) return nullptr;
    const int32_t entry = store->location.files[file].cache_index;
    if (entry < 0) {
        // A new load would force the waiting read to complete, so this request is put off instead.
        if (store->pending_busy) return nullptr;
        profile_store_load(store, location, file);
    }
    // The slot is assigned as soon as the load starts, so until the read is done it holds initial
    // values that must not be handed out.
    if (store->pending_busy && store->pending_file == file) return nullptr;
    const int32_t now = store->location.files[file].cache_index;
    return now >= 0 ? &store->cache[now].profile : nullptr;
}

void profile_store_load(profile_store* store, int32_t location, int32_t file)
{
    if (!valid_file(store, location, file)) return;
    if (store->pending_busy) complete_read(store);
    // Picks the lowest stamp: a free slot (0) if there is one, otherwise the profile loaded
    // longest ago. Stamps are set here and not in profile_store_get, so age counts from loading,
    // not from last use.
    int32_t chosen = 0;
    for (int32_t i = 1; i < PROFILE_STORE_CACHE; ++i)
        if (store->cache[i].use_stamp < store->cache[chosen].use_stamp) chosen = i;
    if (store->cache[chosen].use_stamp > 0) profile_store_evict(store, chosen);
    profile_cache_entry& e = store->cache[chosen];
    // With stamps 1, 2, 3 and no free slot, evicting 1 lowers the others to 1 and 2, and the new
    // profile gets 2 + 1 = 3. The numbers therefore stay small however many loads follow.
    e.use_stamp = largest_stamp(store) + 1;
    e.location = location;
    e.file = file;
    profile_dir_entry& dir = store->location.files[file];
    dir.cache_index = chosen;
    reinit_named(&e.profile, dir.name);
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    wide_with(dir.wide, ".plr", wide, SAVEFILE_NAME_MAX + 1);
    store->pending_handle = savefile_open_now(store->location.id, wide, SAVEFILE_READ);
    // The failure is recorded now, but the read still counts as pending so that complete_read can
    // report it.
    if (store->pending_handle == nullptr) mark_damaged(&e.profile);
    store->pending_file = file;
    store->pending_busy = true;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    if (now_ms() - store->last_refresh_ms < READ_AT_ONCE_MS) complete_read(store);
}

void profile_store_evict(profile_store* store, int32_t entry)
{
    if (entry < 0 || entry >= PROFILE_STORE_CACHE) return;
    profile_cache_entry& e = store->cache[entry];
    // A read still waiting for this slot is dropped, or it would later be completed for a file
    // that has no slot.
    if (store->pending_busy && store->pending_file == e.file) {
        savefile_close(store->pending_handle);
        store->pending_handle = nullptr;
        store->pending_busy = false;
        store->pending_file = -1;
    }
    // Closes the gap the evicted stamp leaves, keeping the order of the rest.
    for (profile_cache_entry& other : store->cache)
        if (other.use_stamp > e.use_stamp) --other.use_stamp;
    // The link is cleared only if it still points at this slot, so another slot's link is not
    // broken.
    if (e.file >= 0 && e.file < PROFILE_STORE_FILES && store->location.files[e.file].cache_index == entry)
        store->location.files[e.file].cache_index = -1;
    e.use_stamp = 0;
    e.location = -1;
    e.file = -1;
}

// Steps the loading of the whole list, starting at most one load per call and returning true once
// no file lacks its profile. With one file, the first call loads it and returns false, the next
// returns true. An empty list is true at once.
bool profile_store_poll_loaded(profile_store* store, bool* present)
{
    if (present) *present = store->location.present;
    const int32_t count = profile_store_file_count(store, 0);
    for (int32_t i = 0; i < count; ++i) {
        const profile_dir_entry& entry = store->location.files[i];
        if (entry.cache_index < 0 || (store->pending_busy && store->pending_file == i)) {
            profile_store_get(store, 0, i);
            return false;
        }
    }
    return true;
}

int32_t profile_store_cached_count(profile_store* store)
{
    int32_t n = 0;
    for (const profile_cache_entry& e : store->cache) n += e.use_stamp > 0;
    return n;
}

const char* profile_store_device_name(profile_store* store, int32_t location)
{
    return location == 0 ? store->location.display_name : "";
}

int32_t profile_store_find_device(profile_store* store, const char16_t* name)
{
    char wanted[64], have[64];
    savefile_narrow(name, wanted, sizeof wanted);
    savefile_narrow(store->location.name, have, sizeof have);
    return strcasecmp(wanted, have) == 0 ? 0 : -1;
}

// Does not start a load: a profile that is uncached or still being read simply counts as invalid.
bool profile_cached_is_invalid(int32_t location, int32_t file)
{
    const profile_store* store = &Profile_store;
    if (!valid_file(store, location, file)) return true;
    const int32_t entry = store->location.files[file].cache_index;
    if (entry < 0 || (store->pending_busy && store->pending_file == file)) return true;
    const player_profile& p = store->cache[entry].profile;
    return p.magic != PROFILE_MAGIC || p.magic_end != PROFILE_MAGIC;
}

// Returns 0 if there is no profile or its file cannot be opened, 1 if the file carries the same
// stamp, and 2 if the stamp differs or the head cannot be read.
int32_t profile_file_stamp_check(int32_t location, const player_profile* profile)
{
    if (profile == nullptr) return 0;
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    wide_of_profile(profile, ".plr", wide, SAVEFILE_NAME_MAX + 1);
    save_file* f = savefile_open_now(location, wide, SAVEFILE_READ);
    if (f == nullptr) return 0;
    uint8_t head[16];
    const bool read = savefile_read(head, 16, 1, f) == 1;
    savefile_close(f);
    uint64_t stamp = 0;
    // The stamp is stored low byte first from byte 4: 0x34 then 0x12, followed by zeros, gives
    // 0x1234.
    for (int i = 0; i < 8; ++i) stamp |= static_cast<uint64_t>(head[4 + i]) << (8 * i);
    return read && stamp == profile->stamp ? 1 : 2;
}

bool profile_delete_file(const profile_file_ref* ref)
{
    profile_store* store = &Profile_store;
    if (ref == nullptr || !valid_file(store, ref->location, ref->file)) {
        Delete_status = 2;
        return false;
    }
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    wide_with(store->location.files[ref->file].wide, ".plr", wide, SAVEFILE_NAME_MAX + 1);
    const bool deleted = savefile_delete(store->location.id, wide);
    // Just a request: the directory and cache keep the old entry until profile_store_rescan runs.
    store->location.rescan_requested = true;
    Delete_status = deleted ? 1 : 2;
    return deleted;
}

int32_t profile_delete_status() { return Delete_status; }

// Does the whole save in one call, under the profile's own name and independent of Save_name and
// the step counter.
bool profile_save_now(int32_t location, player_profile* profile)
{
    if (profile == nullptr) return false;
    char16_t final_name[SAVEFILE_NAME_MAX + 1], temp[SAVEFILE_NAME_MAX + 1];
    wide_of_profile(profile, ".plr", final_name, SAVEFILE_NAME_MAX + 1);
    wide_with(final_name, ".tmp", temp, SAVEFILE_NAME_MAX + 1);
    save_file* f = savefile_open_now(location, temp, SAVEFILE_CREATE);
    if (f == nullptr) return false;
    static uint8_t image[PROFILE_IMAGE_SIZE];
    profile_image_write(profile, image);
    const bool written = savefile_write(image, PROFILE_IMAGE_SIZE, 1, f) == 1;
    const bool closed = savefile_close(f);
    // The old file is replaced only after both write and close succeeded, since a write error may
    // surface as late as the close.
    if (written && closed && savefile_replace(location, temp, final_name)) return true;
    savefile_delete(location, temp);
    return false;
}

void profile_save_set_name(const char16_t* wide_name)
{
    size_t n = 0;
    // Stops four characters short of the limit so that ".tmp" still fits. The name is used as
    // given for the final file, so it must bring its ".plr".
    for (; wide_name && wide_name[n] && n < SAVEFILE_NAME_MAX - 4; ++n) Save_name[n] = wide_name[n];
    Save_name[n] = 0;
    Save_step_counter = 0;
}

// Performs one step per call and returns 0 while running, 1 once when done and 2 once on failure.
// A successful save takes seven calls; after that it returns 0 until profile_save_set_name starts
// another.
int32_t profile_save_step(int32_t location)
{
    char16_t temp[SAVEFILE_NAME_MAX + 1];
    wide_with(Save_name, ".tmp", temp, SAVEFILE_NAME_MAX + 1);
    save_file* f = nullptr;
    switch (Save_step_counter) {
    case 0:  // a temp file left by a crash goes first
        savefile_delete(location, temp);
        break;
    case 1:
        savefile_open(location, temp, SAVEFILE_CREATE);
        break;
    case 2:
        // The open begun in the previous step is collected here. The new file is closed empty; its
        // purpose so far is to exist and have a creation time.
        if (savefile_open_result(&f) < 0) return save_failed(location, nullptr);
        if (!savefile_close(f)) return save_failed(location, nullptr);
        break;
    case 3:
        // A profile without a stamp takes the temp file's creation time, before the image is built
        // in step 4. The source profile gets the same value, so it matches the file afterwards.
        if (Profile_save_buffer.stamp == 0) {
            save_find_data data;
            if (savefile_exists(location, temp, &data)) {
                Profile_save_buffer.stamp = savefile_creation_time(&data);
                if (Profile_save_source) Profile_save_source->stamp = Profile_save_buffer.stamp;
            }
        }
        savefile_open(location, temp, SAVEFILE_WRITE);
        break;
    case 4: {
        if (savefile_open_result(&f) < 0) return save_failed(location, nullptr);
        static uint8_t image[PROFILE_IMAGE_SIZE];
        profile_image_write(&Profile_save_buffer, image);
        if (savefile_write(image, PROFILE_IMAGE_SIZE, 1, f) != 1) return save_failed(location, f);
        if (!savefile_close(f)) return save_failed(location, nullptr);
        break;
    }
    case 5: {
        char16_t final_name[SAVEFILE_NAME_MAX + 1];
        wide_with(Save_name, "", final_name, SAVEFILE_NAME_MAX + 1);
        if (!savefile_replace(location, temp, final_name)) return save_failed(location, nullptr);
        break;
    }
    case 6:
        Save_step_counter = 99;
        return 1;
    default:
        return 0;
    }
    ++Save_step_counter;
    return 0;
}

void profile_list_start(int32_t* count)
{
    // Ends a listing that was abandoned halfway before its handle is overwritten.
    savefile_find_close(List.handle);
    List = {count, 0, -1, 0, true, -1};
    if (count) *count = 0;
    std::memset(Profile_list_names, 0, sizeof Profile_list_names);
}

// Handles one directory entry per call, matching or not, and returns true at the end or when the
// name table is full. newest is written only on that last call. Unlike the directory scan, the
// names keep their ".plr".
bool profile_list_step(int32_t* newest)
{
    char16_t wide[SAVEFILE_NAME_MAX + 1];
    save_find_data data;
    bool found;
    if (List.first_call) {
        List.first_call = false;
        List.handle = savefile_find_first(Profile_current_location, u"", wide, &data);
        found = List.handle >= 0;
    } else {
        found = List.handle >= 0 && savefile_find_next(Profile_current_location, u"", wide, List.handle, &data);
    }
    if (found) {
        const size_t length = std::strlen(data.name);
        if (ends_with_plr(data.name, length)) {
            std::snprintf(Profile_list_names[List.count], 16, "%s", data.name);
            if (List.newest < 0 || savefile_compare_times(data.write_time, List.newest_time) > 0) {
                List.newest = List.count;
                List.newest_time = data.write_time;
            }
            ++List.count;
            if (List.count_out) *List.count_out = List.count;
        }
    }
    // Checking the count after the entry was added stops the listing before it could write past
    // the table.
    if (found && List.count < PROFILE_STORE_FILES) return false;
    if (newest) *newest = List.newest;
    savefile_find_close(List.handle);
    List.handle = -1;
    return true;
}

bool profile_select_device(int32_t location)
{
    // The location is stored even when it is -1; the return value tells the caller that none was
    // chosen.
    Profile_current_location = location;
    return location == -1;
}

bool profile_device_usable(int32_t location)
{
    // Becomes the current location whether or not its directory can be entered.
    Profile_current_location = location;
    return savefile_enter_dir(location);
}
