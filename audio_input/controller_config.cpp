// Controller configuration files (.cfg text in the "config" folder) and default bindings.
#include "audio_input/controller_config.h"

#include "audio_input/bindings.h"
#include "audio_input/joystick.h"
#include "core/file_system.h"
#include "core/save_storage.h"
#include "platform/os/os_file.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Controller settings travel between a joy_device and a text file. Writing builds the whole text
// in memory and then saves it; reading loads the whole file and hands it to joy_config_parse,
// which first clears the device's bindings and then applies the text line by line under the
// current section heading. Axes, hats and buttons are matched by name, and lines that match
// nothing are skipped. joy_device_default_bindings works on the same fields and fills only entries
// that are still -1, so what a file has set stays in place.
static const char* const Function_names[JOY_FN_COUNT] = {"look horizontal", "look vertical", "move horizontal", "move vertical"};
// The index is also the index into a hat's action array, for writing and for parsing.
static const char* const Direction_words[4] = {"<UP>", "<RIGHT>", "<DOWN>", "<LEFT>"};

// Nothing a controller writes comes near this; a larger file is not a configuration.
constexpr int64_t CFG_MAX_SIZE = 1 << 20;
// Size of the name, value and option buffers of the parser; longer text is cut to 127 characters.
constexpr size_t CFG_FIELD = 128;

static bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A null name gives just ".cfg". With a size of 10, at most 5 characters of the name are kept,
// leaving room for the extension and the terminator.
void joy_config_build_name(const char* instance_name, char* out, size_t size)
{
    if (!out || size == 0) return;
    size_t n = 0;
    const size_t room = size > 5 ? size - 5 : 0;  // ".cfg" and the terminator
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(instance_name ? instance_name : ""); *p && n < room; ++p)
        out[n++] = ascii_alnum(*p) ? static_cast<char>(*p) : '_';
    std::snprintf(out + n, size - n, ".cfg");
}

// Never returns null, so the result can go straight into a %s.
const char* joy_action_name(int action)
{
    const char* name = binding_action_name(action);
    return name ? name : "unused";
}

const char* joy_axis_function_name(int function) { return function >= 0 && function < JOY_FN_COUNT ? Function_names[function] : nullptr; }

