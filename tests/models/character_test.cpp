// Base characters: records by name and owner, LOD files, attachment points, packages and the
// fatal limits; instances: requests, replacement, the per-frame advance, triggers and the pose.
#include "tests/models/character_fixture.h"

#include "core/console.h"
#include "core/memory.h"
#include "core/timer.h"
#include "models/animation.h"
#include "objects/object.h"
#include "objects/object_pool.h"

#include <cstring>

namespace {

// Checks character records, the instances built over them and the bone transforms those instances
// produce. A name and an owner select a record, which leaves again by unload, group release or
// arena reset. An instance takes animation requests into channels, or into pending slots while the
// data is not loaded, and character_instance_process_anims then promotes, advances, fires triggers
// and prepares the next pose. The pose tests rebuild the expected transforms by hand from sampled
// animations, so they call process_anims, often with zero seconds, before they ask for a bone.
struct BaseChar : character_fixture {};

// With 1 as the second argument the "_b" suffix is cut along with the extension and case is
// ignored, so both files become LODs of the one record "chain".
TEST_F(BaseChar, VariantFilesFillOneRecordAndOwnersKeepTheirOwn)
{
    add_loose("chain_b.zqc", kit_mesh_bytes(chain_character()));
    base_character* a = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(character_load("CHAIN_B.zqc", 1, -1, MEM_TYPE_ARENA_2), a);
    EXPECT_EQ(a->lod_count, 2);
    EXPECT_STREQ(a->name, "chain");
    EXPECT_EQ(a->bone_count, 3);
    // The mask takes in HAS_OWNER although it is not in the expected value, so the check also
    // proves that a load with owner -1 leaves that flag clear.
    EXPECT_EQ(a->flags & (BASE_CHARACTER_LOADED | BASE_CHARACTER_ATTACHMENTS_BUILT | BASE_CHARACTER_HAS_OWNER),
              BASE_CHARACTER_LOADED | BASE_CHARACTER_ATTACHMENTS_BUILT);
    // Without stripping, "_b" names a character of its own.
    base_character* plain = character_load("chain_b.zqc", 0, -1, MEM_TYPE_ARENA_2);
    EXPECT_NE(plain, a);
    EXPECT_STREQ(plain->name, "chain_b");

    // The owner is part of the key: the same file loaded for owner 7 gets a second record of the
    // same name.
    base_character* owned = character_load("chain.zqc", 1, 7, MEM_TYPE_ARENA_2);
    ASSERT_NE(owned, nullptr);
    EXPECT_NE(owned, a);
    EXPECT_TRUE(owned->flags & BASE_CHARACTER_HAS_OWNER);
    EXPECT_EQ(character_find_for_owner("Chain", 7), owned);
    EXPECT_EQ(character_find_for_owner("chain", -1), a);
    EXPECT_EQ(character_find_for_owner("chain", 8), nullptr);
    // A shared record answers for an owner that has none of its own, so owner 8, who got nullptr
    // above, now finds this one, while owner 7 still gets its own record first.
    base_character* shared = character_load("chain_b.zqc", 1, CHARACTER_OWNER_SHARED, MEM_TYPE_ARENA_1);
    EXPECT_EQ(character_find_for_owner("chain", 8), shared);
    EXPECT_EQ(character_find_for_owner("chain", 7), owned);

    // Owned records are not "loaded" for the unowned question and survive the level unload.
    EXPECT_TRUE(character_is_loaded("chain.zqc"));
    // This takes the record of owner -1 away. Owner 7's copy keeps its LOADED flag, yet the name
    // no longer counts as loaded, with or without the extension.
    character_unload_unowned();
    EXPECT_FALSE(character_is_loaded("chain"));
    EXPECT_TRUE(owned->flags & BASE_CHARACTER_LOADED);
    EXPECT_FALSE(character_is_loaded("chain"));
    character_unload(owned);
    // Cleared flags and an owner of -1 leave nothing by which a lookup for owner 7 could still
    // match the slot.
    EXPECT_EQ(owned->flags, 0);
    EXPECT_EQ(owned->owner, -1);
    EXPECT_EQ(character_load("missing.zqc", 1, -1, MEM_TYPE_ARENA_2), nullptr);
}

TEST_F(BaseChar, AttachmentPointsAreTagsThenSpheres)
{
    base_character* b = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->attachment_count, 2);
    // source points into the mesh of LOD 0 instead of holding a copy, so an attachment is good
    // only as long as that LOD's data.
    EXPECT_EQ(b->attachments[0].source, &b->lods[0].mesh.tags[0]);
    EXPECT_EQ(b->attachments[0].bone, 1);
    EXPECT_FLOAT_EQ(b->attachments[0].rest.origin.z, 0.3f);
    EXPECT_EQ(b->attachments[1].source, &b->lods[0].mesh.spheres[0]);
    // A sphere on no bone keeps -1, and its rest transform then serves directly as its model-space
    // transform; the pose test for index 4 relies on this.
    EXPECT_EQ(b->attachments[1].bone, -1);
    EXPECT_FLOAT_EQ(b->attachments[1].rest.origin.y, 1.0f);
    EXPECT_FLOAT_EQ(b->attachments[1].rest.rot.right.x, 1.0f);
}

