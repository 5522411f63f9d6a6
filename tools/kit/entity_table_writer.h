// entity.tbl and movemodes.tbl, written in the order the readers take their keywords.
#pragma once

#include <array>
#include <string>
#include <vector>

// The two optional fields use their defaults as "leave out" markers, so a caller cannot get an
// explicit factor of 1 or spring of -1 into the table.
struct kit_entity_sphere {
    std::array<float, 3> centre{};
    float radius = 0.5f;
    float damage_factor = 1.0f;   // written only when not 1
    float spring = -1.0f;         // written only when not -1
};

// Name and peg are always written, then one "+Tex" line per texture in list order.
struct kit_entity_skin {
    std::string name;
    std::string peg;
    std::vector<std::string> textures;
};

// One entry of the class table. Fields not marked optional are written even when left at their
// defaults, so changing a default here changes the output of every class that does not set the
// field.
struct kit_entity_class {
    std::string name;
    std::string stinger_name;  // optional
    std::string mesh = "";
    std::array<float, 3> box_max{0.35f, 1.8f, 0.35f};
    std::array<float, 3> box_min{0.35f, 0.0f, 0.35f};
    std::string skeleton;
    float anim_scale = 1.0f;
    std::vector<float> lod_distances;  // optional
    std::string corpse_mesh;           // optional
    std::string movemode = "run";
    float mass = 80.0f;
    std::string material = "flesh";
    std::vector<std::string> flags;
    float collision_radius = 0.5f;
    float collision_damage = 0.0f;
    // Zero counts as a value and is written.
    float movement_radius = -1.0f;  // optional below 0
    float fov = 90.0f;
    float envirosuit = 0.0f;
    float life = 100.0f;
    // While false, min_eye and max_eye are ignored and neither line appears.
    bool eye_limits = false;
    std::array<float, 3> min_eye{-90, -360, 0};
    std::array<float, 3> max_eye{90, 360, 0};
    float max_vel = 5.0f;
    float slow_factor = 1.0f;  // written only when not 1
    float fast_factor = 1.0f;
    float acceleration = 20.0f;
    float max_rot_vel = 3.0f;
    float rot_acceleration = 10.0f;
    std::string default_gun;
    std::vector<std::string> effects;
    std::vector<std::string> coronas;
    std::string attack_style = "";
    float blind_pursuit_time = 5.0f;
    std::string persona;  // optional
    std::string fly_sound;
    // Written only when fly_sound is not empty; min_fly_volume does not depend on it.
    float fly_range = 0.0f, fly_volume = 0.0f;
    float min_fly_volume = 0.0f;
    std::string entity_sounds = "human";
    std::string use;  // optional "$Use:" word
    // Written only together with a non-empty use word.
    float use_radius = 1.0f;
    std::vector<kit_entity_sphere> spheres;
    std::vector<kit_entity_sphere> crouch_spheres;
    std::vector<kit_entity_skin> skins;
    // A value of 0 or more replaces the real count without changing which skins are listed.
    int num_skins = -1;  // below 0: the number of skins
};

// Has no marker values: every field is written whenever the record is passed.
struct kit_entity_mp_override {
    std::vector<std::string> flags;
    float envirosuit = 0.0f, life = 100.0f, max_vel = 8.0f, slow_factor = 1.0f, fast_factor = 1.0f;
    float acceleration = 30.0f, max_rot_vel = 4.0f, rot_acceleration = 10.0f;
};

std::string kit_entity_table_text(const std::vector<kit_entity_class>& classes,
                                  const kit_entity_mp_override* multiplayer = nullptr);

// Elements 0, 1 and 2 of both arrays are the x, y and z axes. An axis left alone is written as
// "none".
struct kit_movemode {
    std::string name;
    std::array<std::string, 3> move{"none", "none", "none"};
    std::array<std::string, 3> rot{"none", "none", "none"};
};
std::string kit_movemodes_table_text(const std::vector<kit_movemode>& modes);
// The demo's modes: run, fall, climb, swim, freelookcam, deadcam, turret.
std::vector<kit_movemode> kit_default_movemodes();
