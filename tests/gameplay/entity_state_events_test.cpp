// The events that change characters' state: the respawner (its template, population, done event,
// sight rule, switch and relinking), fading, showing out of the player's sight, the swap of a dead
// character for a hidden one after the level's binding, and healing, armour and protection.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "entities/entity_class.h"
#include "gameplay/events/entity_state_events.h"
#include "objects/object_pool.h"
#include "tests/gameplay/event_family_scene.h"

namespace {

// Turns level records into events, links them by hand to kit guards or to other events, and reads
// what the guards' flags, life, opacity or position become as the event step runs. The last
// argument of event_activate is the signal, 1 for on and 0 for off; the swap test alone sends none
// and relies on event_bind_all and the frames after it. Events refer to characters by handle, so
// the checks resolve a handle again with entity_from_handle when they need a spawned character.
struct EntityStateEvents : event_family_scene {
    entity* tmpl = nullptr;

    // A respawner of a hidden template guard at the far end of the room.
    entity_respawn_event* respawner(int32_t max_alive, int32_t max_spawns, int32_t done_uid, float mean)
    {
        tmpl = guard({0, 1.0f, 20});
        tmpl->head.uid = 900;
        // The arguments are positional, in the creator's order, so a value put in another place
        // changes its meaning without any error.
        event_base* e = event_from_record(EVENT_ENTITY_RESPAWN, {arg_int(max_alive), arg_int(max_spawns),
                                                                 arg_int(done_uid), arg_int(-1), arg_float(mean),
                                                                 arg_float(0.0f), arg_int(0)});
        auto* r = static_cast<entity_respawn_event*>(e);
        // The link names the template by uid 900 rather than by handle, so both the uid and this
        // link must be in place before the bind below turns them into template_entity.
        r->links[r->link_count++] = {900, EVENT_LINK_UNRESOLVED};  // as the level reader leaves it
        entity_respawn_bind_template(r);
        return r;
    }
    // Counts the handles that still resolve to a character whose life is not negative. A character
    // just given a life of -1 drops out at once, even before the respawner's next step has updated
    // its own list.
    static int32_t live(const entity_respawn_event* r)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < r->alive_count; ++i)
            if (const entity* e = entity_from_handle(r->alive[i]); e != nullptr && e->head.life >= 0.0f) ++n;
        return n;
    }
};

