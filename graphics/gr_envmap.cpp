// The environment-mapping table and the texture stage that blends the environment texture.

#include "graphics/gr_envmap.h"

#include "core/table_parser.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"

#include <cstring>

namespace {

// Holds mesh names with their reflection amounts and switches texture stage 1 to mix an
// environment texture into the result of stage 0. The loader empties and refills the table, a
// lookup yields the amount, and the stage set-up turns that amount into a blend factor. The set-up
// writes device states without telling the render-mode cache, so the matching clear has to follow
// the draw: a repeated mode word would not undo them.
struct envmap_entry {
    char name[GR_ENVMAP_NAME_SIZE];
    float amount;
};
envmap_entry Envmap_table[GR_ENVMAP_TABLE_SIZE];

// The texture-coordinate index that generates coordinates from the camera-space normal.
constexpr uint32_t TCI_CAMERASPACENORMAL = 0x10000;

// The device calls of the stage, in one place.
void stage_state(uint32_t stage, int32_t type, uint32_t value)
{
    if (gr_d3d_device.device)
        d3d8_device_set_texture_stage_state(gr_d3d_device.device, stage, type, value);
}

void render_state(int32_t state, uint32_t value)
{
    if (gr_d3d_device.device)
        d3d8_device_set_render_state(gr_d3d_device.device, state, value);
}

bool enabled() { return gr_detail_get(GR_DETAIL_ENVIRONMENT_MAPPING) != 0; }

}  // namespace

void gr_envmap_load_table()
{
    for (envmap_entry& e : Envmap_table) {
        e.name[0] = 0;
        e.amount = 0.0f;
    }
    parse_state p;
    parse_init(&p);
    if (parse_open_file(&p, "environment_mapping.tbl") < 0) {
        parse_destroy(&p);
        return;
    }
    // Room for ten meshes: what follows the tenth entry is not read.
    for (envmap_entry& e : Envmap_table) {
        parse_skip_blanks(&p);
        if (parse_at_end(&p))
            break;
        parse_optional_string(&p, "$Mesh_Name");
        parse_skip_blanks(&p);
        if (parse_at_end(&p))
            break;
        // The optional tag above may be absent, so a bare name also starts an entry; the amount
        // tag after it is required.
        parse_string(&p, e.name, GR_ENVMAP_NAME_SIZE);
        parse_required_string(&p, "$Reflection_Amount");
        e.amount = parse_float(&p);
    }
    parse_destroy(&p);
}

bool gr_envmap_find(const char* mesh_name, float* amount)
{
    for (const envmap_entry& e : Envmap_table) {
        if (e.name[0] && std::strcmp(e.name, mesh_name) == 0) {
            if (amount)
                *amount = e.amount;
            return true;
        }
    }
    return false;
}

// 89.25 is 0.35 x 255: an amount of 1.0 gives 89, about 35 % environment texture, and 2.0 gives
// 178. From about 2.86 the result stays at 255. The negated test also sends NaN to 0, which keeps
// the cast defined.
uint32_t gr_envmap_factor_alpha(float amount)
{
    float c = amount * 89.25f;
    if (!(c > 0.0f))
        return 0;
    if (c >= 255.0f)
        return 255;
    return static_cast<uint32_t>(c);
}

void gr_envmap_stage_set(float amount)
{
    if (!enabled() || !(amount > 0.0f))
        return;
    // Gives texture x f + current x (1 - f), where f is the alpha of the texture factor written
    // below.
    stage_state(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    stage_state(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stage_state(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    render_state(D3DRS_TEXTUREFACTOR, gr_envmap_factor_alpha(amount) << 24 | 0x00FFFFFFu);
    // Passes the alpha of stage 0 through, so the environment texture changes colour only.
    stage_state(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    stage_state(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    stage_state(1, D3DTSS_TEXCOORDINDEX, TCI_CAMERASPACENORMAL);
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (gr_d3d_device.device)
        gr_d3d_set_transform(D3DTS_TEXTURE0 + 1, IDENTITY);
    render_state(D3DRS_ZBIAS, 2);
}

void gr_envmap_stage_clear()
{
    if (!enabled())
        return;
    stage_state(1, D3DTSS_TEXCOORDINDEX, 0);
    stage_state(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    stage_state(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    render_state(D3DRS_ZBIAS, 0);
}

// Runs whatever the detail option says, and leaves alpha blending on.
void gr_envmap_restore_stages()
{
    stage_state(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    stage_state(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    gr_d3d_set_texture(-1, 0, 2, nullptr, nullptr);
    render_state(D3DRS_ALPHABLENDENABLE, 1);
}