TEST_F(BaseChar, BonesSkeletonsAndAnimationNames)
{
    base_character* b = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
    // Matches any part of a bone name, so "ine" finds spine. Unlike record and skeleton names, the
    // text is case-sensitive.
    EXPECT_EQ(character_find_bone_containing(b, "ine"), 1);  // spine
    EXPECT_EQ(character_find_bone_containing(b, "head"), 2);
    EXPECT_EQ(character_find_bone_containing(b, "HEAD"), -1);
    EXPECT_FALSE(character_has_anim(b, "idle"));  // no skeleton yet
    character_set_skeleton(b, "CHAIN");
    ASSERT_NE(b->skel, nullptr);
    // An unknown skeleton name leaves the one already set in place instead of clearing it.
    character_set_skeleton(b, "nosuch");
    EXPECT_STREQ(b->skel->name, "chain");
    EXPECT_TRUE(character_has_anim(b, "IDLE"));
    EXPECT_TRUE(character_has_anim(b, "die"));
    // "upper" names a group, not a state or an action, so it does not count as an animation.
    EXPECT_FALSE(character_has_anim(b, "upper"));
    character_set_anim_scale(b, 2.0f);
    EXPECT_FLOAT_EQ(b->anim_scale, 2.0f);
}

TEST_F(BaseChar, NamesAndPackagesStayWithinTheirFields)
{
    std::string longname(80, 'x');
    // The cut at 63 characters falls before the ".zqc" of the 80-letter name, so the file has to
    // be stored without an extension to be found.
    add_loose(std::string(63, 'x'), kit_mesh_bytes(chain_character()));  // the reader cuts file names to 63
    base_character* b = character_load((longname + ".zqc").c_str(), 1, -1, MEM_TYPE_ARENA_2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::strlen(b->name), 63u);
    // A cut name still finds its own record.
    EXPECT_EQ(character_load((longname + ".zqc").c_str(), 1, -1, MEM_TYPE_ARENA_2), b);

    base_character* c = character_load_charanim("chain", "chain", nullptr, -1);
    EXPECT_EQ(c->package_count, 1);
    EXPECT_STREQ(c->packages[0], "chain_kcm.peg");
    EXPECT_EQ(c->lod_count, 1);
    EXPECT_EQ(c->skel, skeleton_find("chain"));
    // The first call already listed chain_kcm.peg, so p1 to p11 fill places 2 to 12 and p12 is the
    // thirteenth: it is loaded, but only the console message tells of it.
    for (int i = 1; i < 13; ++i)
        character_load_charanim("chain", nullptr, ("p" + std::to_string(i) + ".peg").c_str(), -1);
    EXPECT_EQ(c->package_count, 12);
    EXPECT_NE(Console_text.find("p12.peg is loaded but not recorded"), std::string::npos) << Console_text;
    // A package already listed is not loaded again.
    Console_text.clear();
    // p12 never got a place in the list, so asking again goes through the load and the message
    // once more, whereas p3 is found in the list and nothing is printed.
    character_load_charanim("chain", nullptr, "p12.peg", -1);
    EXPECT_NE(Console_text.find("p12.peg is loaded but not recorded"), std::string::npos);
    Console_text.clear();
    character_load_charanim("chain", nullptr, "p3.peg", -1);
    EXPECT_EQ(Console_text, "");
}

TEST_F(BaseChar, CharanimReadsEveryLodInOrder)
{
    add_loose("chain_b.zqc", kit_mesh_bytes(chain_character()));
    add_loose("chain_d.zqc", kit_mesh_bytes(chain_character()));  // after a gap: not read
    // LOD files are tried in letter order until one is missing: chain and chain_b are read,
    // chain_c does not exist, and chain_d is not reached. That gives two LODs.
    base_character* c = character_load_charanim("chain", nullptr, nullptr, 5);
    EXPECT_EQ(c->lod_count, 2);
    EXPECT_EQ(c->owner, 5);
}

TEST_F(BaseChar, LimitsAreFatal)
{
    for (int i = 0; i < MAX_BASE_CHARACTERS + 1; ++i)
        add_loose("c" + std::to_string(i) + ".zqc", kit_mesh_bytes(chain_character()));
    // EXPECT_EXIT runs its block in a child process, so the records filled there do not use up
    // slots here. Files c0 to c47 take every record and c48 is the first without room, which is
    // why the message names it.
    EXPECT_EXIT(
        {
            for (int i = 0; i < MAX_BASE_CHARACTERS + 1; ++i)
                character_load(("c" + std::to_string(i) + ".zqc").c_str(), 1, -1, MEM_TYPE_ARENA_2);
        },
        ::testing::ExitedWithCode(1),
        "Error loading character c48\\.zqc\\.  No more base character room\\.\nPlease up the constance MAX_BASE_CHARACTERS\\.");
    EXPECT_EXIT(character_load_charanim("nosuch", nullptr, nullptr, -1), ::testing::ExitedWithCode(1),
                "Couldn't load character nosuch in charanim\\.tbl file\\.");
    // The chain character brings one tag and one sphere; with 32 more tags that makes 34 points,
    // two above the limit of 32 that the record further down just reaches.
    kit_mesh many = chain_character();
    for (int i = 0; i < 32; ++i)
        many.tags.push_back({"t" + std::to_string(i), -1, {}});
    add_loose("many.zqc", kit_mesh_bytes(many));
    EXPECT_EXIT(character_load("many.zqc", 1, -1, MEM_TYPE_ARENA_2), ::testing::ExitedWithCode(1),
                "many has 34 attachment points");
    many.tags.resize(30);  // 30 tags + 1 sphere + 1 = 32 fits
    many.tags.push_back({"last", -1, {}});
    add_loose("fits.zqc", kit_mesh_bytes(many));
    base_character* fits = character_load("fits.zqc", 1, -1, MEM_TYPE_ARENA_2);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->attachment_count, 32);
}

