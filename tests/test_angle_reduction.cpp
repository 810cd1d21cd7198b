// The blitter's angle reduction: the fast form must give the very float that
// adding or subtracting the period one single-precision step at a time gives,
// for every angle up to 2^27, at a cost that does not grow with the angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <vrell/draw/rotozoom_internal.h>

using namespace vrell;

namespace {

constexpr float LIMIT = 134217728.0f;  // 2^27

// The reduction done literally: while the angle is below 0 add the period,
// then while it is not below the period subtract it, rounding to single
// precision after every step. Its cost grows with the angle, and beyond 2^27
// it would never end: NaN for the angles it cannot reduce.
float rotozoom_reduce_angle_stepwise(float angle, double period = ROTOZOOM_ANGLE_PERIOD) {
    if (!(std::fabs(angle) <= LIMIT) || !(period > 4.0 && period <= 8.0)) return std::nanf("");
    while (angle < 0.0f) angle = static_cast<float>(static_cast<double>(angle) + period);
    while (static_cast<double>(angle) >= period) angle = static_cast<float>(static_cast<double>(angle) - period);
    return angle;
}

std::uint32_t bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// True when a - period falls exactly half-way between two floats.
bool step_is_tie(float a, double period) {
    const double exact = static_cast<double>(a) - period;
    const float rounded = static_cast<float>(exact);
    const float other = std::nextafter(rounded, exact > rounded ? INFINITY : -INFINITY);
    return std::fabs(exact - rounded) == std::fabs(other - exact);
}

// Walks the literal reduction from start down to its result and checks the
// fast reduction against it from every sampled point on the way: each of
// those points reduces to the same result. Points within 24 of a power of two
// are always checked, since that is where the step changes size. Returns the
// number of steps that were rounding ties.
int check_trajectory(float start, double period, int sample_every) {
    const float expected = rotozoom_reduce_angle_stepwise(start, period);
    EXPECT_EQ(bits(rotozoom_reduce_angle(start, period)), bits(expected)) << "start " << start;
    int ties = 0;
    int checked_failures = 0;
    std::int64_t index = 0;
    float a = start;
    const auto near_binade_edge = [](float v) {
        int e = 0;
        const float m = std::frexp(std::fabs(v), &e);  // |v| = m * 2^e, m in [0.5, 1)
        return std::ldexp(m - 0.5f, e) <= 24.0f || std::ldexp(1.0f - m, e) <= 24.0f;
    };
    while (a < 0.0f || static_cast<double>(a) >= period) {
        if ((index++ % sample_every == 0 || near_binade_edge(a)) && checked_failures < 5) {
            const float fast = rotozoom_reduce_angle(a, period);
            if (bits(fast) != bits(expected)) {
                ADD_FAILURE() << "angle " << a << " (from " << start << ", period " << period << "): fast " << fast
                              << ", stepwise " << expected;
                ++checked_failures;
            }
        }
        if (a < 0.0f) {
            ties += step_is_tie(-a, period);
            a = static_cast<float>(static_cast<double>(a) + period);
        } else {
            ties += step_is_tie(a, period);
            a = static_cast<float>(static_cast<double>(a) - period);
        }
    }
    EXPECT_EQ(bits(a), bits(expected));
    return ties;
}

TEST(AngleReduction, MatchesStepwiseAlongWholeTrajectoriesFromTheLimit) {
    // From +-2^27 the literal walk passes through every binade below it.
    for (const float start : {LIMIT, -LIMIT, 100000.0f, -100000.0f, 123456.789f})
        check_trajectory(start, ROTOZOOM_ANGLE_PERIOD, 997);
}

TEST(AngleReduction, MatchesStepwiseAtBinadeEdgesAndSmallAngles) {
    std::vector<float> angles = {0.0f, -0.0f, 1e-30f, -1e-30f, 6.2831850f, 6.2831855f, -6.2831855f};
    for (int e = -3; e <= 27; ++e) {
        const float edge = std::ldexp(1.0f, e);
        for (const float base : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, INFINITY), edge + 8.0f,
                                 edge - 8.0f, edge + 16.0f, edge + 7.0f}) {
            if (std::fabs(base) > LIMIT) continue;
            angles.push_back(base);
            angles.push_back(-base);
        }
    }
    // Multiples of the period, where the result lands next to 0 or the period.
    for (int k = 1; k < 2000000; k = k * 3 + 1) {
        const float m = static_cast<float>(k * ROTOZOOM_ANGLE_PERIOD);
        for (const float a : {m, std::nextafter(m, 0.0f), std::nextafter(m, INFINITY)}) {
            angles.push_back(a);
            angles.push_back(-a);
        }
    }
    for (const float a : angles)
        EXPECT_EQ(bits(rotozoom_reduce_angle(a)), bits(rotozoom_reduce_angle_stepwise(a))) << "angle " << a;
}

