// HUD messages: each local player's ring of eight, control tokens between `$` signs replaced by
// the bound key, the help box, the hint table and the message log file.
#include "interface/hud/hud_local.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio_input/bindings.h"
#include "core/cfile.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/file_system.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/strings.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "gameplay/objective.h"
#include "graphics/font.h"
#include "multiplayer/multi.h"

// Queues short texts for each local player, shows them one at a time and can write them to a log.
// hud_add_message expands tokens into the slot behind the last one, and start_timer marks the head
// as showing by copying it to index; hud_message_step retires it when its timer elapses and starts
// the next. An index of -1 means nothing is showing, and the drawing, query and dismiss functions
// go by it. hud_load_hints must fill the hint table before hud_show_hint can post from it.
bool Hud_message_logging;

namespace {

constexpr int32_t DEFAULT_MS = 4000;
constexpr int32_t STICKY_MS = 30000;
constexpr const char* LOG_FILE = "message_log.txt";

// Set by each level reset, so the first message logged in a level is preceded by a header.
bool New_header = true;
char Expansion[64];
char Hints[HUD_MAX_HINTS][HUD_HINT_TEXT];
int32_t Hint_count;

// The longest a showing message keeps its place once others wait behind it.
int32_t queue_cut_ms() { return Multiplayer_active ? 1000 : 200; }

player_hud_message& head_of(player* p) { return p->hud_messages.entries[p->hud_messages.head]; }

// The name of the first input bound to the row for the main local player, wrapped as "the %s key"
// when it is a keyboard key.
void key_wording(int row, char* out, size_t size)
{
    control_config* config = player_get_controls(Main_player);
    bool is_key = false;
    const char* name = config != nullptr ? binding_key_name(config, row, &is_key) : "";
    if (is_key)
        string_fill(out, size, hud_text(817, "the %s key"), {name});
    else
        std::snprintf(out, size, "%s", name);
}

struct token_row {
    const char* token;
    int row;          // -1 an arrow glyph
    int32_t text_id;  // the sentence form
    const char* form;
    char glyph;
};
// Names must match exactly. JUMP_OR_CROUCH shares the row of JUMP; hud_expand_token adds the
// crouch key itself.
constexpr token_row TOKENS[] = {
    {"FIRE", 0, 814, "press %s", 0},
    {"ALT_FIRE", 1, 814, "press %s", 0},
    {"USE", 2, 814, "press %s", 0},
    {"USE-ALT", 2, 820, "to press %s", 0},
    {"JUMP", 3, 814, "press %s", 0},
    {"CROUCH", 4, 815, "press and hold %s", 0},
    {"JUMP_OR_CROUCH", 3, 814, "press %s", 0},
    {"HOLSTER", 5, 814, "press %s", 0},
    {"RELOAD", 6, 814, "press %s", 0},
    {"NEXT_WEAPON", 7, 814, "press %s", 0},
    {"PREV_WEAPON", 8, 814, "press %s", 0},
    {"OPEN_OBJECTIVES", 21, 814, "press %s", 0},
    {"NEXT_GRENADE_TYPE", 22, 814, "press %s", 0},
    {"PREV_GRENADE_TYPE", 23, 814, "press %s", 0},
    {"OFFHAND_GRENADE_THROW", 24, 814, "press %s", 0},
    {"NIGHT_VISION", 25, 814, "press %s", 0},
    {"QUICK_SPIN", 26, 814, "press %s", 0},
    {"DPAD_UP", -1, 814, "press %s", '\xA9'},
    {"DPAD_DOWN", -1, 814, "press %s", '\xAA'},
    {"DPAD_LEFT", -1, 814, "press %s", '\xAC'},
    {"DPAD_RIGHT", -1, 814, "press %s", '\xAB'},
};

// Starts or restarts the head's time. With other messages queued it is cut: a 4000 ms message
// drops to 200 ms in single player and 1000 ms in multiplayer, while one shorter than the cut
// keeps its own time.
void start_timer(player* p, bool was_empty)
{
    player_hud_messages& q = p->hud_messages;
    int32_t ms = head_of(p).duration;
    if (!was_empty && ms > queue_cut_ms()) ms = queue_cut_ms();
    q.index = q.head;
    timestamp_set(q.timer, ms);
}

// Reads a localised text: one quoted string, or the En:/Gr:/Fr: form (the current language).
void read_localised(parse_state* p, char* out, int32_t size)
{
    if (parse_skip_blanks(p) == '"') {
        parse_string(p, out, size);
        return;
    }
    char texts[3][HUD_HINT_TEXT];
    const char* tags[3] = {"En:", "Gr:", "Fr:"};
    // All three texts are read whatever the language, since the parser must get past them to reach
    // the next entry.
    for (int i = 0; i < 3; ++i) {
        parse_required_string(p, tags[i]);
        parse_string(p, texts[i], HUD_HINT_TEXT);
    }
    const int32_t lang = lang_current() >= 0 && lang_current() <= 2 ? lang_current() : 0;
    std::snprintf(out, static_cast<size_t>(size), "%s", texts[lang]);
}

// The help box's lines, measured once per message: the wrap would otherwise run every frame.
struct help_layout {
    char source[HUD_MESSAGE_TEXT];
    int32_t font, wrap, flags;
    int32_t lines, widest;
    char text[12][HUD_MESSAGE_TEXT];
    int32_t widths[12];
    char close[96];
};
help_layout Layouts[MAX_LOCAL_PLAYERS];

const help_layout& layout_of(const player* p, const player_hud_message& m, int32_t font)
{
    help_layout& l = Layouts[p->local_index >= 0 && p->local_index < MAX_LOCAL_PLAYERS ? p->local_index : 0];
    // The x of slot 50 serves as the wrap width here, not as a position.
    const int32_t wrap = Hud_positions[50].x;
    // The cached lines are reused only while font, wrap width, flags and text all match; anything
    // else that comes to affect the layout must join this test.
    if (l.font == font && l.wrap == wrap && l.flags == m.flags && std::strcmp(l.source, m.text) == 0) return l;
    std::snprintf(l.source, sizeof l.source, "%s", m.text);
    l.font = font, l.wrap = wrap, l.flags = m.flags;
    int32_t lengths[13];
    const char* starts[13];
    int32_t lines = gr_split_string(lengths, starts, m.text, wrap, 12, '\0', font, false);
    l.lines = lines < 0 ? 0 : lines > 12 ? 12 : lines;
    l.widest = 0;
    // Each line without its leading blanks and trailing space.
    for (int32_t i = 0; i < l.lines; ++i) {
        while (lengths[i] > 0 && *starts[i] == ' ') ++starts[i], --lengths[i];
        while (lengths[i] > 0 && starts[i][lengths[i] - 1] == ' ') --lengths[i];
        // The pieces point into m.text without a terminator, so each is copied by length.
        std::snprintf(l.text[i], sizeof l.text[i], "%.*s", lengths[i], starts[i]);
        l.widths[i] = hud_text_width(l.text[i], font);
        l.widest = l.widths[i] > l.widest ? l.widths[i] : l.widest;
    }
    l.close[0] = '\0';
    if (m.flags & HUD_MSG_STICKY) {
        std::snprintf(l.close, sizeof l.close, "%s", hud_text(698, "Press $ to close"));
        control_config* config = player_get_controls(Main_player);
        bool is_key = false;
        const char* key = config != nullptr ? binding_key_name(config, CONTROL_USE, &is_key) : "";
        if (char* dollar = std::strchr(l.close, '$'); dollar != nullptr && key[0] != '\0') {
            // The tail is copied out first because writing the key over the $ would overwrite it.
            // With a key named E the built-in text becomes "Press E to close".
            char rest[96];
            std::snprintf(rest, sizeof rest, "%s", dollar + 1);
            std::snprintf(dollar, sizeof l.close - static_cast<size_t>(dollar - l.close), "%s%s", key, rest);
        }
        const int32_t w = hud_text_width(l.close, font);
        l.widest = w > l.widest ? w : l.widest;
    }
    return l;
}

void append_line(std::FILE* f, const char* text) { std::fprintf(f, "%s\r\n", text); }

void log_handler()
{
    if (Console_help) {
        console_printf("Toggles on/off logging HUD messages to message_log.txt\n");
        return;
    }
    if (!Console_run) return;
    Hud_message_logging = !Hud_message_logging;
    console_printf(Hud_message_logging ? "Logging all HUD messages to message_log.txt\n"
                                       : "Logging messages disabled\n");
}
CONSOLE_COMMAND(Cmd_message_log, "message_log", "Toggle on/off the logging HUD messages to message_log.txt",
                log_handler);

}  // namespace

