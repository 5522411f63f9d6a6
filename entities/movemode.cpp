#include "entities/movemode.h"

#include <cstring>
#include <strings.h>

#include "core/cfile.h"
#include "entities/persona.h"
#include "core/table_parser.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/multi.h"

const char* const Movemode_names[MOVEMODE_COUNT] = {
    "none", "run", "climb", "fall", "swim", "apc", "apc fall", "sub", "sub fall", "fighter",
    "turret", "robot fly", "hover", "freelookcam", "deadcam", "descent flying mode",
};

namespace {
movemode Movemodes[MOVEMODE_COUNT];
const char* const Move_ref_names[] = {"none", "eye", "body", "parent"};
const char* const Rot_ref_names[] = {"none", "eye-obj", "body-obj", "body-world"};
const matrix3 World_axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

int32_t name_index(const char* name, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(names[i], name) == 0) return i;
    return -1;
}

int32_t parse_ref(parse_state* p, const char* keyword, const char* const* names)
{
    char text[32];
    parse_required_string(p, keyword);
    parse_string(p, text, sizeof text);
    int32_t i = name_index(text, names, 4);
    return i < 0 ? 0 : i;
}

int32_t mode_of(const entity* e) { return e != nullptr && e->mode != nullptr ? e->mode->index : MM_NONE; }
bool class_has(const entity* e, uint32_t flag) { return e != nullptr && e->cls != nullptr && (e->cls->flags & flag) != 0; }
}  // namespace

void movemodes_load()
{
    std::memset(Movemodes, 0, sizeof Movemodes);
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "movemodes.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&p, "#movement modes");
    while (!parse_optional_string(&p, "#end")) {
        parse_required_string(&p, "$name:");
        char name[32];
        parse_string(&p, name, sizeof name);
        int32_t index = name_index(name, Movemode_names, MOVEMODE_COUNT);
        movemode scratch{};
        movemode* m = index < 0 ? &scratch : &Movemodes[index];
        m->move_ref[0] = parse_ref(&p, "$move x ref:", Move_ref_names);
        m->move_ref[1] = parse_ref(&p, "$move y ref:", Move_ref_names);
        m->move_ref[2] = parse_ref(&p, "$move z ref:", Move_ref_names);
        m->rot_ref[0] = parse_ref(&p, "$rot x ref:", Rot_ref_names);
        m->rot_ref[1] = parse_ref(&p, "$rot y ref:", Rot_ref_names);
        m->rot_ref[2] = parse_ref(&p, "$rot z ref:", Rot_ref_names);
        m->index = index < 0 ? 0 : index;
        m->defined = 1;
    }
    parse_close(&p);
    parse_destroy(&p);
}

movemode* movemode_from_index(int32_t index)
{
    if (index < 0 || index >= MOVEMODE_COUNT || !Movemodes[index].defined) return &Movemodes[0];
    return &Movemodes[index];
}

movemode* movemode_index_from_name(const char* name)
{
    int32_t index = name != nullptr ? name_index(name, Movemode_names, MOVEMODE_COUNT) : -1;
    return movemode_from_index(index < 0 ? 0 : index);
}

void movemode_frame_vector(vector3* out, const entity* e, const vector3* v)
{
    const matrix3* frames[4] = {nullptr, &e->eye_orientation, &e->head.orientation,
                                e->reference_frame != nullptr ? e->reference_frame : &World_axes};
    const float amounts[3] = {v->x, v->y, v->z};
    *out = {0, 0, 0};
    for (int32_t axis = 0; axis < 3; ++axis) {
        int32_t ref = e->mode != nullptr ? e->mode->move_ref[axis] : 0;
        if (ref <= 0 || ref > 3) continue;
        const matrix3* m = frames[ref];
        const vector3& row = axis == 0 ? m->right : axis == 1 ? m->up : m->forward;
        out->x += amounts[axis] * row.x;
        out->y += amounts[axis] * row.y;
        out->z += amounts[axis] * row.z;
    }
}

namespace {
void rotation_part(const entity* e, vector3* angles, bool eye)
{
    float* c[3] = {&angles->x, &angles->y, &angles->z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        int32_t ref = e->mode != nullptr ? e->mode->rot_ref[axis] : 0;
        bool mine = eye ? ref == ROT_REF_EYE_OBJ : (ref == ROT_REF_BODY_OBJ || ref == ROT_REF_BODY_WORLD);
        if (!mine) *c[axis] = 0.0f;
    }
}
}  // namespace

void entity_rotation_eye_part(const entity* e, vector3* angles) { rotation_part(e, angles, true); }
void entity_rotation_body_part(const entity* e, vector3* angles) { rotation_part(e, angles, false); }

bool movemode_is_fall_kind(int32_t mode, int32_t flags) { return mode == MM_FALL || mode == MM_SUB_FALL || flags == 2; }

int32_t entity_movemode(const entity* e) { return mode_of(e); }
bool entity_is_ground_mode(const entity* e) { int32_t m = mode_of(e); return m == MM_RUN || m == MM_APC; }
bool entity_is_walking(const entity* e) { int32_t m = mode_of(e); return m == MM_RUN || m == MM_CLIMB; }
bool entity_is_climbing(const entity* e) { return mode_of(e) == MM_CLIMB; }
bool entity_is_swimming(const entity* e) { int32_t m = mode_of(e); return m == MM_SWIM || m == MM_SUB; }
bool entity_is_falling(const entity* e)
{
    int32_t m = mode_of(e);
    if (m == MM_FALL || m == MM_SUB_FALL) return true;
    return entity_is_vehicle(e) && e->ground_material == -1;
}
bool entity_is_flying(const entity* e)
{
    int32_t m = mode_of(e);
    return m == MM_FIGHTER || m == MM_ROBOT_FLY || m == MM_HOVER || m == MM_FREELOOKCAM || m == MM_DESCENT;
}
bool entity_is_moving_slow(const entity* e) { return mode_of(e) == MM_RUN && e->speed_mode == SPEED_SLOW; }
bool entity_is_moving_normal(const entity* e) { return mode_of(e) == MM_RUN && e->speed_mode == SPEED_NORMAL; }

bool entity_can_walk(const entity* e) { return class_has(e, ECF_WALK); }
bool entity_can_climb(const entity* e) { return class_has(e, ECF_CLIMB); }
bool entity_can_swim(const entity* e) { return class_has(e, ECF_SWIM); }
bool entity_can_crouch(const entity* e) { return class_has(e, ECF_CROUCH); }

void entity_set_movemode(entity* e, int32_t mode)
{
    e->mode = movemode_from_index(mode);
}

void entity_set_speed_mode(entity* e, int32_t mode)
{
    const entity_class* c = e->cls;
    if ((e->head.physics.flags & PF_LAUNCHED) != 0) mode = SPEED_NORMAL;
    else if (!Multiplayer_active && class_has(e, ECF_PROCESSED)) mode = SPEED_SLOW;
    if (mode < SPEED_SLOW || mode > SPEED_FAST || c == nullptr) return;
    float top = c->max_vel.current * e->speed_factor;
    if (mode == SPEED_SLOW) e->max_speed = top * c->slow_factor.current;
    else if (mode == SPEED_FAST) e->max_speed = top * c->fast_factor.current;
    else if (!Multiplayer_active) e->max_speed = top;
    else e->max_speed = e->bot != nullptr ? 7.0f + entity_bot_speed_value(e) * 0.01f : 8.0f;
    e->speed_mode = mode;
}
