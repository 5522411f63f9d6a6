// The 3D character or static mesh some menu screens show over the 2D menu: a level-list record
// loaded into a memory group of its own (a persistent one for a keeping load, a temporary one
// otherwise; both released at exit), and a small scene of a camera, an ambient light, point
// lights and the model. The main menu and the profiles screen call it. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"
#include "interface/levels_table.h"

#include <cstdint>

struct base_character;
struct character_instance;
struct k3d_mesh;
struct mem_group;

constexpr int32_t MENU_SCENE_LIGHTS = 2;
constexpr int32_t MENU_MODEL_FLAGS = 0x1800;
constexpr float MENU_LIGHT_RADIUS = 20.0f;

struct menu_scene {
    vector3 camera_dir;
    vector3 camera_pos;
    float fov;
    vector3 model_pos;
    matrix3 model_orient;
    float ambient[3];
    int32_t light_count;
    vector3 light_pos[MENU_SCENE_LIGHTS];
    color light_color[MENU_SCENE_LIGHTS];
    float brightness;
};

// A prop hung from the character: its mesh and group, the character's tag and the mesh's own.
struct menu_prop_slot {
    k3d_mesh* mesh;
    mem_group* group;
    int32_t tag;
    int32_t attach;
};

// Loads the record's character (the instance's states stopped, its idle at full weight) and its
// props; 0 on success, -1 when the class is unknown or the character cannot be read (then
// nothing is loaded and *base and *instance are null).
int32_t menu_character_load(const char_display* record, base_character** base, character_instance** instance,
                            menu_prop_slot props[LEVELS_MAX_PROPS], bool keep);
// The same into the caller's groups: with prop groups the load keeps (each group released
// first), without them it goes into group as it is.
int32_t menu_character_load_in(const char_display* record, base_character** base, character_instance** instance,
                               menu_prop_slot props[LEVELS_MAX_PROPS], mem_group* group,
                               mem_group prop_groups[LEVELS_MAX_PROPS]);
// A further instance of a loaded base, its states stopped and its idle at full weight once the
// animation has arrived (null when no instance is free).
character_instance* menu_character_instance(base_character* base, const char* idle);
// The record's mesh (name without extension + ".zqm"); null when it cannot be read.
k3d_mesh* menu_mesh_load(const char* mesh_name, k3d_mesh** out, bool keep);
void menu_character_render(const menu_scene* scene);
void menu_model_draw(const menu_scene* scene, character_instance* instance, k3d_mesh* mesh);
void menu_scene_end(const menu_scene* scene);
void menu_character_release();

// The texture package a record's character loads: the skin entry's when one matches (its index
// in *skin, else -1), else "<mesh>_kcm.peg".
void menu_character_package(int32_t class_index, const char* skin_name, char* out, int32_t size, int32_t* skin);
// The lights the open scene created (tests read them back).
int32_t menu_scene_light(int32_t index);
// Where a mesh hangs so that its own tag (at p in the mesh) sits on a tag at tp with the
// orientation to: the mesh takes the tag's orientation, and its origin is tp less p turned into it.
void menu_attach_pose(const vector3& p, const vector3& tp, const matrix3& to, vector3* position);
