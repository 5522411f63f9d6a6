// Game-state stack, request rules and the three dispatchers over the installed state table.
#include "core/game_state.h"

struct state_params {
    uint8_t overlay;
    uint8_t underlay;
};

// Only entries 0 to Depth are live; a pop lowers Depth and leaves the old id behind.
static int32_t Stack[GAMESTATE_MAX_DEPTH];
static int Depth = -1;
// Indexed by state id, not by stack position, so a state that is on the stack twice has one shared
// pair.
static state_params Params[GAMESTATE_COUNT];
static int Pending;
static bool Push_pending;
static bool Pop_pending;
static bool Leave_done;
static bool Changed_this_frame;

// Id 0 is refused because it stands for no request in Pending and for an empty stack in top().
static bool valid_id(int state) { return state > 0 && state < GAMESTATE_COUNT; }
static int top() { return Depth >= 0 ? Stack[Depth] : 0; }

void gamestate_reset()
{
    Depth = -1;
    Push_pending = false;
    Pop_pending = false;
}

int gamestate_set(int state, bool force)
{
    // Repeating the held state is ignored even with force, and nothing is set while the
    // controller-lost state is on top; only a push or a pop gets past it.
    if (!valid_id(state) || state == Pending || top() == GS_CONTROLLER_LOST)
        return state;
    // Pending alone can't show a held pop, which leaves it at 0, so the flags are tested too.
    if ((Pending != 0 || Push_pending || Pop_pending) && !force)
        return state;
    Pending = state;
    Push_pending = false;
    Pop_pending = false;
    Params[state] = {0, 0};
    Changed_this_frame = true;
    return state;
}

int gamestate_push(int state, uint8_t overlay, uint8_t underlay_argument)
{
    if (!valid_id(state))
        return state;
    // Room is judged as if the controller-lost entry were already gone: with it at index 15 the
    // push still fits, since the new state takes over that index.
    int depth_after_drop = top() == GS_CONTROLLER_LOST ? Depth - 1 : Depth;
    // Callers never push this deep; a full stack takes nothing rather than overflowing.
    if (depth_after_drop >= GAMESTATE_MAX_DEPTH - 1)
        return state;
    if (top() == GS_CONTROLLER_LOST)
        Depth--;   // dropped without its leave handler
    Pop_pending = false;
    Push_pending = true;
    Pending = state;
    // The pair is written when the push is requested, before gamestate_process puts the state on
    // the stack.
    Params[state] = {overlay, underlay_argument};
    Changed_this_frame = true;
    return state;
}

// Replaces whatever request was held and succeeds even on an empty stack, where apply leaves Depth
// at -1.
bool gamestate_pop()
{
    Push_pending = false;
    Pop_pending = true;
    Pending = 0;
    Changed_this_frame = true;
    return true;
}

int gamestate_current() { return top(); }
int gamestate_previous() { return Depth >= 1 ? Stack[Depth - 1] : 0; }
int gamestate_pending() { return Pending; }
bool gamestate_is_playing() { return top() == GS_IN_GAME || top() == GS_MULTI_GAME; }
bool gamestate_busy() { return Pending != 0 || Push_pending || Pop_pending; }
bool gamestate_changed_this_frame() { return Changed_this_frame; }
int gamestate_depth() { return Depth; }

void gamestate_cancel_pending()
{
    Pending = 0;
    Push_pending = false;
    Pop_pending = false;
}

void gamestate_save(int32_t stack[GAMESTATE_MAX_DEPTH], uint16_t params[GAMESTATE_COUNT], int32_t* depth)
{
    for (int i = 0; i < GAMESTATE_MAX_DEPTH; i++)
        stack[i] = Stack[i];
    // Overlay 1 with underlay 2 is stored as 1 + 512 = 513; restoring splits it back into 1 and 2.
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        params[i] = static_cast<uint16_t>(Params[i].overlay | Params[i].underlay << 8);
    *depth = Depth;
}

// Runs no handlers and leaves a held request alone. Ids outside 1..54 become 0 and depth is
// clamped to -1..15, so bad input can't index outside the arrays.
void gamestate_restore(const int32_t stack[GAMESTATE_MAX_DEPTH], const uint16_t params[GAMESTATE_COUNT], int32_t depth)
{
    for (int i = 0; i < GAMESTATE_MAX_DEPTH; i++)
        Stack[i] = valid_id(stack[i]) ? stack[i] : 0;
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        Params[i] = {static_cast<uint8_t>(params[i] & 0xFF), static_cast<uint8_t>(params[i] >> 8)};
    Depth = depth < -1 ? -1 : depth >= GAMESTATE_MAX_DEPTH ? GAMESTATE_MAX_DEPTH - 1 : depth;
}

static constinit const gamestate_handlers* Installed_table = nullptr;
static gamestate_handlers Table[GAMESTATE_COUNT];
static bool Table_ready;

static gamestate_handlers installed_row(int state) { return Installed_table ? Installed_table[state] : gamestate_handlers{}; }

// Table is a working copy filled on first use, so gamestate_set_handlers can replace rows without
// touching the installed table.
static gamestate_handlers& row(int state)
{
    if (!Table_ready) {
        for (int i = 0; i < GAMESTATE_COUNT; i++)
            Table[i] = installed_row(i);
        Table_ready = true;
    }
    return Table[state];
}

