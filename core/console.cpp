// Developer console: the sorted command table, the line executor, the argument lexer and the
// variable families.
#include "core/console.h"

#include "core/strings.h"
#include "core/table_parser.h"
#include "core/vector.h"

#include "core/cfile.h"

#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns a text line into a call to a registered handler, with the result passed through globals
// because handlers take no parameters and return nothing. console_execute copies the line into
// Lex, execute_line picks the mode and the record, and the handler pulls its arguments one at a
// time through console_get_arg, which reads from the same Lex. An argument of the wrong type
// leaves the handler by longjmp back into the console_execute that started the line. Lex and the
// Console_ globals are therefore shared by nested lines, and each console_execute saves and
// restores them. Scripts feed their lines back through the same path, and registration keeps the
// table sorted as records arrive.
int32_t Console_run;
int32_t Console_status;
int32_t Console_help;
const console_command* Console_current;
char Console_arg[200];
char Console_arg_typed[200];
int32_t Console_arg_int;
float Console_arg_float;
uint32_t Console_arg_type;
console_value Console_result;

namespace {

constexpr int32_t LINE_MAX = 254;       // a line of 255 or more characters is refused
// Leaves room for the terminator in the 200-byte token buffers. A longer word is cut here, and the
// rest is read as the next token.
constexpr int32_t WORD_MAX = 198;
constexpr int32_t QUOTED_MAX = 199;

enum : uint8_t { CLASS_WORD = 0, CLASS_QUOTE = 1, CLASS_OTHER = 2, CLASS_END = 3, CLASS_NUMBER = 4 };

// Filled by console_init_char_classes. Until then each entry is 0, which is CLASS_WORD, so even
// the terminator would not end a token.
uint8_t Char_class[256];
bool Char_classes_ready;

// Everything a line's run depends on; saved around a nested console_execute (a script run
// from a command) so the outer line goes on where it was.
struct lexer_state {
    char line[LINE_MAX + 1];
    // Offset in line of the first character not yet read; what follows it is the unused tail.
    int32_t pos;
    bool trace;
    // Points at the jmp_buf in the frame of the running console_execute, and is null when no line
    // is running. It must not outlive that frame, which is why it is restored along with the rest.
    std::jmp_buf* resume;
    char arg[200];
    char arg_typed[200];
    int32_t arg_int;
    float arg_float;
    uint32_t arg_type;
    // These fields and current are used only in saved copies, filled by save_globals; in Lex
    // itself nothing reads them.
    int32_t run, status, help;
    const console_command* current;
};

lexer_state Lex;

// The table and its count are function statics with zero initial values, so they are ready before
// any registration runs, whatever order the static initialisers of different files take.
console_command** command_table()
{
    static console_command* table[CONSOLE_MAX_COMMANDS];
    return table;
}

int32_t& command_count()
{
    static int32_t count;
    return count;
}

console_output_fn Output_hook;

// Changes only A to Z, independent of the locale; bytes above 127 pass through as they are.
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Orders names by their lower-cased bytes, giving -1, 0 or 1. The terminator compares as 0, so a
// prefix sorts first: "fps" comes before "FPS_max".
int icompare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = lower(static_cast<unsigned char>(*a));
        int cb = lower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
uint8_t class_of(char c) { return Char_class[static_cast<unsigned char>(c)]; }

// Needs a non-null Lex.resume. The jump skips the rest of the handler, so a handler must not hold
// memory, an open file or an object with a destructor across a console_get_arg call that can fail.
[[noreturn]] void abort_line()
{
    std::longjmp(*Lex.resume, 1);
}

// Handlers read the Console_arg globals while the executor reads Lex, so both must be brought
// level after each token.
void publish_arg()
{
    std::memcpy(Console_arg, Lex.arg, sizeof Console_arg);
    std::memcpy(Console_arg_typed, Lex.arg_typed, sizeof Console_arg_typed);
    Console_arg_int = Lex.arg_int;
    Console_arg_float = Lex.arg_float;
    Console_arg_type = Lex.arg_type;
}

// Fills only the argument, mode and current-command fields of s; line, pos, trace and resume stay
// untouched. Console_result is not saved, so a value reported by a nested line stays visible after
// it.
void save_globals(lexer_state* s)
{
    std::memcpy(s->arg, Console_arg, sizeof s->arg);
    std::memcpy(s->arg_typed, Console_arg_typed, sizeof s->arg_typed);
    s->arg_int = Console_arg_int;
    s->arg_float = Console_arg_float;
    s->arg_type = Console_arg_type;
    s->run = Console_run;
    s->status = Console_status;
    s->help = Console_help;
    s->current = Console_current;
}

void restore_globals(const lexer_state* s)
{
    std::memcpy(Console_arg, s->arg, sizeof Console_arg);
    std::memcpy(Console_arg_typed, s->arg_typed, sizeof Console_arg_typed);
    Console_arg_int = s->arg_int;
    Console_arg_float = s->arg_float;
    Console_arg_type = s->arg_type;
    Console_run = s->run;
    Console_status = s->status;
    Console_help = s->help;
    Console_current = s->current;
}

// Empty text is not a number, which keeps an empty quoted argument a plain word. Letters fail the
// test too, so exponent forms such as "1e5" are not read as numbers.
bool all_number_class(const char* text)
{
    if (*text == 0)
        return false;
    for (; *text; ++text)
        if (class_of(*text) != CLASS_NUMBER)
            return false;
    return true;
}

// Reads and classifies the next token into Lex and the Console_arg globals.
uint32_t read_token()
{
    // Starts at the unread part of the line and skips blanks. At the end of the line p stays on
    // the terminator, so further reads keep giving CONSOLE_ARG_NONE.
    const char* p = Lex.line + Lex.pos;
    while (*p == ' ' || *p == '\t')
        ++p;
    char text[200];
    int32_t n = 0;
    uint32_t type = 0;
    switch (class_of(*p)) {
    case CLASS_WORD:
    case CLASS_NUMBER:
        // Word and number characters mix freely in one token, so "0x1F" and "demo2.kcs" each come
        // out whole. The loop stops at the first blank, quote or other character.
        while (n < WORD_MAX && (class_of(*p) == CLASS_WORD || class_of(*p) == CLASS_NUMBER))
            text[n++] = *p++;
        type = CONSOLE_ARG_WORD;
        break;
    case CLASS_QUOTE:
        ++p;
        // Blanks and punctuation are kept inside quotes. A missing closing quote is accepted: the
        // text then runs to the end of the line.
        while (n < QUOTED_MAX && *p && *p != '"')
            text[n++] = *p++;
        if (*p == '"')
            ++p;
        type = CONSOLE_ARG_QUOTED;
        break;
    case CLASS_END:
        type = CONSOLE_ARG_NONE;
        break;
    default:
        // Any other character is a token by itself, so "?fps" works without a blank and "1,2"
        // gives three tokens: "1", "," and "2".
        text[n++] = *p++;
        type = CONSOLE_ARG_WORD;
        break;
    }
    text[n] = 0;
    Lex.pos = static_cast<int32_t>(p - Lex.line);

    // The n + 1 bytes include the terminator, and the loop below runs to i <= n for the same
    // reason.
    std::memcpy(Lex.arg_typed, text, static_cast<std::size_t>(n) + 1);
    for (int32_t i = 0; i <= n; ++i)
        Lex.arg[i] = static_cast<char>(lower(static_cast<unsigned char>(text[i])));
    Lex.arg_int = 0;
    Lex.arg_float = 0.0f;

    // Quoted text is classified exactly like a bare word, so a quoted "5" also counts as a number.
    if (type == CONSOLE_ARG_QUOTED)
        type = CONSOLE_ARG_WORD;
    if (type == CONSOLE_ARG_WORD) {
        if (Lex.trace) {
            console_printf("next arg is '%s', was originally '%s'\n", Lex.arg, Lex.arg_typed);
        }
        if (all_number_class(Lex.arg)) {
            type |= CONSOLE_ARG_FLOAT;
            // Out of the float range the conversion is undefined: clamp to infinity first.
            double value = std::atof(Lex.arg);
            if (value > FLT_MAX || value < -FLT_MAX)
                value = value > 0 ? HUGE_VAL : -HUGE_VAL;
            Lex.arg_float = static_cast<float>(value);
            if (Lex.trace)
                console_printf("Found float number! %f\n", static_cast<double>(Lex.arg_float));
            // Without a point the token is both float and int: "5" satisfies a float argument as
            // 5.0, while "2.5" does not satisfy an int one.
            if (!std::strchr(Lex.arg, '.')) {
                type |= CONSOLE_ARG_INT;
                Lex.arg_int = std::atoi(Lex.arg);
                if (Lex.trace)
                    console_printf("Found int number! %f\n", static_cast<double>(Lex.arg_int));
            }
        } else if (Lex.arg[0] == '0' && Lex.arg[1] == 'x' && Lex.arg[2]) {
            char* end = nullptr;
            long long value = std::strtoll(Lex.arg, &end, 0);
            // The whole token must convert. "0x1f" gives 31, but "0x1fz" stops at the z and stays
            // a plain word. Hex sets no CONSOLE_ARG_FLOAT bit, so a handler asking for a float
            // refuses it even though arg_float is filled.
            if (end && *end == 0) {
                type |= CONSOLE_ARG_INT | CONSOLE_ARG_HEX;
                Lex.arg_int = static_cast<int32_t>(value);
                Lex.arg_float = static_cast<float>(value);
                if (Lex.trace)
                    console_printf("Found hex number! %x\n", static_cast<unsigned>(Lex.arg_int));
            }
        }
        if (!std::strcmp(Lex.arg, "on") || !std::strcmp(Lex.arg, "true"))
            type |= CONSOLE_ARG_TRUE;
        if (!std::strcmp(Lex.arg, "off") || !std::strcmp(Lex.arg, "false"))
            type |= CONSOLE_ARG_FALSE;
        if (!std::strcmp(Lex.arg, "+"))
            type |= CONSOLE_ARG_PLUS;
        if (!std::strcmp(Lex.arg, "-"))
            type |= CONSOLE_ARG_MINUS;
        if (!std::strcmp(Lex.arg, ","))
            type |= CONSOLE_ARG_COMMA;
        // Lets a bool argument be given as a whole number: 0 counts as false, anything else as
        // true.
        if (type & CONSOLE_ARG_INT)
            type |= Lex.arg_int != 0 ? CONSOLE_ARG_TRUE : CONSOLE_ARG_FALSE;
    }
    Lex.arg_type = type;
    // Published before the caller checks the type, so the globals hold the latest token even when
    // it is refused.
    publish_arg();
    return type;
}

// Walks the table from the start and matches in any case; null when no name fits. A record found
// here may still have no handler, so callers check that themselves.
console_command* find_command(const char* name)
{
    console_command** table = command_table();
    for (int32_t i = 0; i < command_count(); ++i)
        if (icompare(table[i]->name, name) == 0)
            return table[i];
    return nullptr;
}

// Returns 0 once a handler has returned normally, whatever it printed. Failure is -1 here for a
// bad or unknown keyword, or comes from abort_line by way of console_execute.
int32_t execute_line()
{
    // CONSOLE_ARG_ANY includes CONSOLE_ARG_NONE, so these reads of the leading words never abort;
    // the end of the line is tested by hand instead.
    uint32_t type = console_get_arg(CONSOLE_ARG_ANY);
    // Tracing starts only after this word has been read, so the trace begins with the token that
    // follows it.
    if (type == CONSOLE_ARG_WORD && !std::strcmp(Lex.arg, "debug")) {
        Lex.trace = true;
        console_printf("Command line: %s\n", Lex.line);
        type = console_get_arg(CONSOLE_ARG_ANY);
    }
    enum { RUN, STATUS, HELP } mode = RUN;
    // The prefixes are tested in sequence, so "? help fps" ends up in help mode. A prefix with
    // nothing after it succeeds without doing anything.
    if (!std::strcmp(Lex.arg, "?") && (type & CONSOLE_ARG_WORD)) {
        type = console_get_arg(CONSOLE_ARG_ANY);
        if (type & CONSOLE_ARG_NONE)
            return 0;
        mode = STATUS;
    }
    if ((type & CONSOLE_ARG_WORD) && (!std::strcmp(Lex.arg, "help") || !std::strcmp(Lex.arg, "man"))) {
        type = console_get_arg(CONSOLE_ARG_ANY);
        if (type & CONSOLE_ARG_NONE)
            return 0;
        mode = HELP;
    }
    if (!(type & CONSOLE_ARG_WORD)) {
        console_printf("Invalid keyword '%s'\n", Lex.arg);
        return -1;
    }
    if (Lex.trace)
        console_printf("Searching for command '%s'\n", Lex.arg);
    console_command* command = find_command(Lex.arg);
    // A record can sit in the table without a handler when it was added by console_insert_command
    // alone; it is reported as unknown.
    if (!command || !command->handler) {
        console_printf("Unknown command '%s'\n", Lex.arg);
        return -1;
    }
    // Set before the call because handlers take no parameters. Run mode sets status as well, so
    // "fps_limit 30" on an int variable of that name stores 30 and then prints it.
    Console_run = mode == RUN;
    Console_status = mode != HELP;
    Console_help = mode == HELP;
    Console_current = command;
    if (Lex.trace) {
        if (mode == RUN)
            console_printf("Calling function '%s'\n", command->name);
        else if (mode == STATUS)
            console_printf("Checking status for '%s'\n", command->name);
        else
            console_printf("Doing help for '%s'\n", command->name);
    }
    command->handler();
    // In status and help mode the handlers leave their arguments unread, so a tail there is
    // expected and not reported.
    if (mode != RUN)
        return 0;
    // Reading goes on where the handler stopped. Lines the handler ran itself do not disturb this,
    // since console_execute puts Lex back.
    type = console_get_arg(CONSOLE_ARG_ANY);
    if (!(type & CONSOLE_ARG_NONE))
        console_printf("Ignoring the unused command line tail '%s %s'\n", Lex.arg_typed, Lex.line + Lex.pos);
    return 0;
}

// The family handlers: set in run mode, then report (run mode sets status too).
void bool_handler()
{
    const console_command* c = Console_current;
    bool* v = static_cast<bool*>(c->variable);
    if (Console_run) {
        uint32_t type = console_get_arg(CONSOLE_ARG_TRUE | CONSOLE_ARG_FALSE | CONSOLE_ARG_NONE);
        if (type & CONSOLE_ARG_TRUE)
            *v = true;
        else if (type & CONSOLE_ARG_FALSE)
            *v = false;
        else
            *v = !*v;
    }
    if (Console_help)
        console_printf("Usage: %s [bool]\nSets %s to true or false. If nothing passed, then toggles it\n", c->name,
                       c->variable_name);
    if (Console_status)
        console_printf("%s is %s\n", c->name, *v ? "TRUE" : "FALSE");
    // Reported in each mode, so console_query_variable can pick the value up after a status call.
    Console_result.b = *v ? 1 : 0;
}

// Stores only after console_get_arg has accepted the argument, so a missing or wrong one leaves
// the variable as it was.
void int_handler()
{
    const console_command* c = Console_current;
    int32_t* v = static_cast<int32_t*>(c->variable);
    if (Console_run) {
        console_get_arg(CONSOLE_ARG_INT);
        *v = Console_arg_int;
    }
    if (Console_help)
        console_printf("Usage: %s [int]\nSets %s to the specified value.\n", c->name, c->variable_name);
    if (Console_status)
        console_printf("%s is %d\n", c->name, *v);
    Console_result.i = *v;
}

// Whole numbers are accepted too, since the lexer gives them the float bit as well.
void float_handler()
{
    const console_command* c = Console_current;
    float* v = static_cast<float*>(c->variable);
    if (Console_run) {
        console_get_arg(CONSOLE_ARG_FLOAT);
        *v = Console_arg_float;
    }
    if (Console_help)
        console_printf("Usage: %s [float]\nSets %s to the specified value.\n", c->name, c->variable_name);
    if (Console_status)
        console_printf("%s is %f\n", c->name, static_cast<double>(*v));
    Console_result.f = *v;
}

void vector_handler()
{
    const console_command* c = Console_current;
    vector3* v = static_cast<vector3*>(c->variable);
    if (Console_run) {
        // Read all three before storing, so a bad argument leaves the vector as it was.
        console_get_arg(CONSOLE_ARG_FLOAT);
        // Each value is copied out at once because the next console_get_arg overwrites
        // Console_arg_float.
        float x = Console_arg_float;
        console_get_arg(CONSOLE_ARG_FLOAT);
        float y = Console_arg_float;
        console_get_arg(CONSOLE_ARG_FLOAT);
        *v = vector3{x, y, Console_arg_float};
    }
    if (Console_help)
        console_printf("Usage: %s [x] [y] [z]\nSets %s to the specified vector.\n", c->name, c->name);
    if (Console_status)
        console_printf("%s is %f %f %f\n", c->name, static_cast<double>(v->x), static_cast<double>(v->y),
                       static_cast<double>(v->z));
}

// Collects all four bytes before storing, so a line with only three numbers aborts and leaves the
// color unchanged.
void color_handler()
{
    const console_command* c = Console_current;
    uint8_t* v = static_cast<uint8_t*>(c->variable);
    if (Console_run) {
        uint8_t rgba[4];
        for (uint8_t& b : rgba) {
            console_get_arg(CONSOLE_ARG_INT);
            // Only the low eight bits are kept: 255 stays 255, 256 becomes 0.
            b = static_cast<uint8_t>(Console_arg_int);
        }
        std::memcpy(v, rgba, 4);
    }
    if (Console_help)
        console_printf("Usage: %s [red] [green] [blue] [alpha]\nSets %s to the specified color.\n", c->name,
                       c->name);
    if (Console_status)
        console_printf("%s is %d %d %d %d\n", c->name, v[0], v[1], v[2], v[3]);
}

// A refused record is returned untouched, so a static one keeps its null handler. On success the
// variable is stored by address and must live as long as the record.
console_command* register_family(console_command* record, const char* name, const char* help, int32_t kind,
                                 console_handler handler, void* variable, const char* variable_name)
{
    if (!console_insert_command(record, name, help, kind))
        return record;
    record->variable = variable;
    record->variable_name = variable_name;
    record->handler = handler;
    return record;
}

} // namespace

