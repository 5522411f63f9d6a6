// One fuzz target per file reader. A target feeds arbitrary bytes through the entry the game
// itself uses, names the fatal messages (printf formats) its reader may give for bad data, and
// makes its seed inputs with the kit. The same targets build as libFuzzer programs (make fuzz)
// and as a replay program that runs the seeds and the committed regression inputs under the
// sanitizers in ctest.
//
// Adding a target: a file in tests/fuzz/targets/ with
//     FUZZ_TARGET(name, setup, seeds, one, "Allowed fatal %s", ...);
// where setup (or nullptr) runs once, seeds adds kit-made inputs, and one runs a single input
// from a clean state (after a fatal error the next input starts over, so one must reset what
// its reader keeps). A tests/fuzz/dict/<name>.dict is optional.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct fuzz_input {
    std::string name; // for reports
    std::vector<uint8_t> bytes;
};
using fuzz_corpus = std::vector<fuzz_input>;

struct fuzz_target {
    const char* name;
    void (*setup)();
    void (*seeds)(fuzz_corpus* out);
    void (*one)(const uint8_t* data, size_t size);
    std::vector<const char*> allowed_fatals;
};

bool fuzz_register(const fuzz_target& target);
const std::vector<fuzz_target>& fuzz_targets();
const fuzz_target* fuzz_find(const char* name);

#define FUZZ_TARGET(name, setup, seeds, one, ...) \
    static const bool Fuzz_registered_##name = fuzz_register(fuzz_target{#name, setup, seeds, one, {__VA_ARGS__}})

// Runs one input of a target: setup on first use, the fatal-error guard around it. Returns
// false when the input reached a fatal error the target allows (recorded, not a failure); any
// other fatal error aborts, which libFuzzer and the replay both report as a finding.
bool fuzz_run_one(const fuzz_target& target, const uint8_t* data, size_t size);
// Counts of allowed fatal errors seen so far.
int fuzz_allowed_fatal_count();
// True when text matches a printf format (%d, %u, %x, %s, %c, %f, %%; flags and widths skipped).
bool fuzz_format_matches(const char* format, const char* text);

// A private game folder for readers that open by name: created on first use (removed at
// exit), set as the program folder with a fresh file index.
const std::string& fuzz_game_folder();
// Writes bytes as that file of the game folder and enters it in the file index.
void fuzz_put_file(const char* name, const uint8_t* data, size_t size);
void fuzz_put_file(const char* name, const std::vector<uint8_t>& bytes);
// Resets the file index, slots and tables of contents around the game folder.
void fuzz_reset_files();
// Quietens the console and stderr chatter of readers while fuzzing (not while replaying).
extern bool Fuzz_quiet;

// A fresh file index and the bitmap manager started again over an empty kbm.tbl: the state
// of a reader that loads bitmaps as it reads.
void fuzz_reset_files_and_bitmaps();

// Targets over several text tables: the input's first byte picks the table, the rest is its
// text, written under the table's name.
struct fuzz_table {
    const char* name;
    void (*read)();
};
// Writes the input's text as the table it picks, over fresh files and bitmaps, and reads it.
void fuzz_run_table(const fuzz_table* tables, size_t count, const uint8_t* data, size_t size);
// A seed for table index of such a target; and every table's file in the demo folder as seeds.
void fuzz_add_table_input(fuzz_corpus* out, const fuzz_table* tables, size_t index, const std::vector<uint8_t>& text);
void fuzz_add_demo_tables(fuzz_corpus* out, const fuzz_table* tables, size_t count);

// A file of the kit-made demo game folder as the game finds it (built once per process,
// through its own tables of contents); aborts when the demo has no such file.
std::vector<uint8_t> fuzz_demo_file(const char* name);
std::vector<uint8_t> fuzz_bytes(const std::string& text);

// The table parser's own fatal errors, allowed to every reader of text tables.
#define FUZZ_TABLE_FATALS                                                                              \
    "Parsing file \"%s\", at line #%d\nExpected %s but found this text:\n\n[%s]\n\nPrior text was " \
    "this:\n\n[%s]\n",                                                                                \
        "Table file \"%s\" is %d bytes, but only %d of the %d-byte parser text buffer are free",       \
        "Couldn't open table file \"%s\" (error %d)",                                                  \
        "Not enough storage provided (%d) for parsed C string (len=%d)"

// An OpenGL device on SDL's offscreen driver (640x480, the renderer's own start-up), opened
// once per process: a setup for readers whose data becomes textures or buffers.
void fuzz_offscreen_device();

// Splits an input into up to count parts at the byte sequence "\n--8<--\n" (multi-file targets).
std::vector<std::vector<uint8_t>> fuzz_split(const uint8_t* data, size_t size, size_t count);
std::vector<uint8_t> fuzz_join(const std::vector<std::vector<uint8_t>>& parts);
