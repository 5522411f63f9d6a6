// Chat: the entry line, the server's relay of a line to the audience its mode selects, and the
// HUD message box that shows the last four lines received.
#include "multiplayer/net_chat.h"

#include "core/config_store.h"
#include "core/os_shell.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/netgame.h"
#include "player_weapons/player.h"

#include <cstdio>
#include <cstring>

// Takes a typed line from the entry field to the server and back to every chosen player's HUD.
// Enter hands the text to chat_send, which sends it as PKT_CHAT; on the server chat_handle_message
// puts the sender's name in front and sends the result as PKT_CHAT_BROADCAST to the records that
// selected() picks. chat_handle_broadcast passes the received line to msgbox_add, and
// chat_draw_output draws it from Msgbox along with the line being typed. chat_init_hud has to run
// first, since it sizes the message ring and allocates the entry's buffer.
msgbox Msgbox;
text_field Chat_entry;
int32_t Chat_mode;

namespace {

constexpr int32_t KEY_CODE_ESCAPE = 1;
constexpr int32_t KEY_CODE_ENTER = 28;
constexpr int32_t VIRTUAL_SCREEN_WIDTH = 512;

int32_t config_int(const char* key) { return config_get_int(&Config_store, key); }

int32_t font_of(const char* name)
{
    // An empty name never reaches the loader; it gives -1, the same value the entry line passes as
    // its font.
    if (name[0] == '\0') return -1;
    const int32_t font = gr_load_font(name, -1);
    return font >= 0 ? font : -1;
}

// The "%s" format keeps percent signs in player text from being read as conversions, and snprintf
// cuts at size - 1 with a terminator.
void copy_text(char* out, int32_t size, const char* text) { std::snprintf(out, static_cast<size_t>(size), "%s", text); }

// Whether list entry r is selected by the mode of a line from sender.
bool selected(const net_player* r, int32_t mode, const net_player* sender, uint32_t target)
{
    // The mode comes from a network byte, so a value outside the four modes selects nobody. The
    // sender is null when its address matches no player, and team mode then selects nobody either.
    switch (mode) {
    case CHAT_MODE_EVERYONE: return true;
    case CHAT_MODE_TEAM:
        return sender != nullptr && sender->owner != nullptr && r->owner != nullptr &&
               r->owner->team == sender->owner->team;
    case CHAT_MODE_SERVER_LOCAL: return r->local != 0;
    case CHAT_MODE_PLAYER: return r->owner != nullptr && static_cast<uint32_t>(r->owner->net_id) == target;
    default: return false;
    }
}

}  // namespace

void msgbox_set_capacity(msgbox* box, int32_t count) { ring_set_capacity(&box->messages, count); }

void msgbox_push(msgbox* box, const msgbox_message& message) { ring_push(&box->messages, message); }

// Position and width go back to zero as well as the messages, so a caller must set the position
// after clearing, as chat_init_hud does.
void msgbox_clear(msgbox* box)
{
    ring_clear(&box->messages);
    box->x = box->y = box->width = 0;
    const uint8_t black[4] = {0, 0, 0, 255};
    msgbox_set_color(box, black);
}

void msgbox_set_color(msgbox* box, const uint8_t color[4]) { std::memcpy(box->color, color, 4); }
void msgbox_get_color(const msgbox* box, uint8_t color[4]) { std::memcpy(color, box->color, 4); }

void msgbox_set_position(msgbox* box, int32_t x, int32_t y, int32_t width)
{
    box->x = x;
    box->y = y;
    box->width = width;
}

void msgbox_get_position(const msgbox* box, int32_t* x, int32_t* y, int32_t* width)
{
    *x = box->x;
    *y = box->y;
    *width = box->width;
}

int32_t msgbox_layout(const msgbox* box, int32_t border, char lines[MSGBOX_LINES][MSGBOX_TEXT_SIZE],
                      const msgbox_message* sources[MSGBOX_LINES])
{
    int32_t n = 0;
    // i walks the ring from the oldest message while n counts the lines kept, so an empty message
    // is passed over without using up a line.
    for (int32_t i = 0; n < MSGBOX_LINES; ++i) {
        const msgbox_message* m = ring_at(&box->messages, i);
        if (m == nullptr) break;
        if (m->text[0] == '\0') continue;
        // The fit shortens its text in place, so it works on a copy; the stored message stays
        // whole and shows more again if the box gets wider.
        copy_text(lines[n], MSGBOX_TEXT_SIZE, m->text);
        // Stops at the empty text, so a width at or below the border ends too.
        multi_fit_text(lines[n], font_of(m->font), box->width - border);
        // These pointers lead into the ring and hold only until its messages change.
        if (sources != nullptr) sources[n] = m;
        ++n;
    }
    return n;
}

