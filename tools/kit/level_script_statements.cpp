// The level compiler's trigger, event and marker statements.
#include "tools/kit/level_script_statements.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "gameplay/events/event_type_names.h"
#include "tools/kit/level_writer.h"

namespace {

// Turns the words of a trigger, event or marker line into records, then into level sections.
// kit_script_statement picks the parser, which checks the whole line before it appends anything,
// so a line that fails leaves the script as it was. Links, hosts, clutter and vehicles given by
// name stay as text beside their records, because they may name something placed further down the
// source. kit_script_resolve must therefore run after the last statement and before
// kit_script_write, which writes whatever uids the records then hold. Record i and entry i of its
// side lists belong together throughout.
constexpr int32_t TRIGGER_UID_BASE = 6000;
// A uid is the base of its kind plus the number of records already held, so the first event is
// 6200 and the third is 6202.
constexpr int32_t EVENT_UID_BASE = 6200;
constexpr int32_t MARKER_UID_BASE = 6800;
// Kept apart from -1, which the lookups use for an unknown name.
constexpr int32_t PLAYER_UID = -999;
constexpr size_t EVENT_LINKS_MAX = 8;
constexpr size_t TRIGGER_LINKS_MAX = 16;
// The easy, medium and hard bits together (0x1000 + 0x2000 + 0x4000). A trigger that sets none of
// them gets all three.
constexpr uint32_t DIFFICULTY_BITS = 0x7000;
constexpr uint32_t LANGUAGE_BITS = 0x70000;


struct flag_word {
    const char* word;
    uint32_t bit;
};
// Bits 0x40 and 0x100 have no word here, so a script cannot set them.
const flag_word Flag_words[] = {
    {"use", 0x1},        {"shot", 0x2},       {"attached", 0x4},  {"level_start", 0x8}, {"off", 0x10},
    {"one_way", 0x20},   {"vehicle", 0x80},   {"combat", 0x200},  {"use_key", 0x400},   {"gun", 0x800},
    {"easy", 0x1000},    {"medium", 0x2000},  {"hard", 0x4000},   {"english", 0x10000}, {"french", 0x20000},
    {"german", 0x40000},
};
// The position in this list is the number stored in the trigger's button field, so the order is
// part of the file format. The loop that searches it counts to 6 and must change with it.
const char* const Kind_words[] = {"player", "any", "listed", "nonplayer", "vehicle", "explosion"};

// A turn about the y axis. Heading 0 gives the identity; heading 90 gives c = 0 and s = 1, so the
// third row becomes {1, 0, 0} and the first {0, 0, -1}, give or take rounding.
matrix3 heading_matrix(float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    return {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
}

// Empty pieces are dropped: "a,,b," gives a and b, and an empty text gives an empty list.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

std::string unquote(const std::string& w) {
    // The size test keeps a lone quote mark, which is both front and back, from being cut as a
    // pair.
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
    return w;
}

// Borrows the words and the error string of the statement being parsed, so it must not outlive
// that call.
struct reader {
    const std::vector<std::string>& w;
    int line;
    std::string* error;

    // Returning false lets a parser report and leave in one step with "return r.fail(...)".
    bool fail(const std::string& what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    bool number(const std::string& word, float* out) {
        char* end = nullptr;
        *out = std::strtof(word.c_str(), &end);
        // An empty word needs its own test, since the end pointer then stands on the terminator
        // just as after a full match. The finite test turns away "inf", "nan" and values too large
        // for a float.
        if (word.empty() || *end != '\0' || !std::isfinite(*out)) return fail("expected a number, not \"" + word + "\"");
        return true;
    }
    bool integer(const std::string& word, int32_t* out) {
        char* end = nullptr;
        // Base 10 is fixed, so "010" is ten and "0x10" fails at the x.
        const long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0') return fail("expected a whole number, not \"" + word + "\"");
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool position(size_t first, vector3* out) {
        float f[3];
        // Tested before the reads below, because the callers' own length checks cover only the
        // shortest form of a statement.
        if (w.size() < first + 3) return fail(w[0] + " needs a position");
        for (int k = 0; k < 3; ++k)
            if (!number(w[first + static_cast<size_t>(k)], &f[k])) return false;
        *out = {f[0], f[1], f[2]};
        return true;
    }
};

// Looks through the whole line ahead of the option loops, so `raw` counts wherever it stands, even
// after the option it affects.
bool has_raw(const std::vector<std::string>& w) {
    for (const std::string& s : w)
        if (s == "raw") return true;
    return false;
}

// Covers only the script's own names and the reserved word `player`; names placed by other
// statements are not compared here.
bool known_name(const kit_level_script& s, const std::string& name) {
    return kit_script_uid(s, name) != -1 || name == "player";
}

bool trigger(kit_level_script* s, reader& r) {
    const auto& w = r.w;
    const char* usage = "trigger NAME sphere X Y Z radius R | box X Y Z size W H D [heading D], then options";
    // Eight words is the full sphere form, so w[2], w[6] and w[7] can be read from here on. The
    // box form needs ten and tests that itself.
    if (w.size() < 8) return r.fail(usage);
    if (known_name(*s, w[1])) return r.fail("the name " + w[1] + " is given twice");
    kit_trigger t;
    t.uid = TRIGGER_UID_BASE + static_cast<int32_t>(s->triggers.size());
    t.flags = 0;
    size_t i;
    if (w[2] == "sphere") {
        // A missing "radius" word gets the usage text, while a bad number returns plain false so
        // that the more exact message already set by the reader survives.
        if (!r.position(3, &t.position) || w[6] != "radius" || !r.number(w[7], &t.radius)) return w[6] != "radius" ? r.fail(usage) : false;
        if (t.radius <= 0) return r.fail("a trigger's radius is above 0");
        t.shape = 0;
        // The first word after the shape: index 8 for a sphere, 10 for a box. The option loop
        // starts there.
        i = 8;
    } else if (w[2] == "box") {
        float size[3];
        if (w.size() < 10 || !r.position(3, &t.position) || w[6] != "size") return r.fail(usage);
        for (int k = 0; k < 3; ++k)
            if (!r.number(w[7 + static_cast<size_t>(k)], &size[k])) return false;
        if (size[0] <= 0 || size[1] <= 0 || size[2] <= 0) return r.fail("a trigger box's sizes are above 0");
        t.shape = 1;
        t.extents = {size[0], size[1], size[2]};
        i = 10;
    } else {
        return r.fail(usage);
    }
    // The line number travels with the names, so a link that fails much later can still be
    // reported against its own statement.
    kit_level_script::pending_links links{{}, has_raw(w), r.line};
    std::string host, clutter;
    uint32_t flags = 0;
    for (; i < w.size(); ++i) {
        const std::string& k = w[i];
        // The one option without a value, so it is passed over before the value test below.
        if (k == "raw") continue;
        if (i + 1 >= w.size()) return r.fail("trigger option " + k + " needs a value");
        const std::string& v = w[++i];
        float f = 0.0f;
        if (k == "heading") {
            if (!r.number(v, &f)) return false;
            t.orientation = heading_matrix(f);
        } else if (k == "kind") {
            bool found = false;
            for (int32_t n = 0; n < 6; ++n)
                if (v == Kind_words[n]) {
                    t.button = static_cast<uint8_t>(n);
                    found = true;
                }
            if (!found) return r.fail("a trigger kind is player, any, listed, nonplayer, vehicle or explosion");
        } else if (k == "flags") {
            for (const std::string& word : split_commas(v)) {
                bool found = false;
                for (const flag_word& fw : Flag_words)
                    if (word == fw.word) {
                        // Bits add up, both within one list and over repeated `flags` options,
                        // whereas a second `links` option replaces the first.
                        flags |= fw.bit;
                        found = true;
                    }
                if (!found) return r.fail("unknown trigger flag \"" + word + "\"");
            }
        } else if (k == "max") {
            if (!r.integer(v, &t.activation_limit)) return false;
        } else if (k == "reset") {
            if (!r.number(v, &t.reset_seconds)) return false;
        } else if (k == "inside") {
            if (!r.number(v, &t.inside_seconds)) return false;
        } else if (k == "key") {
            t.item_name = unquote(v);
        } else if (k == "host") {
            host = v;
        } else if (k == "clutter") {
            clutter = v;
        } else if (k == "team") {
            if (!r.integer(v, &t.team)) return false;
        } else if (k == "links") {
            links.names = split_commas(v);
        } else {
            return r.fail("unknown trigger option \"" + k + "\"");
        }
    }
    // A group left empty means all of it. "flags use,easy" gives 0x1001: easy is present, so the
    // difficulties stay as they are, but no language is, so the result is 0x71001. With no flags
    // at all it is 0x77000.
    if (!(flags & DIFFICULTY_BITS)) flags |= DIFFICULTY_BITS;
    if (!(flags & LANGUAGE_BITS)) flags |= LANGUAGE_BITS;
    t.flags = flags;
    if (!links.raw && links.names.size() > TRIGGER_LINKS_MAX) return r.fail("a trigger has at most 16 links");
    // The five lists grow together and only after the last check, because resolving pairs them by
    // index.
    s->triggers.push_back(t);
    s->trigger_links.push_back(links);
    s->trigger_names.push_back(w[1]);
    s->trigger_hosts.push_back(host);
    s->trigger_clutter.push_back(clutter);
    return true;
}

bool event(kit_level_script* s, reader& r) {
    const auto& w = r.w;
    if (w.size() < 6) return r.fail("event NAME CLASS X Y Z [options]");
    if (known_name(*s, w[1])) return r.fail("the name " + w[1] + " is given twice");
    kit_event e;
    e.uid = EVENT_UID_BASE + static_cast<int32_t>(s->events.size());
    e.type_name = w[2];
    // Needed before the class check, since `raw` lets an unknown class through.
    const bool raw = has_raw(w);
    bool known = false;
    for (const char* c : Event_type_names)
        if (e.type_name == c) known = true;
    if (!known && !raw) return r.fail("unknown event class \"" + e.type_name + "\"");
    if (!r.position(3, &e.position)) return false;
    kit_level_script::pending_links links{{}, raw, r.line};
    std::string vehicle;
    for (size_t i = 6; i < w.size(); ++i) {
        const std::string& k = w[i];
        if (k == "raw") continue;
        // Options come as "key=value" or as two words "key value". The first equals sign splits,
        // so the value may itself contain one.
        const size_t eq = k.find('=');
        std::string key = k, value;
        if (eq != std::string::npos) {
            key = k.substr(0, eq);
            value = unquote(k.substr(eq + 1));
        } else {
            if (i + 1 >= w.size()) return r.fail("event option " + k + " needs a value");
            value = unquote(w[++i]);
        }
        float f = 0.0f;
        int32_t n = 0;
        if (key == "heading") {
            if (!r.number(value, &f)) return false;
            e.orientation = heading_matrix(f);
        } else if (key == "delay") {
            if (!r.number(value, &e.delay)) return false;
        } else if (key == "limit") {
            if (!r.integer(value, &n)) return false;
            // A limit of -1 becomes 0xFFFFFFFF, the same as the field's default.
            e.second_value = static_cast<uint32_t>(n);
        } else if (key.size() == 4 && key.compare(0, 3, "int") == 0 && key[3] >= '1' && key[3] <= '4') {
            // The digit in the key counts from 1 and the array from 0: int3 lands in e.i[2]. The
            // range test in the condition keeps the index inside the array.
            if (!r.integer(value, &e.i[key[3] - '1'])) return false;
        } else if (key.size() == 6 && key.compare(0, 5, "float") == 0 && key[5] >= '1' && key[5] <= '3') {
            if (!r.number(value, &e.f[key[5] - '1'])) return false;
        } else if (key.size() == 5 && key.compare(0, 4, "bool") == 0 && key[4] >= '1' && key[4] <= '2') {
            if (value != "0" && value != "1" && value != "true" && value != "false")
                return r.fail("a bool option is 0, 1, true or false");
            e.b[key[4] - '1'] = value == "1" || value == "true";
        } else if (key.size() == 4 && key.compare(0, 3, "str") == 0 && key[3] >= '1' && key[3] <= '3') {
            e.s[key[3] - '1'] = value;
        } else if (key == "script") {
            e.s0 = value;
        } else if (key == "vehicle") {
            // A number as it stands, else the name of something placed, resolved with the links.
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (!value.empty() && *end == '\0') e.v2 = static_cast<uint32_t>(number);
            else vehicle = value;
        } else if (key == "pitch" || key == "yaw") {
            // "MIN,MAX" in whole degrees, packed as the seat event keeps them: the low halves of
            // int1 and int2 the minima, the high halves the maxima.
            const std::vector<std::string> range = split_commas(value);
            int32_t lo = 0, hi = 0;
            if (range.size() != 2 || !r.integer(range[0], &lo) || !r.integer(range[1], &hi))
                return r.fail("event option " + key + " is MIN,MAX in degrees");
            // Each bound has to fit a signed 16-bit half.
            if (lo < -32768 || lo > 32767 || hi < -32768 || hi > 32767) return r.fail("an angle out of range");
            // For pitch -10,45 the high half is 45 (0x002D) and the low half is -10 as 0xFFF6,
            // giving 0x002DFFF6. Without the mask the sign bits of a negative minimum would
            // overwrite the maximum. This is the same storage as int1 or int2, so whichever option
            // comes later on the line wins.
            e.i[key == "pitch" ? 0 : 1] =
                static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu));
        } else if (key == "links") {
            links.names = split_commas(value);
        } else {
            return r.fail("unknown event option \"" + key + "\"");
        }
    }
    if (!raw && links.names.size() > EVENT_LINKS_MAX) return r.fail("an event has at most 8 links");
    s->events.push_back(e);
    s->event_links.push_back(links);
    s->event_names.push_back(w[1]);
    s->event_vehicles.push_back(vehicle);
    return true;
}

bool marker(kit_level_script* s, reader& r) {
    const auto& w = r.w;
    // Exactly five or seven words, so a marker line takes no `raw` and no other option.
    if (!(w.size() == 5 || (w.size() == 7 && w[5] == "heading"))) return r.fail("marker NAME X Y Z [heading D]");
    if (known_name(*s, w[1])) return r.fail("the name " + w[1] + " is given twice");
    kit_placed m;
    m.uid = MARKER_UID_BASE + static_cast<int32_t>(s->markers.size());
    if (!r.position(2, &m.position)) return false;
    if (w.size() == 7) {
        float f = 0.0f;
        if (!r.number(w[6], &f)) return false;
        m.orientation = heading_matrix(f);
    }
    s->markers.push_back(m);
    s->marker_names.push_back(w[1]);
    return true;
}

// Tries `player`, then the script's names, then the caller's lookup, and last, on a raw line only,
// a plain number. A name made of digits therefore wins over the uid it spells.
bool resolve_one(const kit_level_script& s, const std::function<int32_t(const std::string&)>& lookup,
                 const std::string& name, bool raw, int line, int32_t* uid, std::string* error) {
    if (name == "player") {
        *uid = PLAYER_UID;
        return true;
    }
    *uid = kit_script_uid(s, name);
    if (*uid == -1) *uid = lookup(name);
    if (*uid != -1) return true;
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    if (raw && !name.empty() && *end == '\0') {
        *uid = static_cast<int32_t>(number);
        return true;
    }
    *error = "line " + std::to_string(line) + ": \"" + name + "\" names nothing placed in the level";
    return false;
}

}  // namespace

bool kit_script_statement(kit_level_script* script, const std::vector<std::string>& words, int line,
                          std::string* error) {
    // The statement word is read without a length test, so the caller must pass at least one word.
    reader r{words, line, error};
    if (words[0] == "trigger") return trigger(script, r);
    if (words[0] == "event") return event(script, r);
    if (words[0] == "marker") return marker(script, r);
    return r.fail("unknown statement \"" + words[0] + "\"");
}

int32_t kit_script_uid(const kit_level_script& s, const std::string& name) {
    // The kinds are searched in turn and the first match is returned. The parsers refuse a
    // repeated name, so their scripts hold at most one match.
    for (size_t i = 0; i < s.trigger_names.size(); ++i)
        if (s.trigger_names[i] == name) return s.triggers[i].uid;
    for (size_t i = 0; i < s.event_names.size(); ++i)
        if (s.event_names[i] == name) return s.events[i].uid;
    for (size_t i = 0; i < s.marker_names.size(); ++i)
        if (s.marker_names[i] == name) return s.markers[i].uid;
    return -1;
}

bool kit_script_resolve(kit_level_script* s, const std::function<int32_t(const std::string&)>& lookup,
                        std::string* error) {
    for (size_t i = 0; i < s->triggers.size(); ++i) {
        const kit_level_script::pending_links& p = s->trigger_links[i];
        kit_trigger& t = s->triggers[i];
        // Cleared first, so resolving a second time does not double the links.
        t.links.clear();
        for (const std::string& name : p.names) {
            int32_t uid;
            if (!resolve_one(*s, lookup, name, p.raw, p.line, &uid, error)) return false;
            t.links.push_back(uid);
        }
        // An empty name means the option was not given and leaves the field at its -1 default.
        // Host and clutter names follow the same `raw` setting and line number as the links.
        if (!s->trigger_hosts[i].empty() &&
            !resolve_one(*s, lookup, s->trigger_hosts[i], p.raw, p.line, &t.parent_uid, error))
            return false;
        if (!s->trigger_clutter[i].empty() &&
            !resolve_one(*s, lookup, s->trigger_clutter[i], p.raw, p.line, &t.second_uid, error))
            return false;
    }
    for (size_t i = 0; i < s->events.size(); ++i) {
        const kit_level_script::pending_links& p = s->event_links[i];
        s->events[i].links.clear();
        for (const std::string& name : p.names) {
            int32_t uid;
            if (!resolve_one(*s, lookup, name, p.raw, p.line, &uid, error)) return false;
            s->events[i].links.push_back(uid);
        }
        // The size test allows a script whose vehicle list is shorter than its events. An event
        // without a vehicle name keeps the number its statement may have stored in v2.
        if (i < s->event_vehicles.size() && !s->event_vehicles[i].empty()) {
            int32_t uid;
            if (!resolve_one(*s, lookup, s->event_vehicles[i], p.raw, p.line, &uid, error)) return false;
            s->events[i].v2 = static_cast<uint32_t>(uid);
        }
    }
    return true;
}

void kit_script_write(const kit_level_script& s, kit_bytes* file, int32_t version) {
    kit_bytes body;
    if (!s.markers.empty()) {
        kit_put_event_objects(&body, s.markers);
        kit_put_level_chunk(file, 0x0F00, body);
    }
    if (!s.events.empty()) {
        // One buffer serves all the sections, so it is emptied before each further one; otherwise
        // the markers' bytes would be repeated at the head of the event section.
        body.data.clear();
        kit_put_events(&body, s.events, version);
        kit_put_level_chunk(file, 0x0600, body);
    }
    if (!s.triggers.empty()) {
        body.data.clear();
        kit_put_triggers(&body, s.triggers, version);
        kit_put_level_chunk(file, 0x60000, body);
    }
}
