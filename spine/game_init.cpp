// The frame of state 1: legal screen, module start-up in its fixed order, permanent files,
// version file, tips and the choice of the first real state.
#include "spine/game_init.h"

#include "audio_input/bindings.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/cfile.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "spine/game_main.h"
#include "core/game_state.h"
#include "core/memory.h"
#include "core/os_shell.h"
#include "core/random.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "effects/bolt.h"
#include "effects/carvex_fx.h"
#include "graphics/color_cycle.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "effects/glare.h"
#include "effects/screen_waves.h"
#include "effects/trails.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/persona.h"
#include "gameplay/ambient.h"
#include "gameplay/cutscene.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/credits.h"
#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/levels_table.h"
#include "interface/tournament.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/object.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon.h"
#include "world/decal.h"
#include "world/fog.h"
#include "world/light.h"
#include "world/material.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Brings the game from launch to its first real state: the legal screen goes up, the modules start
// in a fixed order, and the rest of that screen's time is waited out at the end.
// legal_screen_begin sets the flag and times that legal_screen_watch tests, whether called from
// the final wait or from the loading screen's callback, so loading time counts towards the wait.
// Clock, sleep and skip input all go through Hooks. Version data and tips also live here, filled
// by version_read and tips_load and read through small getters.
uint8_t Legal_screen_up;
// Both times are absolute readings of the hook clock, not durations: a screen begun at 10000 can
// be skipped from 12000 and ends at 15000.
int32_t Legal_screen_end_ms;
int32_t Legal_screen_skip_ms;

namespace {

constexpr int32_t ANY_PATH_SET = 9999999;
constexpr int32_t KEY_CODE_SPACE = 57;
constexpr int32_t LINE_SIZE = 256;

// Entries below Tip_count are live. Each points 4 bytes into its allocation, past a length prefix,
// so it must not be passed to mem_free as it stands.
const char* Tips[TIPS_MAX];
int32_t Tip_count;

int32_t Version_major;
int32_t Version_minor;
int32_t Version_build;
char Version_description[256];
char Version_text[256] = "** No version info **";

int32_t default_now_ms() { return timer_get(1000); }
void default_sleep_ms(int32_t ms) { os_sleep(ms); }
// Tests the input state that legal_screen_watch polls just before calling this; it does no polling
// itself.
bool default_skip_pressed()
{
    return ctrl_button_pressed(-2, 17, false) || ctrl_button_pressed(-2, 18, false) ||
           key_went_down(KEY_CODE_SPACE);
}

const game_init_hooks Default_hooks = {default_now_ms, default_sleep_ms, default_skip_pressed};
// Held as a copy, so the defaults stay intact for a later reset.
game_init_hooks Hooks = Default_hooks;

void draw_legal_screen()
{
    // The package is needed only for this one drawing and is unloaded straight after it. The
    // waiting code never redraws the picture.
    peg_load("interface-start.peg", nullptr, 0, -1, 0, 0);
    int32_t bitmap = bm_load("LegalScreenPC.tga");
    gr_clear();
    gr_set_color(0, 0, 0, 255);
    gr_rect(0, 0, gr_screen.width, gr_screen.height, GR_MODE_2D_FLAT, false);
    gr_set_color(255, 255, 255, 255);
    gr_bitmap_ex(bitmap, 0, 0, gr_screen.width, gr_screen.height, 0, 0, 640, 480, false, false, GR_MODE_2D_BITMAP,
                 false);
    peg_unload("interface-start.peg", -1);
    gr_flip();
    gr_clear();
}

// Reads a whole animation file into arena 1 and hands it to the animation module.
void preload_animation(const char* name)
{
    animation* anim = anim_find(name);
    // Data is loaded only for an animation the module already knows and that has none yet;
    // anything else is passed over silently.
    if (!anim || anim_is_loaded(anim))
        return;
    cfile file;
    file_init(&file);
    // A missing file is not an error here: the animation simply stays without data.
    if (file_open(&file, name, 1, ANY_PATH_SET) < 0) {
        file_destroy(&file);
        return;
    }
    int32_t size = file_size(&file);
    if (size > 0) {
        void* block = mem_arena_alloc_aligned64(&Mem_arena_1, size);
        // Only a complete read is attached, so the animation module never gets a partly filled
        // block. The attached block must stay in the arena, which is why nothing frees it here.
        if (file_read(&file, block, size) == size)
            anim_attach_buffer(name, block, size, 1);
    }
    file_close(&file);
    file_destroy(&file);
}

void preload_file(const char* line)
{
    // As large as the line buffer of game_preload_permanent_files, so a name taken from such a
    // line is never cut.
    char name[LINE_SIZE];
    switch (perm_file_kind(line, name, sizeof name)) {
    case PERM_FILE_ANIMATION:
        // The switch holds back animations only; the other kinds load regardless.
        if (!Skip_anim_preload)
            preload_animation(name);
        break;
    case PERM_FILE_CHARACTER:
        character_load(name, 1, -1, MEM_TYPE_ARENA_1);
        break;
    case PERM_FILE_EFFECT:
        vfx_load_file(name, 1, 1, PERM_FILE_OWNER);
        break;
    case PERM_FILE_MESH:
        k3d_load(name, 1, nullptr, 0, 1);
        break;
    case PERM_FILE_PACKAGE:
        peg_load(name, nullptr, 0, static_cast<int32_t>(PERM_FILE_OWNER), 0, 0);
        break;
    default:
        break;
    }
}

// Fits gr_get_string_size to the tips_measure_fn signature that tips_wrap expects; the height is
// discarded.
int32_t measure_text(const char* text, int32_t length, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text, length, font);
    return w;
}

} // namespace