TEST_F(BaseChar, RecordsReadIntoAGroupGoWithIt)
{
    mem_group group{};
    // A load with MEM_TYPE_GROUP goes to whichever group is current, so the group is set just
    // around the call and taken off again before anything else can allocate from it.
    mem_group_set_current(&group);
    base_character* b = character_load("chain.zqc", 1, -1, MEM_TYPE_GROUP);
    mem_group_set_current(nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(character_is_loaded("chain"));
    // Releasing the group takes the memory under the LODs away, so the record has to stop counting
    // as loaded at the same moment.
    mem_group_release(&group);
    EXPECT_FALSE(character_is_loaded("chain"));
    // A record reused after its group load is not touched by a later release.
    mem_group_set_current(&group);
    b = character_load("chain.zqc", 1, -1, MEM_TYPE_GROUP);
    mem_group_set_current(nullptr);
    // The unload gives the slot back while the group still exists, and the next load takes the
    // same slot with arena memory. The release that follows must not clear it by mistake for the
    // group's old record.
    character_unload(b);
    base_character* again = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
    mem_group_release(&group);
    EXPECT_EQ(again, b);
    EXPECT_TRUE(character_is_loaded("chain"));
}

// A record's LODs read into a level arena go when that arena is reset, whatever its owner: the
// record goes with them, while one read into arena 1 stays.
TEST_F(BaseChar, RecordsReadIntoALevelArenaGoWithItsReset)
{
    add_loose("chain_b.zqc", kit_mesh_bytes(chain_character()));
    base_character* owned = character_load("chain.zqc", 1, 7, MEM_TYPE_ARENA_2);
    // No memory type can be given here, but the record goes with arena 2 below just like the one
    // loaded there explicitly.
    base_character* charanim = character_load_charanim("chain", nullptr, nullptr, 5);
    base_character* kept = character_load("chain_b.zqc", 0, CHARACTER_OWNER_SHARED, MEM_TYPE_ARENA_1);
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(charanim, owned);
    ASSERT_NE(kept, nullptr);
    // Ownership protects a record from character_unload_unowned but not from this: once the arena
    // is reset the LOD data is gone, so the records of owners 7 and 5 are both emptied.
    mem_arena_reset(&Mem_arena_2);
    EXPECT_EQ(owned->flags, 0);
    EXPECT_EQ(charanim->flags, 0);
    EXPECT_EQ(character_find_for_owner("chain", 7), nullptr);
    EXPECT_EQ(character_find_for_owner("chain", 5), nullptr);
    // Owner 9 has no record of its own and finds the shared one. It was loaded without stripping,
    // so its name keeps the "_b".
    EXPECT_EQ(character_find_for_owner("chain_b", 9), kept);
    EXPECT_EQ(kept->lod_count, 1);
}

TEST_F(BaseChar, ConsoleCommands)
{
    character_instance* ci = instance();
    ASSERT_NE(ci, nullptr);
    // The command works through the instances: it sets color_cycling on the one whose character
    // has this name and prints nothing unless the name is unknown.
    console_execute("turn_on_cc chain");
    EXPECT_EQ(Console_text, "");
    EXPECT_EQ(ci->color_cycling, 1);
    console_execute("turn_on_cc nosuch");
    EXPECT_EQ(Console_text, "Unable to find character nosuch\n");
    bool was = High_lod;
    // Without an argument the command flips the flag; with "false" it sets it. The second form
    // also leaves the global off for whatever test runs next.
    console_execute("high_lod");
    EXPECT_NE(High_lod, was);
    console_execute("high_lod false");
    EXPECT_FALSE(High_lod);
}

struct CharInstance : character_fixture {};

TEST_F(CharInstance, ObjectsWearInstancesAndTheirSpheres)
{
    obj_init();
    obj_create_info info;
    obj_create_info_init(&info);
    // The object asks for a .kcm name and still gets chain.zqc, since the extension given is not
    // the one the file is looked up by.
    info.mesh_name = "chain.kcm";
    info.skeleton_name = "chain";
    info.physics_flags = PF_SHAPE;
    game_object* o = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->character, nullptr);
    EXPECT_EQ(o->character->base->skel, skeleton_find("chain"));
    EXPECT_FLOAT_EQ(o->radius, 5.0f);
    // obj_create writes the character's spheres back into the caller's info, so the count is read
    // from there after the call.
    ASSERT_EQ(info.sphere_count, 1);
    EXPECT_FLOAT_EQ(info.spheres[0].radius, 0.4f);
    EXPECT_EQ(character_instance_used_count(), 1);
    // Instances belong to their objects: destroying the objects must return them to the pool, or
    // the used count would stay at 1.
    obj_destroy_level_objects(true);
    EXPECT_EQ(character_instance_used_count(), 0);
}

