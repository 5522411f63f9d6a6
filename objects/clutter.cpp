// Clutter classes from "clutter.tbl" and the clutter objects: creation with the floor colour
// and the ambient stream, the per-type frame, damage, contact, drawing, destruction, the look-ups
// and skins, and the drop_clutter command.
#include "objects/clutter.h"

#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/random.h"
#include "core/table_parser.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/object_pool.h"
#include "player_weapons/cheat.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "world/face.h"
#include "world/material.h"
#include "world/room.h"

// Reads the clutter classes and runs the objects made from them. Initialisation fills the table
// before anything is looked up by name; creation then copies a class's values into a pooled
// object, keeps a pointer to the class and appends the object to a circular list. Damage and
// contact only change life; the next visible frame notices a life at or below zero, explodes the
// object, leaves its wreck and deletes it. Destruction unlinks it and clears the class pointer, so
// a null type marks a record without a class. The names below must stay in flag-bit order, as
// parse_flags matches by position.
const char* const Clutter_flag_names[10] = {
    "collide_weapon", "collide_object", "has_alpha", "is_switch", "can_carry",
    "light_airborn",  "no_bullet_damage", "is_chassis", "moves", "can_be_targeted_with_stinger",
};

clutter_hooks Clutter_hooks;
clutter_type Clutter_types[CLUTTER_MAX_TYPES];
// While the table is read this is also the index of the slot being filled.
int32_t Clutter_type_count = 0;

