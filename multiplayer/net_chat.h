// Chat between the players of a network game and the HUD message box of the last four lines.
// The box and the entry line exist only while a session runs: start-up sizes them, the
// network's frame draws them, shutdown releases the entry's buffer. Main thread only.
#pragma once

#include "interface/ui/text_field.h"
#include "multiplayer/net/hxnet.h"
#include "multiplayer/ring.h"

#include <cstdint>

struct net_packet;

constexpr int32_t MSGBOX_TEXT_SIZE = 384;
constexpr int32_t MSGBOX_FONT_SIZE = 64;
constexpr int32_t MSGBOX_LINES = 4;
constexpr int32_t CHAT_ENTRY_SIZE = 384;

enum : int32_t {
    CHAT_MODE_EVERYONE = 0,
    CHAT_MODE_TEAM = 1,
    CHAT_MODE_SERVER_LOCAL = 2,
    CHAT_MODE_PLAYER = 3,
};

struct msgbox_message {
    char text[MSGBOX_TEXT_SIZE];
    uint8_t color[4];
    char font[MSGBOX_FONT_SIZE];
};

struct msgbox {
    net_ring<msgbox_message> messages;
    int32_t x, y, width;
    uint8_t color[4];
};

extern msgbox Msgbox;
extern text_field Chat_entry;
extern int32_t Chat_mode;

void msgbox_set_capacity(msgbox* box, int32_t count);
void msgbox_push(msgbox* box, const msgbox_message& message);
void msgbox_clear(msgbox* box);
void msgbox_set_color(msgbox* box, const uint8_t color[4]);
void msgbox_get_color(const msgbox* box, uint8_t color[4]);
void msgbox_set_position(msgbox* box, int32_t x, int32_t y, int32_t width);
void msgbox_get_position(const msgbox* box, int32_t* x, int32_t* y, int32_t* width);
void msgbox_draw(msgbox* box, int32_t border);
// The messages' texts as drawn (oldest first, empty ones skipped, each cut to the box width);
// returns how many lines.
int32_t msgbox_layout(const msgbox* box, int32_t border, char lines[MSGBOX_LINES][MSGBOX_TEXT_SIZE],
                      const msgbox_message* sources[MSGBOX_LINES] = nullptr);

void chat_init_hud();
void chat_register_handlers();
void chat_release_entry();
void chat_open_entry(int32_t mode);
void chat_entry_callback(int32_t key);
void chat_send(const char* text);
void chat_handle_message(net_packet* p, const net_address& sender);
void chat_handle_broadcast(net_packet* p, const net_address& sender);
void msgbox_add(const char* text);
void chat_draw_output();
