// Item objects: creation, the per-type frame (fades, spin, "idle"), drawing (icons, bobbing),
// contact and pickup, respawn and spawn points, the limit on dropped items, the level reader's
// creators, and the item_radius and drop_item commands.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/localize.h"
#include "core/random.h"
#include "effects/effect.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "world/face.h"
#include "world/level_objects.h"
#include "world/room.h"

item_hooks Item_hooks;

void item_list_reset();
bool Item_icons = true;
float Item_icon_size = 0.5f;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2.0f * PI;
constexpr float SPIN_RATE = 2.3561945f;  // 3 pi / 4 per second
constexpr float BOB_HEIGHT = 0.3f;
constexpr float DRAG = 2.0f;
constexpr float ITEM_LIFE = 50.0f;
constexpr int32_t ITEM_MATERIAL = 2;
constexpr float HEALTH_KIT_RADIUS = 0.5f;
constexpr uint32_t PHYSICS_FULL = 0x471;
constexpr uint32_t PHYSICS_MINE = 0x470;
constexpr uint32_t PHYSICS_CONTACT = 0x420;
constexpr uint32_t FLOOR_LINE_FLAGS = 0x26;
constexpr float FLOOR_LINE_LENGTH = 100000.0f;
constexpr uint32_t EYE_LINE_FLAGS = 0x3;
constexpr int32_t RENDER_TINT = 0x2;
constexpr int32_t RENDER_FLOOR_LIT = 0x80;
constexpr float DROP_FADE_SECONDS = 1.0f;

// The item list: circular through a static head record, appended at the tail.
item_object List_head;
int32_t List_count = 0;
timestamp Respawn_check_timer;
timestamp Drop_timer;
float Bob_phase = 0.0f;
float Bob_stamp = -1.0f;  // the level time at which the phase last advanced

// Inserting before the head record puts the item at the tail, which keeps the list in creation
// order. The static head starts with null links, so the first append sets up the circle if no
// reset has done so.
void list_append(item_object* item)
{
    if (List_head.next == nullptr) item_list_reset();
    item->prev = List_head.prev;
    item->next = &List_head;
    List_head.prev->next = item;
    List_head.prev = item;
    ++List_count;
}

void list_unlink(item_object* item)
{
    // Null links mark an item that is not on the list, so a second unlink neither touches
    // neighbours nor lowers the count again.
    if (item->next == nullptr || item->prev == nullptr) return;
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->next = item->prev = nullptr;
    --List_count;
}

// Takes the light of the floor below the item, which item_draw uses as the tint in single player.
// It is sampled once at creation, so an item that moves later keeps the colour of its starting
// place.
void floor_color(item_object* item)
{
    const vector3& at = item->head.position;
    const vector3 below = {at.x, at.y - FLOOR_LINE_LENGTH, at.z};
    collide_hit hit{};
    hit.fraction = 1.0f;
    uint8_t rgb[3] = {0, 0, 0};
    // Only a world face counts as floor; a hit on an object falls through to the neutral grey of
    // 128.
    if (collide_line(&at, &below, FLOOR_LINE_FLAGS, &hit) && hit.object == OBJ_HANDLE_NONE && hit.face != nullptr &&
        g_face_point_color(hit.face, &hit.hit_point, &rgb[0], &rgb[1], &rgb[2])) {
        // Each channel is raised by 128 and capped, so 100 becomes 228 and 200 becomes 255. The
        // sum is done in int and cannot wrap before the cap.
        for (int i = 0; i < 3; ++i)
            item->floor_color[i] = static_cast<uint8_t>(rgb[i] + 128 > 255 ? 255 : rgb[i] + 128);
        return;
    }
    item->floor_color[0] = item->floor_color[1] = item->floor_color[2] = 128;
}

// Under reduced gore and in German the incendiary kinds become frag ones.
int32_t gore_swap(int32_t type)
{
    // Either condition alone is enough to bring on the swap.
    if (!Reduced_gore && lang_current() != LANG_GERMAN) return type;
    static const char* const swaps[2][2] = {{"inven_IncinGrenade", "inven_FragGrenade"},
                                            {"box_Incd_Grenade", "box_FragGrenade"}};
    for (const auto& s : swaps)
        if (type == item_find_type(s[0])) {
            const int32_t to = item_find_type(s[1]);
            // If the table lacks the replacement, the original type is kept rather than creating
            // nothing.
            return to >= 0 ? to : type;
        }
    return type;
}

