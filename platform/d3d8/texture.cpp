// Textures and surfaces: each level keeps a CPU copy in the format's own layout (what a lock
// hands out; the unlock uploads it), render-target textures get a framebuffer of their own,
// and surfaces name a texture level, the back buffer or the depth buffer. Reference counts
// follow Direct3D: a surface holds its texture, bindings hold what they bind, and default-pool
// objects the application holds keep Reset refusing.
#include "platform/d3d8/d3d8_local.h"

#include <cstdlib>
#include <cstring>

// Gives each texture level two homes, a CPU block for locks and a GL image for drawing, and tracks
// which is newer. Unlocking uploads the block; drawing or copying into the level sets gpu_newer,
// and the next lock reads GL back before handing out a pointer. Textures and surfaces keep a total
// reference count and the part of it held by device bindings; the difference is the application's
// share, and it decides whether a default-pool object counts in live_default_objects. An object is
// destroyed only when its total reaches zero, so a bound texture survives the application's last
// release. A null link.device marks an object that has outlived its device, for which GL work is
// skipped.
struct gl_format {
    GLenum internal, format, type;
};

// The packed types describe a whole pixel as one integer, so 0xF800 is pure red in R5G6B5. The X
// formats pick an internal format without alpha, which makes GL ignore the unused bits and sample
// alpha as 1. For an unsupported format *out is left alone.
static bool gl_format_of(int32_t format, gl_format* out)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    case D3DFMT_X8R8G8B8: *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    case D3DFMT_R5G6B5: *out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case D3DFMT_A1R5G5B5: *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_X1R5G5B5: *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A4R4G4B4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case D3DFMT_X4R4G4B4: *out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    default: return false;
    }
}

// Handles the same formats as gl_format_of, so a format accepted there has a non-zero size here.
// Zero means unsupported.
uint32_t d3d8_format_bytes(int32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
        return 2;
    default: return 0;
    }
}

// Only default-pool textures stand in the way of a reset; the other pools are never counted.
static bool counts_for_reset(const d3d8_texture* t) { return t->pool == D3DPOOL_DEFAULT; }

// Call it after changing the counts, passing the application's share from before. Only a move
// between zero and non-zero matters: 0 to 1 adds the texture, 1 to 2 changes nothing, and 1 to 0
// takes it off again.
static void count_live_texture(d3d8_texture* t, uint32_t before)
{
    if (!counts_for_reset(t) || !t->link.device)
        return;
    uint32_t after = t->references - t->device_references;
    if (before == 0 && after > 0)
        ++t->link.device->live_default_objects;
    else if (before > 0 && after == 0)
        --t->link.device->live_default_objects;
}

// A device reference raises both counts, which leaves the application's share, and so the live
// count, unchanged. With references 3 and device_references 2, the application holds 1.
static uint32_t texture_add_ref(d3d8_texture* t, bool by_device)
{
    uint32_t before = t->references - t->device_references;
    ++t->references;
    if (by_device)
        ++t->device_references;
    count_live_texture(t, before);
    return t->references;
}

static void texture_destroy(d3d8_texture* t)
{
    // An orphaned texture outlived its context: its GL names went with it.
    if (t->link.device) {
        // The names belong to this device's context, so it must be current before they are
        // deleted. This happens ahead of the detach because it still needs link.device.
        SDL_GL_MakeCurrent(t->link.device->window, t->link.device->context);
        if (t->framebuffer)
            glDeleteFramebuffers(1, &t->framebuffer);
        if (t->name)
            glDeleteTextures(1, &t->name);
    }
    d3d8_resource_detach(&t->link);
    // Levels whose allocation failed hold null, which free ignores, so a half-built texture can be
    // destroyed here too.
    for (uint32_t i = 0; i < t->levels; ++i)
        std::free(t->level[i].pixels);
    delete t;
}

