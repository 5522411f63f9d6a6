// Present: the back buffer is drawn into the window, scaled to fit with its aspect kept and
// the gamma ramp applied by a small shader. The ramp never goes to the X server, which would
// change the whole screen; it reaches only what the window shows.
#include "platform/d3d8/d3d8_local.h"
#include "platform/d3d8/d3d8_test.h"

#include <cstdlib>

// Shows a finished frame by drawing the device's colour texture as one quad into the window's own
// framebuffer and then swapping. Init builds the shader program and an empty 256-entry ramp
// texture, and marks the ramp dirty so that the first blit fills it. Each present checks the
// device, blits, swaps and binds the current target again, because the blit leaves the window's
// framebuffer bound. When capture is on, the blit also copies the window's pixels to memory, where
// the test readers find them.
static const char* Present_vertex_shader =
    "#version 120\n"
    "void main() {\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = gl_Vertex;\n"
    "}\n";

// A channel byte n arrives as n/255, and the scale and offset turn it into (n + 0.5)/256, the
// centre of ramp entry n: 0 gives 0.5/256 and 255 gives 255.5/256. Each channel reads its own
// component of the ramp.
static const char* Present_fragment_shader =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform sampler1D ramp;\n"
    "void main() {\n"
    "    vec3 c = texture2D(image, gl_TexCoord[0].st).rgb;\n"
    "    vec3 at = c * (255.0 / 256.0) + 0.5 / 256.0;\n"
    "    gl_FragColor = vec4(texture1D(ramp, at.r).r, texture1D(ramp, at.g).g, texture1D(ramp, at.b).b, 1.0);\n"
    "}\n";

// Returns 0 when compilation fails, with the shader object already deleted, so the caller only
// frees names that are not 0.
static GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool d3d8_present_init(d3d8_device* device)
{
    GLuint vs = compile(GL_VERTEX_SHADER, Present_vertex_shader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, Present_fragment_shader);
    // One of the two may have compiled, so each is tested before it is deleted.
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only flagged here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return false;
    }
    device->present_program = program;
    // Sampler uniforms are set on the program in use and stay with it, so the blit only has to
    // bind the picture to unit 0 and the ramp to unit 1.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glUniform1i(glGetUniformLocation(program, "ramp"), 1);
    glUseProgram(0);

    glGenTextures(1, &device->gamma_texture);
    glBindTexture(GL_TEXTURE_1D, device->gamma_texture);
    // Nearest filtering returns exactly one ramp entry, never a mix of two neighbours.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB8, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_1D, 0);
    device->gamma_dirty = 1;
    return true;
}

// Both names are zeroed after deletion, so a second call finds nothing to delete.
void d3d8_present_shutdown(d3d8_device* device)
{
    if (device->present_program)
        glDeleteProgram(device->present_program);
    if (device->gamma_texture)
        glDeleteTextures(1, &device->gamma_texture);
    device->present_program = 0;
    device->gamma_texture = 0;
}

static void upload_gamma(d3d8_device* device)
{
    // A display takes the high byte of each ramp word.
    uint8_t table[256 * 3];
    for (int i = 0; i < 256; ++i) {
        // The shift drops the low byte: 0xABCD is stored as 0xAB.
        table[i * 3 + 0] = static_cast<uint8_t>(device->gamma.red[i] >> 8);
        table[i * 3 + 1] = static_cast<uint8_t>(device->gamma.green[i] >> 8);
        table[i * 3 + 2] = static_cast<uint8_t>(device->gamma.blue[i] >> 8);
    }
    glBindTexture(GL_TEXTURE_1D, device->gamma_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 256, GL_RGB, GL_UNSIGNED_BYTE, table);
    glBindTexture(GL_TEXTURE_1D, 0);
    device->gamma_dirty = 0;
}

