#pragma once
// The benchmark frame handed to an OpenCV peer (benchmarks that link OpenCV only).

#include <cstddef>

#include <opencv2/core.hpp>

#include "hostsim/HostImage.h"

namespace quorvane::hostsim::bench {

// The four-channel OpenCV type of a depth.
inline int openCvType(int depth) { return depth == 8 ? CV_8UC4 : depth == 16 ? CV_16UC4 : CV_32FC4; }

// The host image seen as an OpenCV matrix (no copy: it lives as long as the image).
inline cv::Mat openCvView(const HostImage& image)
{
    return cv::Mat(image.height(), image.width(), openCvType(image.depth()), image.view().data,
                   static_cast<std::size_t>(image.rowBytes()));
}

} // namespace quorvane::hostsim::bench
