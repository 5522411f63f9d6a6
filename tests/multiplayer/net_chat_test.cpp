// Chat: the server's relay by mode over real reliable sockets, the entry line, and the message
// box's lines in a real font.
#include "netgame_test_support.h"

#include "hud_font_fixture.h"

using namespace net_test;

namespace {

// Returns the box's lines as they would be laid out at its present width. The layout gives the
// number of lines it filled, and the rows beyond that are not read.
std::vector<std::string> box_lines(int32_t border = 0)
{
    char lines[MSGBOX_LINES][MSGBOX_TEXT_SIZE];
    const int32_t n = msgbox_layout(&Msgbox, border, lines);
    return std::vector<std::string>(lines, lines + n);
}

class NetChat : public netgame_fixture {
protected:
    // One remote player seen from both ends: its raw socket and the record the server keeps for
    // it.
    struct machine {
        raw_peer peer;
        net_player* record = nullptr;
    };
    void SetUp() override
    {
        netgame_fixture::SetUp();
        start_server("Host");
        // Wide enough that the fit to the box width cuts nothing here. It is set before
        // chat_init_hud so that the box is set up with it.
        config_set("Text Output Width", "100000");
        chat_init_hud();
        // A and B share team 2, C is alone on team 1, and D is on team 2 but has not joined, so a
        // team message that reaches D shows a missing check.
        const struct { const char* name; int32_t team; bool joined; } who[4] = {
            {"A", 2, true}, {"B", 2, true}, {"C", 1, true}, {"D", 2, false}};
        // The index plus one becomes the player number, so the private message to 3 in the tests
        // below goes to C.
        for (int i = 0; i < 4; ++i) {
            const int id = connect_peer(m[i].peer, port_);
            ASSERT_GT(id, 0);
            nw_Accept(nullptr);
            m[i].record = add_remote(m[i].peer, i + 1, who[i].name, who[i].team);
            m[i].record->socket = id;
            if (!who[i].joined) m[i].record->join_state = NETGAME_WAITING_WELCOME;
            // Clears out what the connection itself produced, so that reached() sees only the
            // packets of the test.
            m[i].peer.drain(2);
        }
    }
    // The mode byte, then a four-byte big-endian target if one is given, then the text. A negative
    // target leaves the field out, as only the private mode carries it.
    bytes chat(uint8_t mode, const std::string& text, int32_t target = -1)
    {
        bytes b = {mode};
        if (target >= 0) put_be(b, static_cast<uint32_t>(target), 4);
        put_text(b, text);
        return game_packet(PKT_CHAT, b);
    }
    // Hands the packet straight to the splitter as if it had come from that address. The server
    // finds the sender by the address, while its relay still travels over the real reliable
    // sockets.
    void feed(const bytes& packet, const net_address& from)
    {
        netgame_split_datagram(packet.data(), static_cast<int32_t>(packet.size()), from);
    }
    // Which of A..D got a broadcast, as letters; "H" when the host's box got a line.
    std::string reached()
    {
        // Reading uses up the packets, and the host's box is cleared at the end, so each call
        // reports what happened since the one before.
        std::string out;
        if (ring_count(&Msgbox.messages) > 0) out += 'H';
        for (int i = 0; i < 4; ++i)
            if (has_type(reliable_packets(m[i].peer, 30), PKT_CHAT_BROADCAST)) out += static_cast<char>('A' + i);
        ring_clear(&Msgbox.messages);
        return out;
    }
    machine m[4];
};

TEST_F(NetChat, ModesPickTheirAudienceAmongJoinedPlayers)
{
    // A sends them all. Target 99 belongs to no player and mode 7 does not exist; both must be
    // dropped without reaching even the host.
    struct { uint8_t mode; int32_t target; const char* want; } cases[] = {
        {CHAT_MODE_EVERYONE, -1, "HABC"},
        {CHAT_MODE_TEAM, -1, "AB"},          // team 2, the sender included, D not joined
        {CHAT_MODE_SERVER_LOCAL, -1, "H"},
        {CHAT_MODE_PLAYER, 3, "C"},
        {CHAT_MODE_PLAYER, 99, ""},
        {7, -1, ""},
    };
    for (const auto& c : cases) {
        feed(chat(c.mode, "hello", c.target), m[0].peer.address());
        EXPECT_EQ(reached(), c.want) << "mode " << int(c.mode);
    }
}

TEST_F(NetChat, LineCarriesTheSenderNameOrUnknownPlayerAndIsCut)
{
    feed(chat(CHAT_MODE_SERVER_LOCAL, "hi"), m[1].peer.address());
    EXPECT_EQ(box_lines(), std::vector<std::string>{"B: hi"});
    ring_clear(&Msgbox.messages);
    player_delete(m[1].record->owner);
    // The player is deleted, so the record must not keep pointing to it. A null owner is what
    // gives the "Unknown Player" name.
    m[1].record->owner = nullptr;
    feed(chat(CHAT_MODE_SERVER_LOCAL, std::string(400, 'w')), m[1].peer.address());
    auto lines = box_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The whole line is cut to 383 characters. The prefix takes 16 of them, which leaves 367 of
    // the 400 letters.
    EXPECT_EQ(lines[0], "Unknown Player: " + std::string(383 - 16, 'w'));
}

TEST_F(NetChat, TheEntrySendsOnEnterAndCancelsOnEscape)
{
    chat_open_entry(CHAT_MODE_TEAM);
    ASSERT_TRUE(textfield_is_editing(&Chat_entry));
    EXPECT_EQ(Chat_mode, CHAT_MODE_TEAM);
    std::strcpy(Chat_entry.buffer, "gg");
    // The buffer is written directly, so length and cursor have to be set to match, as typing
    // would have done.
    Chat_entry.length = Chat_entry.cursor = 2;
    chat_open_entry(CHAT_MODE_PLAYER);
    EXPECT_EQ(Chat_mode, CHAT_MODE_TEAM) << "already open";
    // Key 28 sends the line and closes the entry; key 1 below closes it without sending.
    chat_entry_callback(28);
    EXPECT_FALSE(textfield_is_editing(&Chat_entry));
    EXPECT_EQ(reached(), "HABC") << "the entry sends mode 0 whatever it was opened with";

    chat_open_entry(CHAT_MODE_EVERYONE);
    std::strcpy(Chat_entry.buffer, "no");
    Chat_entry.length = 2;
    chat_entry_callback(1);
    EXPECT_FALSE(textfield_is_editing(&Chat_entry));
    EXPECT_EQ(reached(), "");
}

TEST_F(NetChat, BroadcastsFillTheBoxWithTheLastFour)
{
    // Six messages for four slots: "one" and "two" are pushed out, and the empty one stays as the
    // oldest.
    for (const char* t : {"one", "two", "", "three", "four", "five"}) {
        bytes b = {0};
        put_text(b, t);
        feed(game_packet(PKT_CHAT_BROADCAST, b), netgame_local_record()->address);
    }
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"three", "four", "five"}))
        << "the empty one kept a slot and takes no line";
    // The new line pushes the empty message out of its slot, so four visible lines remain.
    msgbox_add("six");
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"three", "four", "five", "six"}));
    chat_draw_output();
    // Starts from ones, so the zeros can only come from msgbox_get_color.
    uint8_t c[4] = {1, 1, 1, 1};
    msgbox_get_color(&Msgbox, c);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 0, 0, 0})) << "missing colour keys: transparent";
    // 300 is reduced to its low byte, 300 - 256 = 44, not limited to 255.
    config_set("Text Output Color R", "300");
    config_set("Text Output Color A", "255");
    chat_draw_output();
    msgbox_get_color(&Msgbox, c);
    EXPECT_EQ(c[0], 300 & 0xFF);
    EXPECT_EQ(c[3], 255);
}

