// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "objects/object.h"

void obj_shutdown() {}

// Start-up steps of the one-time initialisation.
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"

void obj_init() {}
void item_init() {}
void clutter_init() {}
void corpse_init() {}
void mover_init() {}
void db_debris_read_table() {}

object* obj_from_handle(object_handle) { return nullptr; }
bool obj_is_hidden(const object*) { return false; }

// Level look-ups of the item and object modules.
bool item_is_path_goal(const path_request*, const g_path_node*) { return false; }
object* obj_find_by_uid(int32_t) { return nullptr; }
object_handle obj_get_handle(const object*) { return -1; }