TEST(AngleReduction, MatchesStepwiseForSpreadAngles) {
    // Log-spread magnitudes from 2^-8 to 2^27, both signs, from a fixed seed.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 600; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int exponent = static_cast<int>((state >> 33) % 35) - 8;
        const float mantissa = 1.0f + static_cast<float>((state >> 8) & 0xFFFFFF) / 16777216.0f;
        float a = std::ldexp(mantissa, exponent);
        if (a > LIMIT) a = LIMIT;
        if ((state >> 62) & 1) a = -a;
        ASSERT_EQ(bits(rotozoom_reduce_angle(a)), bits(rotozoom_reduce_angle_stepwise(a))) << "angle " << a;
    }
}

TEST(AngleReduction, MatchesStepwiseThroughRoundingTies) {
    // 6.2831853 never lands exactly half-way between two floats; these
    // periods do, in many binades, and so exercise the tie rule of the fast
    // form (a tie rounds to even, so the first step of a run may differ).
    for (const double period : {6.5, 6.25, 7.5, 4.5, 5.5}) {
        int ties = 0;
        for (const float start : {16778216.0f, -16778216.0f, 9999999.0f, -9999999.0f, 65537.0f})
            ties += check_trajectory(start, period, 499);
        EXPECT_GT(ties, 0) << "period " << period << " met no tie";
    }
}

TEST(AngleReduction, EndsForAnglesTheStepsCannotReduce) {
    for (const float a : {std::nextafter(LIMIT, INFINITY), 1e30f, -1e30f, std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max()}) {
        const float reduced = rotozoom_reduce_angle(a);
        EXPECT_GE(reduced, 0.0f) << a;
        EXPECT_LT(static_cast<double>(reduced), ROTOZOOM_ANGLE_PERIOD) << a;
        EXPECT_TRUE(std::isnan(rotozoom_reduce_angle_stepwise(a))) << a;
    }
    EXPECT_TRUE(std::isnan(rotozoom_reduce_angle(INFINITY)));
    EXPECT_TRUE(std::isnan(rotozoom_reduce_angle(-INFINITY)));
    EXPECT_TRUE(std::isnan(rotozoom_reduce_angle(std::nanf(""))));
}

TEST(AngleReduction, SeveralAtATimeGiveWhatOneAtATimeGives) {
    // The angles of the tests above, in groups of four that mix lanes the
    // side-by-side form takes with lanes it leaves to the one-at-a-time form
    // (negative, beyond 2^27, not finite), and sizes past the last group.
    std::vector<float> angles = {0.0f, -0.0f, 1e-30f, 6.2831850f, 6.2831855f, 16.0f, 24.0f, 31.999998f, LIMIT};
    for (int e = -3; e <= 26; ++e) {
        const float edge = std::ldexp(1.0f, e);
        for (const float a : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, INFINITY), edge + 7.0f,
                              edge + 8.0f, edge + 9.0f, edge - 8.0f, std::ldexp(1.5f, e),
                              std::nextafter(2.0f * edge, 0.0f)})
            if (a >= 0.0f) angles.push_back(a);
    }
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int exponent = static_cast<int>((state >> 33) % 35) - 8;
        const float mantissa = 1.0f + static_cast<float>((state >> 8) & 0xFFFFFF) / 16777216.0f;
        angles.push_back(std::min(std::ldexp(mantissa, exponent), LIMIT));
        if (i % 97 == 0) angles.push_back(-angles.back());
        if (i % 389 == 0) angles.push_back(std::nanf(""));
        if (i % 211 == 0) angles.push_back(1e9f);
    }
    // And along one whole trajectory of the literal walk from 2^27.
    std::vector<float> walk;
    for (float a = LIMIT; static_cast<double>(a) >= ROTOZOOM_ANGLE_PERIOD;
         a = static_cast<float>(static_cast<double>(a) - ROTOZOOM_ANGLE_PERIOD))
        if (walk.size() < 200000 && (a < 4096.0f || std::fmod(a, 1021.0f) < 8.0f)) walk.push_back(a);
    const float expected = rotozoom_reduce_angle_stepwise(LIMIT);
    // Every path's side-by-side form (the vector paths may have their own).
    const RotozoomPath was = rotozoom_active_path();
    for (int p = 0; p < ROTOZOOM_PATH_COUNT; ++p) {
        const RotozoomPath path = static_cast<RotozoomPath>(p);
        if (rotozoom_use_path(path) != path) continue;
        for (const std::size_t size : {angles.size(), angles.size() - 1, std::size_t{3}, std::size_t{0}}) {
            std::vector<float> reduced(size, -1.0f);
            rotozoom_reduce_angles(std::span(angles.data(), size), reduced);
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(bits(reduced[i]), bits(rotozoom_reduce_angle(angles[i])))
                    << rotozoom_path_name(path) << ": angle " << angles[i] << " at " << i;
        }
        std::vector<float> reduced(walk.size());
        rotozoom_reduce_angles(walk, reduced);
        for (std::size_t i = 0; i < walk.size(); ++i)
            ASSERT_EQ(bits(reduced[i]), bits(expected)) << rotozoom_path_name(path) << ": angle " << walk[i];
    }
    rotozoom_use_path(was);
}

}  // namespace
