// The player record, the ring and the local slots.
#include "player_weapons/player.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <new>

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "graphics/gr_view.h"
#include "player_weapons/camera.h"

// Keeps every player record on a circular, doubly linked ring and gives local players a slot in
// Local_players as well. player_create claims the slot, fills the record and links it in as its
// last step; player_delete takes it out of the ring, the slots and Main_player before freeing the
// memory. Entities are reached through a handle that is resolved at each call, so callers must
// expect a player without one. Main_player is only read or cleared here, so creating a player does
// not make it the main one.
player* Local_players[MAX_LOCAL_PLAYERS];
int Local_player_count;
player* Player_ring_head;
player* Main_player;
int32_t Debug_target = -1;

player* player_construct(player* p)
{
    // Value-initialised: every timestamp starts unset, the memory group empty.
    p = new (p) player{};
    p->settings.controls.controller = -1;
    return p;
}

// Releases only the memory group; the record itself is freed by player_delete.
void player_destruct(player* p) { mem_group_release(&p->fp_memory); }

void player_clear_match_level_counters(player* p)
{
    multi_stats& s = p->match_stats;
    s.kills = s.deaths = s.best_streak = s.streak = s.accuracy_numerator = s.accuracy_denominator = 0;
}

namespace {
int free_local_slot()
{
    for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] == nullptr) return i;
    return -1;
}
}  // namespace

player* player_create(bool local)
{
    // Refused before anything is allocated, so a fifth local player costs nothing.
    const int slot = local ? free_local_slot() : -1;
    if (local && slot < 0) return nullptr;
    void* memory = mem_alloc(static_cast<int32_t>(sizeof(player)), MEM_TYPE_GENERAL);
    // The slot has been chosen but not yet taken, so a failed allocation leaves nothing to undo.
    if (memory == nullptr) return nullptr;
    player* p = player_construct(static_cast<player*>(memory));
    p->flags = 0;
    // Remote players keep -1, which makes player_delete skip the slot step.
    p->local_index = -1;
    if (local) {
        p->flags = PF_PLAYER_LOCAL;
        Local_players[slot] = p;
        p->local_index = slot;
        ++Local_player_count;
    }
    // The count has already been raised for a local player, so the first one is named "Player 1".
    std::snprintf(p->name, sizeof p->name, "Player %d", Local_player_count);
    p->character = entity_class_lookup("burke");
    p->entity_handle = OBJ_HANDLE_NONE;
    player_clear_match_level_counters(p);
    p->world_collision = 1;
    p->used_object = OBJ_HANDLE_NONE;
    p->jump_anim_request = 0;
    p->crouched = 0;
    p->camera = nullptr;
    // The name is passed in, so it must be written before this call.
    player_settings_init(&p->settings, p->name, true);
    p->view_x = 0;
    p->view_y = 0;
    p->view_w = gr_screen_width();
    p->view_h = gr_screen_height();
    p->fov = 90.0f;
    p->screen_flash_color = {0, 0, 0, 255};
    p->screen_flash_alpha = 0;
    p->weapon_strip_open = 0;
    p->blackout_progress = 0.0f;
    p->blackout_seconds = 1.0f;
    p->blackout_done = nullptr;
    std::memset(p->hit_indicator_times, 0, sizeof p->hit_indicator_times);
    p->hud_messages.head = 0;
    p->hud_messages.count = 0;
    p->hud_messages.index = -1;
    timestamp_invalidate(p->hud_messages.timer);
    p->respawn_flash = 0;
    p->respawn_wait = 0;
    mem_group_release(&p->fp_memory);
    p->queued_fp_gun = nullptr;
    p->incoming_fp_gun = nullptr;
    timestamp_invalidate(p->switch_time);
    p->switch_state = 0;
    player_settings_default_weapon_order(&p->settings);
    timestamp_invalidate(p->drown_time);
    p->vehicle_gun_param = -1.0f;
    p->night_vision_phase = 0.0f;
    p->autoaim_target = OBJ_HANDLE_NONE;
    p->autoaim_slowdown = 1.0f;
    p->low_health_sound = -1;
    p->regen_sound = -1;
    p->fp_anim_sound = -1;
    p->vehicle_use.gun_type = -1;
    p->level_stats.owner = OBJ_HANDLE_NONE;
    p->level_stats.last_weapon = 0;
    player_clear_inventory(p);
    if (Player_ring_head == nullptr) {
        Player_ring_head = p;
        // A lone player is its own neighbour, so ring walks need no null test between members.
        p->next = p->prev = p;
    } else {
        // Linking in just before the head puts the new player last: a ring of A, B becomes A, B,
        // C, and the head stays A.
        p->next = Player_ring_head;
        p->prev = Player_ring_head->prev;
        Player_ring_head->prev->next = p;
        Player_ring_head->prev = p;
    }
    return p;
}