// Turns a token into a phrase with the bound key or arrow glyph in it. An unknown token is fatal.
// The returned text lives in Expansion and must be used before the next call.
const char* hud_expand_token(const char* token, bool capitalise)
{
    const token_row* row = nullptr;
    for (const token_row& t : TOKENS)
        if (std::strcmp(t.token, token) == 0) row = &t;
    if (row == nullptr) fatal_error("Invalid special token! %s", token);
    char key[64];
    if (row->row < 0) {
        key[0] = row->glyph, key[1] = '\0';
    } else {
        key_wording(row->row, key, sizeof key);
    }
    const char* form = hud_text(row->text_id, row->form);
    std::snprintf(Expansion, sizeof Expansion, form, key);
    // The second key is appended in the room left: bindings worded "the A key" and "the B key"
    // give "press the A key or the B key".
    if (std::strcmp(token, "JUMP_OR_CROUCH") == 0) {
        char crouch[64];
        key_wording(4, crouch, sizeof crouch);
        const size_t n = std::strlen(Expansion);
        std::snprintf(Expansion + n, sizeof Expansion - n, "%s%s", hud_text(821, " or "), crouch);
    }
    // The cast is needed because toupper is undefined for a negative char.
    if (capitalise) Expansion[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Expansion[0])));
    return Expansion;
}