// The record, name and help are kept by pointer and must outlive the table's use. Every refusal
// comes before the first write, so a failed call changes neither table nor record. The handler is
// left for the caller to set.
bool console_insert_command(console_command* record, const char* name, const char* help, int32_t kind)
{
    console_command** table = command_table();
    int32_t& count = command_count();
    if (!record || !name || count >= CONSOLE_MAX_COMMANDS)
        return false;
    int32_t at = count;
    // The first larger name marks the slot, and since the table is sorted no duplicate can follow
    // it. With "alpha" and "gamma" present, "Beta" stops at index 1 and gamma moves to 2.
    for (int32_t i = 0; i < count; ++i) {
        int order = icompare(name, table[i]->name);
        if (order == 0)
            return false;
        if (order < 0) {
            at = i;
            break;
        }
    }
    // Moves from the top down, so each pointer is copied before its slot is overwritten. The
    // capacity check above guarantees that table[count] exists.
    for (int32_t i = count; i > at; --i)
        table[i] = table[i - 1];
    table[at] = record;
    record->name = name;
    record->help = help;
    record->kind = kind;
    ++count;
    return true;
}

// Returns the record whether or not it was accepted; a caller that must know uses
// console_insert_command.
console_command* console_register_command(console_command* record, const char* name, const char* help,
                                          int32_t kind, console_handler handler)
{
    if (console_insert_command(record, name, help, kind))
        record->handler = handler;
    return record;
}

