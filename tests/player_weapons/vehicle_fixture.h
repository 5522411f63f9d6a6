// The vehicle guns on the test clock: the main player's entity at the origin facing +z, a target
// ahead that counts the bullets by the damage it takes, the hull clutter types on a small mesh
// (and the third-person pistol with its two tags), and 10 ms frames.
#pragma once

#include <cstring>

#include "entities/entity_class.h"
#include "objects/clutter.h"
#include "player_fixture.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_projectile.h"
#include "tests/models/models_fixture.h"
#include "models/animation.h"
#include "models/character.h"
#include "tools/kit/fp_model_writer.h"
#include "tools/kit/mesh_writer.h"

// SetUp puts the mesh and model files in place first, then resets the entity ring and projectiles,
// then fills the clutter types, and creates the bodies last. The gun itself is left to each
// derived fixture, which must set g before calling run().
struct vehicle_fixture : player_fixture_on<mesh_fixture> {
    entity_class target_class{};
    entity* owner = nullptr;
    entity* target = nullptr;
    gun* g = nullptr;
    // These are indices into Clutter_types and must keep the order of the names in hull_types().
    static constexpr int32_t TANK_HULL = 0, CHOPPER_HULL = 1, LOCKABLE = 2;

    void SetUp() override
    {
        player_fixture_on<mesh_fixture>::SetUp();
        add_loose("box.zqm", kit_mesh_bytes(small_mesh(false)));
        add_loose("wep_pistol.zqm", kit_mesh_bytes(small_mesh(true)));
        fp_models();
        entity_ring_reset();
        proj_init();
        wproj_level_start();
        hull_types();
        owner = body({0, 0, 0});
        main_with(owner);
        owner->head.flags |= OF_PLAYER;
        target_class.box_min = {1.0f, 1.0f, 1.0f};
        target_class.box_max = {1.0f, 2.0f, 1.0f};
        // The life is far beyond what a test can shoot away, so the target survives and bullets()
        // can work from what is missing.
        target = body({0, 0, 6}, 1e6f);
        target->cls = &target_class;
        target->head.team = 1;
        target->max_life[0] = 1e6f;
    }
    void TearDown() override
    {
        // The gun goes first, while its owner still exists, and the clutter types are dropped
        // after the objects that use them. A null g is accepted, for tests that freed the gun
        // themselves.
        gun_free(g);
        g = nullptr;
        obj_destroy_all();
        Clutter_type_count = 0;
        entity_ring_reset();
        player_fixture_on<mesh_fixture>::TearDown();
    }
    static void hull_types()
    {
        const char* const names[] = {"FP_Tank", "FP_Chopper", "radar_dish"};
        for (int32_t i = 0; i < 3; ++i) {
            // The types are global, so each record is cleared before it is filled and nothing is
            // carried over from an earlier test.
            Clutter_types[i] = clutter_type{};
            std::strcpy(Clutter_types[i].class_name, names[i]);
            std::strcpy(Clutter_types[i].mesh_name, "box.k3d");
            Clutter_types[i].life = 7500.0f;
            Clutter_types[i].radius = 1.0f;
            // Sounds and effects are set to -1 for none, since zero could be taken for a valid
            // index.
            Clutter_types[i].ambient_sound_handle = -1;
            Clutter_types[i].use_sound = Clutter_types[i].explode_effect = -1;
        }
        Clutter_types[LOCKABLE].flags = CLUTTER_STINGER_TARGET;
        Clutter_type_count = 3;
    }
    // The kit's vehicle gun models with their skeletons and animations, as the demo ships them.
    void fp_models()
    {
        const struct {
            const char *file, *skeleton, *kind;
        } models[] = {{"fp_tank", "Tank_mg", "tank_mg"},
                      {"fp_tank_2", "Tank_cannon", "tank_cannon"},
                      {"fp_groundturret", "Ground_Turret", "ground"},
                      {"fp_turret_guns", "Chopper_Turret", "chopper"}};
        std::vector<kit_skeleton> skeletons;
        std::vector<std::string> anims;
        // Each model adds its mesh and animation files, and collects its skeleton and animation
        // names for use after the loop.
        for (const auto& m : models) {
            const kit_fp_model model = kit_fp_vehicle_make(m.file, m.skeleton, m.kind);
            add_loose(std::string(m.file) + ".zqc", kit_mesh_bytes(model.mesh));
            for (const auto& [file, anim] : model.anims) {
                add_loose(file + ".zqa", kit_anim_bytes(anim));
                anims.push_back(file);
            }
            skeletons.push_back(model.skeleton);
        }
        // One table has to describe all four skeletons, so it is written once they are collected.
        // It must be in place before anim_init, the animations load after that, and the characters
        // are set up last.
        const std::string table = kit_skeleton_table_text(skeletons);
        add_loose("skeleton.tbl", std::vector<uint8_t>(table.begin(), table.end()));
        anim_init();
        for (const std::string& a : anims) anim_load(a.c_str(), nullptr);
        character_init();
    }
    // A quad with a body sphere; the pistol's carries "muzzle_1" ahead of "grip_1".
    static kit_mesh small_mesh(bool pistol)
    {
        kit_mesh m;
        m.spheres = {{"body", -1, {0, 0, 0}, 0.5f}};
        if (pistol) {
            kit_mesh_tag muzzle, grip;
            muzzle.name = "muzzle_1";
            muzzle.position = {0, 0.03f, 0.2f};
            grip.name = "grip_1";
            grip.position = {0, -0.06f, -0.1f};
            m.tags = {muzzle, grip};
        }
        kit_mesh_lod lod;
        lod.name = pistol ? "pistol" : "box";
        lod.textures = {"box.tga"};
        lod.batches = {kit_quad_batch(0.0f)};
        // The bounds are fitted from the batches, so this comes after they are filled and before
        // the level of detail is copied into the mesh.
        kit_mesh_fit_bounds(&lod);
        m.lods.push_back(lod);
        return m;
    }
    // Creates clutter of one of the three types, by default two units below the origin where the
    // owner stands. The result can be null if creation fails, so callers that depend on it should
    // check.
    clutter_object* hull(int32_t type, const vector3& at = {0, -2, 0})
    {
        matrix3 identity;
        matrix_identity(&identity);
        clutter_object* c = clutter_create(type, OBJ_HANDLE_NONE, &at, &identity);
        // The create call takes no room, so the object is placed in the fixture's room here.
        if (c != nullptr) c->head.room = room;
        return c;
    }
    // The bullets the target took since last asked, by the damage of one.
    int32_t bullets(float damage_each)
    {
        // With 40 damage a bullet, a life of 999800 means 200 taken and gives 5. Adding a half
        // rounds to the nearest count and absorbs float error, since floats just below a million
        // are 0.0625 apart. Restoring the life makes the next call count from zero.
        const float taken = 1e6f - target->head.life;
        target->head.life = 1e6f;
        return static_cast<int32_t>(taken / damage_each + 0.5f);
    }
    void run(int ms)
    {
        // Time moves in whole 10 ms frames, so a length that is no multiple of 10 is rounded up.
        // The clock advances before the gun is processed, and the frame time in seconds must match
        // the 10 ms step.
        for (int t = 0; t < ms; t += 10) {
            advance(10);
            Frametime = Frametime_unscaled = 0.01f;
            g->gun_process();
        }
    }
};
