// The Direct3D device of the game: creation with its depth and multisample fallbacks and the
// vendor adjustments, the required-feature checks, default states, the report file, the
// scene bracket, present with the lost-device cycle, restore, mode change and close.
#include "graphics/gr_d3d.h"

#include "core/config_store.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "graphics/sprite_batch.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_envmap.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "platform/os/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs one Direct3D 8 device, whose handles, capabilities, present parameters and scene state sit
// in a single record shared by the functions here. The library object comes first; creation then
// tries depth formats in turn, sets the default states, writes the report, makes buffers and
// textures and opens a scene. From then on a frame is drawn into a scene that is already open:
// present ends it, shows the picture, waits while the device is lost, resets it when that becomes
// possible and begins the next scene. A reset drops the device's states, so restore repeats the
// default set-up and then rebuilds buffers, render targets and palettes. Close releases the device
// before the object that made it.
gr_d3d_device_record gr_d3d_device;
// Starts at 1 and is only cleared by gr_d3d_post_create, so a restore cannot turn it back on. The
// frame cap in gr_d3d_present depends on it too.
uint8_t gr_d3d_motion_blur_ok = 1;
// Stays 1 unless gr_d3d_read_device_caps gets an answer that rules the operation out; a failed
// query leaves it alone.
uint8_t gr_d3d_dot3_available = 1;
bool D3D_VSync = true;
bool D3D_always_block_for_vsync = false;
int32_t Gr_d3d_default_bitmaps[4] = {-1, -1, -1, -1};
void (*Gr_d3d_lost_sleep)(int ms) = os_sleep;
void (*Gr_d3d_close_while_lost)() = nullptr;
gr_device_calls Gr_device_calls;

constexpr uint32_t VENDOR_NVIDIA = 0x10DE;
constexpr uint32_t VENDOR_ATI = 0x1002;
// 5 MiB, compared with the texture memory still free once the device exists, when the screen and
// depth buffers are already taken out. That is why it is lower than the 8 MB named in the refusal.
constexpr uint32_t MIN_TEXTURE_MEMORY = 5242880;
// 33366 microseconds from one scene start, which holds the capped rate just under 30 frames a
// second.
constexpr int32_t FRAME_CAP_MICROSECONDS = 2 * 16683;

CONSOLE_BOOL(Cmd_cap_framerate_to_vsync, "cap_framerate_to_vsync", D3D_VSync);
CONSOLE_BOOL(Cmd_always_block_for_vsync, "always_block_for_vsync", D3D_always_block_for_vsync);

static void outline_command()
{
    if (!Console_run || !gr_d3d_device.device)
        return;
    // The flag still holds the old mode here: 0 asks for wireframe and is then flipped to 1, so
    // the next call asks for solid.
    d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_FILLMODE,
                                 gr_d3d_device.outline ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
    gr_d3d_device.outline = !gr_d3d_device.outline;
}
CONSOLE_COMMAND(Cmd_outline, "outline", "Toggle D3D Outline Mode", outline_command);

// Repeated calls keep the object that exists. After gr_d3d_close has nulled the pointer, a call
// makes a new one. Failure goes to fatal_error, so callers do not see false.
bool gr_d3d_load_library()
{
    if (gr_d3d_device.d3d)
        return true;
    gr_d3d_device.d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!gr_d3d_device.d3d)
        fatal_error("Direct3D could not be started: no OpenGL 2.1 context is available.");
    return true;
}

d3d8_root* gr_d3d_object() { return gr_d3d_device.d3d; }

// The answer is worked out once and kept; -1 means not asked yet. With a configured number the
// Direct3D object must already exist, because the adapter count is asked of it.
int32_t gr_d3d_adapter_index()
{
    if (gr_d3d_device.adapter_index != -1)
        return gr_d3d_device.adapter_index;
    gr_d3d_device.adapter_index = 0;
    if (config_has_key(&Config_store, "Adapter_number")) {
        int32_t wanted = config_get_int(&Config_store, "Adapter_number");
        if (wanted < 0)
            wanted = 0;
        // A number past the last adapter, or one that fails its check, falls back to 0. With two
        // adapters, 1 is taken if it passes, 5 becomes 0 and -3 was already raised to 0. Adapter 0
        // is taken without the check.
        bool ok = static_cast<uint32_t>(wanted) < d3d8_get_adapter_count(gr_d3d_device.d3d) &&
                  (wanted == 0 || gr_d3d_check_adapter_number(static_cast<uint32_t>(wanted)));
        gr_d3d_device.adapter_index = ok ? wanted : 0;
    }
    return gr_d3d_device.adapter_index;
}

