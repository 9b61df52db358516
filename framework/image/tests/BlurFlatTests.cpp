// A mean of equal values is that value: uniform pictures through each blur at every depth. With
// gamma correction off they come back exactly (and any picture at radius 0 too); with it on,
// exactly as a one-pixel window gives them. The masked blur keeps that far down a long picture,
// where a single-precision summed-area table loses the low bits.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/MaskedQuadsoftFilter.h"
#include "image/blur/QuadsoftFilter.h"
#include "image/tests/BlurTestSupport.h"

namespace quorvane {
namespace {

using test::channelOf;
using test::CountingHost;
using test::TestImage;

enum class Blur { Plain, Masked, Aberrated };
const Blur kBlurs[] = {Blur::Plain, Blur::Masked, Blur::Aberrated};

const char* nameOf(Blur b)
{
    return b == Blur::Plain ? "plain" : b == Blur::Masked ? "masked" : "aberrated";
}

// Runs one blur as Quadsoft configures it (tables at 8/16-bit for the plain blur). The masked
// blur's map is black and its focus 1, so its radius is the full one.
template <class Array>
void blur(Blur which, const TestImage<Array>& source, TestImage<Array>& destination, double radius, bool gamma,
          double radiusY = -1)
{
    CountingHost host;
    TestImage<Array> map(source.width(), source.height());
    map.fill(Array::MAX, 0, 0, 0);
    int result = -1;
    auto configure = [&](auto& f) {
        f.source = source.array();
        f.destination = destination.array();
        f.radiusX = radius;
        f.radiusY = radiusY < 0 ? radius : radiusY;
        f.gamma = gamma;
    };
    if (which == Blur::Plain) {
        QuadsoftFilter<Array, Array::pixel_type::isInteger ? 0 : 1> f(&host);
        configure(f);
        result = f.run(0, 1);
    } else if (which == Blur::Masked) {
        MaskedQuadsoftFilter<Array> f(&host);
        configure(f);
        f.map = map.array();
        f.focus = 1;
        result = f.run(0, 1);
    } else {
        AbberationBlurFilter<Array> f(&host);
        configure(f);
        result = f.run(0, 1);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.live, 0);
}

// The first pixel where two pictures differ in any channel by more than `units` steps of the
// channel type (0: any difference), or "" when none does.
template <class Array>
std::string firstDifference(const TestImage<Array>& actual, const TestImage<Array>& expected, int units = 0)
{
    using Channel = typename Array::channel_type;
    auto step = [](double v) {
        const Channel c = static_cast<Channel>(v);
        return static_cast<double>(std::nextafter(c, std::numeric_limits<Channel>::max())) - v;
    };
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(channelOf(actual.at(x, y), c) - channelOf(expected.at(x, y), c)) >
                    units * step(std::fabs(channelOf(expected.at(x, y), c))))
                    return "at " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                           ": " + std::to_string(channelOf(actual.at(x, y), c)) + " instead of " +
                           std::to_string(channelOf(expected.at(x, y), c));
    return "";
}

// The aberrated blur keeps its linear, premultiplied rows in single precision between its two
// passes, so at float depth its results may round one step away; the integer depths are exact.
template <class Array>
int floatStepsAllowed(Blur which)
{
    return !Array::pixel_type::isInteger && which == Blur::Aberrated ? 1 : 0;
}

template <class Array>
class BlurFlat : public ::testing::Test {};
TYPED_TEST_SUITE(BlurFlat, test::Depths);

// Uniform values, opaque and half transparent, straight and premultiplied.
template <class Array>
std::vector<TestImage<Array>> uniformPictures(int width, int height)
{
    constexpr double MAX = Array::MAX;
    const bool integer = Array::pixel_type::isInteger;
    const double grey = integer ? std::floor(MAX * 200 / 255) : 200.0 / 255;
    const double half = integer ? std::floor(MAX / 2) : 0.5;
    std::vector<TestImage<Array>> pictures;
    for (bool premultiplied : {false, true}) {
        for (double alpha : {MAX, half}) {
            TestImage<Array> p(width, height, premultiplied);
            const double colour = premultiplied ? (integer ? std::floor(grey * alpha / MAX) : grey * alpha / MAX) : grey;
            p.fill(alpha, colour, integer ? std::floor(colour / 3) : colour / 3, colour);
            pictures.push_back(std::move(p));
        }
    }
    return pictures;
}

TYPED_TEST(BlurFlat, GammaOffUniformPicturesComeBackExactly)
{
    for (Blur which : kBlurs)
        for (const TestImage<TypeParam>& source : uniformPictures<TypeParam>(9, 6))
            for (double radius : {0.0, 0.5, 1.0, 2.7, 3.0, 9.0, 10.0, 15.0, 40.0}) {
                TestImage<TypeParam> out(9, 6, source.array().premultiplied);
                blur(which, source, out, radius, false);
                EXPECT_EQ(firstDifference(out, source), "") << nameOf(which) << " radius " << radius;
            }
}

TYPED_TEST(BlurFlat, GammaOffRadiusZeroGivesThePictureBack)
{
    std::mt19937 random(8);
    for (Blur which : kBlurs)
        for (bool premultiplied : {false, true}) {
            TestImage<TypeParam> source(11, 7, premultiplied);
            source.randomise(random, false);
            TestImage<TypeParam> out(11, 7, premultiplied);
            blur(which, source, out, 0, false);
            EXPECT_EQ(firstDifference(out, source, floatStepsAllowed<TypeParam>(which)), "")
                << nameOf(which) << " premultiplied " << premultiplied;
        }
}

// With gamma on, each level through a blur of any radius equals that level through a window of
// one pixel: every 8-bit level, a spread of 16-bit and float levels. One level per row and a
// horizontal window only, so each row is a uniform picture to the blur.
TYPED_TEST(BlurFlat, GammaOnUniformPicturesMatchTheOnePixelWindow)
{
    constexpr int MAX = TypeParam::MAX;
    std::vector<double> levels;
    if (MAX == 255)
        for (int v = 0; v <= 255; ++v)
            levels.push_back(v);
    else if (MAX == 32768)
        for (int v = 0; v <= 32768; v += 61)
            levels.push_back(v);
    else
        for (int v = 0; v <= 256; ++v)
            levels.push_back(v / 256.0);
    const int rows = static_cast<int>(levels.size());
    for (Blur which : kBlurs)
        for (bool premultiplied : {false, true}) {
            TestImage<TypeParam> source(6, rows, premultiplied);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 6; ++x)
                    source.set(x, y, MAX, levels[y], levels[y], levels[y]);
            TestImage<TypeParam> one(6, rows, premultiplied);
            blur(which, source, one, 0, true);
            for (double radius : {1.0, 3.0, 10.0}) {
                TestImage<TypeParam> out(6, rows, premultiplied);
                blur(which, source, out, radius, true, 0);
                EXPECT_EQ(firstDifference(out, one, floatStepsAllowed<TypeParam>(which)), "")
                    << nameOf(which) << " radius " << radius;
            }
        }
}

