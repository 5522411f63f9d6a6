// Destructible brushes: the records bound to the level's rooms, damage and breaking, and the
// debris table.
#include "objects/dest_brush.h"

#include <cstring>

#include "core/console.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "effects/carvex_fx.h"
#include "gameplay/event.h"
#include "gameplay/gameplay.h"
#include "gameplay/trigger.h"
#include "models/static_mesh.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "world/decal.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/room.h"
#include "world/solid.h"

// Keeps destructible brushes from level load to destruction. The debris table has to be read
// before dest_brush_bind, which marks the entries in use, and binding has to come before
// db_debris_load_meshes, which loads only marked ones. Binding ties stored records to rooms
// through the Rooms table, and later lookups by room go through that table. Damage and forced
// destruction both set destroyed before any effect and end in finish_break. One effect timer is
// shared by all brushes, so a brush broken while it runs plays no carve and no explosion.
db_debris_entry Db_debris[DB_DEBRIS_MAX];
int32_t Db_debris_count;
dest_brush_record Dest_brushes[DEST_BRUSH_MAX];
int32_t Dest_brush_count;

namespace {

// Rooms with a record or with linked rooms; a record binds one room, and a parent uid may name
// a room that is no brush itself.
dest_brush_room Rooms[DEST_BRUSH_MAX * 2];
int32_t Room_count;
timestamp Effect_timer;

void default_explosion(int32_t effect, g_room* room, const vector3* centre, float damage, float radius,
                       int32_t source) {
    gameplay_play_explosion_fx(effect, room, 0, centre, damage, radius, source, nullptr, 0.0f);
}
bool default_carve(float radius, g_room* room, const vector3* centre) {
    const vector3 normal = {1, 0, 0};
    return carvex_fx_start(radius, OBJ_HANDLE_NONE, room, centre, &normal, 0, 1);
}
// The trigger is tried first and ends the search, so an event with the same uid stays untouched. A
// uid that matches neither is passed over silently.
void default_fire(int32_t uid) {
    if (trigger_object* t = trigger_find_by_uid(uid)) {
        trigger_fire(t, OBJ_HANDLE_NONE);
        return;
    }
    if (event_base* e = event_find_by_uid(uid)) event_activate(e, -1, -1, -1, 1);
}
void default_count(int32_t source) { stats_count_brush_destroyed(source); }

constexpr dest_brush_services Default_services = {default_explosion, default_carve, default_fire, default_count};
dest_brush_services Services = Default_services;

// A linear search up to Room_count. The entry found may have a null record: that is a room named
// only as a parent.
dest_brush_room* room_info(const g_room* room) {
    for (int32_t i = 0; i < Room_count; ++i)
        if (Rooms[i].room == room) return &Rooms[i];
    return nullptr;
}

// Returns the existing entry or appends an empty one, so a room that is both brush and parent is
// listed once. Entries don't move, so pointers to them hold until the next bind or reset. With
// unique room uids each of the 512 records adds at most its own room and one parent, which fits
// the 1024 places.
dest_brush_room* room_info_add(g_room* room) {
    if (dest_brush_room* r = room_info(room)) return r;
    if (Room_count >= static_cast<int32_t>(sizeof Rooms / sizeof Rooms[0])) return nullptr;
    Rooms[Room_count] = dest_brush_room{room, nullptr, 0, {}};
    return &Rooms[Room_count++];
}

vector3 room_middle(g_room* room) {
    if (room->bbox_tree == nullptr) g_room_build_bbox_tree(room);
    return {(room->bbox_min.x + room->bbox_max.x) * 0.5f, (room->bbox_min.y + room->bbox_max.y) * 0.5f,
            (room->bbox_min.z + room->bbox_max.z) * 0.5f};
}

// A call while the timer runs is dropped, not queued, and the explosion's damage is dropped with
// it.
void spew_effects(dest_brush_record* r, int32_t source) {
    if (!timestamp_elapsed(Effect_timer)) return;
    g_room* room = r->room;
    const vector3 centre = room_middle(room);
    g_room* effect_room = room->parent_room != nullptr ? room->parent_room : room;
    if (r->carve_effect == 1) Services.carve(r->explosion_radius, effect_room, &centre);
    // Set before the explosion starts: a brush broken from inside that call finds the timer
    // running and adds no explosion of its own.
    timestamp_set(Effect_timer, DEST_BRUSH_EFFECT_MS);
    Services.explosion(r->explosion_effect, effect_room, &centre, r->explosion_damage, r->explosion_radius, source);
}

// Goes one level down only. A linked brush that breaks with its parent is just marked destroyed
// here; it gets no effects, trigger or decal removal of its own.
void uncover_linked(g_room* room) {
    const dest_brush_room* info = room_info(room);
    if (info == nullptr) return;
    for (int32_t i = 0; i < info->linked_count; ++i) {
        info->linked[i]->flags &= ~DEST_ROOM_BROKEN;
        if (dest_brush_record* linked = dest_brush_of_room(info->linked[i]); linked && linked->breaks_with_parent)
            linked->destroyed = 1;
    }
}

const db_debris_entry* debris_entry(int32_t id) {
    for (int32_t i = 0; i < Db_debris_count; ++i)
        if (Db_debris[i].id == id) return &Db_debris[i];
    return nullptr;
}

// Steps after the break: a missing debris entry ends it here, the trigger fires, decals go.
bool finish_break(dest_brush_record* r) {
    if (r->debris_id >= 0 && debris_entry(r->debris_id) == nullptr) return true;
    if (r->trigger_uid > 0) Services.fire(r->trigger_uid);
    decal_remove_from_room(r->room);
    return true;
}

void cmd_destroy_dest_brushes() {
    if (!Console_run) return;
    for (int32_t i = 0; i < Dest_brush_count; ++i) {
        Dest_brushes[i].destroyed = 1;
        if (Dest_brushes[i].room != nullptr) decal_remove_from_room(Dest_brushes[i].room);
    }
}
CONSOLE_COMMAND(Cmd_destroy_dest_brushes, "destroy_dest_brushes", "Destroy all destructible brushes",
                cmd_destroy_dest_brushes);

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. All four members must be
// set, because they are called directly.
void dest_brush_set_services(const dest_brush_services* services) {
    Services = services != nullptr ? *services : Default_services;
}

// Clears the old entries first, so a repeated read starts from an empty table. A record needs an
// id and one mesh, and up to three more mesh lines are kept. The name is read only to move the
// parser on; entries are found by id.
void db_debris_read_table() {
    for (db_debris_entry& e : Db_debris) e = db_debris_entry{};
    Db_debris_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "db_debris.tbl");
    parse_required_string(&p, "#DB_Debris");
    while (parse_optional_string(&p, "$Name:")) {
        char name[32];
        parse_string(&p, name, sizeof name);
        db_debris_entry e{};
        parse_required_string(&p, "$Debris ID:");
        e.id = parse_int(&p);
        parse_required_string(&p, "$Debris Mesh:");
        parse_string(&p, e.mesh_names[e.mesh_count], sizeof e.mesh_names[0]);
        ++e.mesh_count;
        while (e.mesh_count < DB_DEBRIS_MAX_MESHES && parse_optional_string(&p, "$Debris Mesh:")) {
            parse_string(&p, e.mesh_names[e.mesh_count], sizeof e.mesh_names[0]);
            ++e.mesh_count;
        }
        // Further records and mesh lines are passed over on the way to the next record.
        if (Db_debris_count < DB_DEBRIS_MAX) Db_debris[Db_debris_count++] = e;
        parse_skip_to_string(&p, "$Name:", "#End");
    }
    parse_required_string(&p, "#End");
    parse_close(&p);
    parse_destroy(&p);
}