// The effect file's name with ".zqe" in place of its extension.
void effect_file_name(const char* name, char* out, size_t size)
{
    std::snprintf(out, size, "%s", name);
    // Only the last dot is cut at, so "a.b.vfx" becomes "a.b.zqe", and a name without a dot simply
    // gains the extension.
    char* dot = std::strrchr(out, '.');
    if (dot != nullptr) *dot = '\0';
    const size_t n = std::strlen(out);
    // The 5 bytes include the terminator. When they do not fit, the name is left without an
    // extension instead of overrunning the buffer.
    if (n + 5 <= size) std::memcpy(out + n, ".zqe", 5);
}

// Both lights are made up front at the same tag, and homing_mine_frame then only shows one and
// hides the other. The mesh must already be loaded for the tag to be found; without a mesh the tag
// is -1.
void mine_lights(item_object* item)
{
    game_object* obj = &item->head;
    const int32_t tag = obj->mesh != nullptr ? k3d_find_tag(obj->mesh, "light_1") : -1;
    item->mine_light = effect_tbl_play(Item_assets.light_on_effect, obj->room, &obj->position, &obj->orientation, true,
                                       obj->handle, tag, OBJ_HANDLE_NONE);
    item->mine_flash = effect_tbl_play(Item_assets.light_flash_effect, obj->room, &obj->position, &obj->orientation,
                                       true, obj->handle, tag, OBJ_HANDLE_NONE);
    // A new mine has no target, so it starts with the steady light showing.
    obj_hide(obj_from_handle(item->mine_flash));
}

// A handle that no longer resolves is ignored, so callers may pass effects that have already ended
// or were never made.
void delete_object(object_handle handle)
{
    if (game_object* obj = obj_from_handle(handle)) obj_delete(obj);
}

entity* as_entity(game_object* obj)
{
    // The cast relies on the object header being the first member of the entity record; the type
    // check must come before it.
    return obj != nullptr && obj->type == OBJ_ENTITY ? reinterpret_cast<entity*>(obj) : nullptr;
}

CONSOLE_FLOAT(Cmd_item_radius, "item_radius", "Set radius for item bitmaps", Item_icon_size);

void drop_item_handler() {}
CONSOLE_COMMAND(Cmd_drop_item, "drop_item", "Drop any item", drop_item_handler);

// The level reader's creators.
item_object* create_from_level(const level_item_record* r)
{
    // Passing true for placed_by_level makes the item appear at once, without the fade-in, and
    // keeps it out of the drop limit.
    item_object* item = item_create(r->type, r->script_name, r->count, OBJ_HANDLE_NONE, &r->position,
                                    &r->orientation, r->respawn_ms, true, r->flag_279);
    if (item == nullptr) return nullptr;
    item->head.uid = r->uid;
    if (r->flag_100) item->item_flags |= ITEM_NEEDS_CLEAR_LINE;
    return item;
}

int32_t weapon_of_type(int32_t type)
{
    const item_type* t = item_type_of(type);
    return t != nullptr ? t->weapon_type : -1;
}

// Item and spawn point refer to each other, and both links must be set and cleared together. On a
// point with respawn set, the timer also runs while the item is visible, and item_respawn_check
// uses it to swap the item for another pick.
void spawn_attach(item_object* item, level_item_spawn* spawn)
{
    item->spawn = spawn;
    item->head.uid = spawn->uid;
    spawn->item = item;
    if (spawn->respawn) timestamp_set(item->respawn_timer, spawn->respawn_time);
}

}  // namespace

void item_list_reset()
{
    List_head.next = List_head.prev = &List_head;
    List_count = 0;
}

// Fills the level reader's call table, so it has to run before a level with items is read.
void item_level_calls_install()
{
    Level_object_calls.item_find_type = item_find_type;
    Level_object_calls.item_create = create_from_level;
    Level_object_calls.item_weapon_of_type = weapon_of_type;
    Level_object_calls.item_type_for_weapon = item_type_for_weapon;
    Level_object_calls.item_spawn_attach = spawn_attach;
}