void msgbox_draw(msgbox* box, int32_t border)
{
    char lines[MSGBOX_LINES][MSGBOX_TEXT_SIZE];
    const msgbox_message* sources[MSGBOX_LINES];
    const int32_t n = msgbox_layout(box, border, lines, sources);
    int32_t y = box->y;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t font = font_of(sources[i]->font);
        int32_t w = 0, h = 0;
        gr_get_string_size(&w, &h, lines[i], -1, font);
        gr_set_color(box->color[0], box->color[1], box->color[2], box->color[3]);
        gr_rect(box->x, y, box->width, h, GR_MODE_2D_FLAT, true);
        const uint8_t* c = sources[i]->color;
        gr_set_color(c[0], c[1], c[2], c[3]);
        // Half the border lies left of the text, and the layout cut it to width - border, which
        // leaves the other half on the right: width 300 and border 8 give at most 292 of text
        // starting 4 in.
        gr_string(box->x + border / 2, y, lines[i], font, GR_MODE_2D_BITMAP, true);
        y += h;
    }
}

void chat_init_hud()
{
    msgbox_set_capacity(&Msgbox, MSGBOX_LINES);
    msgbox_clear(&Msgbox);
    textfield_alloc(&Chat_entry, CHAT_ENTRY_SIZE);
    textfield_set_callback(&Chat_entry, chat_entry_callback);
    msgbox_set_position(&Msgbox, config_int("Text Output X"), config_int("Text Output Y"),
                        config_int("Text Output Width"));
}

void chat_register_handlers()
{
    packet_set_handler(PKT_CHAT, chat_handle_message);
    packet_set_handler(PKT_CHAT_BROADCAST, chat_handle_broadcast);
}

void chat_release_entry()
{
    // Ends any running edit before the buffer it works on is released.
    textfield_end_edit(&Chat_entry);
    textfield_release(&Chat_entry);
}

void chat_open_entry(int32_t mode)
{
    // A second request during an edit changes nothing, so the text typed so far and its mode stay.
    if (textfield_is_editing(&Chat_entry)) return;
    if (textfield_begin_edit(&Chat_entry, true)) Chat_mode = mode;
}

void chat_entry_callback(int32_t key)
{
    // Only the low byte is compared, so bits set above it do not keep Escape or Enter from
    // matching.
    switch (key & 0xFF) {
    case KEY_CODE_ESCAPE: textfield_end_edit(&Chat_entry); break;
    case KEY_CODE_ENTER: {
        char text[CHAT_ENTRY_SIZE];
        if (!textfield_get_text(&Chat_entry, text, sizeof text)) text[0] = '\0';
        chat_send(text);
        textfield_end_edit(&Chat_entry);
        break;
    }
    default: break;
    }
}

void chat_send(const char* text)
{
    net_player* to = netgame_local_record();
    if (to == nullptr) return;
    net_packet p;
    if (!packet_begin(&p, PKT_CHAT)) return;
    packet_write_u8(&p, CHAT_MODE_EVERYONE);
    // A line longer than a packet holds is cut rather than lost.
    char line[CHAT_ENTRY_SIZE];
    copy_text(line, sizeof line, text);
    // One byte of the room is held back from the characters: with 100 bytes left, the line is cut
    // to 99. With no room at all it becomes empty.
    const int32_t room = packet_room(&p) - 1;
    if (static_cast<int32_t>(std::strlen(line)) > room) line[room > 0 ? room : 0] = '\0';
    packet_write_string(&p, line);
    netgame_send_reliable(to, &p, 0);
}