// Each side can give back only what it holds. With references 1 and device_references 1, an
// application release finds its share at 0 and returns 1 unchanged, so it cannot destroy a texture
// that is still bound.
static uint32_t texture_release(d3d8_texture* t, bool by_device)
{
    uint32_t before = t->references - t->device_references;
    if (by_device) {
        if (t->device_references == 0)
            return t->references;
        --t->device_references;
    } else if (before == 0) {
        return t->references;
    }
    --t->references;
    // Must run before the destruction below, as it reads both the texture and its device.
    count_live_texture(t, before);
    if (t->references > 0)
        return t->references;
    texture_destroy(t);
    return 0;
}

uint32_t d3d8_texture_add_ref(d3d8_texture* texture) { return texture ? texture_add_ref(texture, false) : 0; }
uint32_t d3d8_texture_release(d3d8_texture* texture) { return texture ? texture_release(texture, false) : 0; }

// Checks everything first, then works out the level count, allocates and uploads zeroed levels,
// and hands over one application reference. *out is null after any failure past the first check.
d3d_result d3d8_device_create_texture(d3d8_device* device, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, int32_t format, int32_t pool, d3d8_texture** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    gl_format gl{};
    if (!gl_format_of(format, &gl))
        return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > device->caps.max_texture_width ||
        height > device->caps.max_texture_height || pool < D3DPOOL_DEFAULT || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // A render target must live in the default pool and may not ask for more than one level.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || levels > 1))
        return D3DERR_INVALIDCALL;
    // Default-pool textures are refused while the device is lost or awaiting a reset; the other
    // pools can still be created.
    if (pool == D3DPOOL_DEFAULT && d3d8_device_test_cooperative_level(device) != D3D_OK)
        return D3DERR_DEVICELOST;
    uint32_t full = 1;
    // Counts the levels down to 1x1 by halving each side and holding it at 1. A 256x64 texture
    // passes 128x32, 64x16, 32x8, 16x4, 8x2, 4x1 and 2x1 to 1x1, which makes 9 unless the maximum
    // is lower.
    for (uint32_t w = width, h = height; (w > 1 || h > 1) && full < D3D8_MAX_TEXTURE_LEVELS; ++full) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Zero asks for the full chain, and a larger request is cut down to it.
    if (levels == 0 || levels > full)
        levels = full;

    auto* t = new d3d8_texture{};
    t->width = width;
    t->height = height;
    t->levels = levels;
    t->usage = usage;
    t->format = format;
    t->pool = pool;
    t->bytes = d3d8_format_bytes(format);
    SDL_GL_MakeCurrent(device->window, device->context);
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    // Tells GL where the chain stops. Otherwise a texture with fewer levels than a full chain
    // would be incomplete under a mipmap filter and would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows are packed without padding. A 16-bit texture 3 pixels wide has 6-byte rows, where GL's
    // default alignment of 4 would step by 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uint32_t w = width, h = height;
    bool ok = true;
    for (uint32_t i = 0; i < levels; ++i) {
        d3d8_texture_level& level = t->level[i];
        level.width = w;
        level.height = h;
        // Zeroed memory gives new levels defined contents, on the CPU and in the upload below.
        level.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h, t->bytes));
        // A failed allocation does not end the loop; the result is noted and dealt with once the
        // texture is attached.
        ok = ok && level.pixels;
        if (level.pixels)
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(gl.internal), static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, gl.format, gl.type, level.pixels);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Attached before the failure check because texture_destroy needs link.device to delete the GL
    // name, and detaches the link itself.
    d3d8_resource_attach(device, &t->link);
    if (!ok) {
        texture_destroy(t);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // The count starts at zero, so taking the first reference this way also enters a default-pool
    // texture in the live count.
    texture_add_ref(t, false);
    *out = t;
    return D3D_OK;
}

uint32_t d3d8_texture_get_level_count(d3d8_texture* texture) { return texture ? texture->levels : 0; }

