// Game objects: the object core's start-up and its shutdown at program end.
#pragma once

#include <cstdint>

void obj_shutdown();

void obj_init();

// The shared object reference (-1 none, -999 the local player's entity).
using object_handle = int32_t;
struct object;
// The object a handle names, null when it no longer resolves.
object* obj_from_handle(object_handle handle);
// The object's hidden flag (bit 0x1000 of its flags); false for a null object.
bool obj_is_hidden(const object* obj);
// The first object whose level uid is the value (-999: the first player object not being
// deleted); null when none.
object* obj_find_by_uid(int32_t uid);
object_handle obj_get_handle(const object* obj);