console_command* console_register_bool(console_command* record, const char* name, bool* variable,
                                       const char* variable_name)
{
    // The help text lives as long as the record: one buffer per record would do, but the
    // registrations are static and few, so keep them in one fixed area.
    static char help_texts[CONSOLE_MAX_COMMANDS][72];
    static int32_t used;
    const char* help = "Toggles";
    // A slot is used up even if the record is then refused. Once all are taken the help is the
    // bare "Toggles", and a text over 71 characters is cut.
    if (used < CONSOLE_MAX_COMMANDS) {
        std::snprintf(help_texts[used], sizeof help_texts[used], "Toggles %s", variable_name ? variable_name : "");
        help = help_texts[used++];
    }
    return register_family(record, name, help, CONSOLE_KIND_BOOL, bool_handler, variable, variable_name);
}

console_command* console_register_int(console_command* record, const char* name, const char* help,
                                      int32_t* variable, const char* variable_name)
{
    return register_family(record, name, help, CONSOLE_KIND_INT, int_handler, variable, variable_name);
}

console_command* console_register_float(console_command* record, const char* name, const char* help,
                                        float* variable, const char* variable_name)
{
    return register_family(record, name, help, CONSOLE_KIND_FLOAT, float_handler, variable, variable_name);
}

console_command* console_register_vector(console_command* record, const char* name, const char* help,
                                         vector3* variable)
{
    // Registered as a plain command, so console_query_variable answers CONSOLE_KIND_COMMAND
    // without calling the handler. That is why the vector and color handlers set no
    // Console_result.
    return register_family(record, name, help, CONSOLE_KIND_COMMAND, vector_handler, variable, name);
}