void gamestate_set_handlers(int state, const gamestate_handlers* handlers)
{
    if (state < 0 || state >= GAMESTATE_COUNT)
        return;
    row(state) = handlers ? *handlers : installed_row(state);
}

// Stands in for a service so that the dispatchers can call the members without a null test.
static void no_call() {}

static constexpr gamestate_services No_services = {no_call, no_call, no_call};
static constinit gamestate_services Installed_services = No_services;
static constinit gamestate_services Services = No_services;

// The table must outlive its use here. The services record is copied, but it and its members must
// not be null, as they are called unchecked.
void gamestate_install_table(const gamestate_handlers table[GAMESTATE_COUNT], const gamestate_services* services)
{
    Installed_table = table;
    // Makes the next row() call copy the new table, which also drops earlier row replacements.
    Table_ready = false;
    Installed_services = *services;
    Services = Installed_services;
}

void gamestate_set_services(const gamestate_services* services)
{
    // Starts from the installed calls each time, so replacements from an earlier call don't add
    // up.
    Services = Installed_services;
    if (!services)
        return;
    if (services->cache_frame)
        Services.cache_frame = services->cache_frame;
    if (services->cache_end_frame)
        Services.cache_end_frame = services->cache_end_frame;
    if (services->stop_rumble)
        Services.stop_rumble = services->stop_rumble;
}

void gamestate_enter(int state, int previous)
{
    // Cleared before the handler runs, so a request made inside it sets the flag again.
    Changed_this_frame = false;
    // Leaving the controller-lost overlay uncovers the state below without entering it.
    if (previous == GS_CONTROLLER_LOST)
        return;
    if (state >= 0 && state < GAMESTATE_COUNT && row(state).enter)
        row(state).enter(previous);
}

void gamestate_leave(int state, int next, bool unwinding)
{
    if (state >= 0 && state < GAMESTATE_COUNT && row(state).leave)
        row(state).leave(next, unwinding);
}

void gamestate_frame(int state, int argument)
{
    if (state < 0 || state >= GAMESTATE_COUNT)
        return;
    // A state without a frame handler counts as not keeping rumble, so it is stopped.
    bool keeps_rumble = false;
    if (row(state).frame)
        keeps_rumble = row(state).frame(argument);
    if (!keeps_rumble)
        Services.stop_rumble();
}

void gamestate_run_frame(int depth, int argument)
{
    if (depth < 0 || depth > Depth)
        return;
    int state = Stack[depth];
    // The state below runs first and gets this state's underlay value as its argument. With 12
    // below 48, and 48 pushed with overlay 1 and underlay 3, frame 12 gets 3, then frame 48 gets
    // 0.
    if (Params[state].overlay == 1 && depth > 0)
        gamestate_run_frame(depth - 1, Params[state].underlay);
    Services.cache_frame();
    gamestate_frame(state, argument);
    Services.cache_end_frame();
}

struct held_request {
    int state;
    bool push;
    bool pop;
};

static int apply(const held_request& request)
{
    if (request.push) {
        if (Depth < GAMESTATE_MAX_DEPTH - 1)
            Stack[++Depth] = request.state;
    } else if (request.pop) {
        if (Depth >= 0)
            Depth--;
    } else {
        // A set empties the whole stack. The top has already been left by gamestate_process, so
        // this starts one below it: setting 15 over 2, 12, 48 leaves 12, then 2, both with
        // unwinding true.
        for (int i = Depth - 1; i >= 0; i--) {
            int entry = Stack[i];
            // Lowered before the handler, so during its leave the state is already off the stack.
            Depth = i - 1;
            gamestate_leave(entry, request.state, true);
        }
        Stack[0] = request.state;
        Depth = 0;
    }
    // The bottom state has nothing beneath it to draw over, so an overlay flag from a push onto an
    // empty stack is removed.
    if (Depth == 0)
        Params[Stack[0]].overlay = 0;
    return top();
}

int gamestate_process()
{
    int current = top();
    // Push_pending needs no test, since a push always stores a non-zero Pending.
    if (Pending != 0 || Pop_pending) {
        // The request is taken out before any handler runs, so a request made by a leave or
        // enter handler is held for the next frame instead of being wiped here.
        held_request request = {Pending, Push_pending, Pop_pending};
        gamestate_cancel_pending();
        if (!Leave_done) {
            // Must be read before apply lowers Depth; for a pop, the next state is the one just
            // beneath the top.
            int next = request.pop ? gamestate_previous() : request.state;
            gamestate_leave(current, next, false);
            Leave_done = true;
        }
        Leave_done = false;
        int entered = apply(request);
        // After a pop this enters the uncovered state again, with the popped one as previous.
        gamestate_enter(entered, current);
        current = entered;
    }
    // Uses the depth left by the request, so a new state gets its first frame in the same call; an
    // empty stack runs nothing.
    gamestate_run_frame(Depth, 0);
    return current;
}

void gamestate_clear_all()
{
    Depth = -1;
    for (auto& p : Params)
        p = {0, 0};
    for (auto& s : Stack)
        s = 0;
    gamestate_cancel_pending();
    Leave_done = false;
    Changed_this_frame = false;
    // Undoes row replacements one by one; the installed table itself stays in force.
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        row(i) = installed_row(i);
    gamestate_set_services(nullptr);
}