// Returns null for a type outside the table or when the object cannot be made. Since pool records
// keep their old contents, each field that later code reads has to be set here, before the item
// joins the list.
item_object* item_create(int32_t type, const char* name, int32_t, object_handle parent, const vector3* position,
                         const matrix3* orientation, int32_t respawn, bool placed_by_level, bool no_path_node)
{
    if (type < 0 || type >= Item_type_count) return nullptr;
    // Swapped before anything is read from the type, so mesh, flags and pickup handler all belong
    // to the replacement. The range check comes first because the swap compares against looked-up
    // indices.
    type = gore_swap(type);
    item_type* t = &Item_types[type];
    const bool mine = (t->flags & ITEM_TYPE_HOMING_MINE) != 0;
    obj_create_info info;
    obj_create_info_init(&info);
    info.mesh_name = t->mesh_name[0] != '\0' ? t->mesh_name : nullptr;
    info.skeleton_name = t->skeleton[0] != '\0' ? t->skeleton : nullptr;
    info.mass = t->mass;
    info.radius = type == item_health_kit_type() ? HEALTH_KIT_RADIUS : t->radius;
    info.position = *position;
    info.orientation = *orientation;
    info.drag = DRAG;
    info.material = ITEM_MATERIAL;
    info.physics_flags = mine ? PHYSICS_MINE : (t->flags & ITEM_TYPE_PHYSICS) ? PHYSICS_FULL : PHYSICS_CONTACT;
    game_object* obj = obj_create(OBJ_ITEM, 0, parent, &info, 0, nullptr);
    if (obj == nullptr) return nullptr;
    auto* item = reinterpret_cast<item_object*>(obj);
    item->next = item->prev = nullptr;
    item->type = t;
    item->type_index = type;
    std::snprintf(item->name, sizeof item->name, "%s", name != nullptr ? name : "");
    item->count = t->count;
    // Only the sign of the argument matters: a negative one means the item never comes back, any
    // other takes the delay from the type table.
    item->respawn_time = respawn < 0 ? -1 : t->respawn_ms;
    // No respawn is pending until the item is taken or attached to a spawn point.
    timestamp_clear(item->respawn_timer);
    item->fade = 0.0f;
    item->creation_time = Level_time;
    item->item_flags = 0;
    item->spin_angle = 0.0f;
    item->path_node = nullptr;
    item->effect = OBJ_HANDLE_NONE;
    item->spawn = nullptr;
    item->mine_target = OBJ_HANDLE_NONE;
    item->mine_attraction = 0.0f;
    timestamp_clear(item->mine_scan_timer);
    item->mine_light = item->mine_flash = OBJ_HANDLE_NONE;
    obj->life = ITEM_LIFE;
    obj->material = ITEM_MATERIAL;
    if (t->effect_name[0] != '\0') {
        char file[64];
        effect_file_name(t->effect_name, file, sizeof file);
        if (effect_object* fx = effect_create(file, obj->handle, obj->room, &obj->position, &obj->orientation, 1.0f,
                                              false)) {
            // The handle is kept instead of the pointer, because the effect may end before the
            // item does.
            item->effect = fx->head.handle;
            effect_play(fx, 3);
        }
    }
    // A dropped item fades in only in single player; in multiplayer it is fully visible from its
    // first frame.
    if (placed_by_level) item->item_flags |= ITEM_PLACED_BY_LEVEL;
    else if (!Multiplayer_active) item_start_fade_in(item);
    if (no_path_node) item->item_flags |= ITEM_NO_PATH_NODE;
    if (t->flags & ITEM_TYPE_NO_PICKUP) item->item_flags |= ITEM_CANNOT_PICKUP;
    obj->physics.elasticity = t->elasticity;
    obj->physics.friction = t->friction;
    // An item created hidden, or one that does not collide, gets no collision pairs.
    if ((obj->physics.flags & PF_COLLIDE) && !(obj->flags & OF_CREATED_HIDDEN)) obj_collide_pairs_add(obj);
    list_append(item);
    floor_color(item);
    item_add_path_node(item);
    // The lights come last because they attach to the finished object's handle and mesh.
    if (mine) mine_lights(item);
    return item;
}

