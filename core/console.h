// Developer console: one table of at most 400 commands, kept sorted by name without regard to
// case and filled by static initialisers before game main; a line names a command (optionally
// after "?", "help"/"man" or "debug") and each handler reads its own arguments with
// console_get_arg. There is no console window: prints go to stderr (or the output hook).
// Main thread only; lines run after console_init_char_classes.
#pragma once

#include "core/fatal_error.h"  // Console_output_buffer

#include <cstdint>

struct vector3;

enum : int32_t {
    CONSOLE_KIND_BOOL = 0,
    CONSOLE_KIND_INT = 1,
    CONSOLE_KIND_FLOAT = 2,
    CONSOLE_KIND_COMMAND = 3,  // plain commands, and the vector and colour variables
};

constexpr int32_t CONSOLE_MAX_COMMANDS = 400;

// Argument type bits of console_get_arg.
enum : uint32_t {
    CONSOLE_ARG_NONE = 0x001,
    CONSOLE_ARG_WORD = 0x002,
    CONSOLE_ARG_QUOTED = 0x004,
    CONSOLE_ARG_INT = 0x008,
    CONSOLE_ARG_FLOAT = 0x010,
    CONSOLE_ARG_HEX = 0x020,
    CONSOLE_ARG_TRUE = 0x040,
    CONSOLE_ARG_FALSE = 0x080,
    CONSOLE_ARG_PLUS = 0x100,
    CONSOLE_ARG_MINUS = 0x200,
    CONSOLE_ARG_COMMA = 0x400,
    CONSOLE_ARG_ANY = 0x7FF,
};

using console_handler = void (*)();

struct console_command {
    const char* name;
    const char* help;        // may be null
    console_handler handler;
    int32_t kind;
    // Set for the variable families only: the variable and its own (Capitalised) name.
    void* variable;
    const char* variable_name;
};

// What console_query_variable stores: kind 0 fills b, 1 fills i, 2 fills f.
struct console_value {
    uint8_t b;
    int32_t i;
    float f;
};

// Mode flags, set before each handler call: run sets run and status; "?" sets status only;
// "help" sets help only.
extern int32_t Console_run;
extern int32_t Console_status;
extern int32_t Console_help;

// The command whose handler is running (so shared handlers know their own name).
extern const console_command* Console_current;

// The last argument read by console_get_arg.
extern char Console_arg[200];        // lower-cased, quotes removed
extern char Console_arg_typed[200];  // as typed
extern int32_t Console_arg_int;
extern float Console_arg_float;
extern uint32_t Console_arg_type;

// A handler of kind 0..2 without a family variable reports its value here in status mode.
extern console_value Console_result;

// Registration, for static initialisers:
//   static console_command Cmd_fps;
//   static console_command* const Cmd_fps_reg =
//       console_register_command(&Cmd_fps, "fps", "Shows the frame rate", CONSOLE_KIND_COMMAND, fps_handler);
// A duplicate name (any case) or a full table refuses the record: it keeps no handler.
console_command* console_register_command(console_command* record, const char* name, const char* help,
                                          int32_t kind, console_handler handler);
bool console_insert_command(console_command* record, const char* name, const char* help, int32_t kind);

// Variable families. The bool family's help text is "Toggles " + variable_name.
console_command* console_register_bool(console_command* record, const char* name, bool* variable,
                                       const char* variable_name);
console_command* console_register_int(console_command* record, const char* name, const char* help,
                                      int32_t* variable, const char* variable_name);
console_command* console_register_float(console_command* record, const char* name, const char* help,
                                        float* variable, const char* variable_name);
console_command* console_register_vector(console_command* record, const char* name, const char* help,
                                         vector3* variable);
// rgba: four consecutive bytes red, green, blue, alpha (a `color`).
console_command* console_register_color(console_command* record, const char* name, const char* help,
                                        uint8_t* rgba);

// Declares and registers in one statement at file scope.
#define CONSOLE_COMMAND(id, name, help, handler)                                                          \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id =                                                   \
        console_register_command(&id##_record, name, help, CONSOLE_KIND_COMMAND, handler)
#define CONSOLE_BOOL(id, name, Variable)                                                                  \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id = console_register_bool(&id##_record, name, &Variable, #Variable)
#define CONSOLE_INT(id, name, help, Variable)                                                             \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id =                                                   \
        console_register_int(&id##_record, name, help, &Variable, #Variable)
#define CONSOLE_FLOAT(id, name, help, Variable)                                                           \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id =                                                   \
        console_register_float(&id##_record, name, help, &Variable, #Variable)
#define CONSOLE_VECTOR(id, name, help, Variable)                                                          \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id = console_register_vector(&id##_record, name, help, &Variable)
#define CONSOLE_COLOR(id, name, help, Variable)                                                           \
    static console_command id##_record;                                                                   \
    [[maybe_unused]] static console_command* const id = console_register_color(&id##_record, name, help, &Variable.r)

// Runs one line: 0, or -1 on an error (the message is printed).
int32_t console_execute(const char* line);
// Reads and classifies the next argument; a type outside the mask aborts the line being executed.
uint32_t console_get_arg(uint32_t mask);
// Runs a script file line by line; a failing line is reported and the script goes on.
void console_run_script(const char* file_name);
// Kind of the named variable with its value stored (status mode); 3 for a plain command or none.
int32_t console_query_variable(const char* name, console_value* value_out);
int32_t console_find_named_index(const char* name);
void console_init_char_classes();

// Outputs Console_output_buffer; console_printf formats into it first (bounded).
void console_print();
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Table access for listings and tests.
int32_t console_command_count();
const console_command* console_command_at(int32_t index);

// Where console_print sends its text (default: stderr). Null restores the default.
using console_output_fn = void (*)(const char* text);
void console_set_output_hook(console_output_fn fn);

extern bool Skip_anim_preload;
