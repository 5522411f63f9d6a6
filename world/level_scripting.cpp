// Level scripting sections: events with their creators' argument lists, cut-scenes, paths,
// sounds, bolts, glares and effects. Counts are bounded by the chunk before records are read.
#include "world/level_scripting.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "core/fatal_error.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "world/path_node.h"

// Decodes the scripting sections of a level and either stores the records in the fixed tables
// below or hands them to their owners through Level_scripting_calls. Each section reader checks
// its count against the chunk, reads records in file order and checks the stream before it
// publishes one. Damage ends a section early, yet the reader still returns true and what was made
// before stays. Links and uids are kept as read until level_scripting_fixup_events and
// level_scripting_retarget_bolts run, which must wait until the objects they name exist.
// level_scripting_reset empties the tables between levels.
level_cutscene_camera Level_cutscene_cameras[LEVEL_CAMERAS_MAX];
int32_t Level_cutscene_camera_count;
level_cutscene Level_cutscenes[LEVEL_CUTSCENES_MAX];
int32_t Level_cutscene_count;
level_spline_path Level_spline_paths[LEVEL_SPLINE_PATHS_MAX];
int32_t Level_spline_path_count;
level_named_path Level_paths[LEVEL_PATHS_MAX];
int32_t Level_path_count;
level_bolt_emitter Level_bolt_emitters[LEVEL_BOLT_EMITTERS_MAX];
int32_t Level_bolt_emitter_count;

// Initialised at compile time, so the entries are null before start-up code runs, and an owner
// that fills in its entry during start-up cannot have it wiped afterwards.
constinit level_scripting_calls Level_scripting_calls{};