// Steps down from the configured level until a sample type works for both the back buffer format
// and the given depth format, since the two surfaces are used together. The result goes into the
// shared parameters, so it must run again whenever the depth format changes and before the device
// is created.
int32_t gr_d3d_choose_multisample(int32_t depth_format)
{
    d3d_present_parameters& pp = gr_d3d_device.parameters;
    int32_t level = static_cast<int32_t>(gr_detail_get(GR_DETAIL_FSAA));
    // Indexed by level: level 3 tries 16 samples, then 4, then 2. Level 0, or one above 3, skips
    // the loop and leaves multisampling off.
    static const int32_t Types[] = {0, 2, 4, 16};
    int32_t type = 0;
    uint32_t adapter = static_cast<uint32_t>(gr_d3d_adapter_index());
    while (level > 0 && level <= 3) {
        int32_t candidate = Types[level];
        if (d3d8_check_device_multisample_type(gr_d3d_device.d3d, adapter, D3DDEVTYPE_HAL, pp.back_buffer_format,
                                               pp.windowed, candidate) == D3D_OK &&
            d3d8_check_device_multisample_type(gr_d3d_device.d3d, adapter, D3DDEVTYPE_HAL, depth_format, pp.windowed,
                                               candidate) == D3D_OK) {
            type = candidate;
            break;
        }
        --level;
    }
    pp.multi_sample_type = type;
    // Overrides the interval picked from the vsync setting: with multisampling on, present waits
    // for the vertical blank.
    if (type != 0)
        pp.full_screen_presentation_interval = D3DPRESENT_INTERVAL_ONE;
    return type;
}

static bool try_create(uint32_t adapter, uint32_t vertex_processing)
{
    // A copy, because device creation may write into the structure, while the next attempt and
    // later resets need the parameters as they were requested.
    d3d_present_parameters pp = gr_d3d_device.parameters;
    return d3d8_create_device(gr_d3d_device.d3d, adapter, D3DDEVTYPE_HAL, gr_d3d_device.window, vertex_processing, &pp,
                              &gr_d3d_device.device) == D3D_OK;
}

// Used on the creation path only. A restore calls gr_d3d_post_create directly and makes the shadow
// target through gr_d3d_recreate_targets, which knows whether there was one.
static void after_create()
{
    gr_d3d_post_create();
    if (Gr_device_calls.shadow_create_target)
        Gr_device_calls.shadow_create_target();
    gr_envmap_load_table();
}