// loaded_count rises only for meshes that load, so a failure leaves no gap: if the second of three
// fails on a first load, slots 0 and 1 hold the first and the third.
void db_debris_load_meshes() {
    for (int32_t i = 0; i < Db_debris_count; ++i) {
        db_debris_entry& e = Db_debris[i];
        if (!e.in_use) continue;
        // Loaded and kept; the breaking brushes throw no pieces of them.
        for (int32_t m = 0; m < e.mesh_count && e.loaded_count < DB_DEBRIS_MAX_MESHES; ++m)
            if (k3d_mesh* mesh = k3d_load(e.mesh_names[m], 0, nullptr, 0, 0)) e.meshes[e.loaded_count++] = mesh;
    }
    timestamp_set(Effect_timer, DEST_BRUSH_EFFECT_MS);
}

// The record and room searches stop at their counts, so zeroing these puts the old contents out of
// reach. Debris entries keep names and meshes but lose their mark, which the next bind sets for
// its own level.
void dest_brush_reset() {
    Dest_brush_count = 0;
    Room_count = 0;
    timestamp_clear(Effect_timer);
    for (int32_t i = 0; i < Db_debris_count; ++i) Db_debris[i].in_use = 0;
}

void dest_brush_link_rooms(level_dest_brush* brushes, int32_t count) {
    Dest_brush_count = 0;
    for (int32_t i = 0; i < count && Dest_brush_count < DEST_BRUSH_MAX; ++i) {
        const level_dest_brush& b = brushes[i];
        dest_brush_record& r = Dest_brushes[Dest_brush_count++];
        r = dest_brush_record{};
        r.uid = b.room_id;
        r.parent_room_uid = b.rest_room_id;
        r.clutter_uid = static_cast<int32_t>(b.clutter_uid);
        r.debris_id = b.values[0];
        r.trigger_uid = b.values[1];
        r.breaks_with_parent = b.flags[0];
        r.carve_effect = b.flags[2] ? 1 : 0;
        r.explosion_effect = b.effect_row;
        r.explosion_damage = b.value_5;
        r.explosion_radius = b.value_6;
    }
    dest_brush_bind(Level_state.static_solid);
    // Record i was copied from brushes[i], so equal indexes match. A brush whose record found no
    // room gets null, and brushes past the limit keep what they had.
    for (int32_t i = 0; i < Dest_brush_count && i < count; ++i) brushes[i].room = Dest_brushes[i].room;
}

