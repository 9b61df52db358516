// Retrozoom rendering one 3840 × 2160 frame through the simulated host's smart render on 2
// host threads, flat and with a tilted plane, at anti-aliasing 1 and 3 and each depth; next
// to it OpenCV's bilinear perspective warp of the same frame on 2 threads, through the same
// projective map (traced from the effect's geometry at four points), repeating the picture.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hostsim/testing/BenchmarkFrames.h"
#include "hostsim/testing/OpenCvFrames.h"
#include "tests/RetrozoomReference.h"

namespace quorvane {
namespace {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using namespace hostsim::bench;

constexpr A_long kDirectionId = 3;
constexpr A_long kPlaneId = 14;
constexpr A_long kZAxisId = 15;
constexpr A_long kAntiAliasingId = 23;

// The frame's settings: the defaults (size 0.75, repeated picture, falloff 0.2) turned by
// 20 degrees, on a plane tilted by `plane` degrees about an axis turned by 15.
retrozoomtest::Settings frameSettings(double plane)
{
    retrozoomtest::Settings s;
    s.centreX = kWidth / 2.0;
    s.centreY = kHeight / 2.0;
    s.direction = 20;
    s.plane = plane;
    s.zAxis = 15;
    return s;
}

// args: depth, anti-aliasing, plane tilt in degrees.
void BM_RetrozoomFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const retrozoomtest::Settings settings = frameSettings(static_cast<double>(state.range(2)));
    const HostImage source = rampFrame(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest&) {
        sim.setAngle(sim.indexOfId(kDirectionId), settings.direction);
        sim.setAngle(sim.indexOfId(kPlaneId), settings.plane);
        sim.setAngle(sim.indexOfId(kZAxisId), settings.zAxis);
        sim.setInt(sim.indexOfId(kAntiAliasingId), static_cast<A_long>(state.range(1)));
    });
}

BENCHMARK(BM_RetrozoomFrame)
    ->ArgNames({"depth", "aa", "plane"})
    ->ArgsProduct({{8, 16, 32}, {1, 3}, {0, 60}})
    ->Apply(wallTiming);

// The output-to-picture map of the frame as a homography, from four output points whose rays
// meet the plane.
cv::Mat frameHomography(double plane)
{
    const retrozoomtest::Settings s = frameSettings(plane);
    const retrozoomtest::OutputFrame out;
    const cv::Point2f outputPoints[] = {{400, 1500}, {3400, 1500}, {3400, 2100}, {400, 2100}};
    cv::Point2f picturePoints[4];
    for (int n = 0; n < 4; ++n) {
        double X = 0, Y = 0, t = 0;
        retrozoomtest::referencePosition(s, kWidth, kHeight, out, outputPoints[n].x,
                                         outputPoints[n].y, X, Y, t);
        picturePoints[n] = cv::Point2f(static_cast<float>(X), static_cast<float>(Y));
    }
    return cv::getPerspectiveTransform(outputPoints, picturePoints);
}

// The peer: a bilinear perspective warp of four channels through the frame's map, repeating
// the picture beyond its borders, on as many threads as the host offers. args: depth, plane.
void BM_OpenCvWarpPerspective(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int type = openCvType(depth);
    cv::Mat source(kHeight, kWidth, type);
    cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(fullScale(depth)));
    cv::Mat output(kHeight, kWidth, type);
    const cv::Mat homography = frameHomography(static_cast<double>(state.range(1)));
    const int previous = cv::getNumThreads();
    cv::setNumThreads(kThreads);
    for (auto _ : state) {
        cv::warpPerspective(source, output, homography, output.size(),
                            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(previous);
}

BENCHMARK(BM_OpenCvWarpPerspective)
    ->ArgNames({"depth", "plane"})
    ->ArgsProduct({{8, 16, 32}, {0, 60}})
    ->Apply(wallTiming);

} // namespace
} // namespace quorvane
