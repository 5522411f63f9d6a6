// Lights: the table of 256 dynamic lights (free while their type is 0, in use also on the
// active list in order of allocation), the ambient colour, and the current light list handed to
// the device for the object being drawn. Main thread only; light_init runs once from the
// one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_room;

constexpr int32_t LIGHT_MAX = 256;

enum : int32_t {
    LIGHT_FREE = 0,
    LIGHT_POINT = 1,
};

struct light {
    light* next;
    light* prev;
    int32_t owner;
    int32_t type;
    vector3 position;
    vector3 point_b;    // other kinds of light; point lights leave them zero
    vector3 direction;
    int32_t words[2];
    float radius;
    float r, g, b;      // intensity times the given colour
    uint8_t on;
    uint8_t flag;
    int32_t value_a;
    int32_t value_b;
    int32_t references;
    vector3 camera_position;  // set by light_list_apply
    vector3 camera_point_b;
    vector3 camera_direction;
    float radius_squared;
    ::plane planes[6];
    int32_t corners[6];
};

// Console switches lighting and dynamic_lightmaps (nothing reads the second).
extern bool Lighting_enabled;
extern bool Dynamic_lightmaps;
// The current view lights in camera space: light_list_apply fills the camera-space positions
// and light_list_get_info gives them. Set by the renderer that drives the device lights.
extern bool Light_camera_space;

void light_init();
int32_t light_alloc();
int32_t light_create_point(int32_t owner, const vector3* position, float radius, float intensity, float r, float g,
                           float b, uint8_t flag, int32_t a, int32_t b_value);
void light_release(int32_t index);
void light_clear_all();
// Sets the ambient light; the loading screen's character view takes it unless keep_screen is set.
void light_set_ambient(float r, float g, float b, uint8_t keep_screen);
void light_get_ambient(float* r, float* g, float* b);
light* light_get(int32_t index);
void light_get_position(int32_t index, vector3* out);
void light_set_on(int32_t index, bool on);
bool light_is_on(int32_t index);
void light_get_radius(int32_t index, float* unused, float* radius);
int32_t light_active_count();

// The current light list.
void light_list_reset();
void light_list_clear();
// Appends the lights in use, in order of allocation, up to 256 entries in all.
void light_list_all();
int32_t light_list_build(g_room* room, const vector3* position, float radius, int32_t flag_a, int32_t flag_b);
void light_list_apply();
int32_t light_list_count();
bool light_list_valid();
light* light_list_get(int32_t i);
// The menu and loading screens add their own light record and remove it again.
bool light_list_append(light* l);
void light_list_remove(light* l);
void light_list_get_info(int32_t i, vector3* position, float* unused, float* radius, float* r, float* g, float* b,
                         uint8_t* flag);
// The name other subsystems use for listing the lights just created.
inline void light_list_take_created() { light_list_all(); }
// Lights the front-end model renderer added to the extra list; while any, meshes ignore "unlit".
extern int32_t Light_extra_count;
