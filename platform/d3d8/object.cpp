// The root object: adapters are SDL's displays, the identifier is neutral (so no vendor
// workaround fires), the display modes are a fixed list (a headless server reports only one),
// and the capabilities are one profile of what our GL mapping does.
#include "platform/d3d8/d3d8_local.h"
#include "platform/d3d8/d3d8_test.h"
#include "platform/os/window.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

const d3d_caps* D3d8_caps_override;
const d3d_adapter_identifier* D3d8_identifier_override;
int64_t D3d8_texture_memory_override = -1;
uint32_t D3d8_multisample_mask = 1;
uint32_t D3d8_depth_format_mask = D3D8_TEST_DEPTH_D24S8 | D3D8_TEST_DEPTH_D16;
int32_t D3d8_reset_failures;
void (*D3d8_call_recorder)(const char* call, uint32_t a, uint32_t b);

static d3d_caps Caps_override_copy;
static d3d_adapter_identifier Identifier_override_copy;

// The device that holds the display in full screen, whose mode the adapter then reports.
d3d8_device* D3d8_fullscreen_device;

static const uint32_t Fixed_modes[][2] = {
    {640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200},
};
constexpr uint32_t FIXED_MODE_COUNT = sizeof Fixed_modes / sizeof Fixed_modes[0];

void d3d8_test_override_caps(const d3d_caps* caps)
{
    if (caps) {
        Caps_override_copy = *caps;
        D3d8_caps_override = &Caps_override_copy;
    } else {
        D3d8_caps_override = nullptr;
    }
}

void d3d8_test_override_identifier(const d3d_adapter_identifier* identifier)
{
    if (identifier) {
        Identifier_override_copy = *identifier;
        D3d8_identifier_override = &Identifier_override_copy;
    } else {
        D3d8_identifier_override = nullptr;
    }
}

void d3d8_test_override_texture_memory(int64_t bytes) { D3d8_texture_memory_override = bytes; }
void d3d8_test_set_multisample_mask(uint32_t mask) { D3d8_multisample_mask = mask | 1; }
void d3d8_test_set_depth_formats(uint32_t mask) { D3d8_depth_format_mask = mask; }
void d3d8_test_fail_resets(int32_t count) { D3d8_reset_failures = count; }
void d3d8_test_set_recorder(d3d8_call_recorder_fn recorder) { D3d8_call_recorder = recorder; }

void d3d8_test_reset_overrides()
{
    D3d8_caps_override = nullptr;
    D3d8_identifier_override = nullptr;
    D3d8_texture_memory_override = -1;
    D3d8_multisample_mask = 1;
    D3d8_depth_format_mask = D3D8_TEST_DEPTH_D24S8 | D3D8_TEST_DEPTH_D16;
    D3d8_reset_failures = 0;
}

bool d3d8_depth_format_ok(int32_t format)
{
    switch (format) {
    case D3DFMT_D32: return (D3d8_depth_format_mask & D3D8_TEST_DEPTH_D32) != 0;
    case D3DFMT_D24S8: return (D3d8_depth_format_mask & D3D8_TEST_DEPTH_D24S8) != 0;
    case D3DFMT_D16: return (D3d8_depth_format_mask & D3D8_TEST_DEPTH_D16) != 0;
    default: return false;
    }
}

// The probe loads and unloads GL before the game's window pins the drivers; under the leak
// checker they must stay mapped, or what they keep cannot be named (and a module's thread-local
// block that comes and goes can crash the checker itself).
static void pin_gl_modules()
{
#ifdef ZQ2_ASAN
    static const char* const modules[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0",
                                          "libEGL_mesa.so.0", "libEGL.so.1", "libGL.so.1", "libGLX.so.0",
                                          "libGLdispatch.so.0", "libOpenGL.so.0"};
    for (const char* name : modules)
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
#endif
}

// Reads the renderer name from a throw-away hidden window, before the game has a window.
static bool probe_gl(d3d8_root* root)
{
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(root->renderer, sizeof root->renderer, "%s", renderer ? renderer : "unknown");
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    root->texture_units = units;
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return true;
}