static void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 511 characters; vsnprintf cuts the rest.
static void append(std::string& out, const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

// "[name] " padded so that the next bracket starts in one column for names of up to 13.
static void append_name(std::string& out, const char* name)
{
    append(out, "[%s] ", name);
    size_t len = std::strlen(name);
    // Brackets and the space add 3 characters, so a name of 1 and a name of 13 both end at width
    // 16. Longer names push the next bracket to the right.
    if (len < 13) out.append(13 - len, ' ');
}

// The layout must stay readable by joy_config_parse: the headings, the bracketed names and the
// direction words are what it looks for.
static std::string config_text(const joy_device* dev)
{
    std::string out;
    append(out, "Settings for %s\n", dev->product_name);
    if (!dev->axes.empty()) {
        out += "\nAxis settings:\n";
        for (size_t i = 0; i < dev->axes.size(); ++i) {
            const joy_axis& a = dev->axes[i];
            int function = -1;
            // The device maps function to axis, so this searches backwards for the axis. An axis
            // that serves two functions is listed under the first.
            for (int f = 0; f < JOY_FN_COUNT && function < 0; ++f)
                if (dev->axis_function[f] == static_cast<int>(i)) function = f;
            append_name(out, a.name);
            append(out, "[%s", function >= 0 ? Function_names[function] : "unused");
            // Dead zones are held in hundredths of a percent: 1005 is written as 10.05. Zero or
            // less writes no option.
            if (function >= 0 && dev->deadzone[function] > 0)
                append(out, ", deadzone=%d.%02d", dev->deadzone[function] / 100, dev->deadzone[function] % 100);
            if (a.trackball) out += ", trackball";
            out += "]\n";
        }
    }
    if (!dev->hats.empty()) {
        out += "\nHat settings:\n";
        for (const joy_hat& h : dev->hats) {
            for (int d = 0; d < 4; ++d) {
                append_name(out, h.name);
                // Padding to 8 lines up the action brackets, as the longest word, "<RIGHT>", has 7
                // characters.
                append(out, "%-8s", Direction_words[d]);
                append(out, "[%s]\n", joy_action_name(h.action[d]));
            }
        }
    }
    if (!dev->buttons.empty()) {
        out += "\nButton settings:\n";
        for (const joy_button& b : dev->buttons) {
            append_name(out, b.name);
            append(out, "[%s]\n", joy_action_name(b.action));
        }
    }
    return out;
}

// A null name means the device's own cfg_name. When the folder, the path or the file cannot be
// had, it returns without writing, and the caller is not told.
void joy_config_write(joy_device* dev, const char* name)
{
    char path[FS_MAX_PATH + 64];
    if (!dev || !savefile_make_config_dir() || !savefile_config_path(name ? name : dev->cfg_name, path, sizeof path))
        return;
    std::string text = config_text(dev);
    int32_t f = os_file_create(path);
    if (f < 0) return;
    os_file_write(f, text.data(), static_cast<int32_t>(text.size()));
    os_file_close(f);
}

// On false the device's bindings are unchanged, because parsing, which resets them, starts only
// after the whole file has been read.
bool joy_config_read(joy_device* dev, const char* name)
{
    char path[FS_MAX_PATH + 64];
    if (!dev || !savefile_make_config_dir() || !savefile_config_path(name ? name : dev->cfg_name, path, sizeof path))
        return false;
    int32_t f = os_file_open_read(path);
    if (f < 0) return false;
    int64_t size = os_file_size(f);
    // Checked before the buffer is allocated; the limit also keeps the later conversion to int32_t
    // from losing bits.
    if (size < 0 || size > CFG_MAX_SIZE) {
        os_file_close(f);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    int32_t got = size > 0 ? os_file_read(f, text.data(), static_cast<int32_t>(size)) : 0;
    os_file_close(f);
    // A short read is refused, so a partly read file cannot wipe the bindings and restore only
    // some of them.
    if (got != size) return false;
    joy_config_parse(dev, text.data(), text.size());
    return true;
}

// Sets everything a file can name to unbound, with the default dead zone for each function. The
// sensitivities are not reset and keep their values unless the file gives new ones.
static void reset_bindings(joy_device* dev)
{
    for (int f = 0; f < JOY_FN_COUNT; ++f) {
        dev->axis_function[f] = -1;
        dev->deadzone[f] = JOY_DEFAULT_DEADZONE;
        dev->inverted[f] = 0;
    }
    for (joy_axis& a : dev->axes) a.trackball = false;
    for (joy_button& b : dev->buttons) b.action = -1;
    for (joy_hat& h : dev->hats)
        for (int32_t& a : h.action) a = -1;
}

// Copies [begin, end) into out, cut to the buffer.
static void copy_field(char* out, const char* begin, const char* end)
{
    size_t n = static_cast<size_t>(end - begin);
    if (n >= CFG_FIELD) n = CFG_FIELD - 1;
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

// Null when nothing matches before end. A zero byte in the text matches any set, because strchr
// also finds the set's terminator, so it ends a field or line too.
static const char* find_char(const char* p, const char* end, const char* set)
{
    for (; p < end; ++p)
        if (std::strchr(set, *p)) return p;
    return nullptr;
}

// The length test comes first, so memcmp never reads past end.
static bool starts_with(const char* p, const char* end, const char* word)
{
    size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// The match is exact, including case. "unused" is the name of row 41, so an entry written as
// unused reads back as action 41 and not as -1, and the default pass then leaves it alone.
static int action_by_name(const char* name)
{
    for (int a = 0; a < CONTROL_NAMED_ACTIONS; ++a)
        if (std::strcmp(binding_action_name(a), name) == 0) return a;
    return -1;
}

// Options of one axis line, with defaults that mean not given. The dead zone is in percent here;
// sensitivity needs its own flag because 0 is a value it can be given.
struct cfg_options {
    bool trackball = false, inverted = false, has_sensitivity = false;
    float deadzone = 0.0f, sensitivity = 0.0f;
};

// Text without a number gives 0, and so do "inf" and "nan", which strtof accepts.
static float number_after_equals(const char* option)
{
    const char* eq = std::strchr(option, '=');
    if (!eq) return 0.0f;
    float v = std::strtof(eq + 1, nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

static void parse_option(cfg_options& o, const char* option)
{
    size_t n = std::strlen(option);
    // Compares only as many characters as the option has, so a shortened "track" also counts. The
    // n > 0 test matters: comparing zero characters would make an empty option match.
    if (n > 0 && std::strncmp("trackball", option, n) == 0) o.trackball = true;
    else if (n > 0 && std::strncmp("inverted", option, n) == 0) o.inverted = true;
    else if (std::strncmp(option, "deadzone", 8) == 0) o.deadzone = number_after_equals(option);
    else if (std::strncmp(option, "sensitivity", 11) == 0) {
        const char* eq = std::strchr(option, '=');
        // NAN stands for a missing '=', so the single finite test below turns away both that and a
        // non-finite number.
        float v = eq ? std::strtof(eq + 1, nullptr) : NAN;
        if (std::isfinite(v)) {
            o.has_sensitivity = true;
            o.sensitivity = v;
        }
    }
}

enum cfg_section { CFG_NONE, CFG_AXES, CFG_HATS, CFG_BUTTONS };

// Expects line to start with '['. From "[X] [look horizontal, deadzone=10.50]" it takes the name
// "X", the value "look horizontal" and one option, which ends up as a dead zone of 1050. A line
// without a complete name and value is dropped.
static void parse_entry(joy_device* dev, cfg_section section, const char* line, const char* end)
{
    const char* name_end = find_char(line + 1, end, "]");
    if (!name_end) return;
    const char* value_open = find_char(name_end + 1, end, "[");
    if (!value_open) return;
    const char* value_end = find_char(value_open + 1, end, ",]");
    if (!value_end) return;
    char name[CFG_FIELD], value[CFG_FIELD];
    copy_field(name, line + 1, name_end);
    copy_field(value, value_open + 1, value_end);
    cfg_options opts;
    // value_end rests on ',' or ']', and only a comma starts another option. Each round moves p to
    // the next delimiter or to the end, so the loop must finish.
    for (const char* p = value_end; p < end && *p == ',';) {
        ++p;
        while (p < end && *p == ' ') ++p;
        const char* opt_end = find_char(p, end, ",]");
        if (!opt_end) opt_end = end;
        char option[CFG_FIELD];
        copy_field(option, p, opt_end);
        parse_option(opts, option);
        p = opt_end;
    }
    if (section == CFG_AXES) {
        int axis = -1, function = -1;
        for (size_t i = 0; i < dev->axes.size(); ++i)
            if (std::strcmp(dev->axes[i].name, name) == 0) { axis = static_cast<int>(i); break; }
        for (int f = 0; f < JOY_FN_COUNT; ++f)
            if (std::strcmp(Function_names[f], value) == 0) function = f;
        // Both must be known. A value of "unused" is no function name, so such an axis stays
        // unassigned.
        if (axis < 0 || function < 0) return;
        dev->axis_function[function] = axis;
        if (opts.has_sensitivity) dev->sensitivity[function] = opts.sensitivity;
        // Zeroes the default dead zone first; a dead zone given on the same line is applied
        // further down and wins.
        if (opts.trackball) {
            dev->axes[static_cast<size_t>(axis)].trackball = true;
            dev->deadzone[function] = 0;
        }
        if (opts.inverted) dev->inverted[function] = 1;
        // Clamped to 0-100 % first: a huge number would overflow the conversion.
        if (opts.deadzone > 0.0f) dev->deadzone[function] = static_cast<int32_t>((opts.deadzone > 100.0f ? 100.0f : opts.deadzone) * 100.0f);
    } else if (section == CFG_HATS) {
        int direction = -1;
        for (int d = 0; d < 4 && direction < 0; ++d) {
            const char* w = Direction_words[d];
            // Looks for the direction word only between the two bracket pairs, so a name or value
            // containing one cannot be mistaken for it.
            for (const char* p = name_end + 1; p < value_open && direction < 0; ++p)
                if (starts_with(p, value_open, w)) direction = d;
        }
        int action = action_by_name(value);
        if (direction < 0 || action < 0) return;
        // The first hat with this name takes the action; the button search below works the same
        // way.
        for (joy_hat& h : dev->hats)
            if (std::strcmp(h.name, name) == 0) {
                h.action[direction] = action;
                return;
            }
    } else if (section == CFG_BUTTONS) {
        int action = action_by_name(value);
        if (action < 0) return;
        for (joy_button& b : dev->buttons)
            if (std::strcmp(b.name, name) == 0) {
                b.action = action;
                return;
            }
    }
}

// The text need not be zero-terminated. Bindings that it does not mention end up unbound, because
// the reset comes first.
void joy_config_parse(joy_device* dev, const char* text, size_t length)
{
    reset_bindings(dev);
    cfg_section section = CFG_NONE;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* line_end = find_char(p, end, "\r\n");
        if (!line_end) line_end = end;
        // Skips empty lines, including the empty piece between '\r' and '\n' that each Windows
        // line ending produces.
        if (line_end > p) {
            if (starts_with(p, line_end, "Axis settings:")) section = CFG_AXES;
            else if (starts_with(p, line_end, "Hat settings:")) section = CFG_HATS;
            else if (starts_with(p, line_end, "Button settings:")) section = CFG_BUTTONS;
            else if (*p == '[' && section != CFG_NONE) parse_entry(dev, section, p, line_end);
        }
        p = line_end + 1;
    }
}

// Looks at buttons and hats only; axis functions are kept apart from actions.
static bool action_is_bound(const joy_device* dev, int action)
{
    for (const joy_button& b : dev->buttons)
        if (b.action == action) return true;
    for (const joy_hat& h : dev->hats)
        for (int32_t a : h.action)
            if (a == action) return true;
    return false;
}

// Runs in three steps: free axes for the functions, a hat for movement when a movement axis is
// lacking, then buttons and hat directions for the remaining actions. Repeating a step keeps what
// is already assigned.
void joy_device_default_bindings(joy_device* dev)
{
    for (int f = 0; f < JOY_FN_COUNT; ++f) {
        if (dev->axis_function[f] != -1) continue;
        for (size_t i = 0; i < dev->axes.size(); ++i) {
            if (dev->axes[i].slider) continue;
            bool used = false;
            // Reads the table afresh for each axis, so an axis given to an earlier function in
            // this same loop already counts as used. Sliders are passed over.
            for (int g = 0; g < JOY_FN_COUNT; ++g) used = used || dev->axis_function[g] == static_cast<int>(i);
            if (!used) {
                dev->axis_function[f] = static_cast<int>(i);
                break;
            }
        }
    }
    // Needs a hat with all four directions free, and only the first such hat is used: up moves
    // forward (9), right slides right (12), down moves back (10) and left slides left (11).
    if (dev->axis_function[JOY_FN_MOVE_H] == -1 || dev->axis_function[JOY_FN_MOVE_V] == -1) {
        for (joy_hat& h : dev->hats) {
            bool free = true;
            for (int32_t a : h.action) free = free && a == -1;
            if (!free) continue;
            h.action[JOY_HAT_UP] = 9;
            h.action[JOY_HAT_RIGHT] = 12;
            h.action[JOY_HAT_DOWN] = 10;
            h.action[JOY_HAT_LEFT] = 11;
            break;
        }
    }
    // Order of preference: when inputs run short, the actions at the front are the ones that get a
    // place. Movement and look actions are absent, as axes or the hat serve them.
    static const int Order[] = {0, 1, 2, 3, 4, 7, 8, 6, 21, 41, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    for (int action : Order) {
        if (action_is_bound(dev, action)) continue;
        bool placed = false;
        for (joy_button& b : dev->buttons)
            if (b.action == -1) {
                b.action = action;
                placed = true;
                break;
            }
        if (placed) continue;
        // Hat directions are considered only once no button is free.
        for (joy_hat& h : dev->hats)
            for (int32_t& a : h.action)
                if (a == -1) {
                    a = action;
                    break;
                }
    }
}
