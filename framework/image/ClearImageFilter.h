/*
 * Zeroes a destination image row by row through the host's loop; memset clears each row's whole
 * pixel width, weight channel included, so integer and float channels all read 0.
 */
#pragma once
// Sets every pixel of an image (four or five channels) to zero bytes.

#include <cstring>

#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"

namespace quorvane {

template <class DestinationArray>
class ClearImageFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;

    DestinationArray destination;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(destination.height, &ClearImageFilter::processRow);
    }

    int processRow(int row, int count, int threadIndex)
    {
        const int result = host->noError();
        // With no pixel memory, the row counts as done and no progress is reported.
        if (!destination.data)
            return result;
        std::memset(destination.row(row), 0,
                    static_cast<std::size_t>(destination.width) *
                        sizeof(typename DestinationArray::pixel_type));
        return reportRow(row, count, threadIndex);
    }
};

} // namespace quorvane
