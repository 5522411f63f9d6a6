/*
 * Turns the bytes of a level file into a text report and a verdict. The chunk listing comes first,
 * then the game's reader loads the bytes from memory, and last the geometry checker goes over the
 * solid that load left behind. A stage that fails ends the report with its reason. Console text
 * and respawn points arrive through plain callbacks with no context argument, so they gather in
 * two file-level strings, emptied before each load; two calls must not overlap.
 */
#include "tools/kit/level_info.h"

#include "core/console.h"
#include "core/stream_reader.h"
#include "tests/world/geom_check.h"
#include "tools/kit/level_writer.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_solid.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

#include <cstdio>

namespace {

std::string Reader_said;

void keep_reader_text(const char* text) { Reader_said += text; }

// The respawn points as the reader hands them on, one line each.
std::string Respawn_lines;
void keep_respawn_point(const char* name, int32_t team, const vector3* p, const matrix3*, bool red, bool blue, bool bots)
{
    char line[160];
    std::snprintf(line, sizeof line, "respawn point \"%s\" at %.2f %.2f %.2f team %d%s%s%s\n", name, p->x, p->y, p->z,
                  team, red ? " red" : "", blue ? " blue" : "", bots ? " bots" : "");
    Respawn_lines += line;
}

}  // namespace

bool kit_level_info(const std::vector<uint8_t>& bytes, const std::string& name, std::string* out)
{
    std::string chunks;
    bool sound = kit_level_describe(bytes, &chunks);
    *out = chunks;
    if (!sound)
        return false;

    // The reader names its findings on the console; they become the verdict's reason.
    Reader_said.clear();
    console_set_output_hook(keep_reader_text);
    Respawn_lines.clear();
    // The hook table is global, so the earlier entry is kept and put back as soon as the load
    // returns, before any of the early exits below.
    auto* const kept_hook = Level_object_calls.multi_add_respawn_point;
    Level_object_calls.multi_add_respawn_point = keep_respawn_point;
    stream_reader s;
    stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), name.c_str());
    int32_t loaded = level_file_load(&s);
    Level_object_calls.multi_add_respawn_point = kept_hook;
    console_set_output_hook(nullptr);
    while (!Reader_said.empty() && Reader_said.back() == '\n')
        Reader_said.pop_back();
    // A load that reports success but leaves no static solid counts as refused too; everything
    // below needs the solid.
    if (loaded != 0 || Level_state.static_solid == nullptr) {
        *out += "damaged: the level reader refuses it" + (Reader_said.empty() ? std::string() : ": " + Reader_said);
        return false;
    }
    const g_solid* solid = Level_state.static_solid;
    // Starts from the solid's own count and adds each room's list: 2 on the solid and two rooms of
    // 6 give 14.
    int32_t faces = solid->face_count;
    for (const g_room* r = solid->rooms; r != nullptr; r = r->next)
        for (const g_face* f = r->faces; f != nullptr; f = f->next)
            faces++;
    char line[160];
    std::snprintf(line, sizeof line, "static solid: %d rooms, %d faces, %d vertices\n", solid->room_count, faces,
                  solid->vertex_count);
    *out += line;
    *out += Respawn_lines;
    if (!Reader_said.empty())
        *out += "reader: " + Reader_said + "\n";
    // Tested ahead of the geometry check, which sees just the faces the reader kept and could find
    // those sound.
    if (int32_t dropped = level_solid_faces_dropped()) {
        std::snprintf(line, sizeof line,
                      "damaged: %d faces with a broken ring (too many corners, a vertex met twice or no plane) "
                      "are left out by the reader", dropped);
        *out += line;
        return false;
    }
    std::string problems = geom_check(solid, false);
    if (!problems.empty()) {
        while (!problems.empty() && problems.back() == '\n')
            problems.pop_back();
        *out += "damaged: " + problems;
        return false;
    }
    *out += "geometry: sound\n";
    return true;
}
