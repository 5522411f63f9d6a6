// The render-mode word into device states (cache hits, and misses alternating two words), and
// pixel conversion of package pixels into texture formats, reported in bytes per second.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_pixel.h"
#include "graphics/gr_screen.h"
#include "platform/d3d8/d3d8.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace {

// One device for the whole run, with the record filled as the device set-up fills it.
bool device_up()
{
    // The first answer is kept, failure included, so later benchmarks skip at once without trying
    // to open a device again.
    static bool up = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 256, 256, SDL_WINDOW_OPENGL);
        // A failed window leaves root null as well, so the one test below covers both failures.
        d3d8_root* root = window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
        if (!root)
            return false;
        d3d_present_parameters pp{};
        pp.back_buffer_width = pp.back_buffer_height = 256;
        pp.back_buffer_format = D3DFMT_X8R8G8B8;
        pp.swap_effect = D3DSWAPEFFECT_COPY;
        pp.device_window = window;
        pp.windowed = 1;
        pp.enable_auto_depth_stencil = 1;
        pp.auto_depth_stencil_format = D3DFMT_D24S8;
        // Bound by reference, so that creating the device writes it straight into the global
        // record.
        gr_d3d_device_record& d = gr_d3d_device;
        if (d3d8_create_device(root, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d.device) !=
            D3D_OK)
            return false;
        d.d3d = root;
        d3d8_device_get_device_caps(d.device, &d.caps);
        d.modulate_2x = 1;
        d.max_texture_width = d.max_texture_height = 2048;
        d.fog_caps = 2;
        gr_screen.width = gr_screen.height = 256;
        gr_screen.renderer = GR_RENDERER_D3D;
        // These calls take no arguments and work from global state, so they come after the device
        // record and the screen size have been filled in.
        gr_d3d_buffers_init();
        gr_d3d_create_dynamic_buffers();
        gr_d3d_texture_table_init();
        return true;
    }();
    return up;
}

void BM_render_mode_same_word(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    // Sets the word once before timing, so even the first timed call repeats the word already in
    // force.
    gr_d3d_set_render_mode(GR_MODE_TEX_ZWRITE);
    for (auto _ : state)
        gr_d3d_set_render_mode(GR_MODE_TEX_ZWRITE);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_render_mode_same_word);

void BM_render_mode_alternating(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    // Every call is a change: the whole texture, blend, depth and fog set-up runs.
    const gr_mode words[2] = {GR_MODE_2D_BITMAP, GR_MODE_LIGHTMAP_ZWRITE};
    int i = 0;
    for (auto _ : state) {
        gr_d3d_set_render_mode(words[i]);
        // Flips the index 0, 1, 0, 1, so no timed call gets the word of the call before it.
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_render_mode_alternating);

// Uploads one 256 x 256 level into the same texture over and over, from pixels made once before
// the loop. format chooses the texture's layout and kind the layout of the source; the two
// captures below pair them.
void BM_pixel_upload(benchmark::State& state, int32_t format, int32_t kind)
{
    if (!device_up()) {
        state.SkipWithError("no GL device");
        return;
    }
    constexpr int32_t side = 256;
    d3d8_texture* texture = nullptr;
    if (gr_d3d_create_texture(side, side, 1, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK) {
        state.SkipWithError("no texture");
        return;
    }
    // The buffer holds 65,536 pixels, which makes 131,072 bytes for the 16-bit kind and 262,144
    // otherwise. The reported rate counts these source bytes, not the texture's.
    int32_t bytes = kind == GR_PIXELS_16BIT ? 2 : 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * bytes);
    // Because 37 is odd, the low byte runs through all 256 values before it repeats: 0, 37, 74 and
    // so on to 222, then 259 wraps to 3. The conversion therefore sees varied pixels.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37);
    gr_pixel_rect rect = {0, 0, side, side};
    for (auto _ : state) {
        // Starts false on each pass, so that a result from the previous upload is not carried into
        // the next.
        bool translucent = false;
        gr_pixel_upload_level(0, pixels.data(), nullptr, 0, side, side, kind, &rect, side, side, texture, &translucent,
                              true, -1);
        benchmark::DoNotOptimize(translucent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
    // The function is entered again for each trial run and capture, so every texture it creates is
    // released here.
    d3d8_texture_release(texture);
}
BENCHMARK_CAPTURE(BM_pixel_upload, package32_to_a8r8g8b8, D3DFMT_A8R8G8B8, GR_PIXELS_OTHER);
BENCHMARK_CAPTURE(BM_pixel_upload, package16_to_a1r5g5b5, D3DFMT_A1R5G5B5, GR_PIXELS_16BIT);

// Works between two blocks of ordinary memory, so unlike the benchmarks above it does not ask for
// a device.
void BM_surface_convert(benchmark::State& state)
{
    constexpr int32_t side = 256;
    std::vector<uint32_t> src(side * side, 0x80FF8040u);
    std::vector<uint16_t> dst(side * side);
    // The 4 here and the 2 in the next view match the element sizes of the two vectors; they have
    // to change together with the formats passed to the conversion.
    gr_surface_view s = {reinterpret_cast<uint8_t*>(src.data()), side, side, 0, 4, nullptr};
    gr_surface_view d = {reinterpret_cast<uint8_t*>(dst.data()), side, side, 0, 2, nullptr};
    for (auto _ : state) {
        gr_surface_convert(&s, D3DFMT_A8R8G8B8, &d, D3DFMT_R5G6B5);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts the 262,144 source bytes of each pass, not the 131,072 written, in line with the
    // upload figure.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side * 4);
}
BENCHMARK(BM_surface_convert);

}  // namespace