namespace {

struct event_creator {
    int32_t type;
    const char* name;
    // Argument codes in the creator's order: a letter for the kind and a digit for which field. S
    // counts from 0, while B, I, F and f count from 1. U needs no digit, and a lone digit is a
    // constant.
    const char* args;
};

// Types not listed take no arguments and go to event_create.
const event_creator Event_creators[] = {
    {0, "event_create_play_sound", "S1F1F2B1I1"},
    {1, "event_create_slay_object", "S1"},
    {5, "event_create_goto", "B1B2I1I2"},
    {6, "event_create_goto_player", "B1"},
    {7, "event_create_look_at", "I1F1"},
    {8, "event_create_shoot_at", "F1I1B1"},
    {9, "event_create_explode", "B1F1F2F3S1"},
    {10, "event_create_play_animation", "S1B1"},
    {11, "event_create_heal", "I1"},
    {12, "event_create_armor", "I1"},
    {13, "event_create_message", "I1S1I2"},
    {14, "event_create_when_dead", "B1"},
    {15, "event_create_continuous_damage", "I1I2B1B2"},
    {16, "event_create_shake_player", "F1F2"},
    {17, "event_create_give_item_to_player", "S1"},
    {18, "event_create_cyclic_timer", "F1I1B1"},
    {19, "event_create_load_level", "S1S2B1S0"},
    {20, "event_create_make_invulnerable", "F1"},
    {22, "event_create_follow_waypoints", "S1S2B1B2"},
    {24, "event_create_set_friendliness", "I1"},
    {25, "event_create_set_light_state", "I1"},
    {26, "event_create_switch", "I1I2f1S1B1"},
    {27, "event_create_set_ai_mode", "I11"},
    {28, "event_create_goal_create", "I2B1S0"},
    {29, "event_create_goal_check", "S1I1B1"},
    {30, "event_create_goal_set", "S1I4"},
    {31, "event_create_attack", "I1"},
    {33, "event_create_music_start", "S1B2"},
    {34, "event_create_music_stop", "F1"},
    {36, "event_create_set_gravity", "F1"},
    {37, "event_create_alarm", ""},
    {38, "event_create_go_undercover", "I1"},
    {40, "event_create_unhide", "I4B1"},
    {46, "event_create_fog_state", ""},
    {47, "event_create_detach", ""},
    {48, "event_create_skybox_state", "S1F1"},
    {49, "event_create_black_out_player", "B1B2F1"},
    {52, "event_create_modify_rotating_mover", "S1F1"},
    {54, "event_create_enable_navpoint", ""},
    {55, "event_create_play_explosion", "S1F1"},
    {56, "event_create_endgame", "S0"},
    {57, "event_create_mover_pause", ""},
    {58, "event_create_countdown_begin", "I1"},
    {66, "event_create_when_countdown_reaches", "I1"},
    {68, "event_create_when_life_reaches", "I1"},
    {69, "event_create_when_armor_reaches", "I1"},
    {70, "event_create_reverse_mover", "I1"},  // the event keeps whether I1 is 0
    {71, "event_create_and", "S1"},
    {72, "event_create_enable_cutscene_control", "I1I2"},
    {76, "event_create_objective_create", "S1I1I2I3I4"},
    {77, "event_create_objective_delete", "S1"},
    {78, "event_create_objective_change", "S1S2"},
    {79, "event_create_objective_clear_all", ""},
    {80, "event_create_objective_succeed", "S1I1I2I3I4"},
    {81, "event_create_objective_fail", "S1"},
    {82, "event_create_objective_has_succeeded", "S1"},
    {83, "event_create_objective_has_failed", "S1"},
    {84, "event_create_when_objective_succeeded", "S1"},
    {85, "event_create_when_objective_failed", "S1"},
    {86, "event_create_when_goal_satisfied", "S1I1B1"},
    {87, "event_create_rain", ""},
    {88, "event_create_entity_respawn", "I1I2I3I4F1F2B1"},
    {89, "event_create_liquid_depth", "F1F2"},
    {90, "event_create_unhide_brush", ""},
    {91, "event_create_destroy_brush", ""},
    {92, "event_create_drip_generator", "S1S3S2F1F2F3"},
    {93, "event_create_change_mover_spline", "I1I2"},
    {94, "event_create_attach_player", "I1I2V2F1F2F3"},
    {95, "event_create_vfx_state", ""},
    {96, "event_create_when_search_fails", "B1"},
    {97, "event_create_debug_message", "S0"},
    {98, "event_create_set_alpha", "I1I2F1"},
    {100, "event_create_show_health_bar", ""},
    {102, "event_create_vel_mult", "F1"},
    {104, "event_create_hide_room", "U"},
    {108, "event_create_carvex_pregame", "F1"},
    {110, "event_create_slow_mo", "F1"},
    {111, "event_create_hint", "I1"},
    {116, "event_create_attach_effect_to_player", "S1"},
    {117, "event_create_unhide_when_dead", "I1I2"},
    {118, "event_create_set_weapon", "S1"},
    {120, "event_create_draw_string", "S1F1I1I2"},
    {121, "event_create_karma", "I1"},
};

// The event types whose records the reader treats apart (the file's type numbers).
constexpr int32_t EVENT_TELEPORT = 4, EVENT_SHOOT_AT = 8, EVENT_DROP_POINT_MARKER = 21, EVENT_ALARM = 37,
                  EVENT_PLAY_EXPLOSION = 55, EVENT_OBJECTIVE_CREATE = 76, EVENT_UNHIDE_WHEN_DEAD = 117;

// Checks both the stream and the chunk: a read that runs on into the next section may raise no
// stream error, but it leaves a negative count of bytes in the chunk.
bool stream_ok(stream_reader* s) { return stream_error(s) == 0 && level_file_chunk_left(s) >= 0; }

// Relies on stream_read_string consuming the whole string even though the buffer keeps one
// character at most; otherwise the fields after it would be read from the wrong place.
void skip_string(stream_reader* s) {
    char ignored[2];
    stream_read_string(s, ignored, sizeof ignored, 0, "");
}

// Reads the fields that placed objects share and keeps just the uid, position and orientation. It
// does not check the stream itself, so callers must test stream_ok before they use the results.
int32_t read_placed_head(stream_reader* s, vector3* position, matrix3* orientation) {
    int32_t uid = stream_read_int_v(s, 0, 0);
    skip_string(s);
    stream_read_vector(s, position, 0);
    stream_read_matrix(s, orientation, 0);
    skip_string(s);
    stream_read_bool(s, 0, false);
    return uid;
}

// The smallest head, with both strings empty at 2 bytes each, is 57 bytes. A chunk with 570 bytes
// left can therefore hold ten such heads at most.
constexpr int64_t PLACED_HEAD = 4 + 2 + 12 + 36 + 2 + 1;

// The argument fields of one event as the file stores them. The layout does not depend on the
// event type, so they are all read first and the type's codes pick from them later.
struct event_fields {
    int32_t uid;
    // The first string is read with the full 128 bytes, the other three with a limit of 64.
    char s[4][128];
    bool b[2];
    int32_t i[4];
    float f[3];
    uint32_t v2;
};

// Fills the record's arguments from its type's codes.
void fill_event_args(level_event_record* r, const char* codes, const event_fields& e) {
    // Each pass takes one letter and the digit after it, if there is one. "I11" gives two
    // arguments: I1, the first int, and then the constant 1. The digits index the arrays directly,
    // so a new table row must stay within S0 to S3, B1 to B2, I1 to I4 and F1 to F3.
    for (const char* c = codes; *c != '\0' && r->arg_count < LEVEL_EVENT_ARGS_MAX;) {
        level_event_arg& a = r->args[r->arg_count++];
        a = level_event_arg{};
        char kind = *c++;
        int32_t n = *c >= '0' && *c <= '9' ? *c++ - '0' : 0;
        switch (kind) {
        case 'S': a.kind = 'S'; a.s = e.s[n]; break;
        case 'B': a.kind = 'B'; a.i = e.b[n - 1] ? 1 : 0; break;
        case 'I': a.kind = 'I'; a.i = e.i[n - 1]; break;
        case 'F': a.kind = 'F'; a.f = e.f[n - 1]; break;
        // A float field passed as an int argument; the cast drops the fraction, so 2.9 becomes 2.
        case 'f': a.kind = 'I'; a.i = static_cast<int32_t>(e.f[n - 1]); break;
        case 'V': a.kind = 'I'; a.i = static_cast<int32_t>(e.v2); break;
        // The event's own uid serves as the argument.
        case 'U': a.kind = 'I'; a.i = e.uid; break;
        default: a.kind = 'I'; a.i = kind - '0'; break;  // a constant digit
        }
    }
}

}  // namespace

// Maps an event type to its creator's name and argument codes. A type outside 0 to 122 gives null
// and leaves args untouched, so the caller sets it beforehand. A type in range but not listed,
// such as 21, gives "event_create" with no codes.
const char* level_event_creator(int32_t type, const char** args) {
    if (type < 0 || type > 122) return nullptr;
    for (const event_creator& c : Event_creators) {
        if (c.type == type) {
            *args = c.args;
            return c.name;
        }
    }
    *args = "";
    return "event_create";
}