// A record without a type was never set up by item_create, or has been destroyed already. Its
// links and handles are then leftovers, so nothing is released and only the fields at the end are
// reset.
void item_destroy(item_object* item)
{
    if (item->type != nullptr) {
        item_remove_path_node(item);
        delete_object(item->effect);
        delete_object(item->mine_light);
        delete_object(item->mine_flash);
        // The point may already hold a successor, so its link is cleared only while it still names
        // this item.
        if (item->spawn != nullptr && item->spawn->item == item) item->spawn->item = nullptr;
        list_unlink(item);
    }
    // Pool records are not cleared: a record taken again without item_create has no type.
    item->type = nullptr;
    item->spawn = nullptr;
    item->effect = item->mine_light = item->mine_flash = OBJ_HANDLE_NONE;
}

// Both fades share one field, so the flags must exclude each other and the value restarts at 0.
void item_start_fade_in(item_object* item)
{
    item->item_flags |= ITEM_FADING_IN;
    item->item_flags &= ~static_cast<uint32_t>(ITEM_FADING_OUT);
    item->fade = 0.0f;
}

// Order matters here: an explosion or a finished fade-out deletes the object and has to return
// before anything else touches it. Hidden items waiting to respawn are skipped entirely, so they
// neither fade nor spin.
void item_do_type_frame(item_object* item)
{
    game_object* obj = &item->head;
    if (item->type == nullptr || obj_is_hidden(obj)) return;
    // Other item types also run out of life, but homing_mine_explode returns false for them and
    // their frame goes on.
    if (obj->life <= 0.0f && homing_mine_explode(item)) return;
    if (character_instance* ci = obj->character) {
        character_instance_set_weight(ci, "idle", 1.0f, nullptr);
        // Animation advances only while the room is flagged as drawn, which saves work on
        // characters out of sight.
        if (obj->room != nullptr && (obj->room->flags & G_ROOM_DRAWN)) character_instance_process_anims(ci, Frametime);
    }
    if (item->item_flags & ITEM_FADING_OUT) {
        // The fade starts at 1 and loses the frame time, so the object goes after one second.
        item->fade -= Frametime;
        if (item->fade <= 0.0f) {
            obj_delete(obj);
            return;
        }
    } else if (item->item_flags & ITEM_FADING_IN) {
        item->fade += Frametime;
        // Fade-in lasts two seconds. item_draw keeps the item fully transparent for the first and
        // raises its alpha during the second.
        if (item->fade >= 2.0f) {
            item->fade = 2.0f;
            item->item_flags &= ~static_cast<uint32_t>(ITEM_FADING_IN);
        }
    }
    if (Multiplayer_active && (item->type->flags & ITEM_TYPE_SPINS_IN_MULTI) && !gameplay_is_paused()) {
        item->spin_angle += SPIN_RATE * Frametime;
        while (item->spin_angle >= TWO_PI) item->spin_angle -= TWO_PI;
    }
    if (item_is_homing_mine(item)) homing_mine_frame(item);
}

bool item_has_icon(const item_object* item) { return item->type != nullptr && item->type->icon >= 0; }

float item_bob_phase() { return Bob_phase; }

