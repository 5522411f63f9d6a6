// What the carve notes of its rooms' faces at the start, so that the later states look at the
// faces the cut can change (those near the cutter and those the carve makes) instead of
// walking every room whole. Faces away from the cutter keep their stamps and bounds throughout
// the carve; the start gives them the class the box test would.
#pragma once

#include <cstdint>

struct g_face;
struct g_room;

// On by default: a carve into the room the last carve cut, with nothing changed since, takes
// what that carve noted of the room instead of reading every face. Off, every start surveys
// the rooms whole. The hits count the starts that took the note.
extern bool G_carve_survey_memo;
int32_t carve_survey_memo_hits();

// False outside a carve, or when the start could not survey the rooms (a room named twice):
// then every state walks the rooms' lists.
bool carve_survey_ok();
// A face the carve added to a room: the run at the head of the room's list.
bool carve_face_new(const g_face* face);
// A face that was in the room when the carve started and still is.
bool carve_face_old_in(const g_face* face, const g_room* room);
// Of the room named r in the carve, in list order: the faces the start found meeting the
// cutter's box grown by the gap tolerance, and the others that a class can spread from.
int32_t carve_survey_near(int32_t r, g_face* const** out);
int32_t carve_survey_spreading(int32_t r, g_face* const** out);
// The faces away from the cutter, classed at the start by the box test, less those split since.
int32_t carve_survey_far_classed();
// Which of the carve's rooms this is, or -1.
int32_t carve_survey_room(const g_room* room);
// Whether the room's tree held its filed faces at the start as the carve's index needs, with the
// faces then unfiled, in list order. The carve files no face before its end and moves no
// bounds before its gap closing, so the verdict stands until then.
bool carve_survey_index(int32_t r, g_face* const** unfiled, int32_t* count);