namespace {

constexpr uint32_t FLOOR_LINE_FLAGS = 0x26;
constexpr float FLOOR_LINE_LENGTH = 100000.0f;
constexpr float UPRIGHT_DOT = 0.9f;
constexpr int32_t DAMAGE_BULLET = 0;
constexpr int32_t DAMAGE_MELEE = 1;
constexpr int32_t RENDER_FLOOR_LIT = 0x80;
constexpr int32_t RENDER_AIRBORN = 0x100;

// The clutter list: circular through a static head record, appended at the tail.
clutter_object List_head;
int32_t List_count = 0;
// One timer for all clutter, so a chain of explosions shares the same limit.
timestamp Explode_timer;
// Stays -1 when the table has no such class; valid indices start at 0, so nothing matches then.
int32_t Icon_target_type = -1;

// An empty list is the head pointing at itself, which lets append and unlink work without special
// cases. Objects still linked are not visited, so their own links stay as they were.
void list_reset() {
    List_head.next = List_head.prev = &List_head;
    List_count = 0;
}

void read_text(parse_state* p, char* out, int32_t size) { parse_string(p, out, size); }

// Emptied first, so a missing keyword reads the same as an empty name.
void optional_text(parse_state* p, const char* keyword, char* out, int32_t size) {
    out[0] = '\0';
    if (parse_optional_string(p, keyword)) read_text(p, out, size);
}

float required_float(parse_state* p, const char* keyword) {
    parse_required_string(p, keyword);
    return parse_float(p);
}

void read_skin(parse_state* p, clutter_skin* skin) {
    read_text(p, skin->name, sizeof skin->name);
    parse_required_string(p, "+Peg filename:");
    read_text(p, skin->peg_name, sizeof skin->peg_name);
    // Must be set here: the record for a skin that is dropped is an uninitialised local.
    skin->texture_count = 0;
    while (parse_optional_string(p, "+Tex:")) {
        char name[64];
        read_text(p, name, sizeof name);
        // A 17th texture has no place in the skin: read and dropped.
        if (skin->texture_count < CLUTTER_MAX_SKIN_TEXTURES) skin->textures[skin->texture_count++] = bm_load(name);
    }
}

// One record; false when no "$Class Name:" follows (the reader is then at "#End").
bool read_type(parse_state* p, clutter_type* t) {
    if (!parse_skip_to_string(p, "$Class Name:", "#End")) return false;
    // Checked before the record is cleared, because the caller passes slot 0 once the table is
    // full.
    if (Clutter_type_count >= CLUTTER_MAX_TYPES)
        parse_error(p, "#End (clutter.tbl holds at most 256 classes)");
    parse_required_string(p, "$Class Name:");
    // Zero is the default for damage, radius, ambient distances and skin count; fields whose
    // "none" is -1 are set one by one below.
    std::memset(t, 0, sizeof *t);
    read_text(p, t->class_name, sizeof t->class_name);
    parse_required_string(p, "$K3D Filename:");
    read_text(p, t->mesh_name, sizeof t->mesh_name);
    optional_text(p, "$Corpse Class Name:", t->corpse_class_name, sizeof t->corpse_class_name);
    optional_text(p, "$Skeleton:", t->skeleton, sizeof t->skeleton);
    t->life = required_float(p, "$Life:");
    t->radius = parse_optional_string(p, "$Radius:") ? parse_float(p) : -1.0f;
    obj_read_use_token(p, &t->use_kind, &t->use_radius);
    parse_required_string(p, "$Material:");
    char material[64];
    read_text(p, material, sizeof material);
    // An unknown material falls back to index 0.
    const int32_t m = material_find(material);
    t->material = static_cast<uint8_t>(m > 0 ? m : 0);
    t->ambient_sound_handle = -1;
    if (parse_optional_string(p, "$Ambient Sound:")) {
        read_text(p, t->ambient_sound, sizeof t->ambient_sound);
        // The two distances are read only after a non-empty name, so an entry with an empty name
        // must not carry them.
        if (t->ambient_sound[0] != '\0') {
            t->ambient_min_distance = static_cast<int32_t>(parse_float(p));
            t->ambient_rolloff = static_cast<int32_t>(parse_float(p));
        }
    }
    t->use_sound = -1;
    if (parse_optional_string(p, "$Use Sound:")) {
        char name[64];
        read_text(p, name, sizeof name);
        // The use sound is registered while the table is read; the ambient stream waits until the
        // first object of its class is created.
        t->use_sound = name[0] != '\0' ? snd_register(name, 5.0f, 1.0f, 1.0f, false, 0) : -1;
    }
    t->explode_effect = -1;
    if (parse_optional_string(p, "$Explode Effect:")) {
        char name[64];
        read_text(p, name, sizeof name);
        t->explode_effect = effect_tbl_find(name);
    }
    if (parse_optional_string(p, "$Explode Damage Radius:")) t->explode_damage_radius = parse_float(p);
    if (parse_optional_string(p, "$Explode Damage:")) t->explode_damage = parse_float(p);
    parse_required_string(p, "$Flags:");
    t->flags = parse_flags(p, Clutter_flag_names, 10);
    // Skins up to the next class; a fifth is read and dropped.
    while (parse_optional_string(p, "$Skin:")) {
        clutter_skin dropped;
        read_skin(p, t->skin_count < CLUTTER_MAX_SKINS ? &t->skins[t->skin_count] : &dropped);
        if (t->skin_count < CLUTTER_MAX_SKINS) ++t->skin_count;
    }
    // Raised only when the record is complete, so look-ups by name never see a half-read class.
    ++Clutter_type_count;
    return true;
}

// The new record's links are set before its neighbours change, since the old tail is reached
// through List_head.prev.
void list_append(clutter_object* c) {
    c->prev = List_head.prev;
    c->next = &List_head;
    List_head.prev->next = c;
    List_head.prev = c;
    ++List_count;
}

void list_unlink(clutter_object* c) {
    // Null links mean the object is not in the list, which makes a second unlink do nothing and
    // keeps the count right.
    if (c->next == nullptr || c->prev == nullptr) return;
    c->prev->next = c->next;
    c->next->prev = c->prev;
    c->next = c->prev = nullptr;
    --List_count;
}

// The colour of the level face straight below, brightened; 128 grey without one.
void floor_color(clutter_object* c) {
    const vector3& at = c->head.position;
    const vector3 below = {at.x, at.y - FLOOR_LINE_LENGTH, at.z};
    collide_hit hit{};
    hit.fraction = 1.0f;
    uint8_t rgb[3] = {0, 0, 0};
    // Only a hit on level geometry counts: an object lying in between, or a face without a colour,
    // leads to the grey below.
    if (collide_line(&at, &below, FLOOR_LINE_FLAGS, &hit) && hit.object == OBJ_HANDLE_NONE && hit.face != nullptr &&
        g_face_point_color(hit.face, &hit.hit_point, &rgb[0], &rgb[1], &rgb[2])) {
        // The sum is made in int before narrowing, so it cannot wrap: 100 becomes 228, and 200
        // becomes 255 instead of 72. Results therefore lie between 128 and 255.
        for (int i = 0; i < 3; ++i) c->floor_color[i] = static_cast<uint8_t>(rgb[i] + 128 > 255 ? 255 : rgb[i] + 128);
        return;
    }
    c->floor_color[0] = c->floor_color[1] = c->floor_color[2] = 128;
}

// The explosion of a destroyed clutter: one effect per 100 ms at most.
void explode(clutter_object* c) {
    const clutter_type* t = c->type;
    // Within the period the effect stays -1, but the hook and the gameplay call still receive the
    // damage and radius.
    int32_t effect = -1;
    if (timestamp_elapsed(Explode_timer)) {
        effect = t->explode_effect;
        timestamp_set(Explode_timer, CLUTTER_EXPLODE_PERIOD_MS);
    }
    matrix3 orientation;
    // An up axis with y of at least 0.9 is within about 26 degrees of vertical. Clutter tilted
    // further explodes with an upright orientation instead of its own.
    if (c->head.orientation.up.y >= UPRIGHT_DOT) orientation = c->head.orientation;
    else matrix_identity(&orientation);
    if (Clutter_hooks.explode != nullptr)
        Clutter_hooks.explode(c, effect, &orientation, t->explode_damage, t->explode_damage_radius);
    gameplay_play_explosion_fx(effect, c->head.room, 0, &c->head.position, t->explode_damage,
                               t->explode_damage_radius, OBJ_HANDLE_NONE, &orientation, 0.0f);
}

// The wreck: the corpse class at the same place, with the default look or one of its skins.
void leave_wreck(clutter_object* c) {
    if (c->corpse_type < 0) return;
    // Reads the dying object's handle, position and orientation, so it has to run before
    // obj_delete.
    clutter_object* wreck = clutter_create(c->corpse_type, c->head.handle, &c->head.position, &c->head.orientation);
    if (wreck == nullptr) return;
    // One more choice than there are skins: with two skins the pick is 0, 1 or 2, where 0 keeps
    // the default look and 1 and 2 mean skins 0 and 1.
    const int32_t pick = zq2::rand() % (wreck->type->skin_count + 1);
    if (pick > 0) clutter_set_skin(wreck, wreck->type->skins[pick - 1].name);
}

bool is_local_vehicle_turret(const clutter_object* c) {
    return Main_player != nullptr && player_get_vehicle_turret(Main_player) == c->head.handle;
}

void drop_clutter_handler() {
    if (!Console_run && !Console_help) return;
    uint32_t kind = console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED | CONSOLE_ARG_NONE);
    // Help, or a call without a class name, lists the known classes instead of dropping anything.
    if (Console_help || !(kind & (CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED))) {
        for (int32_t i = 0; i < Clutter_type_count; ++i) console_printf("%s\n", Clutter_types[i].class_name);
        return;
    }
    const int32_t type = clutter_find_type(Console_arg_typed);
    if (type < 0) return;
    vector3 eye;
    matrix3 orientation;
    player_get_view_camera(Main_player, &eye, &orientation);
    // Created at the eye first because the distance to move it depends on the radius of the
    // finished object.
    clutter_object* c = clutter_create(type, OBJ_HANDLE_NONE, &eye, &orientation);
    if (c == nullptr) return;  // no room at the camera, or a full pool
    console_printf("dropped %s\n", Clutter_types[type].class_name);
    // Leaves three units between the camera and the object's near side: a radius of 2 puts its
    // centre 5 units ahead.
    const float ahead = c->head.radius + 3.0f;
    vector3 at = {eye.x + orientation.forward.x * ahead, eye.y + orientation.forward.y * ahead,
                  eye.z + orientation.forward.z * ahead};
    obj_set_position(&c->head, &at);
}