// Returns the queue's length after the call, so a refused message shows as an unchanged count. A
// null or empty text, a full queue, or an ordinary message behind a sticky head is refused.
int hud_add_message(const char* text, player* p, int flags, int display_ms, const color* colour)
{
    if (text == nullptr || text[0] == '\0' || p == nullptr) return p != nullptr ? p->hud_messages.count : 0;
    player_hud_messages& q = p->hud_messages;
    const bool sticky = (flags & HUD_MSG_STICKY) != 0;
    if (q.count >= HUD_MESSAGE_SLOTS) return q.count;
    if (q.count > 0 && (head_of(p).flags & HUD_MSG_STICKY) && !sticky) return q.count;
    // The first free slot wraps round the ring: with eight slots, head 6 and count 3 give slot 1.
    player_hud_message& m = q.entries[(q.head + q.count) % HUD_MESSAGE_SLOTS];

    // The length is tested before tokens are expanded; an expansion that outgrows the slot is cut
    // by the loop bound instead.
    if (std::strlen(text) >= HUD_MESSAGE_TEXT) {
        std::snprintf(m.text, sizeof m.text, "String length exceeded!");
    } else {
        int32_t n = 0;
        bool capital = true;
        for (const char* c = text; *c != '\0' && n < HUD_MESSAGE_TEXT - 1;) {
            if (*c != '$') {
                // A full stop arms the capital and spaces keep it, so the token in "Stop. $USE$"
                // starts with a capital, while the one in "Now $USE$" does not.
                capital = *c == '.' ? true : *c == ' ' ? capital : false;
                m.text[n++] = *c++;
                continue;
            }
            const char* end = std::strchr(c + 1, '$');
            if (end == nullptr) fatal_error("String contains unterminated special character token: %s\n", text);
            char token[64];
            const size_t len = static_cast<size_t>(end - c - 1) < sizeof token - 1 ? static_cast<size_t>(end - c - 1)
                                                                                 : sizeof token - 1;
            std::memcpy(token, c + 1, len);
            token[len] = '\0';
            for (const char* w = hud_expand_token(token, capital); *w != '\0' && n < HUD_MESSAGE_TEXT - 1; ++w)
                m.text[n++] = *w;
            c = end + 1;
        }
        m.text[n] = '\0';
    }
    m.duration = sticky ? STICKY_MS : display_ms > 0 ? display_ms : DEFAULT_MS;
    m.colour = colour != nullptr ? *colour : Hud_color_message_default;
    m.owner = p;
    m.flags = flags;

    // Taken before the count grows. An only message gets its full time; a later one restarts the
    // showing message's timer at no more than the cut length, and a second sticky message does
    // this to a sticky one.
    const bool was_empty = q.count == 0;
    ++q.count;
    if (!((head_of(p).flags & HUD_MSG_STICKY) && !sticky)) start_timer(p, was_empty);
    if (Hud_message_logging) hud_log_message(&m);
    return q.count;
}

