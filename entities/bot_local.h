// What the bot think files share: the nav flags bots read, the slot's brain, the bot's match
// team and the small steps every game type's handler uses.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"
#include "entities/bot.h"

struct entity;
struct g_path_node;

// Nav node flags of the bots.
constexpr uint32_t BOT_NAV_GUARD_TEAM0 = 0x100;
constexpr uint32_t BOT_NAV_GUARD_TEAM1 = 0x200;
constexpr uint32_t BOT_NAV_CAMPING = 0x400;
constexpr uint32_t BOT_NAV_ROAMING = 0x800000;
// Second entity flag word: the bot has reached its camping node and holds it.
constexpr uint32_t EF2_BOT_CAMPING = 0x8000;

// Bot sub-modes.
enum : int32_t {
    BOT_FIGHT = 2,
    BOT_ROAM = 7,
    BOT_ITEM = 12,
    BOT_CAMP = 13,
    BOT_CLUTTER = 14,
    BOT_CTF_TO_ENEMY_BASE = 15,
    BOT_CTF_GUARD_AWAY = 16,
    BOT_CTF_CARRY_HOME = 17,
    BOT_CTF_CARRY_GUARD = 18,
    BOT_CTF_GUARD_HOME = 20,
    BOT_CTF_DEFEND = 21,
    BOT_CTF_ENEMY_FLAG = 22,
    BOT_CTF_OWN_FLAG = 23,
    BOT_BAG_FREE = 24,
    BOT_BAG_HUNT = 25,
    BOT_BAG_ESCORT = 26,
};

bot_brain* bot_brain_of(entity* e);
int32_t bot_team(const entity* e);
bool bot_due(timestamp t);
float bot_level_seconds();
// A live entity target, null when the target is gone, dead or no entity.
entity* bot_live_target(entity* e);
// The common start of every bot think; false: nothing more this frame.
bool bot_think_start(entity* e);
// The movement step, then the body and eye turned to the target while it is faced.
void bot_move(entity* e);
// Whether the point is in the eye's view with a clear line.
bool bot_sees_point(entity* e, const vector3* point);
// Claims one of the guard nodes of the kind at random (not taken by another, not the held one);
// null when there is none. The node held before is released.
g_path_node* bot_claim_guard_node(entity* e, uint32_t kind);
// Standing at a held directional node: face along its facing.
void bot_face_node(entity* e, const g_path_node* n);
// The sub-mode steps the game types share (7, 12, 14).
void bot_roam_step(entity* e);
void bot_item_step(entity* e);
// The pickup check, the walk under way kept when it finds nothing.
void bot_pickup_keeping_route(entity* e);
// Any sub-mode the game type's handler does not know.
void bot_other_submode(entity* e);