void chat_handle_message(net_packet* p, const net_address& sender)
{
    if (!netgame_is_server()) return;
    const int32_t mode = packet_read_u8(p);
    uint32_t target = 0;
    // The target id is in the packet only in player mode, so it must be read here, before the
    // text, and in no other mode.
    if (mode == CHAT_MODE_PLAYER) target = packet_read_u32(p);
    char text[MSGBOX_TEXT_SIZE];
    packet_read_string(p, text, sizeof text);
    // One check after the last read covers all of them; nothing read is used before it.
    if (packet_has_error(p)) return;
    const net_player* from = netgame_find_player_by_address(sender);
    const char* name = from != nullptr && from->owner != nullptr ? from->owner->name
                       : from != nullptr && from->name[0] != '\0' ? from->name
                                                                 : "Unknown Player";
    char line[MSGBOX_TEXT_SIZE];
    // The name and the text share one 384-byte line, so the end of a long text gives way to the
    // name: "Bob: " takes 5 characters and leaves 378 for the text.
    std::snprintf(line, sizeof line, "%s: %s", name, text);
    net_packet out;
    if (!packet_begin(&out, PKT_CHAT_BROADCAST)) return;
    packet_write_u8(&out, static_cast<uint8_t>(mode));
    packet_write_string(&out, line);
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        net_player* r = netgame_player_at(i);
        if (selected(r, mode, from, target)) netgame_send_reliable(r, &out, NETGAME_SEND_JOINED_ONLY);
    }
}

void chat_handle_broadcast(net_packet* p, const net_address&)
{
    // The mode is not used here, but it must be read to reach the text behind it.
    packet_read_u8(p);
    char text[PACKET_BUFFER_SIZE];
    packet_read_string(p, text, sizeof text);
    if (packet_has_error(p)) return;
    msgbox_add(text);
}

void msgbox_add(const char* text)
{
    // Logs the line at full length; the copy kept for the box is cut to 383 characters.
    os_debug_print("%s\n", text);
    msgbox_message m{};
    copy_text(m.text, sizeof m.text, text);
    m.color[0] = m.color[1] = m.color[2] = m.color[3] = 255;
    // The font name is stored with each message, so a changed setting affects only lines that
    // arrive later.
    config_get_string(&Config_store, "Text Message Hud font", m.font, sizeof m.font);
    msgbox_push(&Msgbox, m);
}

void chat_draw_output()
{
    // Position and colours are read from the configuration at each draw, so edited settings show
    // without a restart.
    msgbox_set_position(&Msgbox, config_int("Text Output X"), config_int("Text Output Y"),
                        config_int("Text Output Width"));
    const uint8_t color[4] = {
        static_cast<uint8_t>(config_int("Text Output Color R") & 0xFF),
        static_cast<uint8_t>(config_int("Text Output Color G") & 0xFF),
        static_cast<uint8_t>(config_int("Text Output Color B") & 0xFF),
        static_cast<uint8_t>(config_int("Text Output Color A") & 0xFF),
    };
    msgbox_set_color(&Msgbox, color);
    msgbox_draw(&Msgbox, config_int("Hud message border width"));
    if (!textfield_is_editing(&Chat_entry)) return;
    textfield_edit_key(&Chat_entry);
    // Handling the key can end the edit, as Enter and Escape do, so the state is checked again
    // before the line is drawn.
    if (!textfield_is_editing(&Chat_entry)) return;
    // Eight extra bytes hold the 5 characters of "say: " in front of a full entry.
    char line[CHAT_ENTRY_SIZE + 8];
    char text[CHAT_ENTRY_SIZE];
    if (!textfield_get_text(&Chat_entry, text, sizeof text)) text[0] = '\0';
    std::snprintf(line, sizeof line, "say: %s", text);
    const int32_t x = config_int("Enter text X"), y = config_int("Enter text Y");
    gr_set_color(255, 255, 255, 255);
    gr_string(x, y, line, -1, GR_MODE_2D_BITMAP, true);
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, line, -1, -1);
    // The field counts as full once the prompt and text are 480 units wide (512 - 32), which
    // leaves space for the cursor.
    textfield_set_full(&Chat_entry, w >= VIRTUAL_SCREEN_WIDTH - 32);
    int32_t before = 0;
    // Measures the text left of the cursor: 5 characters of "say: " plus the cursor index, so a
    // cursor at 3 measures 8 characters and the underscore lands after them.
    gr_get_string_size(&before, &h, line, 5 + textfield_get_cursor(&Chat_entry), -1);
    gr_string(x + before, y, "_", -1, GR_MODE_2D_BITMAP, true);
}