// The box's fitting in a rasterised font.
class NetChatFit : public hud_font_fixture {
protected:
    void SetUp() override
    {
        hud_font_fixture::SetUp();
        config_clear(&Config_store);
        // The value carries its own quotes, as in a config file; the message ends up with the bare
        // font name.
        net_test::config_set("Text Message Hud font", "\"hudPC.kf\"");
        msgbox_set_capacity(&Msgbox, MSGBOX_LINES);
        msgbox_clear(&Msgbox);
    }
    void TearDown() override
    {
        config_clear(&Config_store);
        msgbox_clear(&Msgbox);
        hud_font_fixture::TearDown();
    }
};

TEST_F(NetChatFit, AWideLineIsCutAtTheEndAndAWidthOfZeroEnds)
{
    msgbox_add("Somebody Long");
    EXPECT_STREQ(ring_at(&Msgbox.messages, 0)->font, "hudPC.kf");
    const int32_t border = 4;
    // The layout takes the border off the box width, so adding it here leaves exactly the width of
    // "Some".
    msgbox_set_position(&Msgbox, 0, 0, width("Some") + border);
    EXPECT_EQ(box_lines(border), std::vector<std::string>{"Some"});
    msgbox_set_position(&Msgbox, 0, 0, width("Somebody Long") + border);
    EXPECT_EQ(box_lines(border), std::vector<std::string>{"Somebody Long"});
    msgbox_set_position(&Msgbox, 0, 0, 0);
    EXPECT_EQ(box_lines(border), std::vector<std::string>{""}) << "nothing fits: the empty text, and the loop ends";
    // Drawing has to finish on the same zero-width box too.
    msgbox_draw(&Msgbox, border);
}

}  // namespace
