// Floor graphics/ (on core/): device and drawing; asks above via Gr_device_calls, Gr_head_calls, Gr_d3d_close_while_lost.
// The Direct3D 8 layer: loading the library, the adapter check that game main runs before
// any window work, and the device that the platform start creates through gr_init: its
// fallbacks and required-feature checks, the report "zqd3d.id", one open scene between
// frames, present with the lost-device cycle, mode changes, restore and close.
// Main thread only. Everything else in graphics reaches the device through gr_d3d_device.
#pragma once

#include "core/async_read.h"
#include "core/hash_table.h"
#include "platform/d3d8/d3d8.h"

#include <cstdint>

struct gr_d3d_device_record {
    d3d8_root* d3d;
    d3d8_device* device;
    int32_t adapter_index = -1;     // until first asked
    d3d_adapter_identifier identifier;
    d3d_caps caps;
    d3d_present_parameters parameters;
    int32_t screen_format;
    d3d_display_mode desktop_mode;
    void* window;
    d3d_rect client_rect;           // client coordinates: the present rectangle
    d3d_rect screen_rect;           // the client area in screen coordinates
    int32_t ready;
    int32_t scene_count;
    uint32_t scene_start;           // microseconds
    uint8_t windowed;
    uint8_t voodoo2;
    uint8_t multitexture;
    uint8_t modulate_2x;
    uint8_t stencil_in_depth;
    uint8_t guard_band_unusable;
    uint8_t wireframe;
    uint8_t system_memory_buffers;
    uint8_t projection_mode;        // never set
    int32_t pow2_textures;
    int32_t square_textures;
    int32_t min_texture_width, min_texture_height;
    int32_t max_texture_width, max_texture_height;
    int32_t fog_caps;               // 2 vertex fog, else -1
    uint8_t paletted_textures;
    uint8_t outline;
    uint8_t formats_filled;
    hash_table_int<int32_t> formats;
};
extern gr_d3d_device_record gr_d3d_device;

extern uint8_t gr_d3d_motion_blur_ok;
extern uint8_t gr_d3d_dot3_available;
extern bool D3D_VSync;
extern bool D3D_always_block_for_vsync;
// The handles of the four default bitmaps loaded at device set-up.
extern int32_t Gr_d3d_default_bitmaps[4];

// The sleep of the lost-device wait (os_sleep); tests put their own in to end the wait.
extern void (*Gr_d3d_lost_sleep)(int ms);
// What a close request during the lost-device wait asks of the program before it exits:
// release the interface and shut the systems down. The spine installs it; null just exits.
extern void (*Gr_d3d_close_while_lost)();

// What the device and the view ask of the floors above: the shadow render target made at
// set-up, dropped and made again around a reset; the level's far-clip table read once the
// device is ready; the world's dynamic buffers made again after a reset; the light list a new
// view empties; whether the frame's clear takes the level's fog colour (the level asks for it, no
// cutscene or loading screen is up and the main player lives) and the fog set-up that puts that
// colour in gr_screen. The spine installs it at start-up; a null member does nothing (no shadow
// target, a black clear).
struct gr_device_calls {
    void (*shadow_create_target)();
    bool (*shadow_target_exists)();
    void (*shadow_release_target)();
    void (*far_clip_read_table)();
    void (*dynamic_buffers_on_reset)();
    void (*light_list_clear)();
    bool (*fog_clear_wanted)();
    void (*fog_clear_setup)();
};
extern gr_device_calls Gr_device_calls;

bool gr_d3d_load_library();
bool gr_d3d_check_adapter(bool use_adapter_0);
// The Direct3D object made by gr_d3d_load_library (null before).
d3d8_root* gr_d3d_object();
int32_t gr_d3d_adapter_index();
// back_buffer_format -1 derives it from the bit depth; the flag and spare are not read.
void gr_d3d_create_device(void* window, int32_t renderer_flag, int32_t spare, int32_t back_buffer_format);
int32_t gr_d3d_choose_multisample(int32_t depth_format);
void gr_d3d_post_create();
void gr_d3d_read_device_caps();
void gr_d3d_present();
void gr_d3d_begin_scene();
void gr_d3d_end_scene();
void gr_d3d_restore();
bool gr_d3d_change_mode(int32_t width, int32_t height, int32_t* old_width, int32_t* old_height);
void gr_d3d_close();
void gr_d3d_set_projection();
void gr_d3d_apply_fog();
bool gr_d3d_texture_format_ok(int32_t format);
int32_t gr_d3d_first_supported_format(const int32_t* list, int32_t count);
void gr_d3d_write_report();
void gr_d3d_release_targets();
void gr_d3d_recreate_targets();
