// The mode switch: each AI mode's think, and what the end of a route means in it.
#include "entities/ai.h"
#include "entities/ai_scripted.h"
#include "entities/ai_seams.h"
#include "entities/bot.h"
#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"

// Two switches tie the AI modes to their code: one runs a mode's think, the other decides what
// reaching the end of a route means in that mode. Modes without a case, such as AI_WAIT and
// AI_HOME, do nothing here. The bot mode picks its think by the kind of match being played.
void ai_mode_handler(entity* e, int32_t mode)
{
    switch (mode) {
    case AI_COMBAT: ai_combat_think(e); break;
    case AI_WAYPOINTS: ai_path_think(e); break;
    case AI_GOTO_NOISE: ai_goto_noise_think(e); break;
    case AI_FLEE: ai_flee_think(e); break;
    case AI_FOLLOW_PLAYER: ai_companion_think(e); break;
    case AI_LOOK_AT: ai_look_at_think(e); break;
    case AI_SHOOT_AT: ai_shoot_at_think(e); break;
    case AI_GOTO_PLAYER: ai_goto_player_think(e); break;
    case AI_WATCH: ai_watch_think(e); break;
    case AI_RIDE: ai_ride_think(e); break;
    case AI_HEAL: ai_heal_think(e); break;
    case AI_CAMERA: ai_camera_think(e); break;
    case AI_ALARM: ai_alarm_think(e); break;
    case AI_BERSERK: ai_berserk_think(e); break;
    case AI_SEARCH: ai_search_think(e); break;
    case AI_CTF_ATTACK: bot_ctf_attack_think(e); break;
    case AI_CTF_DEFEND: bot_ctf_defend_think(e); break;
    case AI_BOT:
        if (multi_is_bag_game()) bot_bag_think(e);
        else if (multi_is_deathmatch() || multi_is_arena()) bot_dm_think(e);
        else if (multi_is_ctf() && e->bot != nullptr) {
            // An alert stores mode 22 in any match: back to the flag game, fighting what alerted it.
            const bool fighting = entity_from_handle(e->ai_target) != nullptr;
            // The target was read before this call, so the fight is resumed from what the alert
            // set, whatever the role change does to the entity.
            bot_ctf_role(e, false);
            if (fighting) ai_set_submode(e, 2, 0);
        }
        break;
    default: break;
    }
}

// Berserk simply starts another run, so its routes follow one another without a pause. The three
// bot modes share one handler.
void ai_path_finished_handler(entity* e, int32_t mode)
{
    switch (mode) {
    case AI_COMBAT: ai_combat_arrived(e); break;
    case AI_WAYPOINTS: ai_waypoint_reached(e); break;
    case AI_FLEE: ai_flee_arrived(e); break;
    case AI_BERSERK: ai_wander_route(e); break;
    case AI_SEARCH: ai_search_route_done(e); break;
    case AI_CTF_ATTACK:
    case AI_CTF_DEFEND:
    case AI_BOT: bot_path_finished(e); break;
    default: break;
    }
}