// The caller must have checked the level. The size assumes unpadded rows: level 2 of a 256x128
// texture with 2 bytes a pixel is 64 * 32 * 2 = 4096.
static void describe(const d3d8_texture* t, uint32_t level, d3d_surface_desc* desc)
{
    desc->format = t->format;
    desc->type = D3DRTYPE_SURFACE;
    desc->usage = t->usage;
    desc->pool = t->pool;
    desc->width = t->level[level].width;
    desc->height = t->level[level].height;
    desc->size = desc->width * desc->height * t->bytes;
    desc->multi_sample_type = 0;
}

d3d_result d3d8_texture_get_level_desc(d3d8_texture* texture, uint32_t level, d3d_surface_desc* desc)
{
    if (!texture || !desc || level >= texture->levels)
        return D3DERR_INVALIDCALL;
    describe(texture, level, desc);
    return D3D_OK;
}

// A level whose newest contents are in GL (drawn into, or copied to) is read back first.
static void read_back_level(d3d8_texture* t, uint32_t level)
{
    d3d8_texture_level& l = t->level[level];
    // With no device left there is nothing to read from, so the CPU copy stays as it was. The
    // caller must have made the context current.
    if (!l.gpu_newer || !t->link.device)
        return;
    gl_format gl{};
    gl_format_of(t->format, &gl);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), gl.format, gl.type, l.pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Both copies now agree, so further locks skip the read until the level is drawn or copied
    // into again.
    l.gpu_newer = 0;
}

// Turns a base pointer and an optional rectangle into a lock result. The pitch is always that of
// the full row: with width 64, 2 bytes a pixel and a rectangle at left 8, top 4, it is 128 and the
// offset is (4 * 64 + 8) * 2 = 528.
static bool lock_pointer(uint8_t* base, uint32_t width, uint32_t height, uint32_t bytes, const d3d_rect* rect,
                         d3d_locked_rect* locked)
{
    uint32_t x = 0, y = 0;
    if (rect) {
        // Right and bottom are exclusive, so they may equal the width and height. Empty and
        // inverted rectangles fail, and the sign tests come first so that the unsigned casts
        // cannot turn a negative edge into a large one.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<uint32_t>(rect->right) > width || static_cast<uint32_t>(rect->bottom) > height)
            return false;
        x = static_cast<uint32_t>(rect->left);
        y = static_cast<uint32_t>(rect->top);
    }
    locked->pitch = static_cast<int32_t>(width * bytes);
    locked->bits = base + (static_cast<size_t>(y) * width + x) * bytes;
    return true;
}

// Allows one lock per level at a time and ignores the flags. A texture that has lost its device
// can still be locked, since the CPU copy remains.
d3d_result d3d8_texture_lock_rect(d3d8_texture* texture, uint32_t level, d3d_locked_rect* locked,
                                  const d3d_rect* rect, uint32_t)
{
    if (!texture || !locked || level >= texture->levels || texture->level[level].locked)
        return D3DERR_INVALIDCALL;
    d3d8_texture_level& l = texture->level[level];
    if (texture->link.device)
        SDL_GL_MakeCurrent(texture->link.device->window, texture->link.device->context);
    // Must come before the pointer is handed out. The unlock uploads the whole level, so stale
    // pixels outside the caller's rectangle would otherwise overwrite newer ones in GL.
    read_back_level(texture, level);
    if (!lock_pointer(l.pixels, l.width, l.height, texture->bytes, rect, locked))
        return D3DERR_INVALIDCALL;
    // Marked only once the rectangle has been accepted, so a refused lock needs no unlock.
    l.locked = 1;
    return D3D_OK;
}