// Works on copies of the position and orientation, so spin and bob change only the picture and
// never the object that physics and pickup use. May run several times a frame, once per view.
void item_draw(item_object* item)
{
    game_object* obj = &item->head;
    const item_type* t = item->type;
    if (t == nullptr || obj_is_hidden(obj)) return;
    mesh_render_params params;
    mesh_render_params_init(&params);
    if (Multiplayer_active) {
        // A carried item would otherwise be drawn in the face of the player carrying it.
        if (multi_item_carried_by_viewer(obj->handle)) return;
        if (obj->character != nullptr) {
            params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;
            params.flags = RENDER_FLOOR_LIT;
        } else {
            params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 255;  // the item tint
            params.flags = RENDER_TINT;
        }
    } else {
        // Single player tints the item with the floor light stored by floor_color; multiplayer
        // uses full white so that items stand out equally everywhere.
        for (int i = 0; i < 3; ++i) params.rig_color[i] = item->floor_color[i];
        params.flags = RENDER_FLOOR_LIT;
    }
    if (item->item_flags & ITEM_FADING_OUT) {
        // Rounded to the nearest step: a fade of 0.5 gives 128.
        params.alpha = static_cast<int32_t>(item->fade * 255.0f + 0.5f);
    } else if (item->item_flags & ITEM_FADING_IN) {
        // The first second counts as a delay: a fade of 0.8 gives 0, and 1.5 gives 128.
        params.alpha = item->fade > 1.0f ? static_cast<int32_t>((item->fade - 1.0f) * 255.0f + 0.5f) : 0;
    }
    // Once a frame, whatever the number of views.
    if (Bob_stamp != Level_time) {
        // The level time serves as the frame's identity, so split-screen views after the first
        // leave the phase alone.
        Bob_stamp = Level_time;
        Bob_phase += Frametime;
        while (Bob_phase >= 1.0f) Bob_phase -= 1.0f;
    }
    vector3 position = obj->position;
    matrix3 orientation = obj->orientation;
    if (Multiplayer_active) {
        vector3 eye;
        matrix3 view;
        player* viewer = Render_view_player != nullptr ? Render_view_player : Main_player;
        // Distance culling applies only with more than two local players, where each extra view
        // adds its own drawing cost.
        if (multi_local_player_count() > 2 && viewer != nullptr) {
            player_get_view_camera(viewer, &eye, &view);
            if (vector_distance(&eye, &obj->position) > t->no_draw_distance) return;
        }
        const bool still = (item->item_flags & ITEM_NO_SPIN) != 0;
        if ((t->flags & ITEM_TYPE_SPINS_IN_MULTI) && !still) {
            matrix_rotate_heading(&orientation, item->spin_angle);
        }
        // With icons on, a flat bitmap replaces the mesh, and the return comes before the bob, so
        // icons stay at the item's own height.
        if (Item_icons && t->icon >= 0) {
            gr_set_bitmaps(t->icon, -1);
            gr_3d_bitmap_angle(&position, PI, Item_icon_size, GR_MODE_TEX_TEXALPHA);
            return;
        }
        if ((t->flags & ITEM_TYPE_BOBS_IN_MULTI) && !still && !gameplay_is_paused())
            position.y += std::sin(TWO_PI * Bob_phase / 1.0f) * BOB_HEIGHT;
    }
    // An item with neither mesh nor character is shown by its effect alone, which is moved to the
    // spun and bobbed pose.
    if (obj->mesh == nullptr && obj->character == nullptr) {
        if (game_object* fx = obj_from_handle(item->effect)) {
            fx->position = position;
            fx->orientation = orientation;
        }
        return;
    }
    mesh_queue_begin();
    if (obj->character != nullptr) character_instance_queue_render(obj->character, &position, &orientation, &params);
    else k3d_queue_render(obj->mesh, &position, &orientation, &params, -1);
    mesh_queue_draw();
}

// Returns 2 for a hit on the world or on something with no inverse mass. Otherwise it returns 1
// when an entity allowed to take the item was refused it, and 0 when it was taken or the partner
// does not qualify.
int32_t item_contact(item_object* item)
{
    const collide_hit& hit = item->head.physics.contact;
    game_object* partner = obj_from_handle(hit.object);
    // Any contact sets a mine off, even a wall. The struck object's parent becomes the target for
    // nearby mines; without a partner there is none and no chain follows.
    if (item_is_homing_mine(item)) homing_mine_detonate(item, partner != nullptr ? partner->parent : OBJ_HANDLE_NONE);
    if (partner == nullptr || hit.inverse_mass == 0.0f) return 2;
    entity* e = as_entity(partner);
    // In single player only entities owned by a player may take items; in multiplayer any entity
    // may.
    if (e != nullptr && (Multiplayer_active || e->owner != nullptr)) return item_try_pickup(item, partner) != 0 ? 1 : 0;
    return 0;
}