CONSOLE_COMMAND(Cmd_drop_clutter, "drop_clutter", "Drop any clutter", drop_clutter_handler);

}  // namespace

void clutter_read_table() {
    Clutter_type_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "clutter.tbl");
    // With a full table the index would point past the array, so slot 0 is passed instead;
    // read_type looks for a further class before it writes to the slot.
    while (read_type(&p, &Clutter_types[Clutter_type_count < CLUTTER_MAX_TYPES ? Clutter_type_count : 0])) {
    }
    parse_required_string(&p, "#End");
    parse_close(&p);
    parse_destroy(&p);
}

void clutter_init() {
    clutter_read_table();
    list_reset();
    // Needs the table, so it follows the reading.
    Icon_target_type = clutter_find_type("icon_target");
}

void clutter_level_reset() {
    // Forgets the stream handles so that the first object of each class in the new level registers
    // its stream again.
    for (int32_t i = 0; i < Clutter_type_count; ++i) Clutter_types[i].ambient_sound_handle = -1;
    // A zero delay lets the first explosion of the level show its effect.
    timestamp_set(Explode_timer, 0);
}

clutter_object* clutter_create(int32_t type_index, object_handle parent, const vector3* position,
                               const matrix3* orientation) {
    // Also catches the -1 of a failed clutter_find_type, so callers can pass its result straight
    // in.
    if (type_index < 0 || type_index >= Clutter_type_count) return nullptr;
    // Covers creation before clutter_init: the static head starts with null links.
    if (List_head.next == nullptr) list_reset();
    clutter_type* t = &Clutter_types[type_index];
    obj_create_info info;
    obj_create_info_init(&info);
    info.mesh_name = t->mesh_name;
    info.skeleton_name = t->skeleton[0] != '\0' ? t->skeleton : nullptr;
    info.position = *position;
    info.orientation = *orientation;
    info.material = t->material;
    info.radius = t->radius;
    info.physics_flags = (t->flags & (CLUTTER_COLLIDE_WEAPON | CLUTTER_COLLIDE_OBJECT)) ? uint32_t{PF_COLLIDE} : 0u;
    game_object* obj = obj_create(OBJ_CLUTTER, 0, parent, &info, 0, nullptr);
    if (obj == nullptr) return nullptr;
    // The cast relies on the game object being the first member of the clutter record.
    auto* c = reinterpret_cast<clutter_object*>(obj);
    if (t->flags & CLUTTER_HAS_ALPHA) obj->flags |= OF_TRANSLUCENT;
    if (t->flags & CLUTTER_COLLIDE_WEAPON) obj->flags |= OF_NO_COLLIDE;
    // A negative life in the table means the object cannot be destroyed; it gets 100 so that the
    // frame's life test never sees it as dead.
    if (t->life >= 0.0f) {
        obj->life = t->life;
    } else {
        obj->life = 100.0f;
        obj->flags |= OF_INVULNERABLE;
    }
    c->type = t;
    c->type_index = type_index;
    // Resolved here and not while reading the table, so a class may name a corpse that stands
    // later in the file. An unknown name gives -1 and no wreck.
    c->corpse_type = t->corpse_class_name[0] != '\0' ? clutter_find_type(t->corpse_class_name) : -1;
    timestamp_clear(c->timer);
    c->skin_toggle = -1;
    c->use_sound_instance = -1;
    c->ambient_emitter = -1;
    c->dest_brush_count = 0;
    for (int32_t& bm : c->skin_override) bm = -1;
    c->skin_override_on = 0;
    c->randomize_anim_start = 1;
    // Needs the collision and hidden flags in their final creation state, so it comes after them;
    // an object created hidden gets no pairs here.
    if ((obj->physics.flags & PF_COLLIDE) && !(obj->flags & OF_CREATED_HIDDEN)) obj_collide_pairs_add(obj);
    if (type_index == Icon_target_type) obj_hide(obj);
    floor_color(c);
    // The handle is shared by the class, so only its first object in a level registers the stream.
    if (t->ambient_sound[0] != '\0' && t->ambient_sound_handle < 0)
        t->ambient_sound_handle = snd_register_stream(t->ambient_sound, static_cast<float>(t->ambient_min_distance),
                                                      static_cast<float>(t->ambient_rolloff));
    list_append(c);
    return c;
}