console_command* console_register_color(console_command* record, const char* name, const char* help,
                                        uint8_t* rgba)
{
    return register_family(record, name, help, CONSOLE_KIND_COMMAND, color_handler, rgba, name);
}

void console_init_char_classes()
{
    for (int c = 0; c < 256; ++c) {
        uint8_t k = CLASS_OTHER;
        // The colon and backslash count as word characters, and the point joins from the number
        // class, so a name like "data\demo.kcs" is one token. A forward slash is not in either
        // class, so a path with one needs quotes.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '\\')
            k = CLASS_WORD;
        else if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')
            k = CLASS_NUMBER;
        else if (c == '"')
            k = CLASS_QUOTE;
        else if (c == 0)
            k = CLASS_END;
        Char_class[c] = k;
    }
    Char_classes_ready = true;
}

// An optional argument is asked for by adding CONSOLE_ARG_NONE to the mask. The token is consumed
// even when its type is refused.
uint32_t console_get_arg(uint32_t mask)
{
    uint32_t type = read_token();
    if (type & mask)
        return type;
    // A missing argument aborts without a message; only a token of the wrong type is named.
    if (!(type & CONSOLE_ARG_NONE))
        console_printf("Error: '%s' invalid type\n", Lex.arg);
    // Outside a line being executed there is nothing to abort.
    if (Lex.resume)
        abort_line();
    return type;
}