// Cuts the line down to a file name, then chooses the kind from a lower-cased copy of the
// extension. "models/Crate.ZQM " gives the name "Crate.ZQM", with its case kept, and
// PERM_FILE_MESH. The name is written even when the result is PERM_FILE_SKIP.
int32_t perm_file_kind(const char* line, char* name_out, int32_t size)
{
    // Both separators count: lists written on either system name folders either way.
    const char* name = line;
    for (const char* c = line; *c; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    std::snprintf(name_out, static_cast<std::size_t>(size), "%s", name);
    // Trailing blanks must go before the extension is taken, or "peg " would match no kind.
    for (int32_t n = static_cast<int32_t>(std::strlen(name_out));
         n > 0 && (name_out[n - 1] == ' ' || name_out[n - 1] == '\t');)
        name_out[--n] = 0;
    // The last dot counts, so "a.b.zqm" is a mesh; a name with no dot is skipped.
    const char* dot = std::strrchr(name_out, '.');
    if (!dot)
        return PERM_FILE_SKIP;
    // Room for seven characters is enough: a longer extension is cut to seven and still can't
    // equal a three-letter one.
    char ext[8] = "";
    std::snprintf(ext, sizeof ext, "%s", dot + 1);
    for (char* c = ext; *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    static const struct {
        const char* ext;
        int32_t kind;
    } kinds[] = {{"zqa", PERM_FILE_ANIMATION}, {"zqc", PERM_FILE_CHARACTER}, {"zqe", PERM_FILE_EFFECT},
                 {"zqm", PERM_FILE_MESH}, {"peg", PERM_FILE_PACKAGE}};
    for (const auto& k : kinds)
        if (!std::strcmp(ext, k.ext))
            return k.kind;
    return PERM_FILE_SKIP;
}

// The struct is copied, so the caller's may go away afterwards. All three pointers must be set,
// since they are called without a check.
void game_init_set_hooks(const game_init_hooks* hooks) { Hooks = hooks ? *hooks : Default_hooks; }

void legal_screen_begin()
{
    // Drawn before the clock is read, so the time spent loading and drawing the picture is not
    // taken from its display time.
    draw_legal_screen();
    int32_t now = Hooks.now_ms();
    Legal_screen_up = 1;
    Legal_screen_end_ms = now + LEGAL_SCREEN_MIN_MS;
    Legal_screen_skip_ms = now + LEGAL_SCREEN_SKIP_MS;
}

bool legal_screen_watch()
{
    // Once the screen is down this returns without touching the input, so callers may keep calling
    // it.
    if (!Legal_screen_up)
        return false;
    int32_t now = Hooks.now_ms();
    if (now >= Legal_screen_end_ms) {
        Legal_screen_up = 0;
        return false;
    }
    // Input is polled here because start-up has no frame loop to do it, and it must come before
    // the skip test so that the test sees current presses.
    ctrl_poll_joysticks();
    key_poll();
    // With a start at 1000, a press seen at 2999 does nothing, one at 3000 ends the screen, and at
    // 6000 it ends without a press.
    if (now >= Legal_screen_skip_ms && Hooks.skip_pressed()) {
        Legal_screen_up = 0;
        return false;
    }
    return true;
}

void legal_screen_finish()
{
    // The watch comes first in the condition, so the screen's state is updated even on the pass
    // that sees the close request.
    while (legal_screen_watch() && !Close_requested) {
        // Pump so the window stays alive and key events reach the input layer, and do not spin.
        os_pump_messages();
        Hooks.sleep_ms(5);
    }
    // A close request leaves the loop with the flag still set, so it is cleared here for that
    // case.
    Legal_screen_up = 0;
}

void game_one_time_init()
{
    // Starting the clock before any module lets all the loading below count towards the legal
    // screen's time.
    legal_screen_begin();

    // These modules start ahead of the permanent files because the preload further down already
    // loads characters and looks up animations.
    character_init();
    foley_init();
    anim_init();
    {
        // The pack's size is kept free at the bottom of the parser buffer, when there is a pack
        // and it fits; its tables are read through the file layer all the same.
        cfile pack;
        file_init(&pack);
        int32_t pack_size = file_size(&pack, "tables.kpp", ANY_PATH_SET);
        file_destroy(&pack);
        // The reservation has to be made before the first table is parsed, which is the next step.
        parse_buffer_reserve(pack_size);
    }
    levels_load_table();
    game_preload_permanent_files();
    os_rand_skip();
    version_read();
    level_clear_last_name();
    level_install_reader_hooks();
    gameplay_load_table();
    movemodes_load();
    console_init_char_classes();
    console_run_script("gamestart.txt");
    carvex_hole_load();
    bolt_init_sound();
    glare_lists_init();
    effect_tbl_init();
    material_read_table();
    obj_init();
    item_init();
    personas_load();
    entity_sounds_load();
    entity_system_init();
    level_init_paths();
    hud_init();
    trigger_init();
    ambient_init();
    clutter_init();
    event_init();
    corpse_init();
    effect_system_reset();
    fog_init();
    light_init();
    decal_init();
    mover_init();
    level_init_messages();
    player_system_init();
    camera_init_all();
    cutscene_init();
    trail_tbl_load();
    weapon_init();
    proj_init();
    sky_lightning_init();
    gib_init();
    grenade_init();
    debris_init();
    db_debris_read_table();
    profile_system_init();
    objective_init();
    color_cycle_load();
    fpgun_preload_all();
    screenwave_clear_all();
    bolt_init_sound();
    menu_credits_load_table();
    menu_load_bitmaps();
    hud_init_weapon_strip();
    multi_init();
    multi_load_announcer();
    menu_tournament_init();
    // The bindings are set up only if the main player has a control configuration.
    if (control_config* controls = player_get_controls(Main_player))
        binding_init(controls);
    // Picks the next state, so it follows the start-up of every module that state may use.
    game_load_player_profile();
    console_printf("-- Zanquore Initialized --\n");
    parse_set_memory_pack(nullptr, 0, nullptr);

    // Waits only for what is left: if loading took longer than the full display time, the first
    // look ends the screen.
    legal_screen_finish();
}

void game_load_player_profile()
{
    // A level name already set goes straight to loading that level; the front end is not loaded
    // and the main menu state is not requested.
    if (Next_level_name[0]) {
        gameplay_begin_level_load();
        return;
    }
    menu_load_frontend(nullptr);
    gamestate_set(GS_MAIN_MENU, false);
}

void game_preload_permanent_files()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "perm_file_list.txt", ANY_PATH_SET);
    // Makes sure the loading screen is begun once, however many lines contain the marker.
    bool loading_screen_shown = false;
    char line[LINE_SIZE];
    int32_t line_number = 0;
    for (;;) {
        // Counted before the read, so overlong lines are included and the number in the message
        // matches the file.
        ++line_number;
        if (!parse_read_line(&p, line, sizeof line)) {
            // A failed read means either the end of the list or a line that doesn't fit, and only
            // this test tells them apart.
            if (parse_at_end(&p))
                break;
            console_printf("perm_file_list.txt: line %d is longer than %d characters, skipped\n", line_number,
                           LINE_SIZE - 1);
            // Moves past the rest of the long line so that the next read starts on a fresh one.
            parse_skip_line(&p);
            continue;
        }
        // The marker line still goes on to preload_file; a bare marker has no extension and is
        // skipped there.
        if (!loading_screen_shown && std::strstr(line, "LOADING_SYNC")) {
            menu_begin_loading_screen(0);
            loading_screen_shown = true;
        }
        preload_file(line);
    }
    parse_close(&p);
    menu_load_button_pack();
}

