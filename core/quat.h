// Rotations as unit quaternions (quat: x, y, z, w, vector part first) and their compressed
// animation form (cquat: four int16 with 1.0 = 16383), with conversions to and from matrix3,
// products, log/exp, slerp and squad. Allocation-free; normalising a zero quaternion leaves it.
#pragma once

#include <cstdint>

#include "core/matrix.h"

struct quat {
    float x, y, z, w;
};

struct cquat {
    int16_t x, y, z, w;
};

constexpr int CQUAT_ONE = 16383;

extern const quat Quat_identity;    // (0, 0, 0, 1)
extern const cquat Cquat_identity;  // (0, 0, 0, 16383)

void quat_identity(quat* q);
void quat_set_identity(quat* q);
void quat_set(quat* q, float x, float y, float z, float w);
void cquat_init(cquat* q);  // raw (0, 0, 0, 1), not the identity
void cquat_set(cquat* q, int16_t x, int16_t y, int16_t z, int16_t w);
void cquat_from_quat(cquat* c, const quat* q);  // × 16383, truncated toward zero

void quat_from_matrix(quat* q, const matrix3* m);
void quat_from_matrix_normalized(quat* q, const matrix3* m);
void quat_to_matrix(const quat* q, matrix3* m);
void quat_to_transform(const quat* q, matrix43* xf);  // the rotation and a zero origin

void quat_multiply(const quat* a, quat* out, const quat* b);  // out = a × b
void cquat_multiply(const cquat* a, cquat* out, const cquat* b);
float quat_dot(const quat* a, const quat* b);
float cquat_dot(const cquat* a, const cquat* b);

void quat_normalize(quat* q);
void quat_normalized_copy(const quat* q, quat* out);
void cquat_normalize(cquat* q);
void cquat_normalized_copy(const cquat* q, cquat* out);
void quat_conjugate(const quat* q, quat* out);
void quat_conjugate_self(quat* q);
void cquat_conjugate(const cquat* q, cquat* out);
void cquat_conjugate_self(cquat* q);

void quat_log(const quat* q, quat* out);
void quat_log_self(quat* q);
void cquat_log(const cquat* q, cquat* out);
void cquat_log_self(cquat* q);
void quat_exp(const quat* v, quat* out);  // from the vector part (x, y, z)
void quat_exp_self(quat* q);
void cquat_exp(const cquat* v, cquat* out);
void cquat_exp_self(cquat* q);

// t wraps into [0, 1]; the shorter of the two paths is taken; a result w of exactly 0 becomes
// 0.000001 (1 in raw units for the compressed form).
void quat_slerp(quat* out, const quat* a, const quat* b, float t);
void cquat_slerp(cquat* out, const cquat* a, const cquat* b, float t);
void quat_squad(quat* out, const quat* q1, const quat* s1, const quat* s2, const quat* q2, float t);
void cquat_squad(quat* out, const cquat* q1, const cquat* s1, const cquat* s2, const cquat* q2, float t);
void quat_log_relative(quat* out, const quat* a, const quat* b);
void cquat_log_relative(cquat* out, const cquat* a, const cquat* b);