// A flat opaque picture 131072 pixels long: far along it the table entries reach 2^25 units of
// 8-bit alpha and more, where single precision kept only every fourth unit.
TYPED_TEST(BlurFlat, MaskedBlurStaysFlatFarAlongALongPicture)
{
    constexpr double MAX = TypeParam::MAX;
    const bool integer = TypeParam::pixel_type::isInteger;
    const double grey = integer ? std::floor(MAX * 200 / 255) : 200.0 / 255;
    for (bool gamma : {false, true}) {
        TestImage<TypeParam> source(131072, 1);
        source.fill(MAX, grey, grey, grey);
        TestImage<TypeParam> one(1, 1);
        TestImage<TypeParam> single(1, 1);
        single.fill(MAX, grey, grey, grey);
        blur(Blur::Masked, single, one, 0, gamma);
        TestImage<TypeParam> out(131072, 1);
        blur(Blur::Masked, source, out, 1.5, gamma);
        TestImage<TypeParam> expected(131072, 1);
        for (int x = 0; x < 131072; ++x)
            expected.set(x, 0, channelOf(one.at(0, 0), 0), channelOf(one.at(0, 0), 1), channelOf(one.at(0, 0), 2),
                         channelOf(one.at(0, 0), 3));
        EXPECT_EQ(firstDifference(out, expected), "") << "gamma " << gamma;
    }
}

} // namespace
} // namespace quorvane
