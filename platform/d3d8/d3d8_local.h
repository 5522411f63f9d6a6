// Records shared by the files of platform/d3d8; nothing outside this folder includes it.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/d3d8/d3d8.h"

#include <cstdint>

enum d3d8_coop_state : int32_t { D3D8_COOP_OK, D3D8_COOP_LOST, D3D8_COOP_NOTRESET };

struct d3d8_root {
    uint32_t references;
    char renderer[256];       // GL_RENDERER, read once from a probe context
    int32_t texture_units;
};

// Every object a device makes is on its list, so that a device released before its objects
// leaves them orphaned (device null) rather than dangling.
struct d3d8_resource {
    d3d8_device* device;
    d3d8_resource* prev;
    d3d8_resource* next;
};

struct d3d8_vertex_buffer {
    d3d8_resource link;
    uint32_t references;
    uint32_t device_references;  // of references, those held by stream bindings
    uint32_t length;
    uint32_t usage;
    uint32_t fvf;
    int32_t pool;
    uint8_t* data;
    uint8_t locked;
};

struct d3d8_index_buffer {
    d3d8_resource link;
    uint32_t references;
    uint32_t device_references;
    uint32_t length;
    uint32_t usage;
    int32_t format;
    int32_t pool;
    uint8_t* data;
    uint8_t locked;
};

constexpr uint32_t D3D8_MAX_TEXTURE_LEVELS = 16;

struct d3d8_texture_level {
    uint32_t width, height;
    uint8_t* pixels;        // the level in the format's layout, rows top-down
    uint8_t locked;
    uint8_t gpu_newer;      // drawn into or copied to since the copy was made
};

struct d3d8_texture {
    d3d8_resource link;
    uint32_t references;
    uint32_t device_references;  // of references, those held by stage bindings
    uint32_t width, height, levels;
    uint32_t usage;
    int32_t format;
    int32_t pool;
    uint32_t bytes;
    GLuint name;
    GLuint framebuffer;          // render targets, made at the first SetRenderTarget
    uint8_t target_depth;
    d3d8_texture_level level[D3D8_MAX_TEXTURE_LEVELS];
};

enum : int32_t { D3D8_SURFACE_TEXTURE, D3D8_SURFACE_BACK_BUFFER, D3D8_SURFACE_DEPTH };

struct d3d8_surface {
    d3d8_resource link;
    uint32_t references;
    uint32_t device_references;  // held as the current render target
    int32_t kind;
    d3d8_texture* texture;       // kind TEXTURE: holds a reference
    uint32_t level;
    uint8_t* staging;            // back-buffer lock
    uint8_t locked;
};

struct d3d8_stream {
    d3d8_vertex_buffer* buffer;
    uint32_t stride;
};

constexpr int32_t D3D8_STREAM_COUNT = 8;
constexpr int32_t D3D8_PALETTE_COUNT = 16384;

struct d3d8_device {
    d3d8_root* root;
    uint32_t references;
    uint32_t adapter;
    SDL_Window* window;
    SDL_GLContext context;
    d3d_present_parameters parameters;
    d3d_caps caps;
    d3d8_coop_state coop;
    uint8_t minimised;
    uint8_t focus_lost;
    uint8_t in_scene;

    // The back buffer: a colour texture and a depth-stencil renderbuffer on one FBO.
    GLuint framebuffer;
    GLuint color_texture;
    GLuint depth_renderbuffer;
    uint32_t width, height;

    // Present pass: the gamma ramp as a lookup texture, applied by a small shader.
    GLuint present_program;
    GLuint gamma_texture;
    uint8_t gamma_dirty;
    d3d_gamma_ramp gamma;

    uint32_t render_states[D3D_RENDER_STATE_COUNT];
    uint32_t stage_states[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURE_STAGE_STATE_COUNT];
    d3d_matrix transforms[D3D_TRANSFORM_STATE_COUNT];
    d3d_viewport viewport;
    d3d_material material;
    d3d_light lights[D3D_MAX_ACTIVE_LIGHTS];
    uint8_t light_enabled[D3D_MAX_ACTIVE_LIGHTS];