d3d_result d3d8_texture_unlock_rect(d3d8_texture* texture, uint32_t level)
{
    if (!texture || level >= texture->levels || !texture->level[level].locked)
        return D3DERR_INVALIDCALL;
    d3d8_texture_level& l = texture->level[level];
    // Cleared ahead of the device check, so a texture without a device can be locked again.
    l.locked = 0;
    if (!texture->link.device)
        return D3D_OK;
    gl_format gl{};
    gl_format_of(texture->format, &gl);
    SDL_GL_MakeCurrent(texture->link.device->window, texture->link.device->context);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Uploads the complete level, whatever rectangle was locked and whether or not anything was
    // written.
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(l.width),
                    static_cast<GLsizei>(l.height), gl.format, gl.type, l.pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return D3D_OK;
}

// Surfaces.

static bool surface_counts_for_reset(const d3d8_surface* s)
{
    return s->kind != D3D8_SURFACE_TEXTURE || (s->texture && s->texture->pool == D3DPOOL_DEFAULT);
}

// Same rule as for textures: the surface enters the live count when the application's share leaves
// zero and drops out when it returns there.
static void count_live_surface(d3d8_surface* s, uint32_t before)
{
    if (!surface_counts_for_reset(s) || !s->link.device)
        return;
    uint32_t after = s->references - s->device_references;
    if (before == 0 && after > 0)
        ++s->link.device->live_default_objects;
    else if (before > 0 && after == 0)
        --s->link.device->live_default_objects;
}

// Makes a new surface object on each call, owned by the caller with one reference. Two requests
// for the same level therefore give two surfaces with separate counts and lock flags.
static d3d8_surface* surface_new(d3d8_device* device, int32_t kind, d3d8_texture* texture, uint32_t level)
{
    auto* s = new d3d8_surface{};
    s->kind = kind;
    s->texture = texture;
    s->level = level;
    // Held as an application reference, so a surface keeps its texture alive, and counted if it is
    // in the default pool, even after the application releases the texture itself.
    if (texture)
        texture_add_ref(texture, false);
    // The link has to exist before the count below, which looks up the device through it.
    d3d8_resource_attach(device, &s->link);
    s->references = 1;
    count_live_surface(s, 0);
    return s;
}

static uint32_t surface_add_ref(d3d8_surface* s, bool by_device)
{
    uint32_t before = s->references - s->device_references;
    ++s->references;
    if (by_device)
        ++s->device_references;
    count_live_surface(s, before);
    return s->references;
}

// Follows texture_release: a side without references gets the current total back and nothing
// changes.
static uint32_t surface_release(d3d8_surface* s, bool by_device)
{
    uint32_t before = s->references - s->device_references;
    if (by_device) {
        if (s->device_references == 0)
            return s->references;
        --s->device_references;
    } else if (before == 0) {
        return s->references;
    }
    --s->references;
    count_live_surface(s, before);
    if (s->references > 0)
        return s->references;
    // Reached only when no reference is left. Dropping the reference taken in surface_new may
    // destroy the texture too, if the surface was its last holder.
    d3d8_resource_detach(&s->link);
    if (s->texture)
        texture_release(s->texture, false);
    std::free(s->staging);
    delete s;
    return 0;
}

uint32_t d3d8_surface_add_ref(d3d8_surface* surface) { return surface ? surface_add_ref(surface, false) : 0; }
uint32_t d3d8_surface_release(d3d8_surface* surface) { return surface ? surface_release(surface, false) : 0; }

// Needs a live device to attach the surface to, so a texture that has lost its device is refused.
d3d_result d3d8_texture_get_surface_level(d3d8_texture* texture, uint32_t level, d3d8_surface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!texture || level >= texture->levels || !texture->link.device)
        return D3DERR_INVALIDCALL;
    *out = surface_new(texture->link.device, D3D8_SURFACE_TEXTURE, texture, level);
    return D3D_OK;
}

static int32_t back_buffer_format(const d3d8_device* device) { return device->parameters.back_buffer_format; }