// Reads each event in one pass: fixed fields, links, an orientation for some types, and a colour.
// Only then does it choose the creator and build the arguments. The type name has to be resolved
// before the links, because it decides whether an orientation follows them.
bool level_file_read_events(stream_reader* s) {
    const level_scripting_calls& c = Level_scripting_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, 4 + 2 + 12 + 2 + 1 + 4 + 2 + 8 + 8 + 6 + 4 + 4)) return true;
    const int32_t v = stream_get_version(s);
    // One record is reused for the whole section and cleared for each event, so event_create must
    // take what it needs before it returns.
    static level_event_record r;
    for (int32_t n = 0; n < count; ++n) {
        event_fields e{};
        r = level_event_record{};
        e.uid = stream_read_int_v(s, 0, 0);
        char type_name[32];
        stream_read_string(s, type_name, sizeof type_name, 0, "");
        stream_read_vector(s, &r.position, 0);
        stream_read_string(s, e.s[0], sizeof e.s[0], 0, "");
        stream_read_bool(s, 0, false);
        r.delay = stream_read_float(s, 0, 0.0f);
        // The second argument is the file version that brought the field in and the last one is
        // the value for older files, which hold no bytes for it.
        r.second_value = stream_read_uint_v(s, 210, 0xFFFFFFFFu);
        e.v2 = stream_read_uint_v(s, 268, 0);
        e.b[0] = stream_read_bool(s, 0, false);
        e.b[1] = stream_read_bool(s, 0, false);
        e.i[0] = stream_read_int_v(s, 0, 0);
        e.i[1] = stream_read_int_v(s, 0, 0);
        // Files before 282 and 283 have no third and fourth int; the all-ones default becomes -1
        // in the cast.
        e.i[2] = static_cast<int32_t>(stream_read_uint_v(s, 282, 0xFFFFFFFFu));
        e.i[3] = static_cast<int32_t>(stream_read_uint_v(s, 283, 0xFFFFFFFFu));
        e.f[0] = stream_read_float(s, 0, 0.0f);
        e.f[1] = stream_read_float(s, 0, 0.0f);
        e.f[2] = stream_read_float(s, 237, 0.0f);
        stream_read_string(s, e.s[1], 64, 0, "");
        stream_read_string(s, e.s[2], 64, 0, "");
        stream_read_string(s, e.s[3], 64, 237, "");
        int32_t links = stream_read_int_v(s, 0, 0);
        // Without a lookup the type is -1, which has no creator, so the record is read but makes
        // no event.
        const int32_t type = c.event_type_from_name ? c.event_type_from_name(type_name) : -1;
        const bool oriented = type == EVENT_TELEPORT || type == EVENT_ALARM || type == EVENT_PLAY_EXPLOSION;
        // A count the rest of the chunk cannot hold (with the orientation and colour after the
        // links) is damage; one it holds past the record's room is fatal.
        int64_t after = 4 + (oriented ? 36 : 0);
        // With 100 bytes left and an orientation to come, 60 remain for links, so 15 is the most
        // accepted. The negative test is needed on its own: -3 / 4 rounds to 0, and a link count
        // of 0 would otherwise pass.
        if (!stream_ok(s) || links < 0 || level_file_chunk_left(s) - after < 0 ||
            !level_file_count_fits(s, links, 4) || links > (level_file_chunk_left(s) - after) / 4)
            return true;
        if (links > LEVEL_EVENT_LINKS_MAX)
            fatal_error("too many links (max %d) from event uid: %d", LEVEL_EVENT_LINKS_MAX, e.uid);
        // The shared scratch list holds the uids until the rest of the record has proved readable.
        // The limit test above keeps the writes within LEVEL_EVENT_LINKS_MAX.
        Level_link_scratch.count = links;
        for (int32_t k = 0; k < links; ++k) Level_link_scratch.uids[k] = stream_read_int_v(s, 0, 0);
        // Types without a stored orientation get the identity, not the cleared matrix of the fresh
        // record.
        matrix_identity(&r.orientation);
        if (oriented) stream_read_matrix(s, &r.orientation, 0);
        uint8_t color[4];
        // The colour is not used, but it has to be read so that the next event starts at the right
        // byte.
        stream_read_color(s, color, 0);
        if (!stream_ok(s)) return true;

        const char* codes = "";
        r.creator = level_event_creator(type, &codes);
        // Skipping is possible here because the whole record has been consumed; an unknown type
        // costs one event and not the rest of the section.
        if (r.creator == nullptr) continue;
        // Files before 286 get 1 for the second to fourth ints, replacing whatever was read or
        // defaulted above. This must come before fill_event_args copies them into the arguments.
        if (type == EVENT_OBJECTIVE_CREATE && v < 286) e.i[1] = e.i[2] = e.i[3] = 1;
        r.type = type;
        fill_event_args(&r, codes, e);
        r.uid = e.uid;
        r.link_count = links;
        // The target may not be loaded yet, so the link keeps its uid and is marked pending until
        // the event fix-up resolves it.
        for (int32_t k = 0; k < links; ++k) r.links[k] = {Level_link_scratch.uids[k], LEVEL_LINK_PENDING};
        if (c.event_create) c.event_create(&r);
    }
    return true;
}