// Returns 0 when taken and -1 when refused. All refusals come before the handler runs, since the
// handler is what gives the item away; nothing after it may refuse.
int32_t item_try_pickup(item_object* item, game_object* by)
{
    entity* e = as_entity(by);
    if (item->type == nullptr || e == nullptr || (item->item_flags & ITEM_CANNOT_PICKUP)) return -1;
    if (item->head.flags & (OF_DELETED | OF_HIDDEN)) return -1;
    if (entity_is_in_vehicle(e) || entity_is_on_turret(e) || entity_is_dead(e)) return -1;
    if (item->item_flags & ITEM_NEEDS_CLEAR_LINE) {
        collide_hit hit{};
        hit.fraction = 1.0f;
        // Anything between the item and the taker's eyes blocks the pickup, which stops items
        // flagged this way from being taken through a wall.
        if (collide_line(&item->head.position, &e->eye_position, EYE_LINE_FLAGS, &hit)) return -1;
    }
    const item_type* t = item->type;
    const item_pickup_handler pickup = t->pickup != nullptr ? t->pickup : item_pickup_default;
    if (pickup(e->head.handle, item->head.handle, item->count) != 0) return -1;
    if (player* p = e->owner) {
        if (item->type_index >= 0 && item->type_index < PLAYER_MAX_ITEM_TYPES) p->items_collected[item->type_index] = 1;
    } else if ((e->ai_mode == 4 || e->ai_mode == 6) && e->head.life > 0.95f * entity_max_life(e)) {
        ai_become_alert(e);
    }
    if (t->ammo_type >= 0 || t->weapon_type >= 0 || (Multiplayer_active && (t->flags & ITEM_TYPE_IS_GRENADE)))
        foley_play_on_object(Item_assets.weapon_pickup_sound, &item->head.position, true);
    // An item that never respawns, or that was dropped, is removed for good. With a positive delay
    // it is hidden instead, and with a delay of 0 it stays where it is and can be taken again.
    if (item->respawn_time < 0 || (item->item_flags & ITEM_DROPPED)) {
        // Saved before obj_delete because item_destroy clears the item's link to its point.
        level_item_spawn* spawn = item->spawn;
        obj_delete(&item->head);
        if (spawn != nullptr) {
            // The old link has to go before the next item is created, which attaches itself to the
            // same point.
            spawn->item = nullptr;
            item->spawn = nullptr;
            item_spawn_create_next(spawn);
        }
    } else if (item->respawn_time > 0) {
        obj_hide(&item->head);
        timestamp_set(item->respawn_timer, item->respawn_time);
        // Bots must not be led to an item that is hidden; item_respawn puts the node back.
        item_remove_path_node(item);
    }
    return 0;
}

// Guards the format call in item_show_pickup_message, which passes exactly one int. "%d rounds"
// and "100%% of %3d" pass, while "%s", "%ld", "%*d" and "%d of %d" fail.
bool item_pickup_text_takes_count(const char* text)
{
    if (text == nullptr) return false;
    int32_t conversions = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        while (*c != '\0' && std::strchr("-+ #0", *c) != nullptr) ++c;
        while (*c >= '0' && *c <= '9') ++c;
        if (*c == '.') {
            ++c;
            while (*c >= '0' && *c <= '9') ++c;
        }
        // A text ending in a lone "%" stops here on the terminator, before the loop could step
        // past the end.
        if (*c != 'd' && *c != 'i' && *c != 'u') return false;
        ++conversions;
    }
    return conversions == 1;
}

// A count above 1 prefers the multi text and falls back to the single one; if the chosen text is
// empty or missing, nothing is shown. Entities without a player get no message.
void item_show_pickup_message(const item_object* item, object_handle entity_handle, int32_t count)
{
    // No type, no text (a weapon's message item may be missing).
    if (item == nullptr || item->type == nullptr) return;
    const item_type* t = item->type;
    char text[256];
    if (count > 1 && t->pickup_multi != nullptr && *t->pickup_multi != nullptr && (*t->pickup_multi)[0] != '\0') {
        // The table's text is data: only the checked shape is used as a format (a language
        // change may swap the text, so it is checked again here), any other is shown as it is.
        const char* multi = *t->pickup_multi;
        if (t->pickup_multi_counts && item_pickup_text_takes_count(multi))
            std::snprintf(text, sizeof text, multi, count);
        else
            std::snprintf(text, sizeof text, "%s", multi);
    }
    else if (t->pickup_single != nullptr && *t->pickup_single != nullptr && (*t->pickup_single)[0] != '\0')
        std::snprintf(text, sizeof text, "%s", *t->pickup_single);
    else
        return;
    entity* e = entity_from_handle(entity_handle);
    if (e == nullptr || e->owner == nullptr) return;
    if (Item_hooks.message != nullptr) Item_hooks.message(entity_handle, text);
    hud_add_message(text, e->owner, 0, 0, nullptr);
}

