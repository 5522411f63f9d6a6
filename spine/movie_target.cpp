// The movie player's target and display on the device, installed before main runs.
#include "spine/movie_target.h"

#include "graphics/font.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_screen.h"

#include <vector>

namespace {

std::vector<uint8_t> Default_pixels;
movie_surface Default_surface{};
bool Default_surface_valid = false;

d3d8_surface* Render_target = nullptr;
bool Render_target_locked = false;

// Frames go into the device's render target; without a device (no screen at all) into a
// memory surface of the screen's size, so that playback still paces and ends.
bool default_lock(movie_surface* out)
{
    if (d3d8_device* device = gr_d3d_device.device) {
        *out = movie_surface{};
        if (d3d8_device_get_render_target(device, &Render_target) != D3D_OK || !Render_target) {
            Render_target = nullptr;
            return false;
        }
        d3d_locked_rect locked{};
        d3d_surface_desc desc{};
        if (d3d8_surface_lock_rect(Render_target, &locked, nullptr, 0) != D3D_OK)
            return true;   // not copied: the frame loop ends
        Render_target_locked = true;
        if (d3d8_surface_get_desc(Render_target, &desc) != D3D_OK)
            return true;
        *out = {static_cast<uint8_t*>(locked.bits), locked.pitch, int32_t(desc.width), int32_t(desc.height),
                uint32_t(desc.format)};
        return true;
    }
    int32_t w = gr_screen.width > 0 ? gr_screen.width : 640;
    int32_t h = gr_screen.height > 0 ? gr_screen.height : 480;
    Default_pixels.assign(size_t(w) * size_t(h) * 4, 0);
    Default_surface = {Default_pixels.data(), w * 4, w, h, 22};
    Default_surface_valid = true;
    *out = Default_surface;
    return true;
}

void default_unlock()
{
    if (Render_target_locked)
        d3d8_surface_unlock_rect(Render_target);
    Render_target_locked = false;
    if (Render_target)
        d3d8_surface_release(Render_target);
    Render_target = nullptr;
}
void default_present() { gr_flip(); }
void default_draw_loading(const char* text)
{
    gr_set_color(255, 255, 255, 255);
    gr_string(0x8000, 200, text, -1, GR_MODE_2D_BITMAP, false);
}

bool install()
{
    const movie_target_hooks target = {default_lock, default_unlock, default_present, default_draw_loading};
    movie_install_target(&target);
    Movie_display_calls = {gr_clear, gr_flip, gr_d3d_change_mode};
    return true;
}

[[maybe_unused]] const bool Installed = install();

}  // namespace

const movie_surface* movie_default_surface() { return Default_surface_valid ? &Default_surface : nullptr; }