// Turns each placed object of this section into an event of the drop point marker type. The file
// gives no type name, delay or links here, so the type and creator are set directly and the other
// fields stay cleared.
bool level_file_read_event_objects(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, PLACED_HEAD)) return true;
    static level_event_record r;
    for (int32_t n = 0; n < count; ++n) {
        r = level_event_record{};
        r.uid = stream_read_int_v(s, 0, 0);
        skip_string(s);
        stream_read_vector(s, &r.position, 0);
        stream_read_matrix(s, &r.orientation, 0);
        skip_string(s);
        stream_read_bool(s, 0, false);
        if (!stream_ok(s)) return true;
        r.type = EVENT_DROP_POINT_MARKER;
        r.creator = "event_create";
        // The same value that an event from a file before version 210 gets.
        r.second_value = 0xFFFFFFFFu;
        if (Level_scripting_calls.event_create) Level_scripting_calls.event_create(&r);
    }
    return true;
}

// Appends to the camera table without clearing it first, so level_scripting_reset must run between
// levels. When the table is full the loop stops and the remaining records stay unread.
bool level_file_read_cutscene_cameras(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, PLACED_HEAD)) return true;
    for (int32_t n = 0; n < count && Level_cutscene_camera_count < LEVEL_CAMERAS_MAX; ++n) {
        level_cutscene_camera cam{};
        cam.uid = read_placed_head(s, &cam.position, &cam.orientation);
        if (!stream_ok(s)) return true;
        Level_cutscene_cameras[Level_cutscene_camera_count++] = cam;
    }
    return true;
}

bool level_file_read_cutscenes(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, 4 + 1 + 4 + 4)) return true;
    for (int32_t n = 0; n < count && Level_cutscene_count < LEVEL_CUTSCENES_MAX; ++n) {
        // The record is built in its table slot, but the count rises only after it has been read
        // whole. A damaged cut-scene thus stays outside the table, and the next one overwrites it.
        level_cutscene& cs = Level_cutscenes[Level_cutscene_count];
        cs = level_cutscene{};
        cs.uid = stream_read_int_v(s, 0, 0);
        cs.flag = stream_read_bool(s, 0, false);
        cs.value = stream_read_float(s, 0, 0.0f);
        stream_read_string(s, cs.name, sizeof cs.name, 291, "");
        int32_t shots = stream_read_int_v(s, 0, 0);
        // A shot is eight fields of 4 bytes, 32 in all. The count may exceed the table's room as
        // long as the chunk can hold it, since surplus shots must still be read to reach the next
        // cut-scene.
        if (!stream_ok(s) || !level_file_count_fits(s, shots, 32)) return true;
        for (int32_t k = 0; k < shots; ++k) {
            level_cutscene_shot shot;
            shot.i1 = stream_read_int_v(s, 0, 0);
            shot.f1 = stream_read_float(s, 0, 0.0f);
            shot.f2 = stream_read_float(s, 0, 0.0f);
            shot.f3 = stream_read_float(s, 0, 0.0f);
            shot.i2 = stream_read_int_v(s, 0, 0);
            shot.i3 = stream_read_int_v(s, 0, 0);
            shot.i4 = stream_read_int_v(s, 0, 0);
            shot.f4 = stream_read_float(s, 0, 0.0f);
            if (k < LEVEL_CUTSCENE_SHOTS_MAX) cs.shots[cs.shot_count++] = shot;  // the rest read and dropped
        }
        if (!stream_ok(s)) return true;
        ++Level_cutscene_count;
    }
    return true;
}

// Fills conversations that their owner allocates, looking up the text, sound and persona of each
// line on the way. A section with more than LEVEL_CONVERSATIONS_MAX entries is skipped whole, and
// a failed allocation ends the reading.
bool level_file_read_conversations(stream_reader* s) {
    const level_scripting_calls& c = Level_scripting_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    // The least size is the 57 byte head plus the line count, 61 bytes. The closing float is left
    // out because files before 271 lack it.
    if (count > LEVEL_CONVERSATIONS_MAX || !level_file_count_fits(s, count, 4 + PLACED_HEAD - 4 + 4)) return true;
    for (int32_t n = 0; n < count; ++n) {
        level_conversation* conv = c.conversation_alloc ? c.conversation_alloc() : nullptr;
        if (conv == nullptr) return true;
        *conv = level_conversation{};
        vector3 position;
        matrix3 orientation;
        conv->uid = read_placed_head(s, &position, &orientation);
        int32_t lines = stream_read_int_v(s, 0, 0);
        // This limit is what keeps the writes to conv->lines below in range, so it has to come
        // before the loop.
        if (!stream_ok(s) || lines > LEVEL_CONVERSATION_LINES_MAX || !level_file_count_fits(s, lines, 56)) return true;
        for (int32_t k = 0; k < lines; ++k) {
            level_conversation_line& line = conv->lines[k];
            line.speaker = stream_read_int_v(s, 0, 0);
            line.message = stream_read_int_v(s, 0, 0);
            line.value = stream_read_float(s, 0, 0.0f);
            // Raw names carry no terminator of their own.
            stream_read_bytes(s, line.name, 24);
            line.name[24] = '\0';
            // The marker may stand anywhere in the name. The search needs the terminator set just
            // above, as the 24 raw bytes may have none.
            if (std::strstr(line.name, "<none>") != nullptr) line.name[0] = '\0';
            for (int32_t& value : line.values) value = stream_read_int_v(s, 0, 0);
            char persona[17];
            stream_read_bytes(s, persona, 16);
            persona[16] = '\0';
            // Tested before the lookups, so that a damaged message number or persona name is not
            // passed on.
            if (!stream_ok(s)) return true;
            // Set first so that a line whose message is not found, or that has no lookup, has no
            // sound.
            line.sound = -1;
            if (c.level_get_message && !c.level_get_message(line.message, line.text, sizeof line.text, &line.sound))
                line.text[0] = '\0';
            line.persona = c.hud_find_persona ? c.hud_find_persona(persona) : -1;
        }
        // Set last: a conversation broken off in the middle of its lines keeps the cleared count,
        // and its partly read lines are not counted.
        conv->line_count = lines;
        conv->value = stream_read_float(s, 271, c.conversation_default_value);
    }
    return true;
}