void d3d8_present_blit(d3d8_device* device)
{
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(device->window, &dw, &dh);
    // An empty drawable returns before the ramp upload, so a dirty ramp waits for the next blit
    // that can draw.
    if (dw <= 0 || dh <= 0)
        return;
    if (device->gamma_dirty)
        upload_gamma(device);

    // Whatever the last draw left set would spoil the picture: scissor and colour mask limit even
    // the clear, and a line polygon mode would draw only the quad's outline. None of this state is
    // restored afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_SUM);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, dw, dh);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Fit the back buffer into the window, bars where the aspects differ.
    double scale_x = static_cast<double>(dw) / device->width, scale_y = static_cast<double>(dh) / device->height;
    // The smaller scale keeps the whole picture visible. For 640x480 in a 1920x1080 window the
    // scales are 3 and 2.25, so 2.25 is used; half_w is 1440/1920 = 0.75 and half_h is 1, leaving
    // 240-pixel bars left and right.
    double scale = scale_x < scale_y ? scale_x : scale_y;
    float half_w = static_cast<float>(device->width * scale / dw);
    float half_h = static_cast<float>(device->height * scale / dh);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgram(device->present_program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, device->gamma_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, device->color_texture);
    // Row 0 of the back buffer is the top of the picture; GL's window rows run bottom-up.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f); glVertex2f(-half_w, -half_h);
    glTexCoord2f(1.0f, 1.0f); glVertex2f(half_w, -half_h);
    glTexCoord2f(1.0f, 0.0f); glVertex2f(half_w, half_h);
    glTexCoord2f(0.0f, 0.0f); glVertex2f(-half_w, half_h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);

    // This must run before the swap, after which the back buffer's contents are undefined.
    if (device->capture_window) {
        size_t pixels = static_cast<size_t>(dw) * static_cast<size_t>(dh);
        // The result goes to a separate pointer so that, if realloc fails, the old block and its
        // matching size stay in place.
        auto* grown = static_cast<uint32_t*>(std::realloc(device->window_pixels, pixels * 4));
        if (grown) {
            device->window_pixels = grown;
            device->window_width = static_cast<uint32_t>(dw);
            device->window_height = static_cast<uint32_t>(dh);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // This format and type pack each pixel as a 0xAARRGGBB word, with the bottom row
            // first.
            glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, device->window_pixels);
        }
    }
}

// The rectangles, window and region arguments are ignored: the whole back buffer goes to the
// device's own window. A lost device is reported before an open scene is, and either one returns
// without drawing.
d3d_result d3d8_device_present(d3d8_device* device, const d3d_rect*, const d3d_rect*, void*, const void*)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    d3d8_record("Present", 0, 0);
    if (d3d8_device_test_cooperative_level(device) != D3D_OK)
        return D3DERR_DEVICELOST;
    if (device->in_scene)
        return D3DERR_INVALIDCALL;
    d3d8_present_blit(device);
    SDL_GL_SwapWindow(device->window);
    // A render target set before the present stays the one drawn into.
    d3d8_bind_current_target(device);
    return D3D_OK;
}

// Takes effect at the next blit; switching it off keeps the last captured pixels readable.
void d3d8_test_capture_window(d3d8_device* device, bool on) { device->capture_window = on ? 1 : 0; }

// Takes y from the top and flips it, since the capture starts at the bottom: with a height of 480,
// y = 0 reads row 479. Returns 0 outside the capture or when there is none.
uint32_t d3d8_test_read_window(d3d8_device* device, uint32_t x, uint32_t y)
{
    if (!device->window_pixels || x >= device->window_width || y >= device->window_height)
        return 0;
    return device->window_pixels[static_cast<size_t>(device->window_height - 1 - y) * device->window_width + x];
}

// Reports the size of the last stored capture, which may differ from the window's present size.
void d3d8_test_window_size(const d3d8_device* device, uint32_t* width, uint32_t* height)
{
    *width = device->window_width;
    *height = device->window_height;
}