// An unknown class gives null. An unknown skin name is ignored and the object keeps its default
// look.
clutter_object* clutter_create_from_level(const char* class_name, int32_t uid, const vector3* position,
                                          const matrix3* orientation, const char* skin) {
    clutter_object* c = clutter_create(clutter_find_type(class_name), OBJ_HANDLE_NONE, position, orientation);
    if (c == nullptr) return nullptr;
    c->head.uid = uid;
    if (skin != nullptr && skin[0] != '\0') clutter_set_skin(c, skin);
    return c;
}

void clutter_do_frame(clutter_object* c) {
    game_object* obj = &c->head;
    const clutter_type* t = c->type;
    if (t == nullptr) return;  // a record the object core made without a class
    // Hidden clutter keeps its emitter but silences it. The early return also skips the death
    // test, so an object that lost its life while hidden explodes only once it is shown.
    if (obj_is_hidden(obj)) {
        if (c->ambient_emitter >= 0) snd_emitter_set_volume(c->ambient_emitter, 0.0f);
        return;
    }
    if (t->ambient_sound_handle >= 0) {
        // The emitter starts on the first visible frame, not at creation; later frames only move
        // it along.
        if (c->ambient_emitter < 0) c->ambient_emitter = snd_emitter_start(t->ambient_sound_handle, &obj->position, 1.0f);
        else snd_emitter_set_position(c->ambient_emitter, &obj->position);
    }
    if (character_instance* ci = obj->character) {
        character_instance_set_weight(ci, "idle", 1.0f, nullptr);
        if (c->randomize_anim_start) {
            c->randomize_anim_start = 0;
            // Advances the animation once by a random 0.1 to 2 seconds, so that copies of one
            // class do not move in step.
            character_instance_process_anims(ci, rand_float(0.1f, 2.0f));
        } else if (obj->room != nullptr && (obj->room->flags & G_ROOM_DRAWN)) {
            // Only clutter in a drawn room pays for animation; elsewhere the channels are merely
            // pruned.
            character_instance_process_anims(ci, Frametime);
        } else {
            character_instance_prune_channels(ci);
        }
    }
    // The deleted flag keeps a second frame from exploding the same object again. Deletion comes
    // last because both calls before it read the object's place and class.
    if (obj->life <= 0.0f && !(obj->flags & OF_DELETED)) {
        explode(c);
        leave_wreck(c);
        obj_delete(obj);
    }
}