// Starts from an empty room table, so binding the same records again doesn't enter linked rooms
// twice. A null solid leaves all records unbound.
void dest_brush_bind(g_solid* solid) {
    Room_count = 0;
    for (int32_t i = 0; i < Dest_brush_count; ++i) Dest_brushes[i].room = nullptr;
    if (solid == nullptr) return;
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
        for (int32_t i = 0; i < Dest_brush_count; ++i) {
            dest_brush_record& r = Dest_brushes[i];
            // The first unbound record with the room's uid wins, and the break below ends the
            // search for this room. With two records of uid 7 and one such room, the second stays
            // unbound.
            if (r.room != nullptr || r.uid != room->uid) continue;
            dest_brush_room* info = room_info_add(room);
            if (info == nullptr) break;
            r.room = room;
            info->record = &r;
            for (int32_t k = 0; k < Db_debris_count; ++k)
                if (Db_debris[k].id == r.debris_id) Db_debris[k].in_use = 1;
            for (g_room* parent = solid->rooms; parent != nullptr; parent = parent->next) {
                if (parent->uid != r.parent_room_uid) continue;
                dest_brush_room* p = room_info_add(parent);
                // A parent keeps at most four linked rooms. A fifth is still bound as a brush, but
                // the parent's breaking doesn't uncover it.
                if (p != nullptr && p->linked_count < DEST_BRUSH_MAX_LINKED) p->linked[p->linked_count++] = room;
            }
            break;
        }
    }
}

dest_brush_record* dest_brush_of_room(const g_room* room) {
    const dest_brush_room* info = room_info(room);
    return info != nullptr ? info->record : nullptr;
}

const dest_brush_room* dest_brush_room_info(const g_room* room) { return room_info(room); }

// Life of exactly zero is enough to break: a room with life 100 survives a hit of 60 and breaks on
// the next of 40. Damage that leaves some life returns false.
bool dest_brush_apply_damage(g_room* room, float damage, int32_t source) {
    dest_brush_record* r = dest_brush_of_room(room);
    if (r == nullptr || room->life <= 0.0f || r->destroyed) return false;
    room->life -= damage;
    if (room->life > 0.0f) return false;
    // Marked before the effects, so damage that comes back to this room from the explosion returns
    // at once and the break runs only once.
    r->destroyed = 1;
    room->flags |= DEST_ROOM_BROKEN;
    if (obj_from_handle_live(source) != nullptr) Services.count(source);
    spew_effects(r, source);
    uncover_linked(room);
    return finish_break(r);
}

// A given record takes precedence and the uid is then ignored; otherwise the first record with the
// uid is used. No source is passed on, so no player's statistics change.
bool dest_brush_destroy(int32_t uid, dest_brush_record* record) {
    dest_brush_record* r = record;
    for (int32_t i = 0; r == nullptr && i < Dest_brush_count; ++i)
        if (Dest_brushes[i].uid == uid) r = &Dest_brushes[i];
    if (r == nullptr) {
        console_printf("Can't find dest. brush with uid %d", uid);
        return false;
    }
    if (r->room == nullptr) {
        console_printf("Unable to destroy brush %d\n", r->uid);
        return false;
    }
    if (r->destroyed) return false;
    r->destroyed = 1;
    r->room->life = 0.0f;
    spew_effects(r, OBJ_HANDLE_NONE);
    // A brush that breaks with its parent keeps its room flags and linked rooms as they are here,
    // but its effects and the last steps still run.
    if (!r->breaks_with_parent) {
        r->room->flags |= DEST_ROOM_BROKEN;
        uncover_linked(r->room);
    }
    return finish_break(r);
}

int32_t dest_brush_room_count(const g_room* room) {
    int32_t n = 0;
    for (int32_t i = 0; i < Dest_brush_count; ++i) {
        const dest_brush_record& r = Dest_brushes[i];
        if (r.room != nullptr && r.room->parent_room == room && !r.destroyed) ++n;
    }
    return n;
}

// Uses the same filter and order as dest_brush_room_count. An index holds only until the next
// break: of A, B and C, once A breaks index 1 gives C instead of B. An index out of range gives
// null.
g_room* dest_brush_room_get(const g_room* room, int32_t index) {
    for (int32_t i = 0; i < Dest_brush_count; ++i) {
        const dest_brush_record& r = Dest_brushes[i];
        if (r.room == nullptr || r.room->parent_room != room || r.destroyed) continue;
        if (index-- == 0) return r.room;
    }
    return nullptr;
}