d3d8_root* Direct3DCreate8(uint32_t sdk_version)
{
    if (sdk_version != D3D_SDK_VERSION)
        return nullptr;
    // Video is started only for the probe and given back at once: the game starts it itself
    // later, with its own window class and hints.
    pin_gl_modules();
    if (!os_video_subsystem_start())
        return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    auto* root = new d3d8_root{};
    root->references = 1;
    bool ok = probe_gl(root);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!ok) {
        delete root;
        return nullptr;
    }
    return root;
}

uint32_t d3d8_release(d3d8_root* d3d)
{
    if (!d3d)
        return 0;
    if (--d3d->references > 0)
        return d3d->references;
    delete d3d;
    return 0;
}

uint32_t d3d8_get_adapter_count(d3d8_root*)
{
    // Before the game starts video there is the one default adapter.
    int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 1;
    return displays > 0 ? static_cast<uint32_t>(displays) : 1;
}

d3d_result d3d8_get_adapter_identifier(d3d8_root* d3d, uint32_t adapter, uint32_t, d3d_adapter_identifier* out)
{
    if (!d3d || !out || adapter >= d3d8_get_adapter_count(d3d))
        return D3DERR_INVALIDCALL;
    if (D3d8_identifier_override) {
        *out = *D3d8_identifier_override;
        return D3D_OK;
    }
    std::memset(out, 0, sizeof *out);
    std::snprintf(out->driver, sizeof out->driver, "libGL.so.1");
    std::snprintf(out->description, sizeof out->description, "OpenGL %s", d3d->renderer);
    return D3D_OK;
}

static void desktop_size(uint32_t adapter, uint32_t* width, uint32_t* height)
{
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &mode) == 0 && mode.w > 0 && mode.h > 0) {
        *width = static_cast<uint32_t>(mode.w);
        *height = static_cast<uint32_t>(mode.h);
    } else {
        *width = 1024;
        *height = 768;
    }
}

// The fixed sizes plus the desktop's when it is not one of them; each in 16 and 32 bits.
static uint32_t mode_sizes(uint32_t adapter, uint32_t sizes[][2])
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < FIXED_MODE_COUNT; ++i) {
        sizes[count][0] = Fixed_modes[i][0];
        sizes[count][1] = Fixed_modes[i][1];
        ++count;
    }
    uint32_t w, h;
    desktop_size(adapter, &w, &h);
    bool listed = false;
    for (uint32_t i = 0; i < count; ++i)
        listed = listed || (sizes[i][0] == w && sizes[i][1] == h);
    if (!listed) {
        sizes[count][0] = w;
        sizes[count][1] = h;
        ++count;
    }
    return count;
}

uint32_t d3d8_get_adapter_mode_count(d3d8_root* d3d, uint32_t adapter)
{
    if (!d3d || adapter >= d3d8_get_adapter_count(d3d))
        return 0;
    uint32_t sizes[FIXED_MODE_COUNT + 1][2];
    return mode_sizes(adapter, sizes) * 2;
}

d3d_result d3d8_enum_adapter_modes(d3d8_root* d3d, uint32_t adapter, uint32_t mode, d3d_display_mode* out)
{
    if (!d3d || !out || adapter >= d3d8_get_adapter_count(d3d))
        return D3DERR_INVALIDCALL;
    uint32_t sizes[FIXED_MODE_COUNT + 1][2];
    uint32_t count = mode_sizes(adapter, sizes);
    if (mode >= count * 2)
        return D3DERR_INVALIDCALL;
    out->width = sizes[mode / 2][0];
    out->height = sizes[mode / 2][1];
    out->refresh_rate = 0;
    out->format = (mode & 1) ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    return D3D_OK;
}

d3d_result d3d8_get_adapter_display_mode(d3d8_root* d3d, uint32_t adapter, d3d_display_mode* out)
{
    if (!d3d || !out || adapter >= d3d8_get_adapter_count(d3d))
        return D3DERR_INVALIDCALL;
    if (D3d8_fullscreen_device && D3d8_fullscreen_device->adapter == adapter)
        return d3d8_device_get_display_mode(D3d8_fullscreen_device, out);
    desktop_size(adapter, &out->width, &out->height);
    out->refresh_rate = 0;
    out->format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

static bool texture_format_ok(int32_t format)
{
    // No paletted textures on GL, and 24-bit R8G8B8 is never filled by the converters.
    switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5:
        return true;
    default:
        return false;
    }
}