// Returns an index into the path table, or -1. With duplicate uids the first path read wins.
int32_t level_spline_path_find(uint32_t uid) {
    for (int32_t i = 0; i < Level_spline_path_count; ++i)
        if (Level_spline_paths[i].uid == uid) return i;
    return -1;
}

namespace {

// One key in the file: a time, three vectors, a second time, a quaternion and five floats, 80
// bytes together.
constexpr int64_t SPLINE_KEY_BYTES = 4 + 36 + 4 + 16 + 20;

// Scales and clamps before the cast, since casting a float outside the target's range is
// undefined. The negated test also sends NaN to 0. With scale 2.54, 100 becomes 254 and 120 is
// held at 255.
uint8_t to_byte(float value, float scale) {
    float x = value * scale;
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? 255 : static_cast<uint8_t>(x);
}

// Maps -1 to 1 onto -127 to 127 and drops the fraction, so 0.5 gives 63. Values further out are
// held at -128 or 127, and NaN gives -128.
int8_t to_signed_byte(float value) {
    float x = value * 127.0f;
    if (!(x > -128.0f)) return -128;
    return x >= 127.0f ? 127 : static_cast<int8_t>(x);
}

// Stores a quaternion part as a 16-bit integer: 1.0 becomes 16383 and 0.5 becomes 8191. Parts up
// to about 2 still fit, and those beyond are clamped. Code that unpacks the keys must use the same
// scale.
int16_t to_cquat_part(float value) {
    float x = value * 16383.0f;
    if (!(x > -32768.0f)) return -32768;
    return x >= 32767.0f ? 32767 : static_cast<int16_t>(x);
}

}  // namespace

// Starts the table afresh, unlike the camera and cut-scene readers. The keys of a path go into two
// arena arrays and the path enters the table once it is read whole. The position and orientation
// of the head are dropped.
bool level_file_read_spline_paths(stream_reader* s) {
    Level_spline_path_count = 0;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, PLACED_HEAD + 4)) return true;
    for (int32_t n = 0; n < count && Level_spline_path_count < LEVEL_SPLINE_PATHS_MAX; ++n) {
        level_spline_path p{};
        vector3 position;
        matrix3 orientation;
        p.uid = static_cast<uint32_t>(read_placed_head(s, &position, &orientation));
        p.flag = stream_read_bool(s, 256, false);
        p.value_uid = stream_read_uint_v(s, 257, 0xFFFFFFFFu);
        int32_t keys = stream_read_int_v(s, 0, 0);
        // The key count sizes an arena block: it must fit what the chunk still holds.
        if (!stream_ok(s) || !level_file_count_fits(s, keys, SPLINE_KEY_BYTES)) return true;
        p.key_count = keys;
        // A path without keys keeps null arrays, so users must look at key_count before they
        // follow the pointers.
        if (keys > 0) {
            p.positions = static_cast<spline_position_key*>(
                mem_arena_alloc_top(&Mem_arena_2, keys * static_cast<int32_t>(sizeof(spline_position_key))));
            p.rotations = static_cast<spline_rotation_key*>(
                mem_arena_alloc_top(&Mem_arena_2, keys * static_cast<int32_t>(sizeof(spline_rotation_key))));
        }
        // Each file key is split in two: entry k of both arrays comes from the same record, with a
        // time of its own in each.
        for (int32_t k = 0; k < keys; ++k) {
            spline_position_key& pk = p.positions[k];
            spline_rotation_key& rk = p.rotations[k];
            pk.time = stream_read_int_v(s, 0, 0);
            stream_read_vector(s, &pk.position, 0);
            // The tangents from the file do not last, as the loop after this one replaces them.
            // They are read to keep the stream in step.
            stream_read_vector(s, &pk.tangent_in, 0);
            stream_read_vector(s, &pk.tangent_out, 0);
            rk.time = stream_read_int_v(s, 0, 0);
            quat q;
            stream_read_quat(s, &q, 0);
            rk.rotation = {to_cquat_part(q.x), to_cquat_part(q.y), to_cquat_part(q.z), to_cquat_part(q.w)};
            rk.tension = to_signed_byte(stream_read_float(s, 0, 0.0f));
            rk.continuity = to_signed_byte(stream_read_float(s, 0, 0.0f));
            rk.bias = to_signed_byte(stream_read_float(s, 0, 0.0f));
            // The ease values are scaled by 2.54, so a stored 100 fills the byte up to 254, while
            // tension, continuity and bias use the signed range.
            rk.ease_in = to_byte(stream_read_float(s, 0, 0.0f), 2.54f);
            rk.ease_out = to_byte(stream_read_float(s, 0, 0.0f), 2.54f);
        }
        // keyframe_init_tangents: both tangents start at the key's position.
        for (int32_t k = 0; k < keys; ++k) p.positions[k].tangent_in = p.positions[k].tangent_out = p.positions[k].position;
        // The link to a second path stands after the keys, so it can be read only once all of them
        // have been consumed.
        p.second_uid = stream_read_uint_v(s, 238, 0xFFFFFFFFu);
        if (!stream_ok(s)) return true;
        Level_spline_paths[Level_spline_path_count++] = p;
    }
    return true;
}

