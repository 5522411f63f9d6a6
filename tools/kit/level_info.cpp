#include "tools/kit/level_info.h"

#include "core/console.h"
#include "core/stream_reader.h"
#include "tests/world/geom_check.h"
#include "tools/kit/level_writer.h"
#include "world/level_file.h"
#include "world/level_solid.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

#include <cstdio>

namespace {

std::string Reader_said;

void keep_reader_text(const char* text) { Reader_said += text; }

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
    stream_reader s;
    stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), name.c_str());
    int32_t loaded = level_file_load(&s);
    console_set_output_hook(nullptr);
    while (!Reader_said.empty() && Reader_said.back() == '\n')
        Reader_said.pop_back();
    if (loaded != 0 || Level_state.static_solid == nullptr) {
        *out += "damaged: the level reader refuses it" + (Reader_said.empty() ? std::string() : ": " + Reader_said);
        return false;
    }
    const g_solid* solid = Level_state.static_solid;
    int32_t faces = solid->face_count;
    for (const g_room* r = solid->rooms; r != nullptr; r = r->next)
        for (const g_face* f = r->faces; f != nullptr; f = f->next)
            faces++;
    char line[160];
    std::snprintf(line, sizeof line, "static solid: %d rooms, %d faces, %d vertices\n", solid->room_count, faces,
                  solid->vertex_count);
    *out += line;
    if (!Reader_said.empty())
        *out += "reader: " + Reader_said + "\n";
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