TEST_F(CharInstance, PoolAndCreation)
{
    base_character* b = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
    std::vector<character_instance*> all;
    for (int i = 0; i < CHARACTER_INSTANCES; ++i)
        all.push_back(character_instance_alloc(b));
    EXPECT_EQ(character_instance_used_count(), CHARACTER_INSTANCES);
    // An empty pool is not fatal. alloc just returns nullptr, and create does the same but also
    // prints a line to the console.
    EXPECT_EQ(character_instance_alloc(b), nullptr);
    EXPECT_EQ(character_instance_create("chain.kcm", "chain", -1, nullptr), nullptr);
    EXPECT_NE(Console_text.find("\nHey by the way I failed to create a character_instance...\n"), std::string::npos);
    // Makes exactly one hole in a full pool, so the next creation can only get this instance, with
    // the fields checked below set afresh.
    character_instance_free(all[5]);
    character_instance* ci = character_instance_create("chain.kcm", "chain", -1, nullptr);
    ASSERT_EQ(ci, all[5]);
    EXPECT_EQ(ci->base->skel, skeleton_find("chain"));
    EXPECT_EQ(ci->pose_stamp, 1);
    EXPECT_EQ(ci->exclusive_channel, -1);
    EXPECT_EQ(ci->texture_overrides[3], -1);
    // The used list is circular, so the node before the head is the tail.
    EXPECT_EQ(character_instance_used_head()->prev, ci);  // appended at the tail
    for (character_instance* i : all)
        character_instance_free(i);
    EXPECT_EQ(character_instance_used_count(), 0);
}

TEST_F(CharInstance, RequestsTakeChannelsOrPendingSlots)
{
    character_instance* ci = instance();
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    EXPECT_EQ(ci->channel_count, 1);
    EXPECT_EQ(anim_find("idle")->references, 1);
    // A repeated request changes the weight of the channel that already plays the animation; it
    // takes neither a second channel nor a second reference.
    character_instance_set_weight(ci, "idle", 0.5f, nullptr);  // the same channel
    EXPECT_EQ(ci->channel_count, 1);
    EXPECT_FLOAT_EQ(ci->channels[0].weight, 0.5f);
    character_instance_set_weight(ci, "nosuch", 1.0f, nullptr);
    EXPECT_EQ(ci->channel_count, 1);

    // Not loaded: queued and pending, promoted once loaded.
    animation* late = anim_find("late0");
    character_instance_set_weight(ci, "late0", 0.25f, nullptr);
    EXPECT_EQ(ci->channel_count, 1);
    EXPECT_EQ(ci->pending[0].anim, late);
    EXPECT_TRUE(anim_is_loading(late));
    character_instance_set_weight(ci, "late0", 0.75f, nullptr);  // the same slot
    EXPECT_FLOAT_EQ(ci->pending[0].weight, 0.75f);
    EXPECT_EQ(ci->pending[1].anim, nullptr);
    // Asking for the data completes the load that the request began. The channel appears only at
    // the next process_anims, and with 0.75, the last weight asked for.
    ASSERT_NE(anim_get_data(late), nullptr);
    character_instance_process_anims(ci, 0.0f);
    EXPECT_EQ(ci->pending[0].anim, nullptr);
    ASSERT_EQ(ci->channel_count, 2);
    EXPECT_EQ(channel_name(ci, 1), "late0");
    EXPECT_FLOAT_EQ(ci->channels[1].weight, 0.75f);
    EXPECT_EQ(late->references, 1);

    // A pending animation that can never load empties at promotion.
    character_instance_play(ci, "lost", 1.0f, false, nullptr);
    EXPECT_NE(ci->pending[0].anim, nullptr);
    // There is no file behind this animation, so its data stays null and the slot can only be
    // emptied, not promoted. Until that happens the time reads 1000, so that a caller waiting for
    // the end does not take it as over; afterwards it reads 0.
    EXPECT_EQ(anim_get_data(anim_find("lost")), nullptr);
    EXPECT_FLOAT_EQ(character_instance_anim_time(ci, "lost", nullptr), 1000.0f);  // still pending
    character_instance_process_anims(ci, 0.0f);
    EXPECT_EQ(ci->pending[0].anim, nullptr);
    EXPECT_FLOAT_EQ(character_instance_anim_time(ci, "lost", nullptr), 0.0f);
    character_instance_free(ci);
    // Freeing the instance gives back the references its channels held, which makes the animation
    // available for eviction again.
    EXPECT_EQ(late->references, 0);
}

// The frame step moves the animations' last-use clock on: a channel started a frame earlier is
// the older, and the full memory gives it up first.
struct FrameCounter : character_fixture {};
TEST_F(FrameCounter, TheAnimationMemoryEvictsTheChannelUsedLongestAgo)
{
    // Leaves idle and walk as the only animations of the fixture still in memory, so the eviction
    // below has just these two to choose from.
    for (const char* n : {"run", "s3", "s4", "s5", "s6", "wave", "nod", "talk", "chat", "die"})
        anim_mem_free(anim_find(n));
    animation* walk = anim_find("walk");
    animation* idle = anim_find("idle");  // first in the table: the pick among equals
    character_instance* ci = instance();
    character_instance_set_weight(ci, "walk", 1.0f, nullptr);
    // Without this step both channels would carry the same last use, and the tie would go to idle,
    // which comes first in the table. walk is started first so that a clock that stands still
    // makes the test fail.
    frametime_update();
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    EXPECT_LT(walk->last_use, idle->last_use);
    character_instance_free(ci);  // neither is held now
    while (anim_mem_blocks_used() < ANIM_BLOCKS) ASSERT_NE(anim_mem_alloc(ANIM_BLOCK_SIZE), nullptr);
    // Every block is taken by now, so this request can succeed only if an unreferenced animation
    // gives up its memory.
    ASSERT_NE(anim_mem_alloc(ANIM_BLOCK_SIZE), nullptr);  // room only by an eviction
    EXPECT_FALSE(anim_is_loaded(walk));
    EXPECT_TRUE(anim_is_loaded(idle));
}

