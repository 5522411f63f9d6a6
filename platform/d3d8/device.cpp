// The device: one GL context on the game window, the back buffer as an FBO of the requested
// size and format, the cooperative level (lost on minimise, or on focus loss in full screen),
// Reset with Direct3D's rule that no default-pool object may be alive, scenes and the clear.
#include "platform/d3d8/d3d8_local.h"
#include "platform/d3d8/d3d8_test.h"

#include <cstdlib>
#include <cstring>

// Builds, resets and tears down a device around one d3d8_device record that the scene, clear,
// gamma and palette calls share. Creation and Reset follow the same path: parameters_ok judges the
// request, d3d8_back_buffer_create makes the framebuffer, apply_window_mode sets the window, and
// the states return to their defaults with the back buffer bound. Window events set flags that
// update_cooperative_level turns into the cooperative level, and here a successful Reset is what
// brings a lost device back to D3D8_COOP_OK. Create, Reset and release make the GL context current
// themselves; clear and read-back rely on it being current already.
static bool back_buffer_format_ok(int32_t format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A8R8G8B8;
}

// Both creation and Reset call this before they change anything, so a refused request leaves the
// existing back buffer alone. A null pointer is refused too.
static bool parameters_ok(const d3d_present_parameters* pp)
{
    if (!pp || !back_buffer_format_ok(pp->back_buffer_format))
        return false;
    // The upper bound also keeps the later casts to GLsizei in range; a zero side would give an
    // incomplete framebuffer.
    if (pp->back_buffer_width == 0 || pp->back_buffer_height == 0 || pp->back_buffer_width > 16384 ||
        pp->back_buffer_height > 16384)
        return false;
    if (pp->enable_auto_depth_stencil && !d3d8_depth_format_ok(pp->auto_depth_stencil_format))
        return false;
    // Type 0 skips the mask. Otherwise the type picks a bit: with a mask of 5 (binary 101), type 2
    // passes and type 1 fails. The & 31 keeps the shift within the width of the mask.
    if (pp->multi_sample_type != 0 && !((D3d8_multisample_mask >> (pp->multi_sample_type & 31)) & 1))
        return false;
    return true;
}

// Needs a current context and no back buffer in place, since the names in the device are
// overwritten. On success the new framebuffer stays bound; on failure everything made here is
// deleted again, though width and height already hold the requested size.
bool d3d8_back_buffer_create(d3d8_device* device)
{
    const d3d_present_parameters& pp = device->parameters;
    device->width = pp.back_buffer_width;
    device->height = pp.back_buffer_height;

    GLenum internal = GL_RGB8;
    if (pp.back_buffer_format == D3DFMT_R5G6B5)
        internal = GL_RGB565;
    else if (pp.back_buffer_format == D3DFMT_A8R8G8B8)
        internal = GL_RGBA8;

    glGenTextures(1, &device->color_texture);
    glBindTexture(GL_TEXTURE_2D, device->color_texture);
    // The null pointer allocates storage without filling it, so the contents are undefined until
    // the first clear or draw. With no data to read, GL_RGB and GL_UNSIGNED_BYTE say nothing about
    // the stored layout; internal decides that.
    glTexImage2D(GL_TEXTURE_2D, 0, internal, static_cast<GLsizei>(device->width),
                 static_cast<GLsizei>(device->height), 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &device->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, device->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, device->color_texture, 0);
    // Without an automatic depth buffer depth_renderbuffer keeps its zero, and d3d8_device_clear
    // refuses depth and stencil clears.
    if (pp.enable_auto_depth_stencil) {
        glGenRenderbuffers(1, &device->depth_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, device->depth_renderbuffer);
        bool stencil = pp.auto_depth_stencil_format == D3DFMT_D24S8;
        glRenderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16,
                              static_cast<GLsizei>(device->width), static_cast<GLsizei>(device->height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, device->depth_renderbuffer);
        // D24S8 packs both parts in one renderbuffer, which therefore has to be attached at the
        // depth point and again at the stencil point.
        if (stencil)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      device->depth_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // Whether the driver supports this mix of colour and depth formats is known only once
    // everything is attached.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete)
        d3d8_back_buffer_destroy(device);
    return complete;
}

// Can be called repeatedly: each name is deleted only if set and then zeroed. That matters after a
// Reset that failed to build its back buffer, because the next Reset or the release comes through
// here again.
void d3d8_back_buffer_destroy(d3d8_device* device)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (device->framebuffer)
        glDeleteFramebuffers(1, &device->framebuffer);
    if (device->depth_renderbuffer)
        glDeleteRenderbuffers(1, &device->depth_renderbuffer);
    if (device->color_texture)
        glDeleteTextures(1, &device->color_texture);
    device->framebuffer = 0;
    device->depth_renderbuffer = 0;
    device->color_texture = 0;
}