int32_t console_execute(const char* line)
{
    if (!line)
        return -1;
    // Null, empty and overlong lines are turned away before any shared state is touched.
    std::size_t length = std::strlen(line);
    if (length == 0 || length > static_cast<std::size_t>(LINE_MAX))
        return -1;
    if (!Char_classes_ready)
        console_init_char_classes();

    lexer_state* saved = static_cast<lexer_state*>(std::malloc(sizeof(lexer_state)));
    if (!saved)
        return -1;
    // Lex is copied first and the globals second. In the other order the copy of Lex would
    // overwrite the argument and mode values just saved.
    std::memcpy(saved, &Lex, sizeof Lex);
    save_globals(saved);

    std::memcpy(Lex.line, line, length + 1);
    Lex.pos = 0;
    Lex.trace = false;
    std::jmp_buf resume;
    // Replaces the outer line's target, so an abort in a nested line ends only that line; the
    // outer target comes back with Lex below.
    Lex.resume = &resume;
    int32_t result;
    // Both the normal return and the longjmp continue below, so the restore and the free happen
    // either way. saved is not changed after setjmp, which keeps its value defined after the jump.
    if (setjmp(resume) == 0)
        result = execute_line();
    else
        result = -1;

    std::memcpy(&Lex, saved, sizeof Lex);
    restore_globals(saved);
    std::free(saved);
    return result;
}