// Returns the damage taken, 0 when it was refused. Life may fall below zero; the explosion is left
// to clutter_do_frame, so several hits in one frame cause only one.
float clutter_damage(clutter_object* c, float damage, int32_t damage_type) {
    if (c->type != nullptr && (c->type->flags & CLUTTER_NO_BULLET_DAMAGE) && (damage_type == DAMAGE_BULLET || damage_type == DAMAGE_MELEE))
        return 0.0f;
    if (cheat_is_active(CHEAT_SUPER_HEALTH) && is_local_vehicle_turret(c)) return 0.0f;
    c->head.life -= damage;
    return damage;
}

// Returns 2 when the partner no longer resolves or has infinite mass (inverse mass 0), else 1.
// Touching a mech sets life to 0, and the next frame destroys the object.
int32_t clutter_contact(clutter_object* c) {
    const collide_hit& hit = c->head.physics.contact;
    game_object* partner = obj_from_handle(hit.object);
    if (partner == nullptr || hit.inverse_mass == 0.0f) return 2;
    if (partner->type == OBJ_ENTITY && entity_is_mech(reinterpret_cast<entity*>(partner))) c->head.life = 0.0f;
    return 1;
}

void clutter_draw(clutter_object* c) {
    if (c->type == nullptr) return;
    game_object* obj = &c->head;
    mesh_render_params params;
    mesh_render_params_init(&params);
    for (int i = 0; i < 3; ++i) params.rig_color[i] = c->floor_color[i];
    params.flags = RENDER_FLOOR_LIT;
    if (c->type->flags & CLUTTER_LIGHT_AIRBORN) params.flags |= RENDER_AIRBORN;
    if (c->skin_override_on) params.texture_overrides = c->skin_override;
    // Carried by a mover: drawn where the mover's step has carried it this frame.
    game_object* host = obj_from_handle(obj->host);
    const bool carried = host != nullptr && host->type == OBJ_MOVER;
    vector3 position = carried ? obj->physics.position : obj->position;
    matrix3 orientation = carried ? obj->physics.orientation : obj->orientation;
    if (Main_player != nullptr) {
        entity* e = entity_from_handle(player_entity_handle(Main_player));
        // The first-person gun part is handed the filled parameters, so this must stay after they
        // are set and before the mesh is queued.
        if (gun* part = e != nullptr && e->current_gun != nullptr ? gun_get_fp_part(e->current_gun) : nullptr)
            gun_fp_before_clutter_draw(part, obj, &params);
    }
    mesh_queue_begin();
    // Clutter with a skeleton draws through its character instance, the rest as a plain mesh.
    if (obj->character != nullptr) character_instance_queue_render(obj->character, &position, &orientation, &params);
    else k3d_queue_render(obj->mesh, &position, &orientation, &params, -1);
    mesh_queue_draw();
}