namespace {

// Files before this version give each path point inline; the reader makes a nav node of it.
constexpr int32_t PATH_INLINE_POINTS_BEFORE = 140;
// An id, a position, a bool and a radius make 21 bytes, so 105 bytes hold five points.
constexpr int64_t PATH_INLINE_POINT_BYTES = 4 + 12 + 1 + 4;

// One inline point becomes the next nav node; -1 when the nav table is full.
int32_t read_inline_point(stream_reader* s) {
    // The stored id is dropped. The node gets uid -1 below, and the path refers to it by its table
    // index instead.
    stream_read_int_v(s, 0, 0);
    vector3 position;
    stream_read_vector(s, &position, 0);
    stream_read_bool(s, 0, false);
    const float radius = stream_read_float(s, 0, 0.0f);
    // The full-table test comes after the reads, so the point's bytes are consumed even when no
    // node is made and the caller can go on with the next one.
    if (!stream_ok(s) || Path_node_table.count >= PATH_NODE_TABLE_SIZE) return -1;
    g_path_node* n = g_path_node_alloc();
    // Both positions start out the same; the radius is the one size taken from the file, while
    // pass_radius and height get fixed values.
    n->position = n->search_position = position;
    n->pass_radius = 0.5f;
    n->height = 2.0f;
    n->radius = radius;
    n->uid = -1;
    n->object_uid = -1;
    // Taken before the count rises, so the first node in an empty table has index 0.
    const int32_t index = Path_node_table.count;
    Path_node_table.nodes[Path_node_table.count++] = n;
    return index;
}

// Adds b to the neighbours of a, in that direction only; the caller calls it twice for a two-way
// link. Repeats are ignored, so paths that pass between the same nodes again do not fill the list,
// and a full list takes no more.
void link_once(g_path_node* a, g_path_node* b) {
    for (int32_t j = 0; j < a->neighbour_count; ++j)
        if (a->neighbours[j] == b) return;
    if (a->neighbour_count < PATH_NODE_MAX_NEIGHBOURS) a->neighbours[a->neighbour_count++] = b;
}

}  // namespace

// Reads the named paths, whose points are indices into the nav node table. Newer files store the
// indices, while older ones store the points themselves, which become nodes here. The nav table
// must therefore be ready for additions before an old file's paths are read.
bool level_read_paths(stream_reader* s) {
    Level_path_count = 0;
    const bool inline_points = !stream_version_at_least(s, PATH_INLINE_POINTS_BEFORE);
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, 2 + 4)) return true;
    for (int32_t n = 0; n < count; ++n) {
        level_named_path p{};
        stream_read_string(s, p.name, sizeof p.name, 0, "");
        int32_t points = stream_read_int_v(s, 0, 0);
        // The least size per point depends on the file form: 21 bytes inline, 4 for an index.
        if (!stream_ok(s) || !level_file_count_fits(s, points, inline_points ? PATH_INLINE_POINT_BYTES : 4)) return true;
        for (int32_t k = 0; k < points; ++k) {
            int32_t index = inline_points ? read_inline_point(s) : stream_read_int_v(s, 0, 0);
            // Going on instead of leaving the loop consumes the remaining points, so the next path
            // is read from its proper start.
            if (inline_points && index < 0) continue;
            // Inline points bring no links, so each is joined to the stored point before it.
            // Points A, B and C give A-B and B-C in both directions, but no link between A and C.
            if (inline_points && p.point_count > 0) {
                g_path_node* a = Path_node_table.nodes[p.points[p.point_count - 1]];
                g_path_node* b = Path_node_table.nodes[index];
                link_once(a, b);
                link_once(b, a);
            }
            // Points past the limit are read but not stored.
            if (p.point_count < LEVEL_PATH_POINTS_MAX) p.points[p.point_count++] = index;
        }
        if (!stream_ok(s)) return true;
        // A full table does not stop the loop. Surplus paths are read and dropped, although the
        // nodes of their inline points stay in the nav table.
        if (Level_path_count < LEVEL_PATHS_MAX) Level_paths[Level_path_count++] = p;
    }
    return true;
}

// Ignores case and compares at most LEVEL_PATH_NAME_SIZE - 1 characters, so a longer name is
// matched by its beginning. The first match in file order wins, and name must not be null.
int32_t level_find_path(const char* name) {
    for (int32_t i = 0; i < Level_path_count; ++i)
        if (strncasecmp(Level_paths[i].name, name, LEVEL_PATH_NAME_SIZE - 1) == 0) return i;
    return -1;
}

int32_t level_path_count() { return Level_path_count; }

// Case does not matter, but spacing does: "ping pong" is accepted, while "Ping-Pong" falls through
// to no mode, as null does.
int32_t level_path_mode_from_name(const char* text) {
    if (text == nullptr) return LEVEL_PATH_MODE_NONE;
    if (strcasecmp(text, "Loop") == 0) return LEVEL_PATH_MODE_LOOP;
    if (strcasecmp(text, "Ping Pong") == 0) return LEVEL_PATH_MODE_PING_PONG;
    return LEVEL_PATH_MODE_NONE;
}

// Forgets the paths only; nav nodes made from inline points belong to the nav table and are not
// removed.
void level_reset_paths() { Level_path_count = 0; }