TEST_F(CharInstance, SixChannelsOrSixPendingSlotsRefuseMore)
{
    character_instance* ci = instance();
    for (const char* n : {"idle", "walk", "run", "s3", "s4", "s5"})
        character_instance_set_weight(ci, n, 1.0f, nullptr);
    EXPECT_EQ(ci->channel_count, 6);
    // s6 is loaded but finds no channel, and it must not keep a reference for a request that was
    // refused. With all six channels taken, late0 is not even given a pending slot.
    character_instance_set_weight(ci, "s6", 1.0f, nullptr);
    character_instance_set_weight(ci, "late0", 1.0f, nullptr);
    EXPECT_EQ(ci->channel_count, 6);
    EXPECT_EQ(ci->pending[0].anim, nullptr);
    EXPECT_EQ(anim_find("s6")->references, 0);

    character_instance* other = instance();
    for (int i = 0; i < 7; ++i)
        character_instance_set_weight(other, ("late" + std::to_string(i)).c_str(), 1.0f, nullptr);
    // The first six requests fill the slots in order. The seventh is dropped before its load
    // begins, so late6 must not show as loading.
    for (int i = 0; i < CHARACTER_MAX_PENDING; ++i)
        EXPECT_EQ(other->pending[i].anim, anim_find(("late" + std::to_string(i)).c_str()));
    EXPECT_FALSE(anim_is_loading(anim_find("late6")));
}