void d3d8_bind_back_buffer(d3d8_device* device)
{
    glBindFramebuffer(GL_FRAMEBUFFER, device->framebuffer);
}

// Moves one way round: OK to LOST while a cause holds, LOST to NOTRESET once none does, and from
// there only Reset leads back to OK. Minimising and restoring a window therefore ends in NOTRESET,
// not OK. Focus loss counts only in full screen, but the flag is kept in windowed mode too, so it
// takes effect if a Reset switches to full screen.
static void update_cooperative_level(d3d8_device* device)
{
    bool lost = device->forced_lost || device->minimised ||
                (!device->parameters.windowed && device->focus_lost);
    if (lost)
        device->coop = D3D8_COOP_LOST;
    else if (device->coop == D3D8_COOP_LOST)
        device->coop = D3D8_COOP_NOTRESET;
}

// Window events arrive here as they are queued, so loss is seen even before the game pumps.
static int window_event_watch(void* user, SDL_Event* event)
{
    auto* device = static_cast<d3d8_device*>(user);
    // A watch sees the events of the whole process, so those of other windows are dropped here.
    // SDL ignores the return value of a watch; 0 does not filter the event out.
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != SDL_GetWindowID(device->window))
        return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        device->minimised = 1;
        break;
    // Hidden and minimised share one flag, so whichever event brings the window back has to clear
    // it.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        device->minimised = 0;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        device->focus_lost = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        device->focus_lost = 0;
        break;
    // Moves, resizes and the like change neither flag, so the level need not be worked out again.
    default:
        return 0;
    }
    update_cooperative_level(device);
    return 0;
}

static void set_fullscreen(SDL_Window* window, uint32_t flags)
{
    // An offscreen surface keeps the size it was made with; resizing would only change what
    // SDL reports about it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "offscreen") == 0)
        return;
    SDL_SetWindowFullscreen(window, flags);
}