item_object* item_from_handle(object_handle handle)
{
    game_object* obj = obj_from_handle(handle);
    // A handle may resolve to another kind of object, so the type is checked before the cast.
    return obj != nullptr && obj->type == OBJ_ITEM ? reinterpret_cast<item_object*>(obj) : nullptr;
}

// Gives null both for an empty list and before the head record has been set up.
item_object* item_list_first() { return List_head.next != nullptr && List_head.next != &List_head ? List_head.next : nullptr; }
item_object* item_list_next(const item_object* item)
{
    return item->next != nullptr && item->next != &List_head ? item->next : nullptr;
}
int32_t item_count() { return List_count; }

// Looks at hidden items waiting to return and at visible ones whose spawn point cycles, and leaves
// the decision to item_respawn.
void item_respawn_check()
{
    if (!timestamp_elapsed(Respawn_check_timer)) return;
    timestamp_set(Respawn_check_timer, ITEM_RESPAWN_CHECK_MS);
    for (item_object* item = item_list_first(); item != nullptr;) {
        // Taken beforehand, because item_respawn may delete the item and its links with it.
        item_object* next = item_list_next(item);
        const bool cycling = item->spawn != nullptr && item->spawn->respawn;
        if ((obj_is_hidden(&item->head) || cycling) && !(item->head.flags & OF_DELETED) &&
            timestamp_elapsed(item->respawn_timer))
            item_respawn(item);
        item = next;
    }
}

// A visible item gets here only for cycling, and is replaced by a new pick. A hidden one is shown
// again, though in single player only if the player has a use for it.
void item_respawn(item_object* item)
{
    game_object* obj = &item->head;
    if (!obj_is_hidden(obj)) {
        if (item->spawn != nullptr && item->spawn->respawn) item_spawn_cycle(item);
        return;
    }
    if (!Multiplayer_active && !item_respawn_wanted(item)) {
        // Not wanted now: the item stays hidden and the question is asked again after 3 seconds.
        timestamp_set(item->respawn_timer, ITEM_RESPAWN_RETRY_MS);
        return;
    }
    obj_unhide(obj);
    item_add_path_node(item);
    foley_play_on_object(Item_assets.powerup_respawn_sound, &obj->position, true);
    // On a cycling point the timer starts again at once, so the item is swapped if nobody takes it
    // in time.
    if (item->spawn != nullptr && item->spawn->respawn) timestamp_set(item->respawn_timer, item->spawn->respawn_time);
    else timestamp_clear(item->respawn_timer);
}

// Keeps single-player respawns to what the player lacks. Without a living player entity or an item
// type the answer is no.
bool item_respawn_wanted(const item_object* item)
{
    entity* e = Main_player != nullptr ? entity_from_handle(Main_player->entity_handle) : nullptr;
    if (e == nullptr || item->type == nullptr) return false;
    const item_type* t = item->type;
    // An inventory item comes back only once the player has none left.
    if (t->flags & ITEM_TYPE_INVENTORY) return player_item_count(Main_player, item->type_index) <= 0;
    // True when a gun the player carries still has rounds of this type, in either its main or its
    // alternate fire.
    auto ammo_held = [e](int32_t ammo) {
        for (gun* g : e->guns) {
            if (g == nullptr) continue;
            if (g->gun_get_ammo_type() == ammo && g->gun_get_total_ammo() > 0) return true;
            if (g->gun_get_alt_ammo_type() == ammo && g->gun_get_alt_total_ammo() > 0) return true;
        }
        return false;
    };
    if (t->weapon_type >= 0) {
        gun* held = nullptr;
        for (gun* g : e->guns)
            if (g != nullptr && g->weapon_type == t->weapon_type) held = g;
        if (held == nullptr) return true;
        // A weapon already held is wanted again only when no gun has rounds of its main type left.
        if (!ammo_held(held->gun_get_ammo_type())) return true;
    }
    // Reached by ammo items and by weapons with rounds remaining; a type without ammo is not
    // wanted.
    return t->ammo_type >= 0 && !ammo_held(t->ammo_type);
}

