// Volume labels of mounted drives: the mounts table (/proc/self/mounts) joined with the label
// links (/dev/disk/by-label). Both locations can be pointed elsewhere so tests need no real disc.
#pragma once

#include <cstdint>

constexpr int VOLUME_MAX_MOUNTS = 100;

// Finds the first of the first 100 mounts whose device carries label (compared without
// case); writes its mount point followed by '/' into root_out. False when none does.
bool volume_find_mount_by_label(const char* label, char* root_out, int32_t root_size);

// Null restores the real locations.
void volume_set_sources(const char* mounts_path, const char* by_label_folder);
