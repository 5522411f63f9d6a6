// zq2 on the kit-built demo: the help of the two entity debug switches and their lines in the
// command list, and what start-up makes of personas.tbl (a missing line key stops it with the
// parser's message, a table of 70 personas starts).
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/kit/voice_tables_writer.h"

namespace {

constexpr int RUN_MS = e2e::GAME_STATE_MS;

// Builds the text of a personas table with count entries, the first of them lacking the line whose
// index is omit. The count must be at least 1, because the first entry is written to
// unconditionally.
std::string personas(size_t count, size_t omit)
{
    std::vector<kit_persona> list(count);
    for (size_t i = 0; i < count; ++i) {
        // Keeps the names distinct: a count of 3 gives guard, voice1 and voice2.
        list[i].name = i == 0 ? "guard" : "voice" + std::to_string(i);
        list[i].lines[0] = "Guard Alert";
        list[i].lines[15] = "Guard Pain";
    }
    list[0].omit_line = omit;
    return kit_personas_table_text(list);
}

}  // namespace

TEST(EntityVoiceCommands, HelpAndTheCommandListShowBothSwitches)
{
    e2e::edited_demo demo("entityhelp");
    // The order matters: quit comes last, so both helps and the list file are out before the
    // program ends.
    demo.set("gamestart.txt", "help spine_bending\r\nhelp entity_spheres\r\nprint_to_file\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    const size_t bend = err.find(
        "Usage: spine_bending [bool]\nSets Spine_bending_enabled to true or false. If nothing passed, then toggles it\n");
    EXPECT_NE(bend, std::string::npos) << err;
    // The search starts at the first help's position, so the second must follow it; if the first
    // was not found, this one fails too.
    EXPECT_NE(err.find("Usage: entity_spheres [bool]\nSets Entity_render_as_spheres to true or false.", bend),
              std::string::npos)
        << err;
    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    // The list file ends its lines with CR LF, while the help text matched above has a bare LF.
    EXPECT_NE(list.find("spine_bending - Toggles Spine_bending_enabled\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("entity_spheres - Toggles Entity_render_as_spheres\r\n"), std::string::npos) << list;
}

TEST(EntityVoiceCommands, APersonaWithoutItsGrenadeAlertStopsTheStart)
{
    e2e::edited_demo demo("personabroken");
    // Index 28 is the grenade alert, the key the parser's message must name.
    demo.set("tables/personas.tbl", personas(1, 28));
    demo.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    // The quit in gamestart.txt would end a successful start with 0, so 1 shows that the table
    // stopped it.
    EXPECT_EQ(game.exit_code(), 1);
    EXPECT_NE(game.err().find("Parsing file \"personas.tbl\""), std::string::npos) << game.err();
    EXPECT_NE(game.err().find("Expected \"$Grenade Alert:\" but found"), std::string::npos) << game.err();
}

TEST(EntityVoiceCommands, SeventyPersonasStart)
{
    e2e::edited_demo demo("personas70");
    // The line count lies past the last index, so no line is left out; the names run from guard to
    // voice69.
    demo.set("tables/personas.tbl", personas(70, KIT_PERSONA_LINES));
    demo.set("gamestart.txt", "quit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}
