// The speaking persona's head as the head target draws it: seen from the persona's own camera,
// lit from the fixed head light, the character mirrored to face that camera.
#include "interface/hud/hud_head_draw.h"

#include "core/matrix.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"

bool hud_head_exists(int32_t persona) { return hud_get_persona(persona) != nullptr; }

void hud_head_draw(int32_t persona)
{
    const hud_persona* h = hud_get_persona(persona);
    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags |= 0x880;
    params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = 128;
    params.alpha = 255;
    params.rig_orientation = hud_head_light_matrix;
    matrix3 orient;
    matrix_from_forward(&orient, &h->camera_dir);
    gr_setup_3d(&orient, &h->camera_pos, static_cast<float>(h->fov) * 1.0555556f, false, 0, false, false);
    gr_set_color(255, 255, 255, 255);
    mesh_queue_begin();
    if (h->instance) {
        // Mirrored: the head faces the camera that looks along +z.
        const vector3 origin = {0.0f, 0.0f, 0.0f};
        const matrix3 facing = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
        character_instance_queue_render(h->instance, &origin, &facing, &params);
    }
    head_draw_flags[0] = head_draw_flags[1] = 1;
    mesh_queue_draw();
    head_draw_flags[0] = head_draw_flags[1] = 0;
}