// Needs gr_d3d_load_library first. The adapter's capabilities are read before the device is made,
// because both the vertex processing mode and gr_d3d_post_create depend on them. A failure to read
// the mode or identity, or to create any device, ends in fatal_error.
void gr_d3d_create_device(void* window, int32_t, int32_t, int32_t back_buffer_format)
{
    gr_d3d_device_record& d = gr_d3d_device;
    if (!d.d3d)
        fatal_error("Direct3D was not loaded before the device was made.");
    gr_screen.depth_buffer_kind = 0;
    d.window = window;
    // Until gr_d3d_post_create raises this again, gr_d3d_begin_scene and gr_d3d_end_scene leave
    // the device alone.
    d.ready = 0;
    uint32_t adapter = static_cast<uint32_t>(gr_d3d_adapter_index());

    // Any depth other than 16 or 32 becomes 16 bits and 2 bytes, keeping the two fields in step;
    // 24, for example, ends up as 16.
    if (gr_screen.bits_per_pixel != 16 && gr_screen.bits_per_pixel != 32) {
        gr_screen.bits_per_pixel = 16;
        gr_screen.bytes_per_pixel = 2;
    }

    if (d3d8_get_adapter_display_mode(d.d3d, adapter, &d.desktop_mode) != D3D_OK)
        fatal_error("Direct3D could not read the display mode of adapter %u.", adapter);
    if (d3d8_get_adapter_identifier(d.d3d, adapter, D3DENUM_NO_WHQL_LEVEL, &d.identifier) != D3D_OK)
        fatal_error("Direct3D could not identify adapter %u.", adapter);
    d3d8_get_device_caps(d.d3d, adapter, D3DDEVTYPE_HAL, &d.caps);

    d3d_present_parameters& pp = d.parameters;
    std::memset(&pp, 0, sizeof pp);
    pp.back_buffer_width = static_cast<uint32_t>(gr_screen.width);
    pp.back_buffer_height = static_cast<uint32_t>(gr_screen.height);
    // 201 is full screen. Every other value is set up as a window here, but gr_d3d_post_create
    // accepts only 200 and 202 among them.
    if (gr_screen.window_mode == 201) {
        pp.windowed = 0;
        if (gr_detail_get(GR_DETAIL_VSYNC) == 1) {
            pp.full_screen_presentation_interval = D3DPRESENT_INTERVAL_ONE;
            pp.swap_effect = D3DSWAPEFFECT_DISCARD;
            D3D_VSync = true;
        } else {
            pp.full_screen_presentation_interval = D3DPRESENT_INTERVAL_IMMEDIATE;
            pp.swap_effect = D3DSWAPEFFECT_FLIP;
            D3D_VSync = false;
        }
        if (back_buffer_format >= 0)
            pp.back_buffer_format = back_buffer_format;
        else
            pp.back_buffer_format = gr_screen.bits_per_pixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    } else {
        pp.windowed = 1;
        // Direct3D 8 takes source and destination rectangles in a present only with the copy
        // effect, and gr_d3d_present passes them for a window.
        pp.swap_effect = D3DSWAPEFFECT_COPY;
        // A windowed back buffer has to match the desktop's format, so the requested format and
        // bit depth are not used here.
        pp.back_buffer_format = d.desktop_mode.format;
    }
    // Overrides whatever format was chosen above, in a window as well. The screen's depth fields
    // follow it: a 16-bit request on such a card goes on as 32 bits and 4 bytes.
    if (d.identifier.vendor_id == VENDOR_NVIDIA && d.identifier.device_id < 0x100) {
        pp.back_buffer_format = D3DFMT_X8R8G8B8;
        gr_screen.bits_per_pixel = 32;
        gr_screen.bytes_per_pixel = 4;
    }
    pp.enable_auto_depth_stencil = 1;
    pp.device_window = window;
    pp.flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Has to be set before gr_d3d_post_create, whose texture format checks are made against this
    // screen format.
    d.screen_format = pp.back_buffer_format;

    uint32_t vertex_processing = (d.caps.dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                     ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                     : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    // Creation itself is the test of each depth format: D32 first, then D24S8, then D16 without
    // multisampling. stencil_in_depth ends as 1 only when D24S8 is the one that worked.
    pp.auto_depth_stencil_format = D3DFMT_D32;
    d.stencil_in_depth = 0;
    gr_d3d_choose_multisample(D3DFMT_D32);
    if (!try_create(adapter, vertex_processing)) {
        d.stencil_in_depth = 1;
        pp.auto_depth_stencil_format = D3DFMT_D24S8;
        // Chosen afresh, because a sample type that works with D32 may not work with D24S8, or the
        // other way round.
        gr_d3d_choose_multisample(D3DFMT_D24S8);
        if (!try_create(adapter, vertex_processing)) {
            d.stencil_in_depth = 0;
            pp.auto_depth_stencil_format = D3DFMT_D16;
            pp.multi_sample_type = 0;
            if (!try_create(adapter, vertex_processing))
                fatal_error("Direct3D could not create a device on adapter %u.", adapter);
        }
    }

    // A new device holds only default states: nothing cached from an earlier one stands.
    gr_d3d_state_cache_invalidate();
    after_create();
    gr_d3d_write_report();
    gr_d3d_create_dynamic_buffers();
    gr_d3d_texture_table_init();
    // Opens the first scene, so drawing can start before any present; it takes effect because
    // gr_d3d_post_create has already set ready.
    gr_d3d_begin_scene();

    static const char* const Default_bitmaps[4] = {"glograd.tga", "metal_detailmap01.tga", "ground_detailmap01.tga",
                                                   "gray16x16.tga"};
    for (int i = 0; i < 4; ++i)
        Gr_d3d_default_bitmaps[i] = bm_load(Default_bitmaps[i]);

    gr_d3d_read_device_caps();

    if (config_has_key(&Config_store, "Wireframe")) {
        int32_t value = config_get_int(&Config_store, "Wireframe");
        // Remembered as well as applied, because a reset returns the fill mode to solid and
        // gr_d3d_restore sets it again from this flag.
        d.wireframe = value != 0;
        if (value != 0)
            d3d8_device_set_render_state(d.device, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    }
    if (config_has_key(&Config_store, "Radeon_use_sys_mem"))
        d.system_memory_buffers = config_get_int(&Config_store, "Radeon_use_sys_mem") != 0;

    d.ready = 1;
    if (Gr_device_calls.far_clip_read_table)
        Gr_device_calls.far_clip_read_table();
    bm_read_high_res_hud_table();
}

void gr_d3d_read_device_caps()
{
    d3d_caps caps;
    if (d3d8_device_get_device_caps(gr_d3d_device.device, &caps) != D3D_OK)
        return;
    // The operation counts as available only with at least three blend stages and the capability
    // bit: two stages with the bit still turn it off.
    if (caps.max_texture_blend_stages < 3 || !(caps.texture_op_caps & D3DTEXOPCAPS_DOTPRODUCT3))
        gr_d3d_dot3_available = 0;
}

// Refuses the 8-bit palette format on one NVIDIA device without asking the driver. Other cases ask
// whether textures of the format work with the current screen format, so screen_format must be
// set.
bool gr_d3d_texture_format_ok(int32_t format)
{
    const gr_d3d_device_record& d = gr_d3d_device;
    if (format == D3DFMT_P8 && d.identifier.vendor_id == VENDOR_NVIDIA && d.identifier.device_id == 0x111)
        return false;
    return d3d8_check_device_format(d.d3d, static_cast<uint32_t>(gr_d3d_adapter_index()), D3DDEVTYPE_HAL,
                                    d.screen_format, 0, D3DRTYPE_TEXTURE, format) == D3D_OK;
}

// The list is in order of preference. If it holds A4R4G4B4 then A1R5G5B5 and only the second is in
// the table, the second is returned. An empty list or no match gives 0. The table is filled by
// gr_d3d_post_create.
int32_t gr_d3d_first_supported_format(const int32_t* list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (hash_table_get(&gr_d3d_device.formats, list[i]))
            return list[i];
    return 0;
}

// Shows one of the two start-up refusals and ends the program, the device layer closed first.
[[noreturn]] static void refuse(const char* caption, const char* text)
{
    gr_d3d_close();
    os_message_box(caption, text);
    // _Exit runs no exit handlers and need not flush streams, so pending error output is written
    // out by hand.
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs after creation and again after each successful reset, since both leave the device with
// default states. It works from the capabilities saved in the record, and it can end the program
// when a required feature is missing.
void gr_d3d_post_create()
{
    gr_d3d_device_record& d = gr_d3d_device;
    d3d8_device* device = d.device;
    const d3d_caps& caps = d.caps;
    gr_d3d_forget_transforms();

    if (gr_screen.window_mode == 200 || gr_screen.window_mode == 202) {
        d.windowed = 1;
        // gr_d3d_present uses the client rectangle as both source and destination, so it is
        // measured again at each restore.
        d3d8_window_client_rect(d.window, &d.client_rect, &d.screen_rect);
    } else if (gr_screen.window_mode == 201) {
        d.windowed = 0;
    } else {
        fatal_error("Unknown window mode %d.", gr_screen.window_mode);
    }

    // Filled once and kept through resets, which change neither the adapter nor screen_format, the
    // two things the answers depend on.
    if (!d.formats_filled) {
        static const int32_t Formats[8] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_X4R4G4B4,
                                           D3DFMT_A4R4G4B4, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_P8};
        hash_table_build(&d.formats, 8);
        for (int32_t format : Formats)
            if (gr_d3d_texture_format_ok(format))
                hash_table_set(&d.formats, format, format);
        d.formats_filled = 1;
    }

    d.voodoo2 = std::strstr(d.identifier.description, "Voodoo2") != nullptr;
    if (!d.voodoo2) {
        d.multitexture = caps.max_texture_blend_stages >= 2 && caps.max_simultaneous_textures >= 2;
        // Three blend stages with a single simultaneous texture are treated like a card whose
        // description says Voodoo2. Two stages with two textures give multitexture instead. The
        // two flags are never both set.
        if (!d.multitexture && caps.max_texture_blend_stages == 3 && caps.max_simultaneous_textures == 1)
            d.voodoo2 = 1;
    }
    if (d.voodoo2)
        d.multitexture = 0;

    d.modulate_2x = (caps.texture_op_caps & D3DTEXOPCAPS_MODULATE2X) != 0;
    // A reported limit below 16 is not believed: 0 becomes 256, while 16 or 2048 stays as it is.
    // The height is treated the same way.
    d.max_texture_width = caps.max_texture_width < 16 ? 256 : static_cast<int32_t>(caps.max_texture_width);
    d.max_texture_height = caps.max_texture_height < 16 ? 256 : static_cast<int32_t>(caps.max_texture_height);
    gr_screen.max_texture_width = d.max_texture_width;
    gr_screen.max_texture_height = d.max_texture_height;
    d.min_texture_width = 0;
    d.min_texture_height = 0;
    d.pow2_textures = (caps.texture_caps & D3DPTEXTURECAPS_POW2) != 0;
    d.square_textures = (caps.texture_caps & D3DPTEXTURECAPS_SQUAREONLY) != 0;

    char missing[512];
    std::snprintf(missing, sizeof missing, "Your video card is missing the following features required by Zanquore:\r\n\r\n");
    bool any_missing = false;
    if (!(caps.texture_op_caps & D3DTEXOPCAPS_MODULATE)) {
        // strncat adds a terminator after the characters it copies, so the limit is the room left
        // minus one. The lines are collected first, so that one message names all the missing
        // features.
        std::strncat(missing, "Texture blending mode = Modulate\r\n", sizeof missing - std::strlen(missing) - 1);
        any_missing = true;
    }
    // Either capability bit is enough; the feature counts as missing only when both are absent.
    // The destination test works the same way.
    if (!(caps.src_blend_caps & (D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_BOTHSRCALPHA))) {
        std::strncat(missing, "Source blending mode = SRCALPHA or BOTHSRCALPHA\r\n", sizeof missing - std::strlen(missing) - 1);
        any_missing = true;
    }
    if (!(caps.dest_blend_caps & (D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA))) {
        std::strncat(missing, "Destination blending mode = INVSRCALPHA or BOTHINVSRCALPHA\r\n",
                     sizeof missing - std::strlen(missing) - 1);
        any_missing = true;
    }
    if (any_missing)
        refuse("Missing Video Card Features", missing);

    d.fog_caps = (caps.raster_caps & D3DPRASTERCAPS_FOGVERTEX) ? 2 : -1;

    // Checked in full screen only, and not for cards with the voodoo2 flag.
    if (!d.voodoo2 && !d.windowed && d3d8_device_get_available_texture_mem(device) < MIN_TEXTURE_MEMORY)
        refuse("Missing Features", "At least 8 MB of available video memory is required to run Zanquore!");

    d3d8_device_set_render_state(device, D3DRS_DITHERENABLE, gr_screen.bits_per_pixel == 16 ? 1 : 0);
    if (caps.dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        gr_screen.software_clip = 0;

    float width = static_cast<float>(gr_screen.width), height = static_cast<float>(gr_screen.height);
    // The band is usable only if it starts at or before 0 and reaches strictly past the screen on
    // both axes. On a 640 by 480 screen a right edge of 640 is not enough, and capabilities
    // reported as all zeros count as unusable.
    d.guard_band_unusable = !(caps.guard_band_left <= 0.0f && caps.guard_band_top <= 0.0f &&
                              caps.guard_band_right > width && caps.guard_band_bottom > height &&
                              caps.guard_band_bottom > caps.guard_band_top &&
                              caps.guard_band_right > caps.guard_band_left);

    gr_d3d_set_cull_mode(D3DCULL_NONE);
    uint32_t min_filter = d.voodoo2 ? D3DTEXF_NONE : D3DTEXF_LINEAR;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        d3d8_device_set_texture_stage_state(device, stage, D3DTSS_MINFILTER, min_filter);
        d3d8_device_set_texture_stage_state(device, stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    d3d8_device_set_render_state(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d3d8_device_set_render_state(device, D3DRS_SPECULARENABLE, 0);
    d3d8_device_set_render_state(device, D3DRS_AMBIENT, 0xFF545454u);
    d3d8_device_set_render_state(device, D3DRS_COLORVERTEX, 1);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    if (d.voodoo2) {
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        d3d8_device_set_texture_stage_state(device, 1, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    }

    // The capability bit means the driver cannot do 2D work while a scene is open, and here a
    // scene is kept open between presents.
    if (gr_detail_get(GR_DETAIL_MOTION_BLUR) == 0 || (caps.caps2 & D3DCAPS2_NO2DDURING3DSCENE))
        gr_d3d_motion_blur_ok = 0;

    gr_d3d_set_projection();
    // Raised here rather than at the end of gr_d3d_create_device, which opens a scene before it
    // finishes.
    d.ready = 1;
    sprbatch_point_states();
    d3d8_device_set_render_state(device, D3DRS_STENCILENABLE, 0);
    d3d_material material;
    // Read first so that only the diffuse and ambient colours change and the other material fields
    // keep the device's values.
    d3d8_device_get_material(device, &material);
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    d3d8_device_set_material(device, &material);

    d.paletted_textures = gr_d3d_texture_format_ok(D3DFMT_P8);
}

// World and view become identity, so vertices are expected in view space already. The projection
// depends on the screen's proportions, so the size in gr_screen must be current. If either
// identity is refused, the projection is left as it was.
void gr_d3d_set_projection()
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (gr_d3d_set_transform(D3DTS_WORLD, m) != D3D_OK || gr_d3d_set_transform(D3DTS_VIEW, m) != D3D_OK)
        return;
    const float n = 0.001f, f = 1.001f;
    // With these planes q is 1.001. Depth comes out as q * (z - n) / z, which gives 0 at z = 0.001
    // and 1 at z = 1.001.
    const float q = f / (f - n);
    std::memset(m, 0, sizeof m);
    m[0] = n;
    // Scaled by the aspect ratio so that shapes keep their proportions: at 640 by 480 this is
    // about 0.00133 against 0.001 across.
    m[5] = n * static_cast<float>(gr_screen.width) / static_cast<float>(gr_screen.height);
    m[10] = q;
    // Copies z into w, which is what makes the later division by w a perspective one.
    m[11] = 1.0f;
    m[14] = -n * q;
    gr_d3d_set_transform(D3DTS_PROJECTION, m);
}

void gr_d3d_apply_fog()
{
    d3d8_device* device = gr_d3d_device.device;
    if (!device)
        return;
    if (gr_screen.fog_on) {
        uint32_t color = 0xFF000000u | static_cast<uint32_t>(gr_screen.fog_r) << 16 |
                         static_cast<uint32_t>(gr_screen.fog_g) << 8 | gr_screen.fog_b;
        // A positive level value wins over the screen's near distance; zero or less means the
        // level sets none. The end is the nearer of the fog distance and the far clip: 300 with a
        // clip of 200 gives 200.
        float start = Level_fog_start > 0.0f ? Level_fog_start : gr_screen.fog_near;
        float end = gr_screen.fog_far < Level_far_clip ? gr_screen.fog_far : Level_far_clip;
        uint32_t start_bits, end_bits;
        // Render states are 32-bit integers, and Direct3D expects the float's bit pattern in them.
        // A plain cast would turn 100.5 into the integer 100, which read back as a float is almost
        // 0.
        std::memcpy(&start_bits, &start, 4);
        std::memcpy(&end_bits, &end, 4);
        d3d8_device_set_render_state(device, D3DRS_FOGCOLOR, color);
        d3d8_device_set_render_state(device, D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        d3d8_device_set_render_state(device, D3DRS_FOGSTART, start_bits);
        d3d8_device_set_render_state(device, D3DRS_FOGEND, end_bits);
        d3d8_device_set_render_state(device, D3DRS_RANGEFOGENABLE, 1);
    } else {
        d3d8_device_set_render_state(device, D3DRS_FOGENABLE, 0);
        d3d8_device_set_render_state(device, D3DRS_FOGTABLEMODE, 0);
        d3d8_device_set_render_state(device, D3DRS_FOGVERTEXMODE, 0);
        d3d8_device_set_render_state(device, D3DRS_RANGEFOGENABLE, 0);
    }
}

// scene_count works as a 0 or 1 flag, so a call with a scene already open starts no second one.
// The batch cursors go back to 0 on every call, even then.
void gr_d3d_begin_scene()
{
    Gr_d3d_batch.vertex_cursor = 0;
    Gr_d3d_batch.index_cursor = 0;
    if (gr_d3d_device.ready && gr_d3d_device.scene_count == 0) {
        gr_d3d_device.scene_count = 1;
        if (d3d8_device_begin_scene(gr_d3d_device.device) == D3D_OK)
            gr_d3d_device.scene_start = static_cast<uint32_t>(timer_get(1000000));
    }
}

void gr_d3d_end_scene()
{
    if (gr_d3d_device.ready && gr_d3d_device.scene_count == 1) {
        gr_d3d_device.scene_count = 0;
        d3d8_device_end_scene(gr_d3d_device.device);
    }
}

// Must run in this order: pending geometry, end of scene, present, frame cap, device check, next
// scene. Without a device it does nothing, not even pumping messages.
void gr_d3d_present()
{
    gr_d3d_device_record& d = gr_d3d_device;
    if (!d.device)
        return;
    // Drawing needs an open scene, so the batch has to go out before the scene is ended.
    if (Gr_d3d_batch.open)
        gr_d3d_flush();
    gr_d3d_end_scene();
    if (d.windowed)
        d3d8_device_present(d.device, &d.client_rect, &d.client_rect, d.window, nullptr);
    else
        d3d8_device_present(d.device, nullptr, nullptr, nullptr, nullptr);

    if (gr_frame_cap_request && gr_d3d_motion_blur_ok)
        while (static_cast<uint32_t>(timer_get(1000000)) - d.scene_start < static_cast<uint32_t>(FRAME_CAP_MICROSECONDS)) {
        }

    os_pump_messages();
    d3d_result level;
    // Three outcomes: a lost device keeps the loop going in 100 ms sleeps, one that can be reset
    // leaves it for the reset below, and a working one goes straight on to the next scene.
    while ((level = d3d8_device_test_cooperative_level(d.device)) == D3DERR_DEVICELOST) {
        Gr_d3d_lost_sleep(100);
        if (Close_requested) {
            if (Gr_d3d_close_while_lost)
                Gr_d3d_close_while_lost();
            std::exit(0);
        }
    }
    gr_d3d_buffers_device_state();
    if (level == D3DERR_DEVICENOTRESET) {
        // A refused reset leaves the device waiting for the next present's attempt; a restore
        // now could make nothing and would forget which render targets to make again.
        d3d_present_parameters pp = d.parameters;
        if (d3d8_device_reset(d.device, &pp) == D3D_OK)
            gr_d3d_restore();
    }
    gr_d3d_begin_scene();
}

// Which targets existed at the release (1 HUD head, 2 shadow), to make them again at the restore.
static uint8_t Gr_d3d_targets_existed;

// Looks at what exists before releasing anything: both targets give 3, the shadow target alone
// gives 2. A second release before gr_d3d_recreate_targets would overwrite that record with what
// is left, so the two calls must alternate.
void gr_d3d_release_targets()
{
    const gr_device_calls& calls = Gr_device_calls;
    const bool shadow_existed = calls.shadow_target_exists && calls.shadow_target_exists();
    Gr_d3d_targets_existed = (gr_head_target_exists() ? 1 : 0) | (shadow_existed ? 2 : 0);
    if (calls.shadow_release_target)
        calls.shadow_release_target();
    gr_head_target_release();
    gr_screen_texture_release_for_reset();
}

void gr_d3d_recreate_targets()
{
    if ((Gr_d3d_targets_existed & 2) && Gr_device_calls.shadow_create_target)
        Gr_device_calls.shadow_create_target();
    if (Gr_d3d_targets_existed & 1)
        gr_head_target_create();
    gr_screen_texture_recreate();
    // Cleared so that a later call without a release in between does not make the head or shadow
    // target a second time.
    Gr_d3d_targets_existed = 0;
}

// Call only after a reset that succeeded. Cached states are dropped first because the device no
// longer holds them; the default states follow, and then the resources that the reset took away.
void gr_d3d_restore()
{
    gr_d3d_device_record& d = gr_d3d_device;
    gr_d3d_state_cache_invalidate();
    gr_d3d_post_create();
    gr_d3d_buffers_device_state();
    gr_d3d_buffers_recreate();
    gr_d3d_recreate_targets();
    gr_d3d_palettes_restore();
    if (Gr_device_calls.dynamic_buffers_on_reset)
        Gr_device_calls.dynamic_buffers_on_reset();
    if (d.identifier.vendor_id == VENDOR_ATI)
        gr_set_gamma(gr_get_gamma() + 0.001f);
    // gr_d3d_post_create does not set the fill mode, so the configured wireframe would be lost at
    // the first reset without this.
    d3d8_device_set_render_state(d.device, D3DRS_FILLMODE, d.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

// Full screen only. Returns false when the size is already current, when no listed mode fits, or
// when the reset fails and the old size is brought back. The old size is written out only once a
// fitting mode is found, so callers should use it only on true.
bool gr_d3d_change_mode(int32_t width, int32_t height, int32_t* old_width, int32_t* old_height)
{
    gr_d3d_device_record& d = gr_d3d_device;
    if (!d.device || d.windowed)
        return false;
    uint32_t adapter = static_cast<uint32_t>(gr_d3d_adapter_index());
    d3d_display_mode current;
    if (d3d8_get_adapter_display_mode(d.d3d, adapter, &current) != D3D_OK)
        return false;
    if (current.width == static_cast<uint32_t>(width) && current.height == static_cast<uint32_t>(height))
        return false;
    bool found = false;
    d3d_display_mode mode;
    for (uint32_t i = 0; d3d8_enum_adapter_modes(d.d3d, adapter, i, &mode) == D3D_OK; ++i) {
        // The format must equal the current one, and so must the refresh rate unless the list
        // gives it as 0. At 60 Hz, a size listed only at 75 Hz is refused.
        if (mode.width == static_cast<uint32_t>(width) && mode.height == static_cast<uint32_t>(height) &&
            (mode.refresh_rate == 0 || mode.refresh_rate == current.refresh_rate) && mode.format == current.format) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    gr_clear();
    gr_flip();
    bool scene_open = d.scene_count == 1;
    if (scene_open)
        gr_d3d_end_scene();
    // Direct3D 8 refuses a reset while resources in its default memory pool still exist, so the
    // buffers go first; gr_d3d_restore makes them again.
    gr_d3d_buffers_release_for_reset();
    *old_width = gr_screen.width;
    *old_height = gr_screen.height;
    // Set before the reset because gr_d3d_restore works out the projection and the guard band test
    // from these fields.
    gr_screen.width = width;
    gr_screen.height = height;
    d.parameters.back_buffer_width = static_cast<uint32_t>(width);
    d.parameters.back_buffer_height = static_cast<uint32_t>(height);
    d3d_present_parameters pp = d.parameters;
    if (d3d8_device_reset(d.device, &pp) != D3D_OK) {
        // A device left without its buffers cannot draw: go back to the old size, and stop
        // when even that cannot be had.
        gr_screen.width = *old_width;
        gr_screen.height = *old_height;
        d.parameters.back_buffer_width = static_cast<uint32_t>(*old_width);
        d.parameters.back_buffer_height = static_cast<uint32_t>(*old_height);
        // Copied afresh, since the first attempt may have altered the structure and the old size
        // has just been put back into the parameters.
        pp = d.parameters;
        if (d3d8_device_reset(d.device, &pp) != D3D_OK)
            fatal_error("Direct3D could not be reset to %dx%d or back to %dx%d.", width, height, *old_width,
                        *old_height);
        // Needed although the mode did not change: the buffers were released above and the reset
        // cleared the device's states.
        gr_d3d_restore();
        if (scene_open)
            gr_d3d_begin_scene();
        return false;
    }
    gr_d3d_restore();
    if (scene_open)
        gr_d3d_begin_scene();
    gr_set_2d_area(width, height);
    return true;
}

// Does nothing unless the device is ready, so a second call is ignored. Textures, the shadow
// target and buffers are released while the device still exists, then the device, then the
// Direct3D object that made it.
void gr_d3d_close()
{
    gr_d3d_device_record& d = gr_d3d_device;
    if (!d.ready)
        return;
    gr_reset_clip();
    gr_clear();
    gr_d3d_end_scene();
    gr_d3d_release_all_textures();
    if (Gr_device_calls.shadow_release_target)
        Gr_device_calls.shadow_release_target();
    gr_d3d_release_dynamic_buffers();
    d3d_present_parameters pp = d.parameters;
    d3d8_device_reset(d.device, &pp);
    d3d8_device_release(d.device);
    // The null pointers matter afterwards: present and fog return early on a null device, and
    // gr_d3d_load_library makes a new object only when d3d is null.
    d.device = nullptr;
    d3d8_release(d.d3d);
    d.d3d = nullptr;
    d.ready = 0;
    d.scene_count = 0;
}

static const char* on_off(bool value) { return value ? "on" : "off"; }

// Rewrites the file at each device creation; if it cannot be opened, the report is silently left
// out. It runs after gr_d3d_post_create because many of the values it prints are set there.
void gr_d3d_write_report()
{
    const gr_d3d_device_record& d = gr_d3d_device;
    // Into the game's own folder, wherever it was started from.
    char path[FS_MAX_PATH];
    path_from_root("zqd3d.id", path, true);
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    const d3d_adapter_identifier& id = d.identifier;
    std::fprintf(f, "----------------------------\nD3D Device Information:\n\n");
    std::fprintf(f, "Device Description: %s\n", id.description);
    std::fprintf(f, "Vendor ID: %d\n", static_cast<int>(id.vendor_id));
    std::fprintf(f, "Device ID: %d\n", static_cast<int>(id.device_id));
    std::fprintf(f, "Subsystem ID: %d\n", static_cast<int>(id.subsys_id));
    std::fprintf(f, "Revision: %d\n", static_cast<int>(id.revision));
    std::fprintf(f, "\n----------------------------\nD3D Driver Information:\n\n");
    std::fprintf(f, "Driver filename: %s\n", id.driver);
    // The driver version packs four 16-bit parts into two words: a high word of 0x0004000E prints
    // as product 0x4 and version 0xe. The low word holds the subversion and build in the same way.
    std::fprintf(f, "Product: 0x%x\n", id.driver_version_high >> 16);
    std::fprintf(f, "Version: 0x%x\n", id.driver_version_high & 0xFFFF);
    std::fprintf(f, "SubVersion: 0x%x\n", id.driver_version_low >> 16);
    std::fprintf(f, "Build: 0x%x\n", id.driver_version_low & 0xFFFF);
    char location[256];
    uint32_t date = 0;
    if (d3d8_search_path(id.driver, location, sizeof location, &date)) {
        std::fprintf(f, "Driver Location: %s\n", location);
        std::fprintf(f, "Driver Date: 0x%x\n", date);
    } else {
        std::fprintf(f, "Unable to locate driver in path.\n");
    }
    std::fprintf(f, "\n----------------------------\nZQ D3D State Information:\n\n");
    std::fprintf(f, "AlphaTextureFormat: %d\n", 0);
    std::fprintf(f, "NonAlphaTextureFormat: %d\n", 0);
    std::fprintf(f, "ARGB1555TextureFormat: %d\n", 0);
    std::fprintf(f, "ScreenFormat: %d\n", d.screen_format);
    std::fprintf(f, "D3Dsc: %s\n", on_off(gr_screen.software_clip));
    std::fprintf(f, "D3Dbgb: %s\n", on_off(d.guard_band_unusable));
    std::fprintf(f, "D3Dvm: %s\n", on_off(d.projection_mode));
    std::fprintf(f, "D3Dv2m: %s\n", on_off(d.voodoo2));
    std::fprintf(f, "D3Dzm: %f\n", static_cast<double>(gr_view.depth_factor));
    std::fprintf(f, "D3Drhw: %f\n", 1.0);
    std::fprintf(f, "D3Dst: %s\n", on_off(d.square_textures));
    std::fprintf(f, "D3Dp2t: %s\n", on_off(d.pow2_textures));
    std::fprintf(f, "D3Dmt: %s\n", on_off(d.multitexture));
    std::fprintf(f, "D3Dm2x: %s\n", on_off(d.modulate_2x));
    std::fclose(f);
}
