// Test-only controls of the device: the adapter's reported capabilities, identifier and texture
// memory, the formats it accepts, forced device loss, failing resets, read-back of the back
// buffer and the window, and a recorder of device calls. Never called by the game itself.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>

// Null restores the profile of this machine. The record is copied.
void d3d8_test_override_caps(const d3d_caps* caps);
void d3d8_test_override_identifier(const d3d_adapter_identifier* identifier);
// Negative restores the default (256 MB).
void d3d8_test_override_texture_memory(int64_t bytes);
// Bit n set: multisample type n is accepted for every format (bit 0 is always accepted).
void d3d8_test_set_multisample_mask(uint32_t mask);
// Which depth formats a device may be created with: bit 0 D32, bit 1 D24S8, bit 2 D16.
constexpr uint32_t D3D8_TEST_DEPTH_D32 = 1, D3D8_TEST_DEPTH_D24S8 = 2, D3D8_TEST_DEPTH_D16 = 4;
void d3d8_test_set_depth_formats(uint32_t mask);
// The next n resets fail with D3DERR_INVALIDCALL and leave the device as it was.
void d3d8_test_fail_resets(int32_t count);
// All overrides back to this machine's profile.
void d3d8_test_reset_overrides();

// Lost: the device reports DEVICELOST; not lost: a lost device moves on to DEVICENOTRESET.
void d3d8_test_force_lost(d3d8_device* device, bool lost);
int32_t d3d8_test_live_default_objects(const d3d8_device* device);
d3d_result d3d8_test_last_reset_result(const d3d8_device* device);
void d3d8_test_back_buffer_size(const d3d8_device* device, uint32_t* width, uint32_t* height);

// A8R8G8B8 of one pixel (Direct3D coordinates, y down) of the back buffer.
uint32_t d3d8_test_read_back_buffer(d3d8_device* device, uint32_t x, uint32_t y);
// While capture is on, each present keeps a copy of what it put in the window; the read answers
// from the last copy (y down; 0 outside it).
void d3d8_test_capture_window(d3d8_device* device, bool on);
uint32_t d3d8_test_read_window(d3d8_device* device, uint32_t x, uint32_t y);
void d3d8_test_window_size(const d3d8_device* device, uint32_t* width, uint32_t* height);

// Called for state sets, clears, draws, presents and resets: (call name, first, second argument).
using d3d8_call_recorder_fn = void (*)(const char* call, uint32_t a, uint32_t b);
void d3d8_test_set_recorder(d3d8_call_recorder_fn recorder);

// The draw-count benchmark's frame capture: while on, every draw keeps its triangles in clip
// space with their states and textures (turning it on drops the last capture). The replay
// draws them again, grouped: in one draw per distinct state and texture set, in the order of
// each one's first use; else draw by draw as captured. It runs while the device is in a scene,
// before any captured texture is released; the device's states are as before after it.
struct d3d8_frame_capture_stats {
    int32_t draws;       // draw calls captured
    int32_t triangles;   // triangles among them
    int32_t groups;      // distinct states and texture sets: the replay's draw calls
};
void d3d8_test_capture_frame(bool on);
d3d8_frame_capture_stats d3d8_test_captured_frame();
void d3d8_test_replay_frame(d3d8_device* device, bool grouped);