// Expects device->parameters to hold the new mode. The full-screen pointer is cleared only if this
// device holds it, so a windowed device does not remove another device's claim.
static void apply_window_mode(d3d8_device* device)
{
    const d3d_present_parameters& pp = device->parameters;
    if (pp.windowed) {
        set_fullscreen(device->window, 0);
        if (D3d8_fullscreen_device == device)
            D3d8_fullscreen_device = nullptr;
    } else {
        // One desktop-sized window; the mode is the back buffer, scaled at present.
        set_fullscreen(device->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        D3d8_fullscreen_device = device;
    }
    // Not every driver can set the interval (Xvfb cannot turn it off): never an error.
    SDL_GL_SetSwapInterval(pp.full_screen_presentation_interval == D3DPRESENT_INTERVAL_ONE && !pp.windowed ? 1 : 0);
}

// On failure *out is null (when out itself is given) and no reference to d3d is kept, because that
// reference is taken only once everything has succeeded. The window stays the caller's; release
// deletes the context but not the window.
d3d_result d3d8_create_device(d3d8_root* d3d, uint32_t adapter, int32_t device_type, void* focus_window,
                              uint32_t behaviour_flags, d3d_present_parameters* parameters,
                              d3d8_device** out)
{
    (void)behaviour_flags;
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!d3d || adapter >= d3d8_get_adapter_count(d3d) || device_type != D3DDEVTYPE_HAL || !parameters)
        return D3DERR_INVALIDCALL;
    // The focus window stands in when the parameters name none. The choice is stored in the
    // device's own copy of the parameters, where Reset finds it again.
    void* window_handle = parameters->device_window ? parameters->device_window : focus_window;
    if (!window_handle || !parameters_ok(parameters))
        return D3DERR_INVALIDCALL;

    // The braces zero the whole record, and later code leans on that: GL names of 0 mean not made,
    // null palettes mean never set, and a coop of 0 is D3D8_COOP_OK.
    auto* device = new d3d8_device{};
    device->root = d3d;
    device->references = 1;
    device->adapter = adapter;
    device->window = static_cast<SDL_Window*>(window_handle);
    device->parameters = *parameters;
    device->parameters.device_window = window_handle;
    device->last_reset_result = D3D_OK;
    d3d8_get_device_caps(d3d, adapter, device_type, &device->caps);

    // SDL reads these attributes when the context is created, so they have to come first. The
    // compatibility profile keeps the fixed-function calls available.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    device->context = SDL_GL_CreateContext(device->window);
    if (!device->context) {
        delete device;
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(device->window, device->context);
    // If the back buffer fails, d3d8_present_init is never run, yet d3d8_present_shutdown still
    // is; it has to cope with fields that are all zero.
    if (!d3d8_back_buffer_create(device) || !d3d8_present_init(device)) {
        d3d8_present_shutdown(device);
        SDL_GL_DeleteContext(device->context);
        delete device;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // The starting ramp is the identity. Multiplying by 257 repeats the byte in both halves of the
    // 16-bit value, so the ends are met exactly: 0 gives 0, 128 gives 32896 (0x8080) and 255 gives
    // 65535.
    for (int i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i * 257);
        device->gamma.red[i] = device->gamma.green[i] = device->gamma.blue[i] = value;
    }
    device->gamma_dirty = 1;
    apply_window_mode(device);
    d3d8_states_reset(device);
    d3d8_bind_back_buffer(device);
    ++d3d->references;
    // Registered last, so the watch never sees a half-built device and the failure paths above
    // have nothing to unregister.
    SDL_AddEventWatch(window_event_watch, device);
    *out = device;
    return D3D_OK;
}

uint32_t d3d8_device_add_ref(d3d8_device* device) { return device ? ++device->references : 0; }

// Returns the references left; the teardown runs when the last one goes. Objects the application
// still holds outlive the device, orphaned by d3d8_orphan_resources.
uint32_t d3d8_device_release(d3d8_device* device)
{
    if (!device)
        return 0;
    if (--device->references > 0)
        return device->references;
    // The watch holds a raw pointer to the device, so it goes before anything it could reach is
    // taken down.
    SDL_DelEventWatch(window_event_watch, device);
    // The GL names freed below belong to this context, and another one may be current at this
    // point.
    SDL_GL_MakeCurrent(device->window, device->context);
    // Bindings hold references of their own, so they are dropped first; what remains on the list
    // afterwards is held from outside and gets orphaned.
    d3d8_unbind_all(device);
    d3d8_orphan_resources(device);
    d3d8_present_shutdown(device);
    d3d8_back_buffer_destroy(device);
    if (D3d8_fullscreen_device == device) {
        set_fullscreen(device->window, 0);
        D3d8_fullscreen_device = nullptr;
    }
    SDL_GL_MakeCurrent(device->window, nullptr);
    SDL_GL_DeleteContext(device->context);
    // Palettes never set are null, which free accepts.
    for (d3d_palette_entry* palette : device->palettes)
        std::free(palette);
    std::free(device->window_pixels);
    std::free(device->scratch_positions);
    std::free(device->scratch_indices);
    // Read out before the delete, since the device record is gone when the root's reference is
    // given back.
    d3d8_root* root = device->root;
    delete device;
    d3d8_release(root);
    return 0;
}

// Works the level out afresh before answering. After a loss has ended it keeps returning
// D3DERR_DEVICENOTRESET until a Reset succeeds.
d3d_result d3d8_device_test_cooperative_level(d3d8_device* device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    update_cooperative_level(device);
    switch (device->coop) {
    case D3D8_COOP_LOST: return D3DERR_DEVICELOST;
    case D3D8_COOP_NOTRESET: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

uint32_t d3d8_device_get_available_texture_mem(d3d8_device*)
{
    // Zero is a real override and reports no memory; only a negative value selects the default.
    if (D3d8_texture_memory_override >= 0)
        return static_cast<uint32_t>(D3d8_texture_memory_override);
    return 256u * 1024u * 1024u;
}

d3d_result d3d8_device_get_device_caps(d3d8_device* device, d3d_caps* out)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = device->caps;
    return D3D_OK;
}

// A windowed device reports the desktop of the display its window is on. A full-screen one reports
// the back buffer as the mode, because the window itself stays desktop-sized and asking SDL would
// give the wrong size.
d3d_result d3d8_device_get_display_mode(d3d8_device* device, d3d_display_mode* out)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!out)
        return D3DERR_INVALIDCALL;
    if (device->parameters.windowed) {
        SDL_DisplayMode mode{};
        int display = SDL_GetWindowDisplayIndex(device->window);
        // SDL gives a negative index when it cannot tell the display; the first display is asked
        // then, and the back buffer's size serves if that fails as well.
        if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
            out->width = static_cast<uint32_t>(mode.w);
            out->height = static_cast<uint32_t>(mode.h);
        } else {
            out->width = device->width;
            out->height = device->height;
        }
        out->format = D3DFMT_X8R8G8B8;
    } else {
        out->width = device->width;
        out->height = device->height;
        out->format = device->parameters.back_buffer_format;
    }
    out->refresh_rate = 0;
    return D3D_OK;
}