d3d_result d3d8_surface_get_desc(d3d8_surface* surface, d3d_surface_desc* desc)
{
    if (!surface || !desc)
        return D3DERR_INVALIDCALL;
    // A texture surface is described from its texture and works without a device; the other kinds
    // take their size and format from the device.
    if (surface->kind == D3D8_SURFACE_TEXTURE) {
        describe(surface->texture, surface->level, desc);
        return D3D_OK;
    }
    d3d8_device* device = surface->link.device;
    if (!device)
        return D3DERR_INVALIDCALL;
    // Fields not set below stay zero, among them the size of a depth surface.
    std::memset(desc, 0, sizeof *desc);
    desc->type = D3DRTYPE_SURFACE;
    desc->pool = D3DPOOL_DEFAULT;
    desc->width = device->width;
    desc->height = device->height;
    if (surface->kind == D3D8_SURFACE_BACK_BUFFER) {
        desc->format = back_buffer_format(device);
        desc->usage = D3DUSAGE_RENDERTARGET;
        desc->size = desc->width * desc->height * d3d8_format_bytes(desc->format);
    } else {
        desc->format = device->parameters.auto_depth_stencil_format;
        desc->usage = 0x2;  // DEPTHSTENCIL
    }
    desc->multi_sample_type = device->parameters.multi_sample_type;
    return D3D_OK;
}

// The back buffer reads back into a staging block on lock and is written back on unlock.
d3d_result d3d8_surface_lock_rect(d3d8_surface* surface, d3d_locked_rect* locked, const d3d_rect* rect,
                                  uint32_t flags)
{
    if (!surface || !locked || surface->locked)
        return D3DERR_INVALIDCALL;
    // The lock is noted on both the surface and the level, so the same level cannot be locked
    // again through another surface or the texture.
    if (surface->kind == D3D8_SURFACE_TEXTURE) {
        d3d_result r = d3d8_texture_lock_rect(surface->texture, surface->level, locked, rect, flags);
        if (r == D3D_OK)
            surface->locked = 1;
        return r;
    }
    d3d8_device* device = surface->link.device;
    gl_format gl{};
    // Of the remaining kinds only the back buffer can be locked, and only if the device was
    // created with the lockable flag and a known format.
    if (surface->kind != D3D8_SURFACE_BACK_BUFFER || !device ||
        !(device->parameters.flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ||
        !gl_format_of(back_buffer_format(device), &gl))
        return D3DERR_INVALIDCALL;
    uint32_t bytes = d3d8_format_bytes(back_buffer_format(device));
    // A lock refused for its rectangle leaves its block behind, so one may already exist here.
    std::free(surface->staging);
    surface->staging = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(device->width) * device->height * bytes));
    if (!surface->staging)
        return D3D_E_OUTOFMEMORY;
    SDL_GL_MakeCurrent(device->window, device->context);
    // Reads from the device's own framebuffer even when a texture is the current target, hence the
    // rebinding afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, device->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(device->width), static_cast<GLsizei>(device->height), gl.format, gl.type,
                 surface->staging);
    d3d8_bind_current_target(device);
    if (!lock_pointer(surface->staging, device->width, device->height, bytes, rect, locked))
        return D3DERR_INVALIDCALL;
    surface->locked = 1;
    return D3D_OK;
}

d3d_result d3d8_surface_unlock_rect(d3d8_surface* surface)
{
    if (!surface || !surface->locked)
        return D3DERR_INVALIDCALL;
    // Cleared first, so the surface is unlocked whichever way the function returns.
    surface->locked = 0;
    if (surface->kind == D3D8_SURFACE_TEXTURE)
        return d3d8_texture_unlock_rect(surface->texture, surface->level);
    d3d8_device* device = surface->link.device;
    gl_format gl{};
    // Without a device or a block there is nowhere to write to or nothing to write; the unlock
    // still succeeds, and a remaining block is freed with the surface.
    if (!device || !surface->staging || !gl_format_of(back_buffer_format(device), &gl))
        return D3D_OK;
    SDL_GL_MakeCurrent(device->window, device->context);
    glBindTexture(GL_TEXTURE_2D, device->color_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Writes back the full block, so pixels outside the locked rectangle return to what they were
    // at the lock, including any drawn over in between.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(device->width), static_cast<GLsizei>(device->height),
                    gl.format, gl.type, surface->staging);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::free(surface->staging);
    surface->staging = nullptr;
    return D3D_OK;
}

