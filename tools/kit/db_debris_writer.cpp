// db_debris.tbl writer.
#include "tools/kit/db_debris_writer.h"

#include "tools/kit/table_writer.h"

// Ids are neither checked nor sorted, so duplicates go out as given. An empty list leaves the
// heading, a blank line and "#End".
std::string kit_db_debris_table_text(const std::vector<kit_db_debris>& entries) {
    std::string out = "#DB_Debris\r\n";
    for (const kit_db_debris& e : entries) {
        out += "\r\n$Name: " + kit_tbl_quote(e.name) + "\r\n";
        out += "$Debris ID: " + std::to_string(e.id) + "\r\n";
        for (const std::string& mesh : e.meshes) out += "$Debris Mesh: " + kit_tbl_quote(mesh) + "\r\n";
    }
    out += "\r\n#End\r\n";
    return out;
}