void version_read()
{
    // Cleared first, so a missing version file leaves zeros and an empty description, not values
    // from an earlier read.
    Version_major = Version_minor = Version_build = 0;
    Version_description[0] = 0;
    parse_state p;
    parse_init(&p);
    if (parse_open_file(&p, "version.ver", ANY_PATH_SET) < 0) {
        std::snprintf(Version_text, sizeof Version_text, "%s", "** No version info **");
        return;
    }
    parse_required_string(&p, "#Zanquore");
    parse_required_string(&p, "$Ver");
    Version_major = parse_int(&p);
    // Major and minor are two integers around the dot, not a decimal fraction: 1.20 means major 1,
    // minor 20, and is shown as "v1.20".
    parse_skip_past_string(&p, ".");
    Version_minor = parse_int(&p);
    parse_required_string(&p, "$Build");
    Version_build = parse_int(&p);
    parse_string(&p, Version_description, sizeof Version_description);
    parse_close(&p);
    std::snprintf(Version_text, sizeof Version_text, "v%d.%d, build %d", Version_major, Version_minor,
                  Version_build);
}

void version_get(int32_t* major, int32_t* minor, int32_t* build)
{
    // Any pointer may be null when the caller doesn't want that number.
    if (major)
        *major = Version_major;
    if (minor)
        *minor = Version_minor;
    if (build)
        *build = Version_build;
}