// Gives the kind of the command, not its position in the table; -1 for null, an unknown name or a
// record without a handler.
int32_t console_find_named_index(const char* name)
{
    const console_command* c = name ? find_command(name) : nullptr;
    return c && c->handler ? c->kind : -1;
}

int32_t console_query_variable(const char* name, console_value* value_out)
{
    console_command* c = name ? find_command(name) : nullptr;
    // Null, unknown names and plain commands end here, with value_out left unwritten.
    if (!c || !c->handler || c->kind < CONSOLE_KIND_BOOL || c->kind > CONSOLE_KIND_FLOAT)
        return CONSOLE_KIND_COMMAND;
    lexer_state saved;
    save_globals(&saved);
    // With run off the family handlers read no arguments and change nothing, so this works with no
    // line being executed. Status is on, so the current value is also printed.
    Console_run = 0;
    Console_status = 1;
    Console_help = 0;
    Console_current = c;
    // Cleared first, so the fields the handler does not fill read as 0.
    Console_result = console_value{};
    c->handler();
    if (value_out)
        *value_out = Console_result;
    // Console_result is not among the restored globals, but it has already been copied out.
    restore_globals(&saved);
    return c->kind;
}

void console_print()
{
    if (Output_hook)
        Output_hook(Console_output_buffer);
    else
        std::fputs(Console_output_buffer, stderr);
}

