// The level compiler's scripting statements: triggers, events and event markers. Names become
// uids (triggers 6000+, events 6200+, markers 6800+); links name any placed thing or `player`
// (-999) and are resolved once the whole source is read. `raw` on a line lets it name uids by
// number, keep an unknown class and go past the record limits, so tests can make faulty levels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/kit/level_objects_writer.h"

struct kit_level_script {
    struct pending_links {
        std::vector<std::string> names;
        bool raw = false;
        int line = 0;
    };
    std::vector<kit_trigger> triggers;
    std::vector<pending_links> trigger_links;
    std::vector<std::string> trigger_names;
    std::vector<std::string> trigger_hosts, trigger_clutter;  // names, resolved like links
    std::vector<kit_event> events;
    std::vector<pending_links> event_links;
    std::vector<std::string> event_names;
    std::vector<std::string> event_vehicles;  // a vehicle named, resolved like links (empty: none)
    std::vector<kit_placed> markers;
    std::vector<std::string> marker_names;
};

// Parses one `trigger`, `event` or `marker` statement; false with the error set on a fault.
bool kit_script_statement(kit_level_script* script, const std::vector<std::string>& words, int line,
                          std::string* error);
// The uid of a name of the script itself, -1 when it names none of its things.
int32_t kit_script_uid(const kit_level_script& script, const std::string& name);
// Resolves every link name through `lookup` (other placed things: -1 unknown) and the script's
// own names.
bool kit_script_resolve(kit_level_script* script, const std::function<int32_t(const std::string&)>& lookup,
                        std::string* error);
// Appends the marker (0x0F00), event (0x0600) and trigger (0x60000) sections that hold records.
void kit_script_write(const kit_level_script& script, kit_bytes* file, int32_t version);
