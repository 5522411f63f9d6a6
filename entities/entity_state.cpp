// The entity's movement state saved and put back as one record.
#include "entities/entity_state.h"

#include "entities/entity.h"
#include "objects/entity_move.h"
#include "objects/object.h"

// Copies an entity's movement state into a flat record and back, field by field. The values come
// from three places: the entity, the game object in its head and the motion record found through
// entity_motion_of. Saving and restoring must name the same fields, so a new one has to be added
// to both. The movement mode is kept as a pointer, so the mode must outlive the record.
void entity_state_save(const entity* e, entity_move_state* out)
{
    if (e == nullptr || out == nullptr) return;
    const game_object& o = e->head;
    const entity_motion* m = entity_motion_of(e);
    out->position = o.position;
    out->previous_position = o.previous_position;
    out->orientation = o.orientation;
    out->physics_position = o.physics.position;
    out->physics_orientation = o.physics.orientation;
    out->velocity = o.physics.velocity;
    out->rot_velocity = o.physics.rot_velocity;
    out->eye_orientation = e->eye_orientation;
    out->body_angles = e->body_angles;
    out->view_angles = e->view_angles;
    out->eye_angles = m->eye_angles;
    out->eye_rates = m->eye_rates;
    out->pending_turn = m->pending_turn;
    out->move_input = e->move_input;
    out->turn_input = e->turn_input;
    out->external_velocity = e->external_velocity;
    out->mode = e->mode;
    out->speed_mode = e->speed_mode;
    out->entity_flags = e->entity_flags;
    out->entity_flags2 = e->entity_flags2;
    out->max_speed = e->max_speed;
    out->fall_start_time = e->fall_start_time;
    out->fall_start_height = e->fall_start_height;
    out->stance_timer = e->stance_timer;
    out->pain_timer = e->pain_timer;
}

// Writes the pose, speeds, flags and timers directly but sends the position through
// obj_set_position, which needs the restored orientation and eye angles to be in place.
void entity_state_restore(entity* e, const entity_move_state* state)
{
    if (e == nullptr || state == nullptr) return;
    game_object& o = e->head;
    entity_motion* m = entity_motion_of(e);
    o.orientation = state->orientation;
    o.physics.orientation = state->physics_orientation;
    o.physics.velocity = state->velocity;
    o.physics.rot_velocity = state->rot_velocity;
    e->eye_orientation = state->eye_orientation;
    e->body_angles = state->body_angles;
    e->view_angles = state->view_angles;
    m->eye_angles = state->eye_angles;
    m->eye_rates = state->eye_rates;
    m->pending_turn = state->pending_turn;
    e->move_input = state->move_input;
    e->turn_input = state->turn_input;
    e->external_velocity = state->external_velocity;
    e->mode = state->mode;
    e->speed_mode = state->speed_mode;
    e->entity_flags = state->entity_flags;
    e->entity_flags2 = state->entity_flags2;
    e->max_speed = state->max_speed;
    e->fall_start_time = state->fall_start_time;
    e->fall_start_height = state->fall_start_height;
    e->stance_timer = state->stance_timer;
    e->pain_timer = state->pain_timer;
    // Position last: the box and the eye follow the restored pose.
    obj_set_position(&o, &state->position);
    // Written after obj_set_position so that the saved physics and previous positions stand,
    // whatever that call did to them. The previous position may differ from the current one, and
    // the record keeps both.
    o.physics.position = state->physics_position;
    o.previous_position = state->previous_position;
}