// Bindings.

d3d_result d3d8_device_set_texture(d3d8_device* device, uint32_t stage, d3d8_texture* texture)
{
    // Null is allowed and unbinds the stage. A texture from another device, or one that has lost
    // its device, is refused.
    if (stage >= static_cast<uint32_t>(D3D_MAX_TEXTURE_STAGES) || (texture && texture->link.device != device))
        return D3DERR_INVALIDCALL;
    d3d8_record("SetTexture", stage, texture ? 1 : 0);
    // The new reference is taken before the old one is dropped. If a texture held only by this
    // stage is bound again, its count goes 1, 2, 1; the other order would reach 0 and destroy it
    // just before it was stored.
    if (texture)
        texture_add_ref(texture, true);
    if (device->textures[stage])
        texture_release(device->textures[stage], true);
    device->textures[stage] = texture;
    return D3D_OK;
}

// The caller receives its own reference and must release it. An empty stage gives null and still
// succeeds.
d3d_result d3d8_device_get_texture(d3d8_device* device, uint32_t stage, d3d8_texture** out)
{
    if (!out || stage >= static_cast<uint32_t>(D3D_MAX_TEXTURE_STAGES))
        return D3DERR_INVALIDCALL;
    *out = device->textures[stage];
    if (*out)
        texture_add_ref(*out, false);
    return D3D_OK;
}

d3d_result d3d8_device_get_render_target(d3d8_device* device, d3d8_surface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // A null render_target stands for the back buffer, for which a surface is made on demand.
    // Either way the caller owns one reference.
    if (device->render_target) {
        surface_add_ref(device->render_target, false);
        *out = device->render_target;
    } else {
        *out = surface_new(device, D3D8_SURFACE_BACK_BUFFER, nullptr, 0);
    }
    return D3D_OK;
}

// Each call makes a separate surface for the automatic depth buffer; without such a buffer the
// call fails and *out stays null.
d3d_result d3d8_device_get_depth_stencil_surface(d3d8_device* device, d3d8_surface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device->parameters.enable_auto_depth_stencil)
        return D3DERR_NOTAVAILABLE;
    *out = surface_new(device, D3D8_SURFACE_DEPTH, nullptr, 0);
    return D3D_OK;
}

// render_target only ever holds a texture surface, because d3d8_device_set_render_target stores
// null for the back buffer. Level 0 is the right size, as no other level is accepted as a target.
uint32_t d3d8_target_width(const d3d8_device* device)
{
    return device->render_target ? device->render_target->texture->level[0].width : device->width;
}

uint32_t d3d8_target_height(const d3d8_device* device)
{
    return device->render_target ? device->render_target->texture->level[0].height : device->height;
}

void d3d8_bind_current_target(d3d8_device* device)
{
    if (device->render_target)
        glBindFramebuffer(GL_FRAMEBUFFER, device->render_target->texture->framebuffer);
    else
        d3d8_bind_back_buffer(device);
}