// Each call overwrites the shared buffer and cuts text that does not fit. Arguments must not point
// into Console_output_buffer, as formatting a buffer into itself is undefined.
void console_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Console_output_buffer, sizeof Console_output_buffer, format, args);
    va_end(args);
    console_print();
}

int32_t console_command_count() { return command_count(); }

// Positions follow the sorted order, so a later registration can shift them. An index out of range
// gives null.
const console_command* console_command_at(int32_t index)
{
    if (index < 0 || index >= command_count())
        return nullptr;
    return command_table()[index];
}

void console_set_output_hook(console_output_fn fn) { Output_hook = fn; }

namespace {

// A script that runs itself would otherwise recurse until the parser buffer runs out, and one
// that runs itself on several lines would take exponential time even within the depth limit:
// a script already running is not started again.
constexpr int32_t MAX_SCRIPT_DEPTH = 8;
constexpr size_t SCRIPT_NAME_SIZE = 64;
int32_t Script_depth;
char Running_scripts[MAX_SCRIPT_DEPTH][SCRIPT_NAME_SIZE];

// Compares without case and over the first 63 characters, the length that Running_scripts can
// hold, so a name cut on storing still matches its full form.
bool script_running(const char* file_name)
{
    for (int32_t i = 0; i < Script_depth; ++i)
        if (strncasecmp(Running_scripts[i], file_name, SCRIPT_NAME_SIZE - 1) == 0)
            return true;
    return false;
}

} // namespace