// Each outcome is also stored in last_reset_result. While the device is lost it returns before
// looking at the parameters; a refused request changes only the cooperative level and keeps the
// old back buffer and parameters; past those checks the old back buffer is given up for good.
d3d_result d3d8_device_reset(d3d8_device* device, d3d_present_parameters* parameters)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("Reset", 0, 0);
    update_cooperative_level(device);
    if (device->coop == D3D8_COOP_LOST)
        return device->last_reset_result = D3DERR_DEVICELOST;
    // A failed reset leaves the device waiting for another one, as Direct3D does.
    if (D3d8_reset_failures > 0 || device->live_default_objects > 0 || !parameters_ok(parameters)) {
        // Counts down forced failures: with a count of 2, two calls that reach this point fail and
        // the third is judged on its live objects and parameters alone. A call refused as lost
        // uses none up.
        if (D3d8_reset_failures > 0)
            --D3d8_reset_failures;
        device->coop = D3D8_COOP_NOTRESET;
        return device->last_reset_result = D3DERR_INVALIDCALL;
    }
    SDL_GL_MakeCurrent(device->window, device->context);
    // The device's own bindings go; objects held only by them are freed here.
    d3d8_unbind_all(device);
    // The device stays on the window it was created with, whatever window the new parameters name,
    // because its context and event watch are tied to that one.
    void* window = device->parameters.device_window;
    device->parameters = *parameters;
    device->parameters.device_window = window;
    d3d8_back_buffer_destroy(device);
    if (!d3d8_back_buffer_create(device)) {
        // The old back buffer is already gone and the new parameters are in place, so the device
        // waits in NOTRESET for another attempt.
        device->coop = D3D8_COOP_NOTRESET;
        return device->last_reset_result = D3DERR_OUTOFVIDEOMEMORY;
    }
    apply_window_mode(device);
    d3d8_states_reset(device);
    d3d8_bind_back_buffer(device);
    // A scene left open across the Reset is dropped; without this the next begin_scene would be
    // refused.
    device->in_scene = 0;
    device->coop = D3D8_COOP_OK;
    return device->last_reset_result = D3D_OK;
}

// Scenes do not nest: a second begin fails and leaves the open scene as it was. The end call
// mirrors this and fails when no scene is open.
d3d_result d3d8_device_begin_scene(d3d8_device* device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (device->in_scene)
        return D3DERR_INVALIDCALL;
    device->in_scene = 1;
    return D3D_OK;
}

d3d_result d3d8_device_end_scene(d3d8_device* device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!device->in_scene)
        return D3DERR_INVALIDCALL;
    device->in_scene = 0;
    return D3D_OK;
}

