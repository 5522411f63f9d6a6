/*
 * Turns a list of token and value pairs into the text of the game table. A caller takes the
 * default list, may change, drop or reorder its entries, and passes it on to be written in list
 * order with no check of tokens or values.
 */
#include "tools/kit/game_table_writer.h"

#include "tools/kit/table_writer.h"

std::vector<kit_game_table_entry> kit_game_table_defaults()
{
    // Values are text and go out exactly as given, so the two file names have to be quoted here
    // while the numbers stay bare.
    return {
        {"$Min Fall Damage Height:", "8.0"},
        {"$Max Fall Damage Height:", "20.0"},
        {"$Max Entity Jump Height:", "1.2"},
        {"$Player Footstep Pan:", "0.0"},
        {"$Player Step Distance:", "1.8"},
        {"$Multiplayer Player Step Distance:", "2.2"},
        {"$Player Step Distance Climb:", "0.9"},
        {"$First Level Filename:", kit_tbl_quote("demo.zql")},
        {"$Lava Damage Per Second:", "50.0"},
        {"$Acid Damage Per Second:", "25.0"},
        {"$Main Menu Music Filename:", kit_tbl_quote("Menu")},
        {"$Time Until Drowning Starts:", "10.0"},
        {"$Drowning Damage Per Second:", "10.0"},
        {"$Drowning Recover Per Second:", "5.0"},
        {"$Weapon Fire:", "30.0"},
        {"$Projectile Collision:", "10.0"},
        {"$Entity Collapse:", "8.0"},
        {"$Explosion:", "40.0"},
        {"$Entity Shout:", "20.0"},
        {"$Weapon Reload:", "5.0"},
        {"$Door Open:", "12.0"},
        {"$Health Kit Life Value:", "25.0"},
        {"$Health Kit Multiplayer Life Value:", "50.0"},
        {"$Voice Min Distance:", "8.0"},
    };
}

std::string kit_game_table_text(const std::vector<kit_game_table_entry>& entries)
{
    std::string out;
    // The entry for lava damage becomes "$Lava Damage Per Second: 50.0" and a CR LF; an empty list
    // gives an empty string.
    for (const kit_game_table_entry& e : entries)
        out += e.token + " " + e.value + "\r\n";
    return out;
}