// A failed line never jumps out of this function: console_execute catches the abort and returns
// -1. The depth is therefore always taken back and the file closed once the loop ends.
void console_run_script(const char* file_name)
{
    if (!file_name)
        return;
    if (Script_depth >= MAX_SCRIPT_DEPTH) {
        console_printf("Script '%s' not run: scripts nested more than %d deep\n", file_name, MAX_SCRIPT_DEPTH);
        return;
    }
    if (script_running(file_name)) {
        console_printf("Script '%s' not run: it is already running\n", file_name);
        return;
    }
    parse_state p;
    parse_init(&p);
    if (parse_open_file(&p, file_name, 9999999) < 0) {
        console_printf("Couldn't find a script file '%s'\n", file_name);
        return;
    }
    // The name is stored before the depth goes up, since script_running looks only at entries
    // below Script_depth. A file that could not be opened never gets this far.
    std::snprintf(Running_scripts[Script_depth], SCRIPT_NAME_SIZE, "%s", file_name);
    ++Script_depth;
    char line[256];
    int32_t count = 0;
    for (;;) {
        // A false return means either the end of the file or a line too long for the buffer;
        // parse_at_end tells them apart.
        if (!parse_read_script_line(&p, line, sizeof line)) {
            if (parse_at_end(&p))
                break;
            // Too long for the line buffer: report it and go on past it.
            ++count;
            console_printf("Error executing line %d (longer than %d characters)\n", count,
                           static_cast<int>(sizeof line) - 1);
            parse_skip_line(&p);
            continue;
        }
        ++count;
        // Trimmed before the test, because a line of blanks would reach execute_line as an invalid
        // keyword. Blank lines still count, so reported numbers match the file.
        string_trim(line, sizeof line, line);
        if (!line[0])
            continue;
        if (console_execute(line) != 0)
            console_printf("Error executing line %d ('%s')\n", count, line);
    }
    --Script_depth;
    parse_close(&p);
}

bool Skip_anim_preload;

namespace {

void check_stack_handler()
{
    // No stack mark is ever recorded, so there is nothing to measure.
    if (Console_run)
        console_printf("%d\n", 0);
}

void check_pools_handler()
{
    if (!Console_run)
        return;
    static const char* const pools[] = {"g_vertex_pool", "g_face_pool", "g_face_vertex_pool", "g_bbox_pool",
                                        "decal_poly_pool"};
    // Each name runs as a nested line in run mode. An unknown one prints its own message, and the
    // loop goes on to the next.
    for (const char* name : pools)
        console_execute(name);
}

void script_handler()
{
    if (!Console_run)
        return;
    console_get_arg(CONSOLE_ARG_WORD);
    // An empty quoted name passes the word mask, so it is caught here and nothing is run.
    if (Console_arg[0]) {
        char name[200];
        // The first line of the script overwrites Console_arg, so the name is copied out first. It
        // is the lower-cased form that is opened.
        std::memcpy(name, Console_arg, sizeof name);
        console_run_script(name);
    }
}

void print_to_file_handler()
{
    if (!Console_run)
        return;
    cfile file;
    file_init(&file);
    if (file_open(&file, "console_commands.txt", 2, 9999999) < 0) {
        file_destroy(&file);
        console_printf("Couldn't write '%s'\n", "console_commands.txt");
        return;
    }
    char text[512];
    // The table is sorted, so the listing comes out in name order. Entries over 511 characters are
    // cut.
    for (int32_t i = 0; i < console_command_count(); ++i) {
        const console_command* c = console_command_at(i);
        if (c->help)
            std::snprintf(text, sizeof text, "%s - %s", c->name, c->help);
        else
            std::snprintf(text, sizeof text, "%s", c->name);
        file_write_line(&file, text, -1);
    }
    // The result of closing is checked as well, and a failure is reported with the same message as
    // a failed open.
    if (file_close(&file) != 0)
        console_printf("Couldn't write '%s'\n", "console_commands.txt");
    file_destroy(&file);
}

} // namespace

CONSOLE_COMMAND(Cmd_check_stack, "check_stack", "checks the stack usage at the current point in the game",
                check_stack_handler);
CONSOLE_COMMAND(Cmd_check_pools, "check_pools", "checks the pool usage at the current point in the game",
                check_pools_handler);
// The macro turns the variable's name into text, so the help reads "Toggles Skip_anim_preload".
// Typing skip_anim_preload alone flips it.
CONSOLE_BOOL(Cmd_skip_anim_preload, "skip_anim_preload", Skip_anim_preload);
CONSOLE_COMMAND(Cmd_script, "script", "Runs a console script file (.kcs)", script_handler);
CONSOLE_COMMAND(Cmd_print_to_file, "print_to_file", "Print out console commands to the text file console.txt",
                print_to_file_handler);