void version_get_text(const char** version_text, const char** description)
{
    // The caller gets a pointer to the buffer kept here: it must not be freed, and the next
    // version_read changes its contents.
    if (version_text)
        *version_text = Version_text;
    if (description)
        *description = Version_description;
}

void tips_load()
{
    // Seeds the generator that tips_pick_random draws from, so the choice of tip varies between
    // runs. Everything else using zq2::rand shares this seed.
    zq2::srand(static_cast<uint32_t>(std::time(nullptr)));
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "tips_and_tricks.tbl");
    static char text[1024];
    while (!parse_optional_string(&p, "#End")) {
        parse_required_string(&p, "$Tip:");
        parse_string(&p, text, sizeof text);
        // Past the table's room the rest are read and dropped.
        if (Tip_count >= TIPS_MAX)
            continue;
        int32_t length = static_cast<int32_t>(std::strlen(text));
        // The extra 5 bytes are a 4-byte prefix and the terminating zero. "Run" takes 8 bytes and
        // its prefix holds 4, the length with the zero counted.
        uint8_t* block = static_cast<uint8_t*>(mem_alloc(length + 5, MEM_TYPE_GENERAL));
        uint32_t stored = static_cast<uint32_t>(length + 1);
        // Written byte by byte, lowest first, so the layout doesn't depend on the processor's byte
        // order.
        for (int i = 0; i < 4; ++i)
            block[i] = static_cast<uint8_t>(stored >> (8 * i));
        std::memcpy(block + 4, text, static_cast<std::size_t>(length) + 1);
        Tips[Tip_count++] = reinterpret_cast<const char*>(block + 4);
    }
    parse_close(&p);
}