// Creates the texture's framebuffer on first use and keeps it until the texture is destroyed.
// Attachments are renewed on each call because depth may be asked for one time and not the next.
// The framebuffer stays bound even when the result is false, so the caller must rebind on failure.
static bool target_framebuffer(d3d8_device* device, d3d8_texture* t, bool depth)
{
    if (!t->framebuffer)
        glGenFramebuffers(1, &t->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
    // The device's one depth buffer serves smaller targets too (mixed sizes are allowed).
    GLuint rb = depth ? device->depth_renderbuffer : 0;
    // A renderbuffer name of 0 detaches, which removes a depth buffer left from an earlier use.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    // Only D24S8 has stencil bits; attaching another format there would make the framebuffer
    // incomplete.
    bool stencil = depth && device->parameters.auto_depth_stencil_format == D3DFMT_D24S8;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? rb : 0);
    t->target_depth = depth ? 1 : 0;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

d3d_result d3d8_device_set_render_target(d3d8_device* device, d3d8_surface* target, d3d8_surface* depth)
{
    // Recorded before the checks, so rejected calls appear as well; 0xFFFFFFFF marks a null
    // target.
    d3d8_record("SetRenderTarget", target ? static_cast<uint32_t>(target->kind) : 0xFFFFFFFFu, depth ? 1 : 0);
    // A null target keeps the current one and changes only the depth attachment. If that is null
    // as well, the back buffer is meant.
    if (!target)
        target = device->render_target;
    bool to_texture = target && target->kind == D3D8_SURFACE_TEXTURE;
    // Accepts the back buffer, or level 0 of a texture created for rendering. Depth surfaces and
    // other levels are refused.
    if (target && target->kind != D3D8_SURFACE_BACK_BUFFER &&
        !(to_texture && (target->texture->usage & D3DUSAGE_RENDERTARGET) && target->level == 0))
        return D3DERR_INVALIDCALL;
    if ((target && target->link.device != device) || (depth && depth->kind != D3D8_SURFACE_DEPTH))
        return D3DERR_INVALIDCALL;
    SDL_GL_MakeCurrent(device->window, device->context);
    if (to_texture) {
        if (!target_framebuffer(device, target->texture, depth != nullptr)) {
            d3d8_bind_current_target(device);
            return D3DERR_INVALIDCALL;
        }
        // Whatever reaches the target from now on (clears included) is newer than the copy.
        target->texture->level[0].gpu_newer = 1;
        // The device takes its reference on the new target before dropping the old one. Setting
        // the same surface again leaves the counts alone.
        if (target != device->render_target) {
            surface_add_ref(target, true);
            if (device->render_target)
                surface_release(device->render_target, true);
            device->render_target = target;
        }
    } else {
        // The back-buffer surface passed in is not kept, so the application may release it at
        // once.
        if (device->render_target)
            surface_release(device->render_target, true);
        device->render_target = nullptr;
        d3d8_bind_back_buffer(device);
    }
    // Setting a target resets the viewport to all of it, even if the target is unchanged. This has
    // to follow the update of render_target, which the two size functions read.
    device->viewport = {0, 0, d3d8_target_width(device), d3d8_target_height(device), 0.0f, 1.0f};
    return D3D_OK;
}

// Marks what a draw into the current target changed, so that a later lock reads it back.
void d3d8_target_drawn(d3d8_device* device)
{
    // A lock clears the mark while the texture may still be the target, so drawing has to set it
    // again. The back buffer needs no mark, as its lock always reads GL.
    if (device->render_target)
        device->render_target->texture->level[0].gpu_newer = 1;
}

// Copies inside GL from a framebuffer to a texture level, without stretching. The destination must
// be a texture surface; the source may be the back buffer or a texture that already has a
// framebuffer.
d3d_result d3d8_device_copy_rects(d3d8_device* device, d3d8_surface* source, const d3d_rect* rects, uint32_t count,
                                  d3d8_surface* destination, const d3d_point* points)
{
    d3d8_record("CopyRects", count, 0);
    if (!source || !destination || destination->kind != D3D8_SURFACE_TEXTURE || source->kind == D3D8_SURFACE_DEPTH)
        return D3DERR_INVALIDCALL;
    GLuint read_fbo = 0;
    uint32_t sw, sh;
    if (source->kind == D3D8_SURFACE_BACK_BUFFER) {
        read_fbo = device->framebuffer;
        sw = device->width;
        sh = device->height;
    } else if (source->texture->framebuffer) {
        read_fbo = source->texture->framebuffer;
        sw = source->texture->level[0].width;
        sh = source->texture->level[0].height;
    } else {
        return D3DERR_INVALIDCALL;  // only what can be drawn into is copied from
    }
    d3d8_texture* dst = destination->texture;
    const d3d8_texture_level& dl = dst->level[destination->level];
    d3d_rect whole = {0, 0, static_cast<int32_t>(sw), static_cast<int32_t>(sh)};
    // Without rectangles the whole source is copied once; points[0], if given, then places it.
    uint32_t n = count > 0 && rects ? count : 1;
    SDL_GL_MakeCurrent(device->window, device->context);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    glBindTexture(GL_TEXTURE_2D, dst->name);
    for (uint32_t i = 0; i < n; ++i) {
        d3d_rect r = count > 0 && rects ? rects[i] : whole;
        // Without points each rectangle lands at its own source position. Take a 640x480 source, a
        // 256x256 destination and the rectangle -10, 0, 300, 100 sent to 0, 0: the left edge moves
        // to 0 and dx to 10, the width becomes 300, and the destination cuts it to 246.
        int32_t dx = points ? points[i].x : r.left, dy = points ? points[i].y : r.top;
        // Cut to both surfaces rather than reading or writing past either.
        if (r.left < 0) { dx -= r.left; r.left = 0; }
        if (r.top < 0) { dy -= r.top; r.top = 0; }
        if (r.right > static_cast<int32_t>(sw)) r.right = static_cast<int32_t>(sw);
        if (r.bottom > static_cast<int32_t>(sh)) r.bottom = static_cast<int32_t>(sh);
        int32_t w = r.right - r.left, h = r.bottom - r.top;
        // A destination still negative after the source cut drops this rectangle only; the rest
        // are still copied.
        if (dx < 0 || dy < 0)
            continue;
        if (dx + w > static_cast<int32_t>(dl.width)) w = static_cast<int32_t>(dl.width) - dx;
        if (dy + h > static_cast<int32_t>(dl.height)) h = static_cast<int32_t>(dl.height) - dy;
        if (w <= 0 || h <= 0)
            continue;
        // Reads from the framebuffer bound for reading and writes to the bound texture, so both
        // bindings above must hold through the loop. Rows are top-down on both sides and need no
        // turning over.
        glCopyTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(destination->level), dx, dy, r.left, r.top, w, h);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The CPU copy is now out of date, so the next lock of this level reads it back.
    dst->level[destination->level].gpu_newer = 1;
    // Undoes the change of read framebuffer, so later work uses the current target again.
    d3d8_bind_current_target(device);
    return D3D_OK;
}

// Stores only the index, which must be below D3D8_PALETTE_COUNT; no texture is changed here.
d3d_result d3d8_device_set_current_texture_palette(d3d8_device* device, uint32_t palette)
{
    if (palette >= static_cast<uint32_t>(D3D8_PALETTE_COUNT))
        return D3DERR_INVALIDCALL;
    d3d8_record("SetCurrentTexturePalette", palette, 0);
    device->current_palette = palette;
    return D3D_OK;
}

d3d_result d3d8_device_get_current_texture_palette(d3d8_device* device, uint32_t* palette)
{
    if (!palette)
        return D3DERR_INVALIDCALL;
    *palette = device->current_palette;
    return D3D_OK;
}

// The reset gives back what the device itself holds: stage textures and the render target.
void d3d8_textures_unbind_all(d3d8_device* device)
{
    // The loop variable refers to the array slot itself, so setting it to null empties the stage.
    for (d3d8_texture*& t : device->textures) {
        // Released as device references, so the application's share is untouched: a default-pool
        // texture it still holds stays in the live count.
        if (t)
            texture_release(t, true);
        t = nullptr;
    }
    // The surface in turn holds its texture, so this may free both if the application has let go
    // of them.
    if (device->render_target)
        surface_release(device->render_target, true);
    device->render_target = nullptr;
}

// The texture must not be null. The name stays owned by the texture and is deleted with it.
GLuint d3d8_gl_texture_name(const d3d8_texture* texture) { return texture->name; }