void clutter_destroy(clutter_object* c) {
    // Sounds, brushes and list links are set up by clutter_create, so a record without a class has
    // none to release.
    if (c->type != nullptr) {
        snd_stop(c->use_sound_instance);
        if (c->ambient_emitter >= 0) snd_emitter_set_volume(c->ambient_emitter, 0.0f);
        for (int32_t i = 0; i < c->dest_brush_count; ++i) dest_brush_destroy(0, c->dest_brushes[i]);
        list_unlink(c);
    }
    // Pool records are not cleared: a record taken again without clutter_create has no class.
    c->type = nullptr;
    // Reset so that a reused record does not refer to the sounds and brushes of its previous
    // object.
    c->use_sound_instance = c->ambient_emitter = -1;
    c->dest_brush_count = 0;
}

float clutter_max_life(const clutter_object* c) { return c->type != nullptr ? c->type->life : 100.0f; }

// Ignores case and returns the first match, so a repeated class name hides the later record.
int32_t clutter_find_type(const char* class_name) {
    if (class_name == nullptr) return -1;
    for (int32_t i = 0; i < Clutter_type_count; ++i)
        if (strcasecmp(Clutter_types[i].class_name, class_name) == 0) return i;
    return -1;
}

// Null for a handle that does not resolve and for objects of another type, so the cast is made
// only on real clutter.
clutter_object* clutter_from_handle(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_CLUTTER ? reinterpret_cast<clutter_object*>(obj) : nullptr;
}

clutter_object* clutter_list_first() { return List_head.next != &List_head ? List_head.next : nullptr; }