// Stores nothing itself: each sound goes to ambient_create with its three floats in file order,
// once the record has been read whole.
bool level_file_read_ambient_sounds(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, 4 + 12 + 1 + 2 + 16)) return true;
    for (int32_t n = 0; n < count; ++n) {
        int32_t uid = stream_read_int_v(s, 0, 0);
        vector3 position;
        stream_read_vector(s, &position, 0);
        stream_read_bool(s, 0, false);
        char name[32];
        stream_read_string(s, name, sizeof name, 0, "");
        float a = stream_read_float(s, 0, 0.0f);
        float b = stream_read_float(s, 0, 0.0f);
        float c = stream_read_float(s, 0, 0.0f);
        int32_t value = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s)) return true;
        if (Level_scripting_calls.ambient_create) Level_scripting_calls.ambient_create(uid, name, &position, a, b, c, value);
    }
    return true;
}

bool level_file_read_bolt_emitters(stream_reader* s) {
    int32_t count = stream_read_int_v(s, 0, 0);
    // The least record: target, length, three values, an int, two ranges, colour, an empty
    // bitmap name, an int and a bool.
    if (!level_file_count_fits(s, count, PLACED_HEAD + 4 + 4 + 12 + 4 + 16 + 4 + 2 + 4 + 1)) return true;
    for (int32_t n = 0; n < count; ++n) {
        level_bolt_emitter b{};
        matrix3 orientation;
        b.uid = read_placed_head(s, &b.position, &orientation);
        b.target_uid = stream_read_int_v(s, 0, -1);
        float length = stream_read_float(s, 0, 0.0f);
        // The beam runs along the up row of the orientation, and its length is folded in: up (0,
        // 1, 0) with length 5 gives (0, 5, 0). It is therefore not a unit vector.
        b.direction = {orientation.up.x * length, orientation.up.y * length, orientation.up.z * length};
        for (float& value : b.values) value = stream_read_float(s, 0, 0.0f);
        b.value_4 = stream_read_int_v(s, 0, 0);
        // The file gives a middle and a spread, the table keeps the lowest and highest value. A
        // middle of 1 with a spread of 1.5 becomes 0 to 2.5, because the low end is held at 0.
        for (float* range : {b.range_1, b.range_2}) {
            float middle = stream_read_float(s, 0, 0.0f);
            float spread = stream_read_float(s, 0, 0.0f);
            range[0] = middle - spread > 0.0f ? middle - spread : 0.0f;
            range[1] = middle + spread;
        }
        stream_read_color(s, b.color, 0);
        stream_read_string(s, b.bitmap, sizeof b.bitmap, 0, "");
        b.value_5 = stream_read_int_v(s, 0, 0);
        b.on = stream_read_bool(s, 0, false);
        if (!stream_ok(s)) return true;
        // The result is ignored: once the table is full, further emitters are read and dropped.
        level_copy_bolt_emitter(&b);
    }
    return true;
}

// Registers a glare type for each record and, unless the record only defines a type, places a
// glare that uses it. The optional parts depend on both the file version and the names read, so
// the order of the reads must not change.
bool level_file_read_glares(stream_reader* s) {
    const level_scripting_calls& c = Level_scripting_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, PLACED_HEAD + 4 + 4 + 4)) return true;
    const int32_t v = stream_get_version(s);
    for (int32_t n = 0; n < count; ++n) {
        vector3 position;
        matrix3 orientation;
        int32_t uid = read_placed_head(s, &position, &orientation);
        level_glare_type t{};
        stream_read_color(s, t.color, 0);
        t.plain_color = stream_read_bool(s, 259, false);
        t.flags[0] = stream_read_bool(s, 288, false);
        t.flags[1] = stream_read_bool(s, 289, false);
        t.flags[2] = stream_read_bool(s, 292, false);
        // Files before 275 and plain glares lose their stored colour for mid grey with full alpha.
        // The colour bytes were still read above.
        if (v < 275 || t.plain_color) t.color[0] = t.color[1] = t.color[2] = 128, t.color[3] = 255;
        // Older files hold an int where version 232 and later have the type_only bool, so exactly
        // one of the two is read.
        if (v < 232) stream_read_int_v(s, 0, 0);
        t.type_only = stream_read_bool(s, 232, false);
        stream_read_string(s, t.corona, sizeof t.corona, 0, "");
        // The values are in the file only when the name is not empty; reading them regardless
        // would eat into the fields that follow.
        if (t.corona[0] != '\0') {
            // The third and fourth floats are stored crosswise: the third one read goes to slot 3
            // and the fourth to slot 2.
            static const int32_t order[5] = {0, 1, 3, 2, 4};
            for (int32_t k : order) t.corona_values[k] = stream_read_float(s, 0, 0.0f);
        }
        stream_read_string(s, t.second, sizeof t.second, 0, "");
        if (t.second[0] != '\0') {
            t.second_values[0] = stream_read_float(s, 0, 0.0f);
            t.second_values[1] = stream_read_float(s, 0, 0.0f);
            t.second_values[2] = stream_read_float(s, 273, 1.0f);
        }
        t.flag_276 = stream_read_bool(s, 276, false);
        int32_t links = stream_read_int_v(s, 0, 0);
        if (!stream_ok(s) || !level_file_count_fits(s, links, 4)) return true;
        // The links are not used and are read only to reach the next glare.
        for (int32_t k = 0; k < links; ++k) stream_read_int_v(s, 0, 0);
        if (!stream_ok(s)) return true;
        if (c.glare_type_alloc == nullptr) continue;
        int32_t type = c.glare_type_alloc(&t);
        // A negative type means no room for another glare type. The section ends here and the game
        // is sent to the main menu with a message.
        if (type < 0) {
            if (c.menu_go_to_main) c.menu_go_to_main("Too many glares");
            return true;
        }
        // The glare needs just the forward row of the orientation as its direction.
        if (!t.type_only && c.glare_create) c.glare_create(&position, &orientation.forward, type, uid, t.flag_276, t.flags);
    }
    return true;
}