// Clears the viewport, or the parts of the given rectangles inside it. A count of 0 or null
// rectangles means the whole viewport. The call is recorded before the checks, so refused clears
// reach the recorder too.
d3d_result d3d8_device_clear(d3d8_device* device, uint32_t count, const d3d_rect* rects, uint32_t flags,
                             uint32_t color, float z, uint32_t stencil)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("Clear", flags, color);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !device->parameters.enable_auto_depth_stencil)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && device->parameters.auto_depth_stencil_format != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    const d3d_viewport& vp = device->viewport;
    int32_t vx0 = static_cast<int32_t>(vp.x), vy0 = static_cast<int32_t>(vp.y);
    int32_t vx1 = vx0 + static_cast<int32_t>(vp.width), vy1 = vy0 + static_cast<int32_t>(vp.height);

    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        d3d8_target_drawn(device);  // a later lock of a target texture reads the clear back
        // The colour is A8R8G8B8 and GL wants red, green, blue, alpha as fractions: 0x80FF0000
        // becomes 1, 0, 0 and about 0.502.
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : static_cast<double>(z)));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // With nothing to clear, this leaves before the write masks and scissor are touched.
    if (!mask)
        return D3D_OK;
    // The clear ignores every write mask; the next draw sets them back from the states.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // glClear ignores the GL viewport but honours the scissor box, so the box is what confines the
    // clear.
    glEnable(GL_SCISSOR_TEST);
    uint32_t n = (count > 0 && rects) ? count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
        if (count > 0 && rects) {
            // Intersects the rectangle with the viewport. With a 640 by 480 viewport at the
            // origin, a rectangle from (600, 400) to (700, 500) is cut to (640, 480), leaving a
            // box 40 wide and 80 high.
            x0 = rects[i].left > x0 ? rects[i].left : x0;
            y0 = rects[i].top > y0 ? rects[i].top : y0;
            x1 = rects[i].right < x1 ? rects[i].right : x1;
            y1 = rects[i].bottom < y1 ? rects[i].bottom : y1;
        }
        // A rectangle outside the viewport, or an inverted one, ends up empty or negative here. GL
        // rejects a negative size and keeps the previous box, so going on would clear the wrong
        // area.
        if (x1 <= x0 || y1 <= y0)
            continue;
        // Rows are stored top-down, so Direct3D's y is GL's row.
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glClear(mask);
    }
    // Left on, the last box would clip the draws that follow.
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// Reads the back buffer even while a texture is the render target, then binds the current target
// again so that later draws go where they should. Pixels outside give 0. Rows are stored top-down,
// so y needs no flip.
uint32_t d3d8_test_read_back_buffer(d3d8_device* device, uint32_t x, uint32_t y)
{
    if (x >= device->width || y >= device->height)
        return 0;
    uint8_t rgba[4] = {};
    d3d8_bind_back_buffer(device);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    d3d8_bind_current_target(device);
    // Reorders GL's red, green, blue, alpha bytes: 0x11, 0x22, 0x33, 0xFF become 0xFF112233.
    return static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
           static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
}

// Ending a forced loss moves the device to NOTRESET only if no real cause, such as a minimised
// window, still holds.
void d3d8_test_force_lost(d3d8_device* device, bool lost)
{
    device->forced_lost = lost ? 1 : 0;
    update_cooperative_level(device);
}

int32_t d3d8_test_live_default_objects(const d3d8_device* device) { return device->live_default_objects; }
d3d_result d3d8_test_last_reset_result(const d3d8_device* device) { return device->last_reset_result; }

void d3d8_test_back_buffer_size(const d3d8_device* device, uint32_t* width, uint32_t* height)
{
    *width = device->width;
    *height = device->height;
}

// Copies the ramp and marks it dirty without any GL call, so it needs no current context. The
// flags argument is ignored.
void d3d8_device_set_gamma_ramp(d3d8_device* device, uint32_t, const d3d_gamma_ramp* ramp)
{
    if (!device || !ramp)
        return;
    device->gamma = *ramp;
    device->gamma_dirty = 1;
}

void d3d8_device_get_gamma_ramp(d3d8_device* device, d3d_gamma_ramp* ramp)
{
    if (device && ramp)
        *ramp = device->gamma;
}

// Copies 256 entries, so the caller's array must hold that many. Storage for a palette number is
// allocated at its first use, reused by later sets and freed when the device is released.
d3d_result d3d8_device_set_palette_entries(d3d8_device* device, uint32_t palette, const d3d_palette_entry* entries)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (palette >= static_cast<uint32_t>(D3D8_PALETTE_COUNT) || !entries)
        return D3DERR_INVALIDCALL;
    if (!device->palettes[palette]) {
        device->palettes[palette] = static_cast<d3d_palette_entry*>(std::calloc(256, sizeof(d3d_palette_entry)));
        // The slot stays null after a failed allocation, so a later set can try again and a read
        // still gives zeros.
        if (!device->palettes[palette])
            return D3D_E_OUTOFMEMORY;
    }
    std::memcpy(device->palettes[palette], entries, 256 * sizeof(d3d_palette_entry));
    return D3D_OK;
}

d3d_result d3d8_device_get_palette_entries(d3d8_device* device, uint32_t palette, d3d_palette_entry* entries)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (palette >= static_cast<uint32_t>(D3D8_PALETTE_COUNT) || !entries)
        return D3DERR_INVALIDCALL;
    // A palette never set reads as 256 zeroed entries rather than as an error.
    if (!device->palettes[palette])
        std::memset(entries, 0, 256 * sizeof(d3d_palette_entry));
    else
        std::memcpy(entries, device->palettes[palette], 256 * sizeof(d3d_palette_entry));
    return D3D_OK;
}