void tips_free()
{
    for (int32_t i = 0; i < Tip_count; ++i) {
        // Steps back over the prefix to the address mem_alloc returned.
        mem_free(const_cast<char*>(Tips[i]) - 4);
        Tips[i] = nullptr;
    }
    Tip_count = 0;
}

int32_t tips_count() { return Tip_count; }

// The range check also takes the -1 that tips_pick_random gives for an empty table, so tips_draw
// then draws nothing.
const char* tips_get(int32_t index) { return index >= 0 && index < Tip_count ? Tips[index] : nullptr; }

// Testing the count first avoids a remainder by zero.
int32_t tips_pick_random() { return Tip_count > 0 ? zq2::rand() % Tip_count : -1; }

// Takes as many characters as fit, then falls back to the last blank. At 10 units a character and
// a width of 50, "ab cd efg" gives start 0 length 5 and start 6 length 3: the blank after "cd"
// overflows but still ends the line. Text left after TIPS_MAX_LINES lines is dropped.
int32_t tips_wrap(const char* text, int32_t max_width, int32_t font, tips_measure_fn measure,
                  int32_t starts[TIPS_MAX_LINES], int32_t lengths[TIPS_MAX_LINES])
{
    int32_t count = 0;
    int32_t start = 0;
    int32_t total = static_cast<int32_t>(std::strlen(text));
    while (start < total && count < TIPS_MAX_LINES) {
        int32_t end = start;
        int32_t last_blank = -1;
        while (end < total && text[end] != '\n') {
            // The first character of a line is accepted unmeasured, so each pass advances even if
            // the width is too small for a single character.
            if (end > start && measure(text + start, end + 1 - start, font) > max_width) {
                // A blank just past the width ends the line there.
                if (text[end] == ' ')
                    last_blank = end;
                break;
            }
            if (text[end] == ' ')
                last_blank = end;
            ++end;
        }
        int32_t next;
        if (end >= total || text[end] == '\n') {
            // Steps over the newline itself. Two in a row therefore give an empty line, and at the
            // end of the text the outer loop stops.
            next = end + 1;
        } else if (last_blank > start) {
            // The blank is left out of both lines. One at the very start of the line doesn't count
            // as a break, since it would leave the line empty.
            end = last_blank;
            next = last_blank + 1;
        } else {
            // One word wider than the line: cut it at the width.
            next = end;
        }
        starts[count] = start;
        lengths[count] = end - start;
        ++count;
        start = next;
    }
    return count;
}

void tips_draw(int32_t index, int32_t x, int32_t y, int32_t font, int32_t max_width)
{
    const char* tip = tips_get(index);
    if (!tip)
        return;
    // Large enough for the heading plus the longest tip tips_load can store, 1023 characters.
    char text[1100];
    // Tips are numbered from 1 for the player. The newline puts the heading on its own line, which
    // leaves at most seven for the tip.
    std::snprintf(text, sizeof text, "Tip #%d:\n%s", index + 1, tip);
    int32_t starts[TIPS_MAX_LINES];
    int32_t lengths[TIPS_MAX_LINES];
    int32_t count = tips_wrap(text, max_width, font, measure_text, starts, lengths);
    int32_t line_height = gr_set_font(font);
    for (int32_t i = 0; i < count; ++i) {
        char line[1100];
        // The wrapped pieces are slices of text with no terminator of their own, so each is copied
        // out by its length before drawing.
        std::snprintf(line, sizeof line, "%.*s", lengths[i], text + starts[i]);
        gr_string(x, y + i * line_height, line, font, GR_MODE_2D_BITMAP, true);
    }
}