// Works out the effect file and radius of each record. A name ending in .vfx is taken as the file
// itself, and other names are looked up in the effect table, where an unknown one skips the
// record.
bool level_file_read_effects(stream_reader* s) {
    const level_scripting_calls& c = Level_scripting_calls;
    int32_t count = stream_read_int_v(s, 0, 0);
    if (!level_file_count_fits(s, count, PLACED_HEAD + 2 + 1 + 4)) return true;
    for (int32_t n = 0; n < count; ++n) {
        level_effect_record r{};
        r.uid = read_placed_head(s, &r.position, &r.orientation);
        char name[23];
        stream_read_string(s, name, sizeof name, 0, "");
        r.start_playing = stream_read_bool(s, 0, false);
        r.play_mode = stream_read_int_v(s, 0, 0);
        r.with_sound = stream_read_bool(s, 279, false);
        if (!stream_ok(s)) return true;
        char file[32];
        const char* dot = std::strrchr(name, '.');
        r.named_row = -1;
        if (dot != nullptr && strcasecmp(dot, ".vfx") == 0) {
            std::snprintf(file, sizeof file, "%s", name);
            r.radius = 1.0f;
        } else {
            // The table supplies both the file name and the radius. Without the lookup the row is
            // -1, so only direct .vfx names make effects.
            r.named_row = c.effect_tbl_find ? c.effect_tbl_find(name, file, sizeof file, &r.radius) : -1;
            if (r.named_row < 0) continue;
        }
        char* ext = std::strrchr(file, '.');
        if (ext != nullptr) *ext = '\0';
        // The extension is replaced, so "smoke.vfx" ends as "smoke.zqe". Capping the base at 27
        // characters leaves room for the four of the suffix and the terminator within 32 bytes.
        std::snprintf(r.file, sizeof r.file, "%.27s.zqe", file);
        if (c.effect_create) c.effect_create(&r);
    }
    return true;
}

namespace {

// Called back for each event that event_visit_links walks. It replaces uids held in the arguments
// of two event types and then resolves the links. An event without such arguments may pass null
// for uids.
void fix_event(int32_t type, level_link* links, int32_t count, int32_t* uids) {
    if (uids != nullptr && type == EVENT_SHOOT_AT) {
        auto lookup = Level_link_lookups.object_handle;
        // The handle overwrites the uid in place, so the fix-up must run once per load: a second
        // run would look up a handle as if it were a uid. With no lookup the result is -1.
        uids[0] = lookup != nullptr ? lookup(uids[0]) : -1;
    } else if (uids != nullptr && type == EVENT_UNHIDE_WHEN_DEAD) {
        auto lookup = Level_scripting_calls.entity_from_uid;
        // This type names two entities, so uids must point to two entries here.
        for (int32_t k = 0; k < 2; ++k) uids[k] = lookup != nullptr ? lookup(uids[k]) : -1;
    }
    for (int32_t k = 0; k < count; ++k) level_link_resolve(&links[k], true);
}

}  // namespace

// Stores a copy, so the caller's emitter may go away afterwards. Returns false and leaves the
// table as it is when there is no room.
bool level_copy_bolt_emitter(const level_bolt_emitter* bolt) {
    if (Level_bolt_emitter_count >= LEVEL_BOLT_EMITTERS_MAX) return false;
    Level_bolt_emitters[Level_bolt_emitter_count++] = *bolt;
    return true;
}

// Gives a pointer into the table itself, so changes reach the stored emitter. It should not be
// kept past the reset, after which the slot can be filled again.
level_bolt_emitter* level_find_bolt_by_uid(int32_t uid) {
    for (int32_t i = 0; i < Level_bolt_emitter_count; ++i)
        if (Level_bolt_emitters[i].uid == uid) return &Level_bolt_emitters[i];
    return nullptr;
}

// Has to follow the loading of the objects that events refer to, since a uid looked up too early
// would not be found.
void level_scripting_fixup_events() {
    if (Level_scripting_calls.event_visit_links) Level_scripting_calls.event_visit_links(fix_event);
}

void level_scripting_retarget_bolts() {
    if (Level_scripting_calls.bolt_emitter_retarget == nullptr) return;
    // Passes the table entries themselves, not copies, so the owner can write the target it finds
    // into them.
    for (int32_t i = 0; i < Level_bolt_emitter_count; ++i) Level_scripting_calls.bolt_emitter_retarget(&Level_bolt_emitters[i]);
}

// Only the counts go back to zero. The key arrays of the spline paths stay in Mem_arena_2 until
// that arena is released, and events, conversations, glares and effects are left to the modules
// that made them.
void level_scripting_reset() {
    Level_cutscene_camera_count = 0;
    Level_cutscene_count = 0;
    Level_spline_path_count = 0;
    level_reset_paths();
    Level_bolt_emitter_count = 0;
}