    d3d8_stream streams[D3D8_STREAM_COUNT];
    d3d8_index_buffer* indices;
    uint32_t base_vertex_index;
    uint32_t vertex_shader;

    d3d8_resource* resources;
    int32_t live_default_objects;   // default-pool objects the application still holds
    d3d_result last_reset_result;

    // Storage of device palettes (no paletted textures exist on GL), each made on first set.
    d3d_palette_entry* palettes[D3D8_PALETTE_COUNT];

    uint8_t forced_lost;
    uint8_t capture_window;
    uint32_t window_width, window_height;   // size of the last capture
    uint32_t* window_pixels;                // rows top-down, A8R8G8B8

    // Textures bound per stage, the render target (null: the back buffer), the palette number
    // last made current, and the one-texel texture sampled by stages without a texture.
    d3d8_texture* textures[D3D_MAX_TEXTURE_STAGES];
    d3d8_surface* render_target;
    uint32_t current_palette;
    GLuint null_texture;

    // Per-draw scratch: converted positions and rebased indices.
    float* scratch_positions;
    uint32_t scratch_position_capacity;
    uint32_t* scratch_indices;
    uint32_t scratch_index_capacity;
};

extern d3d8_device* D3d8_fullscreen_device;

// Test overrides (see d3d8_test.h); null or negative when not overridden.
extern const d3d_caps* D3d8_caps_override;
extern const d3d_adapter_identifier* D3d8_identifier_override;
extern int64_t D3d8_texture_memory_override;
extern uint32_t D3d8_multisample_mask;
extern uint32_t D3d8_depth_format_mask;
extern int32_t D3d8_reset_failures;
extern void (*D3d8_call_recorder)(const char* call, uint32_t a, uint32_t b);

inline void d3d8_record(const char* call, uint32_t a, uint32_t b)
{
    if (D3d8_call_recorder)
        D3d8_call_recorder(call, a, b);
}

// Where a draw's vertex holds each input (-1: absent), for the stream's vertex format.
struct d3d8_vertex_layout {
    bool pretransformed;
    int32_t normal, diffuse, specular;
    int32_t uv[2];   // the sets stages 0 and 1 read
};

// frame_capture.cpp: the draw-count benchmark's capture, fed by every draw while it is on.
bool d3d8_capturing_frame();
void d3d8_capture_draw(const d3d8_device* device, GLenum mode, uint32_t count, const uint8_t* base,
                       const d3d8_vertex_layout& layout);

// object.cpp
void d3d8_default_caps(const d3d8_root* root, d3d_caps* caps);
bool d3d8_depth_format_ok(int32_t format);
// states.cpp
void d3d8_states_reset(d3d8_device* device);
void d3d8_apply_draw_states(d3d8_device* device, bool pretransformed);
// Texture coordinates generated from camera-space normals where a stage asks for them.
void d3d8_apply_texture_generation(d3d8_device* device, bool pretransformed);
// device.cpp
bool d3d8_back_buffer_create(d3d8_device* device);
void d3d8_back_buffer_destroy(d3d8_device* device);
void d3d8_bind_back_buffer(d3d8_device* device);
// buffers.cpp
void d3d8_unbind_all(d3d8_device* device);
void d3d8_resource_attach(d3d8_device* device, d3d8_resource* resource);
void d3d8_resource_detach(d3d8_resource* resource);
void d3d8_orphan_resources(d3d8_device* device);
// texture.cpp
void d3d8_textures_unbind_all(d3d8_device* device);
uint32_t d3d8_target_width(const d3d8_device* device);
uint32_t d3d8_target_height(const d3d8_device* device);
void d3d8_bind_current_target(d3d8_device* device);
void d3d8_target_drawn(d3d8_device* device);
GLuint d3d8_gl_texture_name(const d3d8_texture* texture);
// state_apply.cpp: texture stages with their samplers and combiners, and fog, at draw time.
void d3d8_apply_texture_stages(d3d8_device* device);
void d3d8_apply_fog(d3d8_device* device, bool pretransformed);
// present.cpp
bool d3d8_present_init(d3d8_device* device);
void d3d8_present_shutdown(d3d8_device* device);
void d3d8_present_blit(d3d8_device* device);