TEST_F(CharInstance, ReplacementKeepsAtMostOneMorphPartner)
{
    // before is played in order over the state idle, and after lists the channels that remain
    // behind it. A plain action replaces a plain one: wave, talk, then nod leaves talk and nod.
    // Played over wave and talk, chat replaces talk and keeps wave, but over talk alone it keeps
    // talk as its partner.
    struct replace_case {
        std::vector<const char*> before;
        const char* played;
        std::vector<std::string> after;
    } cases[] = {
        {{}, "wave", {"wave"}},
        {{"wave"}, "nod", {"nod"}},
        {{"wave"}, "talk", {"wave", "talk"}},
        {{"talk"}, "wave", {"talk", "wave"}},
        {{"talk"}, "chat", {"talk", "chat"}},
        {{"wave", "talk"}, "nod", {"talk", "nod"}},
        {{"wave", "talk"}, "chat", {"wave", "chat"}},
        {{"talk", "chat"}, "wave", {"talk", "chat", "wave"}},
        {{"wave"}, "wave", {"wave"}},
    };
    for (const replace_case& c : cases) {
        character_instance* ci = instance();
        // idle is a state, so no action may replace it; it stays in channel 0 in every case.
        character_instance_set_weight(ci, "idle", 1.0f, nullptr);
        for (const char* n : c.before)
            character_instance_play(ci, n, 1.0f, false, nullptr);
        character_instance_play(ci, c.played, 1.0f, false, nullptr);
        std::vector<std::string> expected{"idle"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(channel_names(ci), expected) << c.played;
        // talk and chat carry morph data and are tracked by morph_channel, the others by
        // action_channel. The index has to follow its animation when a replaced channel is removed
        // and later ones move down.
        int32_t named = std::strcmp(c.played, "talk") == 0 || std::strcmp(c.played, "chat") == 0 ? ci->morph_channel
                                                                                               : ci->action_channel;
        ASSERT_GE(named, 0) << c.played;
        EXPECT_EQ(channel_name(ci, named), c.played);
        character_instance_free(ci);
    }
}

TEST_F(CharInstance, ExclusiveActionReplacesAndHoldsItsLastPose)
{
    character_instance* ci = instance();
    character_instance_play(ci, "wave", 1.0f, false, nullptr);
    // The exclusive flag clears out the earlier action, so die lands in channel 0.
    character_instance_play(ci, "die", 1.0f, true, nullptr);
    ASSERT_EQ(channel_names(ci), std::vector<std::string>{"die"});
    EXPECT_EQ(ci->exclusive_channel, 0);
    EXPECT_EQ(ci->action_channel, 0);
    // Half a second is 2400 of die's 4800 ticks. The length of 2.5 comes from its skeleton entry
    // and not from those ticks, which last one second.
    character_instance_process_anims(ci, 0.5f);
    EXPECT_FLOAT_EQ(character_instance_anim_time(ci, "die", nullptr), 0.5f);
    EXPECT_FLOAT_EQ(character_anim_length(ci, "die", nullptr), 2.5f);
    // 0.5 + 0.75 seconds runs past the end at one second, so the tick is held at 4800 and finished
    // is set instead of the channel being removed.
    character_instance_process_anims(ci, 0.75f);
    EXPECT_EQ(ci->finished, 1);
    EXPECT_EQ(ci->channels[0].tick, 4800);
    EXPECT_FLOAT_EQ(character_instance_anim_time(ci, "die", nullptr), 0.0f);
    int16_t stamp = ci->pose_stamp;
    character_instance_play(ci, "nod", 1.0f, false, nullptr);
    // While the last pose is held, a new action is refused and the stamp does not move, so bones
    // already posed stay valid. character_instance_clear_actions ends the hold.
    character_instance_process_anims(ci, 0.5f);
    EXPECT_EQ(channel_names(ci), std::vector<std::string>{"die"});
    EXPECT_EQ(ci->pose_stamp, stamp);
    character_instance_clear_actions(ci);
    EXPECT_EQ(ci->channel_count, 0);
    EXPECT_EQ(ci->finished, 0);
    character_instance_play(ci, "nod", 1.0f, false, nullptr);
    EXPECT_EQ(channel_names(ci), std::vector<std::string>{"nod"});
}

TEST_F(CharInstance, ActionsEndStopsAndPrunes)
{
    character_instance* ci = instance();
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    character_instance_play(ci, "wave", 1.0f, false, nullptr);
    character_instance_process_anims(ci, 0.001f);
    EXPECT_EQ(ci->channels[1].tick, 4);  // 4.8 ticks, truncated
    // The tick is stored whole and the fraction is not carried over: 4 + 4.8 is cut to 8, where
    // two steps added before cutting would give 9.
    character_instance_process_anims(ci, 0.001f);
    EXPECT_EQ(ci->channels[1].tick, 8);
    character_instance_play(ci, "wave", 1.0f, false, nullptr);  // restarts
    EXPECT_EQ(ci->channels[1].tick, 0);
    // 1.1 seconds are 5280 ticks, past wave's 4800. An action that is not exclusive loses its
    // channel at its end, while a state goes on.
    character_instance_process_anims(ci, 1.1f);
    EXPECT_EQ(channel_names(ci), std::vector<std::string>{"idle"});
    EXPECT_EQ(ci->action_channel, -1);
    EXPECT_EQ(ci->heaviest_state, 0);

    character_instance_set_weight(ci, "walk", 1.0f, nullptr);
    // false only marks the states: the weight stays until another state is requested, so the
    // figure does not drop to no pose at once. true, further down, takes the weight to 0
    // immediately.
    character_instance_stop_states(ci, false);
    EXPECT_TRUE(ci->channels[0].flags & ANIM_CHANNEL_STOP);
    character_instance_set_weight(ci, "run", 1.0f, nullptr);  // stopped channels fall to 0
    EXPECT_EQ(ci->channels[0].weight, 0.0f);
    character_instance_set_weight(ci, "run", 1.0f, nullptr);
    character_instance_prune_channels(ci);
    EXPECT_EQ(channel_names(ci), std::vector<std::string>{"run"});
    character_instance_stop_states(ci, true);
    EXPECT_EQ(ci->channels[0].weight, 0.0f);
    character_instance_play(ci, "nod", 1.0f, false, nullptr);
    // Stopping gives up action_channel at once, but the channel itself stays until the prune,
    // which then takes nod and the silenced run together.
    character_instance_stop(ci, "nod", nullptr);
    EXPECT_EQ(ci->action_channel, -1);
    character_instance_prune_channels(ci);
    EXPECT_EQ(ci->channel_count, 0);
}

TEST_F(CharInstance, StatesShareOnePhaseAndTriggersFireOnce)
{
    character_instance* ci = instance();
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    character_instance_set_weight(ci, "walk", 1.0f, nullptr);
    character_instance_process_anims(ci, 1.0f / 64);  // 75 ticks
    // Both states have weight 1, so the shared phase advances by the mean of their own steps:
    // 75/4800 = 0.015625 and 75/9600 = 0.0078125 give 0.01171875. Each tick is then the phase
    // times its own length, cut to 56 for idle and 112 for walk.
    EXPECT_FLOAT_EQ(ci->phase, 75.0f * (1.0f / 4800 + 1.0f / 9600) / 2);
    EXPECT_EQ(ci->channels[0].tick, static_cast<int32_t>(4800 * ci->phase));
    EXPECT_EQ(ci->channels[1].tick, static_cast<int32_t>(9600 * ci->phase));
    // With walk gone, the phase advances by idle's step alone, exactly 75 ticks of 4800, which the
    // cases below count on.
    character_instance_set_weight(ci, "walk", 0.0f, nullptr);
    character_instance_prune_channels(ci);

    // A trigger fires when the old tick is below it and the new tick has reached it. For step at
    // 2400 the first three cases go 2250 to 2325, 2325 to 2400 and 2400 to 2475, so only the
    // second fires. The last goes from 4726 past 4800 and wraps to 1, which passes both end and
    // loop.
    struct trigger_case {
        float phase_before;
        bool step, loop, end;
    } cases[] = {
        {0.5f - 2 * 75.0f / 4800, false, false, false},  // old tick below, new tick below 2400
        {0.5f - 75.0f / 4800, true, false, false},       // new tick exactly 2400
        {0.5f, false, false, false},                     // old tick exactly 2400
        {1.0f - 74.0f / 4800, false, true, true},        // wraps: old below 4800, 0 below the new tick
    };
    for (const trigger_case& c : cases) {
        character_instance_set_phase(ci, c.phase_before, true);
        character_instance_process_anims(ci, 0.0f);  // places the old tick
        // The step of zero seconds may itself cross triggers on the way to the chosen phase;
        // clearing them leaves only those of the measured step.
        character_instance_clear_triggers(ci);
        character_instance_process_anims(ci, 1.0f / 64);
        EXPECT_EQ(character_instance_trigger_fired(ci, "step"), c.step) << c.phase_before;
        EXPECT_EQ(character_instance_trigger_fired(ci, "loop"), c.loop) << c.phase_before;
        EXPECT_EQ(character_instance_trigger_fired(ci, "end"), c.end) << c.phase_before;
        EXPECT_FALSE(character_instance_trigger_fired(ci, "step"));  // reported once
        EXPECT_FALSE(character_instance_trigger_fired(ci, "STEP"));
    }
    // Without the force argument a phase is not taken over while a state is already playing.
    character_instance_set_phase(ci, 0.9f, false);
    EXPECT_NE(ci->phase, 0.9f);
}

struct CharPose : character_fixture {
    character_instance* ci = nullptr;

    void SetUp() override
    {
        character_fixture::SetUp();
        ci = instance();
    }

    // The sampled local transform of one bone of one animation, translation scaled.
    static void sample(const char* file, int32_t bone, quat* q, vector3* t, float scale = 1.0f)
    {
        // Tick 0 is good for any moment, because the fixture's animations hold the same value from
        // first key to last.
        animation* a = anim_find(file);
        anim_sample_rotation(a, q, bone, 0);
        anim_sample_translation(a, t, bone, 0);
        *t = {t->x * scale, t->y * scale, t->z * scale};
    }

    static void expect_near(const matrix43& a, const matrix43& b, const char* what)
    {
        // Reads the transform as 12 floats in a row, nine of rotation and then three of origin, so
        // matrix43 has to keep that layout without padding.
        const float* x = &a.rot.right.x;
        const float* y = &b.rot.right.x;
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(x[i], y[i], 1e-4f) << what << " element " << i;
    }

    // Chains locals: root, then each child after its parent.
    static void chain(const matrix43 local[3], matrix43 posed[3], vector3 root_offset = {})
    {
        // The offset is added to the root alone; the children receive it through their parent, so
        // adding it to them as well would count it twice.
        posed[0] = local[0];
        posed[0].origin = {posed[0].origin.x + root_offset.x, posed[0].origin.y + root_offset.y,
                           posed[0].origin.z + root_offset.z};
        transform_multiply(&posed[1], &local[1], &posed[0]);
        transform_multiply(&posed[2], &local[2], &posed[1]);
    }
};

TEST_F(CharPose, OneTwoAndThreeContributions)
{
    // The scale applies to translations and leaves rotations alone, as the factor handed to sample
    // does.
    character_set_anim_scale(ci->base, 2.0f);
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    ci->root_offset = {0, 0, 5};
    character_instance_process_anims(ci, 0.0f);
    matrix43 local[3], posed[3], got;
    for (int b = 0; b < 3; ++b) {
        quat q;
        vector3 t;
        sample("idle", b, &q, &t, 2.0f);
        transform_from_quat(&local[b], &q, &t);
    }
    chain(local, posed, {0, 0, 5});
    // Asks for the last bone first, so its parents have to be posed on demand; starting at the
    // root would hide a missing parent.
    for (int b = 2; b >= 0; --b) {
        character_instance_compute_bone(ci, &got, b);
        expect_near(got, posed[b], "one");
    }
    // The root offset is used up by that pose.
    character_instance_process_anims(ci, 0.0f);
    character_instance_compute_bone(ci, &got, 0);
    EXPECT_NEAR(got.origin.z, local[0].origin.z, 1e-5f);

    // Two: slerp by the second's normalised weight, translations summed by weight.
    character_set_anim_scale(ci->base, 1.0f);
    // Weights 1 and 3 normalise to 0.25 and 0.75, the factors used in the slerp and the sum below.
    character_instance_set_weight(ci, "walk", 3.0f, nullptr);
    character_instance_process_anims(ci, 0.0f);
    for (int b = 0; b < 3; ++b) {
        quat qa, qb, q;
        vector3 ta, tb;
        sample("idle", b, &qa, &ta);
        sample("walk", b, &qb, &tb);
        quat_slerp(&q, &qa, &qb, 0.75f);
        quat_normalize(&q);
        vector3 t{0.25f * ta.x + 0.75f * tb.x, 0.25f * ta.y + 0.75f * tb.y, 0.25f * ta.z + 0.75f * tb.z};
        transform_from_quat(&local[b], &q, &t);
    }
    chain(local, posed);
    character_instance_compute_bone(ci, &got, 2);
    expect_near(got, posed[2], "two");

    // Three: a running slerp from the identity.
    character_instance_set_weight(ci, "run", 4.0f, nullptr);
    character_instance_process_anims(ci, 0.0f);
    for (int b = 0; b < 3; ++b) {
        const char* files[] = {"idle", "walk", "run"};
        float w[] = {1.0f / 8, 3.0f / 8, 4.0f / 8};
        quat r = Quat_identity;
        vector3 t{};
        float running = 0;
        for (int i = 0; i < 3; ++i) {
            quat q, next;
            vector3 ti;
            sample(files[i], b, &q, &ti);
            running += w[i];
            // Dividing by the running sum gives each animation its share of what has been mixed so
            // far: the factors are 1, then 0.375 / 0.5 = 0.75, then 0.5 / 1 = 0.5. The first
            // factor of 1 replaces the identity entirely, so the starting value leaves no trace.
            quat_slerp(&next, &r, &q, w[i] / running);
            r = next;
            t = {t.x + w[i] * ti.x, t.y + w[i] * ti.y, t.z + w[i] * ti.z};
        }
        quat_normalize(&r);
        transform_from_quat(&local[b], &r, &t);
    }
    chain(local, posed);
    character_instance_compute_bone(ci, &got, 2);
    expect_near(got, posed[2], "three");
}

TEST_F(CharPose, ActionBoneWeightsScaleTheStates)
{
    // wave's bone weights: 10, 5, 0.
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    // An action's bone weight w scales the states on that bone by 1 - w / 10: 10 silences them, 5
    // halves them and 0 leaves them whole.
    character_instance_play(ci, "wave", 1.0f, false, nullptr);
    character_instance_process_anims(ci, 0.0f);
    matrix43 local[3], posed[3], got;
    quat qi, qw, q;
    vector3 ti, tw;
    sample("wave", 0, &qw, &tw);
    transform_from_quat(&local[0], &qw, &tw);  // the states are silenced
    sample("idle", 1, &qi, &ti);
    sample("wave", 1, &qw, &tw);
    quat_slerp(&q, &qi, &qw, 5.0f / 5.5f);  // state 1 x 0.5 against action 5
    quat_normalize(&q);
    // idle moves bone 1 by (2, 0, 0) and wave by (0, 1, 0), so with weights 0.5 and 5 the result
    // is about (0.18, 0.91, 0).
    vector3 t{(0.5f * ti.x + 5 * tw.x) / 5.5f, (0.5f * ti.y + 5 * tw.y) / 5.5f, (0.5f * ti.z + 5 * tw.z) / 5.5f};
    transform_from_quat(&local[1], &q, &t);
    sample("idle", 2, &qi, &ti);
    transform_from_quat(&local[2], &qi, &ti);  // the action leaves bone 2 alone
    chain(local, posed);
    for (int b = 0; b < 3; ++b) {
        character_instance_compute_bone(ci, &got, b);
        expect_near(got, posed[b], "bone");
    }
}

TEST_F(CharPose, AttachmentsQueriesAndOnePosePerStamp)
{
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    character_instance_process_anims(ci, 0.0f);
    int32_t before = Character_bones_posed;
    matrix43 spine, tag, expected, got;
    // Indices from the bone count up mean attachments, so 3 is the first tag. It needs the spine
    // and its parent, two bones; the head then adds a third, and asking for the spine again costs
    // nothing under the same stamp.
    character_instance_compute_bone(ci, &tag, 3);  // the tag on the spine
    EXPECT_EQ(Character_bones_posed - before, 2);
    character_instance_compute_bone(ci, &got, 2);
    character_instance_compute_bone(ci, &spine, 1);
    EXPECT_EQ(Character_bones_posed - before, 3);
    transform_multiply(&expected, &ci->base->attachments[0].rest, &spine);
    expect_near(tag, expected, "tag");
    character_instance_compute_bone(ci, &got, 4);  // the sphere on no bone
    expect_near(got, ci->base->attachments[1].rest, "sphere");

    // Indices outside the bones and points give the identity.
    matrix43 identity;
    transform_identity(&identity);
    // Three bones and two attachments make 0 to 4 the valid indices, so 5 is the first one past
    // the end.
    for (int32_t index : {-1, 5, 40}) {
        character_instance_compute_bone(ci, &got, index);
        expect_near(got, identity, "outside");
    }

    EXPECT_EQ(character_instance_root_bone(ci), 0);
    // One index space serves attachments and bones: the tag is 3, the sphere 4, and head, which is
    // no attachment, falls back to bone 2.
    EXPECT_EQ(character_instance_find_tag(ci, "PRIMARY_WEAPON_1"), 3);
    EXPECT_EQ(character_instance_find_tag(ci, "chest"), 4);
    EXPECT_EQ(character_instance_find_tag(ci, "head"), 2);
    EXPECT_EQ(character_instance_find_tag(ci, "nosuch"), -1);
    EXPECT_EQ(character_instance_sphere_count(ci), 1);
    vector3 c;
    float r = 0;
    EXPECT_FALSE(character_instance_get_sphere(ci, 1, &c, &r));
    ASSERT_TRUE(character_instance_get_sphere(ci, 0, &c, &r));
    EXPECT_FLOAT_EQ(c.y, 1.0f);
    EXPECT_FLOAT_EQ(r, 0.4f);
    vector3 p;
    matrix3 m;
    matrix3 turn;
    matrix_identity(&turn);
    // A quarter turn about y. The sphere's centre (0, 1, 0) lies on that axis and does not move,
    // so only the position is added and the result is (10, 1, 0).
    turn = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    vector3 at{10, 0, 0};
    character_instance_get_tag_world(ci, 4, &turn, &at, &m, &p);
    EXPECT_NEAR(p.x, 10, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);
    vector3 mn, mx;
    character_instance_get_bbox(ci, &mn, &mx);
    EXPECT_FLOAT_EQ(mx.x, 5.0f);
    character_instance_get_bsphere(ci, &c, &r);
    EXPECT_FLOAT_EQ(r, 5.0f);
    EXPECT_TRUE(character_instance_has_anim(ci, "walk"));
    EXPECT_FALSE(character_instance_has_anim(ci, "nosuch"));
}

} // namespace
