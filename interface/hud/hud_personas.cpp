// Talking heads: the personas of hud_personas.tbl, their radio messages with voice and end
// timer, the head drawn into the head render target, and the box that shows it on the HUD.
#include "interface/hud/hud_local.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "core/cfile.h"
#include "core/game_state.h"
#include "core/table_parser.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "models/character.h"

// Built once per hud_load_personas call from a fixed direction of unit length (0.567 squared plus
// 0.823 squared is 1) that lies in the plane y = 0.
matrix3 hud_head_light_matrix;

namespace {

// Entries below Persona_count are valid. The index of an entry is the persona number that callers
// pass around.
hud_persona Personas[HUD_MAX_PERSONAS];
int32_t Persona_count;
// Index into Personas, with -1 for nobody speaking; test it before using it as an index.
int32_t Current = -1;
int32_t Message_bg = -1;
// 72 by 76 pixels at four bytes each. The head bitmap is created over this buffer, and its address
// later tells whether the bitmap is still this one, so it must live as long as the program.
uint8_t Head_pixels[72 * 76 * 4];

// A quoted field that must fit its record slot.
void read_field(parse_state* p, const char* token, char* out, int32_t size)
{
    parse_required_string(p, token);
    char text[256];
    const int32_t n = parse_string(p, text, sizeof text);
    // A slot of 32 bytes takes at most 31 characters, because the terminator needs the last one.
    if (n >= size || static_cast<int32_t>(std::strlen(text)) >= size) parse_error(p, "a shorter text");
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

bool in_play_state()
{
    const int gs = gamestate_current();
    return gs == GS_IN_GAME || gs == GS_MULTI_GAME;
}

// The persona's character, or none when its mesh is not in the game folder: it speaks without a
// head rather than stopping the game.
character_instance* create_head(const hud_persona& h)
{
    char base[64];
    std::snprintf(base, sizeof base, "%s", h.mesh);
    // Cuts at the last dot, so a mesh "head.abc" is looked up as "head.zqc", and the bare "head"
    // is what names the character.
    if (char* dot = std::strrchr(base, '.')) *dot = '\0';
    char file[80];
    std::snprintf(file, sizeof file, "%s.zqc", base);
    cfile f;
    file_init(&f);
    const bool found = file_locate(&f, file);
    file_destroy(&f);
    // A null result leaves the persona without an instance, so its next message looks for the mesh
    // again.
    return found ? character_instance_create(base, h.skeleton, -1, nullptr) : nullptr;
}

// The head bitmap made by an earlier start-up, unless the bitmaps were started again since.
bool head_bitmap_is_ours()
{
    uint8_t* pixels = nullptr;
    // The handle alone proves nothing after the bitmaps restart, since the same number may belong
    // to another bitmap. Comparing the pixel address settles it.
    return Gr_head_bitmap >= 0 && bm_get_pixels(Gr_head_bitmap, &pixels, nullptr) > 0 && pixels == Head_pixels;
}

}  // namespace

void hud_load_personas()
{
    // A second load keeps the existing bitmap instead of making another one over the same pixels.
    if (!head_bitmap_is_ours()) Gr_head_bitmap = bm_create_user(BM_KIND_32, 72, 76, Head_pixels);
    gr_head_target_reset();
    const vector3 light = {-0.5673493f, 0.0f, -0.8234773f};
    matrix_from_forward(&hud_head_light_matrix, &light);
    Message_bg = bm_load("Message_BG.tga");
    Persona_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "hud_personas.tbl");
    parse_required_string(&p, "#Personas");
    while (!parse_optional_string(&p, "#End")) {
        if (Persona_count >= HUD_MAX_PERSONAS) break;  // blocks past the tenth are not read
        hud_persona& h = Personas[Persona_count];
        h = {};
        read_field(&p, "$Name:", h.name, sizeof h.name);
        // The peek leaves the token in place, because read_field requires it again. Without the
        // field the display name stays empty from the clearing above.
        if (parse_peek_string(&p, "$Display Name:")) read_field(&p, "$Display Name:", h.display_name, sizeof h.display_name);
        read_field(&p, "$Mesh:", h.mesh, sizeof h.mesh);
        read_field(&p, "$Skeleton:", h.skeleton, sizeof h.skeleton);
        parse_required_string(&p, "$FOV:");
        h.fov = parse_int(&p);
        parse_required_string(&p, "$Camera Pos:");
        parse_vector(&p, &h.camera_pos);
        parse_required_string(&p, "$Camera Dir:");
        parse_vector(&p, &h.camera_dir);
        // Zero would pass the ">= 0" tests as a real voice, so "none" has to be set explicitly.
        h.voice = -1;
        h.sound = -1;
        // Counted only after the whole record is read, so the lookups never see a half-filled
        // persona.
        ++Persona_count;
    }
    parse_close(&p);
    parse_destroy(&p);
}

