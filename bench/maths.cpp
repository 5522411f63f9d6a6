// Hot maths paths: box and sphere tests, segment-box, outcodes and matrix products, per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/intersect.h"
#include "core/matrix.h"
#include "core/random.h"

namespace {

// Two boxes that also serve as raw points: the segment tests use min_b and max_b as end points,
// and the sphere tests use the corners as centres.
struct box_pair {
    vector3 min_a, max_a, min_b, max_b;
};

std::vector<box_pair> make_boxes(int n)
{
    // The fixed seed gives every benchmark here the same boxes on every run, so their figures can
    // be compared.
    zq2::srand(17);
    std::vector<box_pair> boxes(n);
    for (auto& b : boxes) {
        b.min_a = {rand_float(-10, 10), rand_float(-10, 10), rand_float(-10, 10)};
        // The extents are added to the minimum and are not negative, so min never exceeds max on
        // an axis. Corners start within 10 of the origin and the sides reach 5, which gives a mix
        // of overlapping and separate pairs.
        b.max_a = {b.min_a.x + rand_float(0, 5), b.min_a.y + rand_float(0, 5), b.min_a.z + rand_float(0, 5)};
        b.min_b = {rand_float(-10, 10), rand_float(-10, 10), rand_float(-10, 10)};
        b.max_b = {b.min_b.x + rand_float(0, 5), b.min_b.y + rand_float(0, 5), b.min_b.z + rand_float(0, 5)};
    }
    return boxes;
}

void BM_box_box(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    for (auto _ : state) {
        // 1024 is a power of two, so the mask wraps the index without a division: 1024 & 1023 is
        // 0. The mask and the count passed to make_boxes must change together.
        const box_pair& b = boxes[i++ & 1023];
        benchmark::DoNotOptimize(intersect_box_box(&b.min_a, &b.max_a, &b.min_b, &b.max_b));
    }
}
BENCHMARK(BM_box_box);

void BM_box_outcode(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    for (auto _ : state) {
        const box_pair& b = boxes[i++ & 1023];
        // Only one corner of the second box is used, as the point that is classified against the
        // first.
        benchmark::DoNotOptimize(box_outcode(&b.min_a, &b.max_a, &b.min_b));
    }
}
BENCHMARK(BM_box_outcode);

void BM_segment_box(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    vector3 hit;
    for (auto _ : state) {
        const box_pair& b = boxes[i++ & 1023];
        // The segment is the diagonal of the second box, so it is never longer than about 8.7, the
        // diagonal of a cube of side 5.
        benchmark::DoNotOptimize(intersect_segment_box(&b.min_a, &b.max_a, &b.min_b, &b.max_b, &hit));
    }
}
BENCHMARK(BM_segment_box);

void BM_segment_box_face(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    vector3 hit, normal;
    float t;
    for (auto _ : state) {
        const box_pair& b = boxes[i++ & 1023];
        benchmark::DoNotOptimize(
            intersect_segment_box_face(&b.min_a, &b.max_a, &b.min_b, &b.max_b, &hit, &normal, &t));
    }
}
BENCHMARK(BM_segment_box_face);

void BM_spheres_overlap(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    for (auto _ : state) {
        const box_pair& b = boxes[i++ & 1023];
        // With radii 3 and 4 the spheres meet when their centres are within 7 of each other, so
        // the random centres give both answers.
        benchmark::DoNotOptimize(intersect_spheres_overlap(&b.min_a, &b.min_b, 3.0f, 4.0f));
    }
}
BENCHMARK(BM_spheres_overlap);

void BM_segment_sphere(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    size_t i = 0;
    vector3 hit;
    for (auto _ : state) {
        const box_pair& b = boxes[i++ & 1023];
        // The segment ends at max_b, which is at most about 8.7 from the centre min_b, so a good
        // share of the segments come close to the sphere.
        benchmark::DoNotOptimize(intersect_segment_sphere(&hit, &b.min_a, &b.max_b, &b.min_b, 3.0f));
    }
}
BENCHMARK(BM_segment_sphere);

void BM_ray_sphere(benchmark::State& state)
{
    auto boxes = make_boxes(1024);
    // The directions are worked out before the loop, so their cost stays out of the figure.
    std::vector<line> rays(1024);
    for (size_t k = 0; k < rays.size(); k++) {
        rays[k].origin = boxes[k].min_a;
        vector_direction_to(&rays[k].dir, &boxes[k].max_b, &boxes[k].min_a);
    }
    size_t i = 0;
    vector3 hit;
    float t;
    for (auto _ : state) {
        size_t k = i++ & 1023;
        benchmark::DoNotOptimize(intersect_ray_sphere(&hit, &t, &rays[k], 30.0f, &boxes[k].min_b, 3.0f));
    }
}
BENCHMARK(BM_ray_sphere);

void BM_matrix_from_angles(benchmark::State& state)
{
    matrix3 m;
    float a = 0.0f;
    for (auto _ : state) {
        matrix_from_angles(&m, a, 0.3f, 1.2f);
        benchmark::DoNotOptimize(m);
        // Changing one angle each pass keeps the compiler from computing the matrix once and
        // reusing it.
        a += 0.001f;
    }
}
BENCHMARK(BM_matrix_from_angles);

void BM_transform_multiply(benchmark::State& state)
{
    matrix43 a, b, out;
    matrix_from_angles(&a.rot, 0.2f, 0.1f, 0.7f);
    matrix_from_angles(&b.rot, -0.4f, 0.5f, 2.0f);
    a.origin = {1, 2, 3};
    b.origin = {-4, 5, 6};
    for (auto _ : state) {
        transform_multiply(&out, &a, &b);
        benchmark::DoNotOptimize(out);
        // Makes the compiler assume that memory has been read and changed, so the product has to
        // be stored on each pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_transform_multiply);

// The 3x3 product that composes the view's local frame.
void BM_matrix_multiply(benchmark::State& state)
{
    matrix3 a, b, out;
    matrix_from_angles(&a, 0.2f, 0.1f, 0.7f);
    matrix_from_angles(&b, -0.4f, 0.5f, 2.0f);
    for (auto _ : state) {
        // The output is the middle argument here, whereas transform_multiply takes it first.
        matrix_multiply(&a, &out, &b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_matrix_multiply);

void BM_vector_mul_matrix(benchmark::State& state)
{
    matrix3 m;
    matrix_from_angles(&m, 0.2f, 0.1f, 0.7f);
    vector3 v = {1, 2, 3};
    for (auto _ : state) {
        // Each pass rotates the result of the last, so the calls form a chain and cannot overlap.
        // A rotation keeps the length, so the values neither grow nor fade apart from rounding.
        vector_mul_matrix_inplace(&v, &m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_vector_mul_matrix);

void BM_matrix_invert(benchmark::State& state)
{
    // The determinant is 2 * (12 - 0) - 1 * (0 - 1) = 25, so an inverse exists. The rows are not
    // unit length, so transposing would not give it.
    matrix3 m = {{2, 1, 0}, {0, 3, 1}, {1, 0, 4}}, out;
    for (auto _ : state) {
        matrix_invert(&m, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_matrix_invert);

}  // namespace