void player_delete(player* p)
{
    if (p == nullptr) return;
    if (p->next == p) {
        Player_ring_head = nullptr;
    } else {
        // The head moves on before the unlinking, while p->next still leads to a live member.
        if (Player_ring_head == p) Player_ring_head = p->next;
        p->prev->next = p->next;
        p->next->prev = p->prev;
    }
    p->next = p->prev = nullptr;
    p->name[0] = '\0';
    // Any player holding a camera gives it back, so that no slot names a freed record.
    if (p->camera != nullptr) camera_detach(p->camera);
    p->camera = nullptr;
    // The slot is cleared and the count lowered together, and only if the slot really holds this
    // player.
    if (p->local_index >= 0 && p->local_index < MAX_LOCAL_PLAYERS && Local_players[p->local_index] == p) {
        Local_players[p->local_index] = nullptr;
        --Local_player_count;
    }
    if (Main_player == p) Main_player = nullptr;
    // The group lives inside the record, so it must be released before the record is freed.
    player_destruct(p);
    mem_free(p);
}

// Deletes one player per pass and then starts again from the head, because a deletion frees the
// links being followed and may move the head. It stops when a full round finds only the main
// player; if Main_player is null, the ring is emptied.
void player_delete_all_but_main()
{
    while (Player_ring_head != nullptr) {
        player* victim = nullptr;
        player* q = Player_ring_head;
        do {
            if (q != Main_player) victim = q;
            q = q->next;
        } while (victim == nullptr && q != Player_ring_head);
        if (victim == nullptr) return;
        player_delete(victim);
    }
}

int32_t player_get_local_index(const player* p)
{
    if (p == nullptr) return -1;
    for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] == p) return i;
    return -1;
}

player* player_from_entity_handle(object_handle handle)
{
    // Without the first test, OBJ_HANDLE_NONE would match the first player who has no entity.
    if (handle == OBJ_HANDLE_NONE || Player_ring_head == nullptr) return nullptr;
    player* p = Player_ring_head;
    // The test comes after the body because the walk starts on the very member that ends it.
    do {
        if (p->entity_handle == handle) return p;
        p = p->next;
    } while (p != Player_ring_head);
    return nullptr;
}

entity* player_get_entity(const player* p) { return p != nullptr ? entity_from_handle(p->entity_handle) : nullptr; }
bool player_has_no_entity(const player* p) { return player_get_entity(p) == nullptr; }

// A player without an entity is not reported as dead; player_has_no_entity covers that case.
bool player_is_dead(const player* p)
{
    const entity* e = player_get_entity(p);
    return e != nullptr && (e->entity_flags & EF_DEAD);
}

void player_set_paused(player* p)
{
    if (p != nullptr) p->flags |= PF_PLAYER_PAUSED;
}
void player_clear_paused(player* p)
{
    if (p != nullptr) p->flags &= ~PF_PLAYER_PAUSED;
}
int32_t player_get_team(const player* p) { return p != nullptr ? p->team : -1; }
void player_karma_set(int32_t karma)
{
    if (Main_player != nullptr) Main_player->karma = karma;
}
bool player_is_on_turret(const player* p) { return p != nullptr && (p->flags & PF_PLAYER_ON_TURRET); }
bool player_night_vision_is_on(const player* p) { return p != nullptr && (p->flags & PF_PLAYER_NIGHT_VISION); }
player* player_ring_next(const player* p) { return p != nullptr ? p->next : nullptr; }
int32_t player_entity_handle(player* p) { return p != nullptr ? p->entity_handle : OBJ_HANDLE_NONE; }
uint32_t player_flags(player* p) { return p != nullptr ? p->flags : 0; }
control_config* player_get_controls(player* p) { return p != nullptr ? &p->settings.controls : nullptr; }

uint8_t player_option_byte(player* p, int which)
{
    if (p == nullptr || which < 0 || which > 2) return 0;
    // which is an offset from the crouch toggle, so the three options must stay next to each other
    // in that order.
    return p->settings.options[PLAYER_OPTION_CROUCH_TOGGLE + which];
}

void player_get_view_camera(player* p, vector3* position, matrix3* orientation)
{
    // Without a camera, the position and orientation both come from the view being drawn.
    if (p == nullptr || p->camera == nullptr) {
        gr_get_view(position, orientation);
        return;
    }
    camera_get_pos(p->camera, position);
    camera_get_orient(p->camera, orientation);
}

void player_clear_inventory(player* p)
{
    p->inventory_count = 0;
    // -1 means that nothing is selected, since 0 is a valid index into the inventory.
    p->inventory_selected = -1;
    for (player_inventory_item& item : p->inventory) item = {-1, 0};
}