d3d_result d3d8_check_device_format(d3d8_root* d3d, uint32_t adapter, int32_t device_type, int32_t adapter_format,
                                    uint32_t usage, int32_t resource_type, int32_t check_format)
{
    (void)adapter_format;
    if (!d3d || adapter >= d3d8_get_adapter_count(d3d) || device_type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (usage & 0x2)  // DEPTHSTENCIL
        return d3d8_depth_format_ok(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) {
        bool ok = check_format == D3DFMT_A8R8G8B8 || check_format == D3DFMT_X8R8G8B8 ||
                  check_format == D3DFMT_R5G6B5;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (resource_type == D3DRTYPE_TEXTURE || resource_type == D3DRTYPE_SURFACE)
        return texture_format_ok(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

d3d_result d3d8_check_device_multisample_type(d3d8_root* d3d, uint32_t adapter, int32_t device_type,
                                              int32_t surface_format, int32_t windowed, int32_t type)
{
    (void)surface_format;
    (void)windowed;
    if (!d3d || adapter >= d3d8_get_adapter_count(d3d) || device_type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (type < 0 || type > 16)
        return D3DERR_INVALIDCALL;
    return (D3d8_multisample_mask >> type) & 1 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void d3d8_default_caps(const d3d8_root* root, d3d_caps* caps)
{
    std::memset(caps, 0, sizeof *caps);
    caps->device_type = D3DDEVTYPE_HAL;
    caps->presentation_intervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->dev_caps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->primitive_misc_caps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                                D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_BLENDOP;
    caps->raster_caps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                        D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE;
    caps->z_cmp_caps = 0xFF;
    caps->alpha_cmp_caps = 0xFF;
    caps->src_blend_caps = 0x1FFF;
    caps->dest_blend_caps = 0x1FFF;
    caps->texture_caps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                         D3DPTEXTURECAPS_MIPMAP;
    caps->texture_filter_caps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->texture_address_caps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                                 D3DPTADDRESSCAPS_BORDER;
    caps->max_texture_width = 2048;
    caps->max_texture_height = 2048;
    caps->max_texture_repeat = 8192;
    caps->max_texture_aspect_ratio = 2048;
    caps->max_anisotropy = 1;
    caps->max_vertex_w = 1e10f;
    caps->guard_band_left = -4096.0f;
    caps->guard_band_top = -4096.0f;
    caps->guard_band_right = 4096.0f;
    caps->guard_band_bottom = 4096.0f;
    caps->fvf_caps = 8;
    // Every operation of the combiner mapping: DISABLE through MODULATECOLOR_ADDALPHA and DOTPRODUCT3.
    caps->texture_op_caps = 0x3FFFF | (1u << (D3DTOP_MODULATEALPHA_ADDCOLOR - 1)) |
                            (1u << (D3DTOP_MODULATECOLOR_ADDALPHA - 1)) | D3DTEXOPCAPS_DOTPRODUCT3;
    uint32_t units = root && root->texture_units > 0 ? static_cast<uint32_t>(root->texture_units) : 8;
    caps->max_texture_blend_stages = 8;
    caps->max_simultaneous_textures = units < 8 ? units : 8;
    // Generation covers camera-space normals, the one form the game asks for. Lights are
    // reported before they are applied: the device check wants three beside hardware
    // transform, and the lit mesh paths that set them come later.
    caps->vertex_processing_caps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                   D3DVTXPCAPS_POSITIONALLIGHTS;
    caps->max_active_lights = 8;
    // No user clip planes and no point sprites are applied (a size of 1 says so).
    caps->max_user_clip_planes = 0;
    caps->max_point_size = 1.0f;
    caps->max_primitive_count = 0xFFFFF;
    caps->max_vertex_index = 0xFFFF;
    caps->max_streams = D3D8_STREAM_COUNT;
    caps->max_stream_stride = 255;
}

d3d_result d3d8_get_device_caps(d3d8_root* d3d, uint32_t adapter, int32_t device_type, d3d_caps* out)
{
    if (!d3d || !out || adapter >= d3d8_get_adapter_count(d3d) || device_type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (D3d8_caps_override)
        *out = *D3d8_caps_override;
    else
        d3d8_default_caps(d3d, out);
    out->adapter_ordinal = adapter;
    return D3D_OK;
}