TEST_F(EntityStateEvents, ARespawnerKeepsTwoAliveSpawnsFiveThenSignalsItsDoneEventAndStops)
{
    entity_respawn_event* r = respawner(2, 5, 77, 3.0f);
    ASSERT_EQ(r->template_entity, tmpl->head.handle);
    EXPECT_EQ(r->link_count, 0) << "the template's link is dropped";
    EXPECT_TRUE(tmpl->head.flags & OF_HIDDEN);
    // The respawner already names uid 77 although this event is made only now, so the uid has to
    // be looked up after the respawner's creation.
    event_base* done = event_from_record(EVENT_DELAY, {}, 77);
    // A watcher of the template: its link follows the newest character.
    event_base* watcher = event_from_record(EVENT_DELAY, {});
    // Two links in opposite directions: the watcher points at the template, and the respawner
    // points at the watcher. The respawner's own link is added after the bind emptied its list, so
    // the watcher is all it signals through its links.
    link_object(watcher, &tmpl->head);
    link_event(r, watcher);

    event_activate(r, -1, -1, -1, 1);
    // 150 frames, which is 2.5 s of frame time or 2.55 s on the 17 ms clocks, both short of the 3
    // s mean. The 60 frames that follow carry either measure past 3 s.
    seconds(2.5f);
    EXPECT_EQ(r->spawned, 0) << "the first waits its mean delay";
    seconds(1.0f);
    ASSERT_EQ(r->spawned, 1);
    const entity* first = entity_from_handle(r->alive[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->head.flags & OF_HIDDEN) << "the template's hidden flag is not copied";
    EXPECT_EQ(first->head.team, tmpl->head.team);
    EXPECT_EQ(watcher->links[0].target, first->head.handle);
    EXPECT_EQ(watcher->activations, 1) << "a spawn signals the respawner's links";

    int32_t most_alive = 0;
    // The bound of 2400 frames keeps a respawner that never stops from hanging the test. The peak
    // is taken before any killing; then one of each living pair dies to make room for the next
    // spawn, and after the fifth spawn all the rest die so that the respawner can finish.
    for (int frame = 0; frame < 60 * 40 && r->active; ++frame) {
        frames(1);
        most_alive = std::max(most_alive, live(r));
        if (live(r) == 2) entity_from_handle(r->alive[0])->head.life = -1.0f;
        if (r->spawned == 5)
            for (int32_t i = 0; i < r->alive_count; ++i)
                if (entity* e = entity_from_handle(r->alive[i])) e->head.life = -1.0f;
    }
    EXPECT_EQ(most_alive, 2);
    EXPECT_EQ(r->spawned, 5);
    EXPECT_EQ(done->activations, 1);
    EXPECT_EQ(r->active, 0) << "it turned itself off";
    // Longer than the 3 s mean delay, so a respawner still running would have had time to spawn or
    // signal again.
    seconds(5.0f);
    EXPECT_EQ(r->spawned, 5);
    EXPECT_EQ(done->activations, 1);
}

TEST_F(EntityStateEvents, NothingRespawnsInThePlayersViewOrWithTheSwitchOn)
{
    entity_respawn_event* r = respawner(2, -1, -1, 0.5f);
    entity* viewer = guard({0, 1.0f, 0}, 2);
    // Sight is judged from this entity, which stands at z 0 with the template at z 20. The 4 s
    // below are eight mean delays of 0.5 s, so the empty count comes from the view and not from
    // the wait.
    Local_player_entity = viewer;
    event_activate(r, -1, -1, -1, 1);
    seconds(4.0f);
    EXPECT_EQ(r->spawned, 0) << "the template stands in plain view";
    // The wall crosses z 10, halfway between the viewer and the template, and is wide and tall
    // enough to break the line between them.
    scene->wall(room, {-15, 0, 9.8f}, {15, 6, 10.2f});
    seconds(2.0f);
    EXPECT_GT(r->spawned, 0) << "behind a wall";

    const int32_t before = r->spawned;
    // Killing the whole population makes room for new spawns while the wall still hides the
    // template, which leaves the switch as the reason for the unchanged count.
    for (int32_t i = 0; i < r->alive_count; ++i) entity_from_handle(r->alive[i])->head.life = -1.0f;
    No_respawn = true;
    seconds(4.0f);
    EXPECT_EQ(r->spawned, before);
}

TEST_F(EntityStateEvents, SlayObjectOnARespawnerKillsEveryCharacterItKeeps)
{
    entity_respawn_event* r = respawner(2, -1, -1, 0.2f);
    event_activate(r, -1, -1, -1, 1);
    seconds(2.0f);
    ASSERT_EQ(live(r), 2);
    event_base* slay = event_from_record(1, {arg_text("")});
    // The link goes to the respawner and not to its characters, so they can be reached only
    // through the handles it keeps.
    link_event(slay, r);
    event_activate(slay, -1, -1, -1, 1);
    // No frame is stepped after the signal, so the lives must turn negative inside event_activate,
    // while the handles still resolve.
    for (int32_t i = 0; i < 2; ++i) EXPECT_LT(entity_from_handle(r->alive[i])->head.life, 0.0f);
}

TEST_F(EntityStateEvents, SetAlphaFadesEveryLinkedEntityOverItsDurationOrAtOnce)
{
    struct row {
        float duration;
        int frames;
        int32_t alpha;
    } rows[] = {{2.0f, 60, 128}, {2.0f, 120, 0}, {2.0f, 200, 0}, {0.0f, 1, 0}, {-1.0f, 1, 0}};
    for (const row& r : rows) {
        entity* a = guard({-2, 1.0f, 0});
        entity* b = guard({2, 1.0f, 0});
        event_base* fade = event_from_record(98, {arg_int(255), arg_int(0), arg_float(r.duration)});
        link_object(fade, &a->head);
        link_object(fade, &b->head);
        event_activate(fade, -1, -1, -1, 1);
        frames(r.frames);
        EXPECT_NEAR(a->opacity, r.alpha, 1) << r.duration << " s, " << r.frames << " frames";
        EXPECT_EQ(b->opacity, a->opacity);
        obj_destroy(&a->head);
        obj_destroy(&b->head);
    }
}

TEST_F(EntityStateEvents, UnHideShowsAnAllyAtOnceAndAnEnemyOnlyOutOfSight)
{
    // The player is on team 2, which makes the team 1 guard below an enemy and the team 2 guard an
    // ally.
    Local_player_entity = guard({0, 1.0f, 0}, 2);
    for (int32_t forced : {0, 1}) {
        entity* enemy = guard({0, 1.0f, 20}, 1);
        entity* ally = guard({3, 1.0f, 20}, 2);
        obj_hide(&enemy->head);
        obj_hide(&ally->head);
        event_base* show = event_from_record(40, {arg_int(-1), arg_int(forced)});
        link_object(show, &enemy->head);
        link_object(show, &ally->head);
        event_activate(show, -1, -1, -1, 1);
        frames(1);
        EXPECT_FALSE(ally->head.flags & OF_HIDDEN);
        // Only the forced pass shows the enemy on the first frame; otherwise it stays hidden until
        // the wall comes between it and the player.
        EXPECT_EQ((enemy->head.flags & OF_HIDDEN) != 0, forced == 0) << "forced " << forced;
        if (forced == 0) {
            seconds(2.0f);
            EXPECT_TRUE(enemy->head.flags & OF_HIDDEN) << "still in the player's view";
            scene->wall(room, {-15, 0, 9.8f}, {15, 6, 10.2f});
            seconds(1.0f);
            EXPECT_FALSE(enemy->head.flags & OF_HIDDEN) << "shown once out of sight";
        }
        event_activate(show, -1, -1, -1, 0);
        seconds(1.0f);
        EXPECT_TRUE(enemy->head.flags & OF_HIDDEN) << "its off hides them again";
        EXPECT_TRUE(ally->head.flags & OF_HIDDEN);
    }
}

TEST_F(EntityStateEvents, UnhideWhenDeadKeepsItsEntitiesThroughTheBindingAndSwapsThem)
{
    entity* watched = guard({5, 1.0f, 5});
    entity* shown = guard({-5, 1.0f, -5});
    watched->head.uid = 501;
    shown->head.uid = 502;
    obj_hide(&shown->head);
    auto* swap = static_cast<unhide_when_dead_event*>(event_from_record(EVENT_UNHIDE_WHEN_DEAD, {arg_int(501), arg_int(502)}));
    // Resolves uids 501 and 502 into the handles checked below, so the guards must have their uids
    // before this call.
    event_bind_all();
    ASSERT_EQ(swap->watched, watched->head.handle);
    ASSERT_EQ(swap->shown, shown->head.handle);
    frames(2);
    EXPECT_TRUE(shown->head.flags & OF_HIDDEN);
    // The swap is noticed on the next event step. The shown guard then stands where the watched
    // one was, its x and z going from -5 to 5.
    obj_delete(&watched->head);
    frames(1);
    EXPECT_FALSE(shown->head.flags & OF_HIDDEN);
    EXPECT_NEAR(shown->head.position.x, 5.0f, 0.01f);
    EXPECT_NEAR(shown->head.position.z, 5.0f, 0.01f);
}

TEST_F(EntityStateEvents, HealArmourAndProtection)
{
    // One case: before prepares a new guard, the event is switched on and runs for seconds_on, and
    // after checks the guard while the event has not yet been switched off.
    struct row {
        const char* what;
        int32_t type;
        std::vector<level_event_arg> args;
        std::function<void(entity*)> before;
        float seconds_on;
        std::function<void(entity*)> after;
    };
    // The limits in numbers: 50 life plus 30 gives 80 unless the class maximum is lower, 10 armour
    // plus 150 is cut to the class limit, and 10 minus 50 stops at 0 instead of -40.
    const row rows[] = {
        {"heal", 11, {arg_int(30)}, [](entity* e) { e->head.life = 50.0f; }, 0.0f,
         [](entity* e) { EXPECT_FLOAT_EQ(e->head.life, std::min(80.0f, entity_max_life(e))); }},
        {"heal past the maximum", 11, {arg_int(100000)}, [](entity* e) { e->head.life = 1.0f; }, 0.0f,
         [](entity* e) { EXPECT_FLOAT_EQ(e->head.life, entity_max_life(e)); }},
        {"negative heal hurts", 11, {arg_int(-20)}, [](entity* e) { e->head.life = 50.0f; }, 0.0f,
         [](entity* e) { EXPECT_LT(e->head.life, 50.0f); }},
        {"armour is capped", 12, {arg_int(150)}, [](entity* e) { e->armour = 10.0f; }, 0.0f,
         [](entity* e) { EXPECT_FLOAT_EQ(e->armour, ENTITY_CLASS_MAX_ARMOUR); }},
        {"armour is never negative", 12, {arg_int(-50)}, [](entity* e) { e->armour = 10.0f; }, 0.0f,
         [](entity* e) { EXPECT_FLOAT_EQ(e->armour, 0.0f); }},
        {"protection of 0 s lasts", 20, {arg_float(0.0f)}, [](entity*) {}, 5.0f,
         [](entity* e) { EXPECT_TRUE(e->head.flags & OF_INVULNERABLE); }},
        {"protection of 1 s ends", 20, {arg_float(1.0f)}, [](entity*) {}, 1.5f,
         [](entity* e) { EXPECT_FALSE(e->head.flags & OF_INVULNERABLE); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        entity* e = guard();
        r.before(e);
        event_base* ev = event_from_record(r.type, r.args);
        link_object(ev, &e->head);
        event_activate(ev, -1, -1, -1, 1);
        // A time of 0 steps no frames, so the heal and armour rows see the effect of the signal
        // alone.
        seconds(r.seconds_on);
        r.after(e);
        event_activate(ev, -1, -1, -1, 0);
        // For the 0 s row this is what ends the protection; for the 1 s row it has already run
        // out, and off must leave it cleared.
        if (r.type == 20) {
            EXPECT_FALSE(e->head.flags & OF_INVULNERABLE) << "off clears it";
        }
        obj_destroy(&e->head);
    }
}

}  // namespace
