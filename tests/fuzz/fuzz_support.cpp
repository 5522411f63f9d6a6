// The fuzz targets' registry, the fatal-error guard, the private game folder and the two mains:
// libFuzzer's entry (ZQ2_FUZZ_LIBFUZZER) or the replay over seeds and regression inputs.
#include "tests/fuzz/fuzz_target.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <SDL.h>

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/table_parser.h"
#include "graphics/bitmap.h"
#include "core/toc.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_build.h"

// Silences the game's console output and the notes on allowed fatal errors. The console hook is
// installed when a target is set up, so this must be set before the first fuzz_run_one.
bool Fuzz_quiet;

namespace {

// A static inside the function is built on first use, so targets may register from static
// initialisers in other source files, whatever order those run in.
std::vector<fuzz_target>& registry()
{
    static std::vector<fuzz_target> targets;
    return targets;
}

// Where on_fatal returns to. It is valid only while fuzz_run_one is running a target.
sigjmp_buf Fatal_jump;
const fuzz_target* Running;
int Allowed_fatals;

// Called by the fatal-error code, with the message in the console buffer. It never returns: a
// message matching one of the running target's formats jumps back into fuzz_run_one, and any other
// aborts, which the fuzzer reports as a crash.
void on_fatal()
{
    for (const char* format : Running->allowed_fatals) {
        if (fuzz_format_matches(format, Console_output_buffer)) {
            ++Allowed_fatals;
            if (!Fuzz_quiet)
                std::fprintf(stderr, "fuzz %s: allowed fatal error \"%s\"\n", Running->name, Console_output_buffer);
            siglongjmp(Fatal_jump, 1);
        }
    }
    std::fprintf(stderr, "fuzz %s: fatal error it may not give: \"%s\"\n", Running->name, Console_output_buffer);
    std::abort();
}

// Moves past the flags, width, precision and length of a conversion and stops at its letter. False
// means that the format ended first. The test for the end of the string is needed because strchr
// also finds the terminating zero.
bool skip_flags(const char** f)
{
    while (**f && std::strchr("-+ #0123456789.lhzj", **f))
        ++*f;
    return **f != '\0';
}

// Tells whether a text could have been printed with a printf format. "bad %d in %s" matches "bad
// -12 in a.tbl": plain characters must be equal, %d takes "-12" and %s takes the rest.
bool match_from(const char* f, const char* t)
{
    while (*f) {
        if (*f != '%') {
            // If the text is shorter than the format, its terminating zero differs from the format
            // character, so the comparison stops at the end of the text.
            if (*f++ != *t++)
                return false;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (*t++ != '%')
                return false;
            ++f;
            continue;
        }
        if (!skip_flags(&f))
            return false;
        char kind = *f++;
        if (kind == 's') {
            // A %s may stand for any length, even none, so the rest of the format is tried at
            // every position. For "%s.tbl" against "a.b.tbl" the first dot fails at "b" and the
            // second one fits. The end of the text is tried too, which lets a closing %s match.
            for (const char* rest = t;; ++rest) {
                if (match_from(f, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        const char* start = t;
        // Exactly one character, whatever it is.
        if (kind == 'c') {
            if (*t++ == '\0')
                return false;
            continue;
        }
        if (*t == '-' || *t == '+')
            ++t;
        const char* digits = kind == 'x' || kind == 'X' ? "0123456789abcdefABCDEF" : "0123456789";
        // The letters are there for "inf" and "nan", which printf writes for such values.
        if (kind == 'f' || kind == 'g' || kind == 'e')
            digits = "0123456789.eE+-infa";
        // Takes as many characters as it can and does not give any back, so a format with a digit
        // directly after %d would not match its own output.
        while (*t && std::strchr(digits, *t))
            ++t;
        if (t == start)
            return false;
    }
    // The whole text has to be used up; a format that fits only the beginning is no match.
    return *t == '\0';
}

// Empty until fuzz_game_folder() first makes the folder; from then on it ends in a slash, so names
// can be appended directly.
std::string Folder;
std::vector<std::string> Put_names; // lower-cased, as the index keys them

// Runs at exit. The error code overload is used so that a failed removal does not throw there.
void remove_folder()
{
    std::error_code ec;
    if (!Folder.empty())
        std::filesystem::remove_all(Folder, ec);
}

} // namespace

bool fuzz_register(const fuzz_target& target)
{
    // Adding a target can move the others in memory, so pointers from fuzz_find hold only once
    // registration is over.
    registry().push_back(target);
    return true;
}

const std::vector<fuzz_target>& fuzz_targets() { return registry(); }

const fuzz_target* fuzz_find(const char* name)
{
    for (const fuzz_target& t : registry())
        if (std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

bool fuzz_format_matches(const char* format, const char* text) { return match_from(format, text); }

int fuzz_allowed_fatal_count() { return Allowed_fatals; }

// Runs one input and returns false if an allowed fatal error ended it. Any other fatal error ends
// the process.
bool fuzz_run_one(const fuzz_target& target, const uint8_t* data, size_t size)
{
    // Remembers the last target, so its setup runs once for a series of inputs and not for each of
    // them.
    static const fuzz_target* set_up;
    Running = &target;
    if (set_up != &target) {
        set_up = &target;
        if (Fuzz_quiet)
            console_set_output_hook([](const char*) {});
        if (target.setup)
            target.setup();
    }
    fatal_error_set_cleanup(on_fatal);
    // The jump point has to exist before the target runs. The call gives 0 the first time; when
    // on_fatal jumps, control comes back here with 1 and the signal mask restored.
    if (sigsetjmp(Fatal_jump, 1) != 0) {
        // The game would have ended here. What it left open goes with it: parsers, and file
        // slots whose owners lived on the abandoned stack (their OS files are closed).
        parse_reset();
        // A slot with mode 0 is free. The others still belong to the abandoned run, so they are
        // emptied here, or the next input would start with fewer slots.
        for (file_slot& slot : File_slots) {
            if (slot.mode != 0)
                osfile_close(slot.os_file);
            slot.mode = 0;
            slot.owner = nullptr;
            slot.os_file = -1;
        }
        return false;
    }
    target.one(data, size);
    fatal_error_set_cleanup(nullptr);
    return true;
}

const std::string& fuzz_game_folder()
{
    if (Folder.empty()) {
        // Memory-backed where there is one: a fuzzer rewrites its files thousands of times a second.
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR wins if it is set and not empty, then /dev/shm if it can be written, then /tmp.
        std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/zq2 fuzz XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable copy with its own
        // terminating zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            std::perror("fuzz: game folder");
            std::abort();
        }
        // Must be set before fuzz_reset_files() below: that function calls this one again, and a
        // non-empty Folder is what ends the recursion.
        Folder = std::string(buffer.data()) + "/";
        std::atexit(remove_folder);
        fs_set_program_folder(Folder.c_str());
        fuzz_reset_files();
    }
    return Folder;
}

// Brings the file layer back to an empty game folder before an input. The index forgets the files,
// but nothing here deletes them from disk, so they stay until they are overwritten or the process
// exits.
void fuzz_reset_files()
{
    fuzz_game_folder();
    file_close_all();
    toc_shutdown();
    // Building the 23,000-name index is most of an input's time: when it holds only what the
    // target put there, those names are taken out instead.
    if (fileindex_count() == static_cast<int32_t>(Put_names.size())) {
        // Taking out a few names leaves the index standing, which is far cheaper than building it
        // anew.
        for (const std::string& name : Put_names)
            fileindex_remove(name.c_str());
    }
    // Names still left here were not put there by fuzz_put_file, such as those of the demo folder,
    // so the whole index is dropped.
    if (fileindex_count() != 0)
        fileindex_free();
    fileindex_init();
    Put_names.clear();
    packfile_table_init();
    osfile_reset_slots();
    config_clear(&Config_store);
    Disc_root[0] = '\0';
}

void fuzz_put_file(const char* name, const uint8_t* data, size_t size)
{
    // The first call creates the folder and resets the file layer, so this has to come before the
    // file is written and indexed.
    std::string path = fuzz_game_folder() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // With a size of zero nothing is written, so null data is allowed and gives an empty file.
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    fileindex_add_file(Folder.c_str(), name, false);
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each name is kept once, in lower case, because fuzz_reset_files compares the number of names
    // with the index count. Putting "A.tbl" and then "a.tbl" must count as one.
    if (std::find(Put_names.begin(), Put_names.end(), key) == Put_names.end())
        Put_names.push_back(key);
}

void fuzz_put_file(const char* name, const std::vector<uint8_t>& bytes)
{
    fuzz_put_file(name, bytes.data(), bytes.size());
}

std::vector<uint8_t> fuzz_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Reads one file of the demo game, building the demo on first use. It ends by resetting the file
// layer, so files put before this call are no longer in the index: fetch demo files first, then
// put your own.
std::vector<uint8_t> fuzz_demo_file(const char* name)
{
    static std::string demo;
    if (demo.empty()) {
        demo = fuzz_game_folder() + "demo/";
        std::string error;
        if (!kit_build_demo(std::string(ZQ2_SOURCE_DIR) + "/demo", demo, &error)) {
            std::fprintf(stderr, "fuzz: the kit cannot build the demo game folder: %s\n", error.c_str());
            std::abort();
        }
    }
    // The file layer is pointed at the demo folder for the length of this call, with an index and
    // load groups of its own.
    fs_set_program_folder(demo.c_str());
    fileindex_free();
    fileindex_init();
    loadgroup_open_all();
    std::vector<uint8_t> bytes;
    cfile f;
    file_init(&f);
    bool found = file_open(&f, name, FILE_READ) == 0;
    if (found) {
        bytes.resize(static_cast<size_t>(file_size(&f)));
        // A short read counts as not found, so a partly filled buffer is not handed out.
        found = file_read(&f, bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
    }
    file_close(&f);
    loadgroup_close_all();
    // The program folder has to be switched back before the reset.
    fs_set_program_folder(Folder.c_str());
    fuzz_reset_files();
    // Settings files sit in the folder itself, outside every load group.
    if (!found)
        found = kit_read_file(demo + name, &bytes);
    if (!found) {
        std::fprintf(stderr, "fuzz: the demo game folder has no %s\n", name);
        std::abort();
    }
    return bytes;
}

// The mark between the parts of an input with several files. The functions below use its size less
// one, to leave out the terminating zero.
static const char Cut[] = "\n--8<--\n";

// Gives exactly count parts. Missing ones are empty, and once the last part has begun, further
// marks stay in it as data: with count 2, "a", mark, "b", mark, "c" gives "a" and the rest from
// "b" on.
std::vector<std::vector<uint8_t>> fuzz_split(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::vector<uint8_t>> parts(1);
    size_t n = sizeof(Cut) - 1;
    for (size_t i = 0; i < size; ++i) {
        if (parts.size() < count && i + n <= size && std::memcmp(data + i, Cut, n) == 0) {
            parts.emplace_back();
            // One less than the mark's length, since the loop adds the last step.
            i += n - 1;
            continue;
        }
        parts.back().push_back(data[i]);
    }
    parts.resize(count);
    return parts;
}

// The reverse of fuzz_split, provided that only the last part contains the mark.
std::vector<uint8_t> fuzz_join(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.insert(out.end(), Cut, Cut + sizeof(Cut) - 1);
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

#ifdef ZQ2_FUZZ_LIBFUZZER

// The program is one binary with a link per target: fuzz_<target> runs that target.
static const fuzz_target* Selected;

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    std::string base = std::filesystem::path((*argv)[0]).filename().string();
    const char* env = std::getenv("ZQ2_FUZZ_TARGET");
    // The environment variable overrides the program name. Otherwise a leading "fuzz_" is cut off,
    // so a link called fuzz_abc runs the target abc.
    std::string name = env && *env ? env : base.rfind("fuzz_", 0) == 0 ? base.substr(5) : base;
    Selected = fuzz_find(name.c_str());
    if (Selected == nullptr) {
        std::fprintf(stderr, "fuzz: no target \"%s\"; targets:", name.c_str());
        for (const fuzz_target& t : fuzz_targets())
            std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    Fuzz_quiet = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The result is not passed on: an input that ends in an allowed fatal error counts as an
    // ordinary one.
    fuzz_run_one(*Selected, data, size);
    return 0;
}

#else

// Regression inputs are small text files: ".hex" files hold bytes as hex digits (blanks and
// "#" comment lines ignored); any other file is the input as it is.
static bool read_input(const std::filesystem::path& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out->clear();
    if (path.extension() != ".hex") {
        out->assign(text.begin(), text.end());
        return true;
    }
    std::istringstream lines(text);
    std::string line;
    // The first digit of a byte while it waits for the second, or -1 for none. It is kept from
    // line to line, so a byte may be split by a line break. A single digit left at the end of the
    // file is dropped.
    int nibble = -1;
    while (std::getline(lines, line)) {
        // Only a "#" in the first column starts a comment. Elsewhere it is skipped like any other
        // character that is no hex digit, and the digits after it still count.
        if (!line.empty() && line[0] == '#')
            continue;
        for (char c : line) {
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0)
                continue;
            if (nibble < 0) {
                nibble = v;
            } else {
                out->push_back(static_cast<uint8_t>(nibble << 4 | v));
                nibble = -1;
            }
        }
    }
    return true;
}

// Writes 32 bytes to a line and a line break after the last byte, in a form that read_input can
// read back.
static void print_hex(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        std::printf("%02x%s", bytes[i], (i + 1) % 32 == 0 || i + 1 == bytes.size() ? "\n" : " ");
}

static int usage()
{
    std::fprintf(stderr, "usage: zq2_fuzz_replay TARGET [FILE|FOLDER ...]   replays the seeds and the inputs\n"
                         "       zq2_fuzz_replay TARGET --write-seeds FOLDER  writes the kit-made seeds\n"
                         "       zq2_fuzz_replay --to-hex FILE               prints a finding as a .hex input\n"
                         "       zq2_fuzz_replay --list                      names the targets\n");
    return 2;
}

int main(int argc, char** argv)
{
    // The two options without a target come first, because otherwise their names would be looked
    // up as targets.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const fuzz_target& t : fuzz_targets())
            std::printf("%s\n", t.name);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--to-hex") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in)
            return usage();
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        print_hex(bytes);
        return 0;
    }
    if (argc < 2)
        return usage();
    const fuzz_target* target = fuzz_find(argv[1]);
    if (target == nullptr) {
        std::fprintf(stderr, "zq2_fuzz_replay: no target %s\n", argv[1]);
        return usage();
    }
    fuzz_corpus inputs;
    target->seeds(&inputs);
    if (argc == 4 && std::strcmp(argv[2], "--write-seeds") == 0) {
        std::filesystem::create_directories(argv[3]);
        // The number in the file name keeps seeds apart that share a name.
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::ofstream out(std::filesystem::path(argv[3]) / ("seed-" + std::to_string(i) + "-" + inputs[i].name),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(inputs[i].bytes.data()), static_cast<std::streamsize>(inputs[i].bytes.size()));
        }
        std::printf("%s: %zu seeds written\n", target->name, inputs.size());
        return 0;
    }
    // Noted before the files are added, so that the summary can count seeds and regression inputs
    // separately.
    size_t seeds = inputs.size();
    for (int i = 2; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file())
                    files.push_back(e.path());
            // The order in which a directory is listed is not specified. Sorting makes each replay
            // run the inputs in the same order.
            std::sort(files.begin(), files.end());
        } else if (std::filesystem::exists(argv[i])) {
            files.push_back(argv[i]);
        }
        for (const auto& path : files) {
            fuzz_input input{path.filename().string(), {}};
            if (!read_input(path, &input.bytes)) {
                std::fprintf(stderr, "zq2_fuzz_replay: cannot read %s\n", path.c_str());
                return 1;
            }
            inputs.push_back(std::move(input));
        }
    }
    // All inputs have been read by now. The name is printed before the run, so if the target
    // aborts, the last such line tells which input did it.
    for (const fuzz_input& input : inputs) {
        std::fprintf(stderr, "-- %s: %s (%zu bytes)\n", target->name, input.name.c_str(), input.bytes.size());
        fuzz_run_one(*target, input.bytes.data(), input.bytes.size());
    }
    std::printf("%s: %zu seeds and %zu regression inputs replayed, %d ended in an allowed fatal error\n",
                target->name, seeds, inputs.size() - seeds, fuzz_allowed_fatal_count());
    return 0;
}

#endif

// Once per process: a second device would find the first one's window and buffers.
void fuzz_offscreen_device()
{
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    // Mesa's modules stay loaded, so the leak checker can name what they keep.
    for (const char* m : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0", "libEGL_mesa.so.0",
                          "libEGL.so.1", "libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0", "libOpenGL.so.0"})
        dlopen(m, RTLD_NOW | RTLD_NODELETE);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL applies these attributes when the window is created, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("fuzz", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (window == nullptr) {
        std::fprintf(stderr, "fuzz: no window: %s\n", SDL_GetError());
        std::abort();
    }
    fuzz_reset_files();
    // These tables exist but are empty. They go in after the reset, which would take them out of
    // the index again, and before the graphics start-up below.
    for (const char* table : {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"})
        fuzz_put_file(table, nullptr, 0);
    gr_d3d_buffers_init();
    if (!gr_d3d_load_library())
        std::abort();
    gr_detail_read_config();
    gr_detail_validate(gr_d3d_object());
    gr_screen = gr_screen_record{};
    gr_screen.width = 640;
    gr_screen.height = 480;
    gr_screen.bits_per_pixel = 32;
    gr_screen.bytes_per_pixel = 4;
    gr_screen.renderer = GR_RENDERER_D3D;
    gr_screen.window_mode = GR_WINDOW_WINDOWED;
    gr_screen.depth_buffer_kind = 1;
    gr_d3d_create_device(window, 0, 0, -1);
    if (gr_d3d_device.device == nullptr)
        std::abort();
}

void fuzz_reset_files_and_bitmaps()
{
    // The bitmaps are shut down while the files they came from are still indexed.
    bm_shutdown();
    fuzz_reset_files();
    // The reset dropped this table from the index, so a minimal one is put back before the bitmaps
    // start again.
    fuzz_put_file("kbm.tbl", fuzz_bytes("#Start\r\n#End\r\n"));
    bm_init();
}

// The first byte of an input picks the table and the rest is the table's text. With 3 tables, a
// first byte of 7 picks index 1, so every value is usable.
void fuzz_run_table(const fuzz_table* tables, size_t count, const uint8_t* data, size_t size)
{
    // An empty input has no byte to choose with. An input of one byte is fine and gives an empty
    // table file.
    if (size == 0) return;
    const fuzz_table& table = tables[data[0] % count];
    fuzz_reset_files_and_bitmaps();
    fuzz_put_file(table.name, data + 1, size - 1);
    table.read();
}

void fuzz_add_table_input(fuzz_corpus* out, const fuzz_table* tables, size_t index, const std::vector<uint8_t>& text)
{
    // Writes the byte that fuzz_run_table reads back, so the index has to fit in one byte.
    std::vector<uint8_t> input(1, static_cast<uint8_t>(index));
    input.insert(input.end(), text.begin(), text.end());
    out->push_back({tables[index].name, input});
}

void fuzz_add_demo_tables(fuzz_corpus* out, const fuzz_table* tables, size_t count)
{
    // Each table must exist in the demo game, since fuzz_demo_file aborts on a missing one.
    for (size_t i = 0; i < count; ++i) fuzz_add_table_input(out, tables, i, fuzz_demo_file(tables[i].name));
}