// Null after the last object and also for an unlinked one. A loop that may destroy the current
// object has to fetch the next one first, as unlinking clears its links.
clutter_object* clutter_list_next(const clutter_object* c) {
    return c->next != nullptr && c->next != &List_head ? c->next : nullptr;
}

int32_t clutter_count() { return List_count; }

// Walks from the oldest object, so the earliest created one wins if a uid occurs twice.
clutter_object* clutter_find_by_uid(int32_t uid) {
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c))
        if (c->head.uid == uid) return c;
    return nullptr;
}

clutter_object* clutter_find_by_type(int32_t type_index) {
    for (clutter_object* c = clutter_list_first(); c != nullptr; c = clutter_list_next(c))
        if (c->type_index == type_index) return c;
    return nullptr;
}

// Returns the skin's index, or -1 with the current look unchanged. All texture slots are written,
// those beyond the skin's count with -1, so nothing of an earlier skin remains.
int32_t clutter_set_skin(clutter_object* c, const char* skin_name) {
    if (c == nullptr || c->type == nullptr || skin_name == nullptr) return -1;
    const clutter_type* t = c->type;
    for (int32_t i = 0; i < t->skin_count; ++i) {
        if (strcasecmp(t->skins[i].name, skin_name) != 0) continue;
        for (int32_t k = 0; k < CLUTTER_MAX_SKIN_TEXTURES; ++k)
            c->skin_override[k] = k < t->skins[i].texture_count ? t->skins[i].textures[k] : -1;
        c->skin_override_on = 1;
        return i;
    }
    return -1;
}

void clutter_toggle_skin(object_handle handle) {
    clutter_object* c = clutter_from_handle(handle);
    if (c == nullptr || c->type == nullptr || c->type->skin_count < 2) return;
    // Goes from -1 to 0, then 1, then 0, so skins past the second are never reached.
    // clutter_set_skin does not touch this state: after a skin was set by name, the first toggle
    // still selects skin 0.
    c->skin_toggle = c->skin_toggle == 1 || c->skin_toggle < 0 ? 0 : 1;
    // The first toggle shows skin 0; later ones alternate 1, 0, 1 ...
    clutter_set_skin(c, c->type->skins[c->skin_toggle].name);
}

void clutter_play_use_sound(clutter_object* c) {
    if (c == nullptr || c->type == nullptr) return;
    // Only the latest instance is remembered, so that is the one clutter_destroy stops.
    c->use_sound_instance = snd_play_3d(c->type->use_sound, &c->head.position, 1.0f, 0, 0);
}

bool clutter_is_switch(const clutter_object* c) {
    return c != nullptr && c->type != nullptr && (c->type->flags & CLUTTER_IS_SWITCH);
}

// The clutter destroys its bound brushes when it is destroyed itself. False means the brush was
// not bound and stays independent of it.
bool clutter_bind_dest_brush(clutter_object* c, dest_brush_record* brush) {
    if (c == nullptr || c->type == nullptr || brush == nullptr) return false;
    if (c->dest_brush_count >= CLUTTER_MAX_DEST_BRUSHES) {
        console_printf("Clutter %s (uid %d) holds at most %d destructible brushes; one more is not bound.\n",
                       c->type->class_name, c->head.uid, CLUTTER_MAX_DEST_BRUSHES);
        return false;
    }
    c->dest_brushes[c->dest_brush_count++] = brush;
    return true;
}

// This and the next two getters accept a record without a class and return its neutral value, but
// c itself must not be null.
int32_t clutter_use_kind(const clutter_object* c) { return c->type != nullptr ? c->type->use_kind : 0; }
float clutter_use_radius(const clutter_object* c) { return c->type != nullptr ? c->type->use_radius : 0.0f; }
int32_t clutter_use_sound(const clutter_object* c) { return c->type != nullptr ? c->type->use_sound : -1; }
bool clutter_use_sound_playing(const clutter_object* c)
{
    return c->use_sound_instance >= 0 && snd_is_playing(c->use_sound_instance);
}