// Retires at most one message per call. Of three posted together at 4000 ms in single player, the
// first two show about 200 ms each and the last its full time.
void hud_message_step(player* p)
{
    if (p == nullptr) return;
    player_hud_messages& q = p->hud_messages;
    if (q.index >= 0 && timestamp_elapsed(q.timer)) {
        q.head = (q.head + 1) % HUD_MESSAGE_SLOTS;
        --q.count;
        q.index = -1;
        timestamp_invalidate(q.timer);
    }
    if (q.index < 0 && q.count > 0) start_timer(p, q.count < 2);
}

void hud_clear_player_help(player* p)
{
    if (p == nullptr) return;
    p->hud_messages.count = 0;
    p->hud_messages.head = 0;
    p->hud_messages.index = -1;
    timestamp_invalidate(p->hud_messages.timer);
}

bool hud_current_message(player* p, bool* centre_pulse)
{
    if (p == nullptr || p->hud_messages.index < 0) return false;
    if (centre_pulse != nullptr)
        *centre_pulse = (p->hud_messages.entries[p->hud_messages.index].flags & HUD_MSG_CENTRE_PULSE) != 0;
    return true;
}

const char* hud_current_message_text(player* p)
{
    if (p == nullptr || p->hud_messages.index < 0) return nullptr;
    return p->hud_messages.entries[p->hud_messages.index].text;
}

// Only a sticky message can be dismissed. It is made due rather than removed, so hud_message_step
// still does the queue's bookkeeping.
bool hud_help_dismiss(player* p)
{
    if (p == nullptr || p->hud_messages.index < 0) return false;
    if (!(p->hud_messages.entries[p->hud_messages.index].flags & HUD_MSG_STICKY)) return false;
    timestamp_set(p->hud_messages.timer, 0);
    return true;
}

// hud_add_message treats $ as the start of a token and ends in a fatal error on an unpaired one,
// so the character is replaced in place. A null name is accepted.
void hud_sanitize_name(char* name)
{
    for (char* c = name; c != nullptr && *c != '\0'; ++c)
        if (*c == '$') *c = '?';
}

void hud_messages_level_reset() { New_header = true; }

void hud_draw_help_box(player* p)
{
    if (p == nullptr || p->hud_messages.index < 0) return;
    const player_hud_message& m = p->hud_messages.entries[p->hud_messages.index];
    const int32_t font = hud_font(p);
    const int32_t th = hud_text_height(font);
    if (Multiplayer_active) {
        if (m.flags & HUD_MSG_CENTRE_PULSE) {
            const int32_t t = timestamp_time_left(p->hud_messages.timer);
            // Brightness rises and falls over the last 1000 ms: 0 at 1000 left, 240 at 500, 120 at
            // 250. With more than 1000 left, near is negative and the text is invisible.
            const int32_t near = t < 1000 - t ? t : 1000 - t;
            int32_t alpha = 240 * (near < 0 ? 0 : near) / 500;
            hud_set_color_alpha(m.colour, alpha > 255 ? 255 : alpha);
            int32_t w = 0, h = 0;
            gr_get_string_size(&w, &h, m.text, -1, Gr_font_title);
            hud_string(GR_CENTRE_X, gr_clip_height_virtual() / 2 - h / 2 + 40, m.text, Gr_font_title);
            return;
        }
        if (p->weapon_strip_open) return;
        const int32_t w = hud_text_width(m.text, font);
        const int32_t x = gr_clip_width_virtual() / 2 - w / 2, y = gr_clip_height_virtual() - 20 - th;
        gr_set_color(40, 40, 40, 128);
        hud_rect(x - 5, y - 1, w + 10, th + 2);
        hud_set_color(Hud_color_white);
        hud_string(x, y, m.text, font);
        return;
    }

    const bool sticky = (m.flags & HUD_MSG_STICKY) != 0;
    const help_layout& layout = layout_of(p, m, font);
    const int32_t lines = layout.lines, widest = layout.widest;
    const char* close = layout.close;
    const int32_t n = lines + (sticky ? 1 : 0);
    int32_t rows = (th * n - 4) / 16, columns = (widest - 1) / 16;
    rows = rows < 0 ? 0 : rows;
    columns = columns < 0 ? 0 : columns;
    const int32_t bw = (columns + 2) * 16, bh = (rows + 2) * 16;
    const int32_t bx = gr_virtual_width() / 2 - bw / 2, by = gr_virtual_height() - bh - 24;
    int32_t cx, cy, cw, ch;
    // Saved because the box sets its own clip; without the restore at the end, whatever is drawn
    // next would be confined to it.
    gr_get_clip(&cx, &cy, &cw, &ch);
    gr_set_clip(bx, by, bw, bh, true);
    if (bw > 32 && bh > 32) {
        // Two thirds of the tint's alpha: 255 gives 170.
        gr_set_color(0, 0, 0, (Hud_tint.a * 2 + 1) / 3);
        hud_rect(16, 16, bw - 32, bh - 32);
    }
    objective_draw_frame(columns, rows, 255);
    hud_set_color(Hud_color_white);
    for (int32_t i = 0; i < lines; ++i) {
        // Only a lone line is centred; the close line counts in n, so a sticky message of one line
        // is left aligned.
        const int32_t x = n == 1 ? bw / 2 - layout.widths[i] / 2 : 8;
        hud_string(x, 6 + i * th, layout.text[i], font);
    }
    if (sticky) hud_string_right(bw - 16, 6 + lines * th - 5, close, font);
    gr_set_clip(cx, cy, cw, ch, false);
}