int32_t hud_persona_count() { return Persona_count; }
int32_t hud_speaking_persona() { return Current; }
const hud_persona* hud_get_persona(int32_t index)
{
    // Any index outside the loaded range gives null, including the -1 of a failed
    // hud_find_persona.
    return index >= 0 && index < Persona_count ? &Personas[index] : nullptr;
}

int32_t hud_find_persona(const char* name)
{
    // An empty name is refused before the search. Otherwise case is ignored and the first match in
    // table order wins.
    if (name == nullptr || name[0] == '\0') return -1;
    for (int32_t i = 0; i < Persona_count; ++i)
        if (strcasecmp(Personas[i].name, name) == 0) return i;
    return -1;
}

// Returns the voice handle. A result of -1 does not prove that nothing is shown: a message without
// sound still sets Current and runs for its five seconds.
int32_t hud_play_persona_message(const char* text, int32_t persona, int32_t sound, const char* anim)
{
    if (persona < 0 || persona >= Persona_count) {
        hud_add_message("Asked to play message an undefined persona type", Main_player, 0, 0, nullptr);
        return -1;
    }
    if (player_has_no_entity(Main_player) || player_is_dead(Main_player)) return -1;
    // With display option 5 off, messages are refused except on a training level.
    if (!hud_display_option(Main_player, 5) && !level_is_training(Level_file_name)) return -1;
    hud_persona& h = Personas[persona];
    // Must come before the handle is overwritten below, or the earlier voice could no longer be
    // stopped.
    if (h.voice >= 0 && snd_is_playing(h.voice)) snd_stop(h.voice);
    std::snprintf(h.text, sizeof h.text, "%s", text != nullptr ? text : "");
    h.sound = sound;
    h.voice = sound >= 0 && !snd_is_off() ? snd_play(sound, 0, 0.0f, 1.0f) : -1;
    // Heads are made at the first message and kept until hud_persona_level_reset frees them.
    if (h.instance == nullptr) h.instance = create_head(h);
    if (h.instance != nullptr) {
        character_instance_play(h.instance, "idle", 1.0f, false, nullptr);
        character_instance_play(h.instance, anim != nullptr ? anim : "talk", 1.0f, false, nullptr);
    }
    const float length = sound >= 0 && !snd_is_off() ? snd_length(sound) : 0.0f;
    // The timer counts milliseconds: a sound of 2.5 seconds gives 2500, while no sound or an
    // unknown length gives 5000.
    timestamp_set(h.end, length > 0.0f ? static_cast<int>(length * 1000.0f) : 5000);
    Current = persona;
    return h.voice;
}

void hud_stop_persona_message()
{
    if (Current < 0) return;
    hud_persona& h = Personas[Current];
    if (h.voice >= 0 && snd_is_playing(h.voice)) snd_stop(h.voice);
    h.voice = -1;
    timestamp_invalidate(h.end);
    Current = -1;
}

void hud_persona_step()
{
    if (Current < 0) return;
    hud_persona& h = Personas[Current];
    if (h.instance == nullptr) return;
    // A negative time is taken as "talk" not running, so it is started again and the head keeps
    // talking until the message ends.
    if (character_instance_anim_time(h.instance, "talk", nullptr) < 0.0f)
        character_instance_play(h.instance, "talk", 1.0f, false, nullptr);
    character_instance_process_anims(h.instance, Frametime);
}

// Every local player asks; the target holds one head, drawn again only when the speaker changed
// (unless heads are animated), so the second view's request costs nothing.
void hud_render_persona_head(entity*)
{
    if (!in_play_state() || Current < 0) return;
    gr_head_target_render();
}

void hud_draw_persona_box(player* p)
{
    if (!Gr_head_rendered || Current < 0 || !in_play_state() || player_has_no_entity(p)) return;
    hud_persona& h = Personas[Current];
    // The message ends here, while drawing, and not in hud_persona_step. Both the timer and the
    // voice must be done, so a voice that outlasts its timer keeps the box open.
    if (timestamp_elapsed(h.end) && !(h.voice >= 0 && snd_is_playing(h.voice))) {
        Current = -1;
        return;
    }
    hud_set_color(Hud_tint);
    // The background goes first so that the head lies over it.
    hud_bitmap(Message_bg, Hud_positions[6].x, Hud_positions[6].y);
    hud_bitmap(Gr_head_bitmap, Hud_positions[10].x, Hud_positions[10].y);
}

void hud_persona_level_reset()
{
    Current = -1;
    // Keeps the box hidden until a head has been rendered again.
    Gr_head_rendered = 0;
    for (int32_t i = 0; i < Persona_count; ++i)
        if (Personas[i].instance != nullptr) {
            character_instance_free(Personas[i].instance);
            // Cleared so that the next message creates a new head rather than using the freed one.
            Personas[i].instance = nullptr;
        }
}