// Creates the point's next item and leaves it hidden until its timer runs out.
void item_spawn_create_next(level_item_spawn* spawn)
{
    if (spawn == nullptr || spawn->choice_count <= 0) return;  // nothing to pick from
    int32_t k = 0;
    // The remainder lies between 0 and the total weight less 1, and level_item_spawn_pick turns it
    // into a choice. If all weights are zero, the first choice is used.
    if (spawn->total_weight > 0) k = level_item_spawn_pick(spawn, zq2::rand() % spawn->total_weight);
    const int32_t type = item_find_type(spawn->names[k]);
    // The respawn of -1 makes the item single-use: once taken it is deleted, and the point picks
    // again instead of bringing the same item back. An unknown name is refused by item_create if
    // its index is negative.
    item_object* item = item_create(type, "", spawn->values[k], OBJ_HANDLE_NONE, &spawn->position,
                                    &spawn->orientation, -1, true, false);
    if (item == nullptr) return;
    spawn_attach(item, spawn);
    obj_hide(&item->head);
    timestamp_set(item->respawn_timer, spawn->respawn_time);
    // item_create has just added the node, so it is withdrawn for as long as the item is hidden.
    item_remove_path_node(item);
}

// Swaps a visible item for a new pick without a gap. The point is read before the delete, and the
// replacement, created hidden, is shown at once with its timer already running towards the next
// swap.
void item_spawn_cycle(item_object* item)
{
    level_item_spawn* spawn = item->spawn;
    obj_delete(&item->head);
    item->spawn = nullptr;
    if (spawn == nullptr) return;
    spawn->item = nullptr;
    item_spawn_create_next(spawn);
    if (item_object* next = spawn->item) {
        obj_unhide(&next->head);
        item_add_path_node(next);
    }
}

// Retires at most one item per check, so a surplus shrinks gradually: with 13 dropped items, three
// checks 1.5 seconds apart start three fades and leave 10.
void item_limit_dropped()
{
    if (!timestamp_elapsed(Drop_timer)) return;
    timestamp_set(Drop_timer, ITEM_DROP_CHECK_MS);
    int32_t dropped = 0;
    item_object* oldest = nullptr;
    for (item_object* item = item_list_first(); item != nullptr; item = item_list_next(item)) {
        // Items already fading out no longer count, so one surplus item does not cause a second to
        // be retired.
        if (!(item->item_flags & ITEM_DROPPED) || (item->item_flags & (ITEM_FADING_OUT | ITEM_PLACED_BY_LEVEL)))
            continue;
        ++dropped;
        if (item->head.flags & OF_DELETED) continue;
        if (oldest == nullptr || item->creation_time < oldest->creation_time) oldest = item;
    }
    if (dropped <= ITEM_MAX_DROPPED || oldest == nullptr) return;
    oldest->item_flags |= ITEM_FADING_OUT;
    // An item still fading in changes over to the fade-out, because both use the same field and it
    // is set afresh below.
    oldest->item_flags &= ~static_cast<uint32_t>(ITEM_FADING_IN);
    oldest->fade = DROP_FADE_SECONDS;
}

void item_level_reset()
{
    // A delay of 0 makes both checks due straight away in the new level.
    timestamp_set(Respawn_check_timer, 0);
    timestamp_set(Drop_timer, 0);
    // No level time is negative, so the first draw is sure to advance the phase.
    Bob_stamp = -1.0f;
    Bob_phase = 0.0f;
    // Only a head that was never set up is reset; items already on the list are kept.
    if (List_head.next == nullptr) item_list_reset();
}