void hud_load_hints()
{
    Hint_count = 0;
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "hints.tbl");
    // Only the 32 slots are read; later entries are left unread.
    while (Hint_count < HUD_MAX_HINTS && parse_skip_blanks(&p) != '\0') {
        const int32_t n = parse_int(&p);
        // Entries must be numbered 0, 1, 2 and so on, as the slot is taken from the count.
        if (n != Hint_count) parse_error(&p, "the next hint number");
        read_localised(&p, Hints[Hint_count], HUD_HINT_TEXT);
        ++Hint_count;
    }
    parse_close(&p);
    parse_destroy(&p);
}

int32_t hud_hint_count() { return Hint_count; }
const char* hud_hint_text(int32_t n) { return n >= 0 && n < Hint_count ? Hints[n] : nullptr; }

void hud_show_hint(int32_t n)
{
    // A level may name a hint the table does not hold: nothing is posted.
    if (n < 0 || n >= Hint_count || !hud_display_option(Main_player, 7)) return;
    hud_add_message(Hints[n], Main_player, HUD_MSG_STICKY, 0, nullptr);
}

void hud_log_message(const player_hud_message* entry)
{
    if (entry == nullptr) return;
    char path[FILE_PATH_SIZE];
    path_from_root(LOG_FILE, path, true);
    long size = 0;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fseek(f, 0, SEEK_END);
        size = std::ftell(f);
        std::fclose(f);
    }
    // "r+b" keeps what is already logged, and the seek below moves to its end; "wb" creates the
    // file when it is missing or empty.
    std::FILE* f = std::fopen(path, size > 0 ? "r+b" : "wb");
    if (f == nullptr) {
        console_printf("Could not write %s\n", LOG_FILE);
        return;
    }
    std::fseek(f, size, SEEK_SET);
    if (New_header) {
        char line[LEVEL_FILE_NAME_SIZE + 32];
        const char* rule = "========================================================";
        append_line(f, rule);
        std::snprintf(line, sizeof line, "========== Log started for %s", Level_file_name);
        append_line(f, line);
        append_line(f, rule);
        New_header = false;
    }
    const float t = Level_time < 0.0f ? 0.0f : Level_time;
    // Whole tenths are split by integer division: 75.5 s is 755, printed as [ 1m 15.5s].
    const int32_t tenths = static_cast<int32_t>(t * 10.0f);
    std::fprintf(f, "[%2dm %2d.%ds] %s\r\n", tenths / 600, tenths / 10 % 60, tenths % 10, entry->text);
    std::fclose(f);
}
