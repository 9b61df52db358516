#pragma once
// Base of every filter: holds the host through which all memory, progress, errors and
// parallel loops go, and the filter's place in its effect's chain of passes. A concrete filter
// adds run(pass, passCount) and its band callbacks; the callbacks know nothing of threads.

#include <algorithm>

#include "host/Iteration.h"
#include "host/QuorvaneHost.h"

namespace quorvane {

// Rows [first, last) of band k when `rows` rows are split into `bands` bands: each band takes
// floor(rows / bands) rows, the last one also the rest.
struct BandRows {
    int first = 0;
    int last = 0;
};

inline BandRows bandRows(int band, int bands, int rows)
{
    const int step = bands > 0 ? rows / bands : rows;
    BandRows b;
    b.first = band * step;
    b.last = band + 1 >= bands ? rows : b.first + step;
    return b;
}

class QuorvaneFilter : public IterationObject {
public:
    explicit QuorvaneFilter(QuorvaneHost* host = nullptr) : host(host) {}
    ~QuorvaneFilter() override = default;

    QuorvaneHost* host;
    int pass = 0;        // this filter's pass out of its effect's passCount
    int passCount = 1;

protected:
    // Stores the chain position a run(pass, passCount) was given.
    void setPass(int pass, int passCount)
    {
        this->pass = pass;
        this->passCount = passCount;
    }

    // Runs `callback` for each of `lines` indices (rows or columns) through the host's loop.
    template <class Filter>
    int iterateRows(int lines, int (Filter::*callback)(int, int, int))
    {
        return host->iterate(lines, this, iterationCallback(callback));
    }

    // The host's thread count limited to `lines` (and at least 1): the number of bands for
    // work in which every output pixel is computed alone. Work whose result depends on the
    // split (sums, running values) must split at fixed positions instead.
    int bandCount(int lines, int* bands)
    {
        int n = 1;
        const int result = host->threadCount(&n, std::max(lines, 1));
        *bands = std::clamp(n, 1, std::max(lines, 1));
        return result;
    }

    // Runs `callback(band, bands, threadIndex)` for each band of bandCount(lines); the callback
    // finds its rows with bandRows(band, bands, lines).
    template <class Filter>
    int iterateBands(int lines, int (Filter::*callback)(int, int, int))
    {
        int bands = 1;
        const int result = bandCount(lines, &bands);
        if (result != host->noError())
            return result;
        return host->iterate(bands, this, iterationCallback(callback));
    }

    // Progress of one line of a single-sub-pass filter: line + N × pass out of N × passCount.
    int reportRow(int line, int lines, int threadIndex)
    {
        return reportSubPass(line, lines, 0, 1, threadIndex);
    }

    // Progress of one line of sub-pass `subPass` of `subPasses` (for example the horizontal
    // and vertical halves of a blur): line + N × (subPasses × pass + subPass) out of
    // N × subPasses × passCount.
    int reportSubPass(int line, int lines, int subPass, int subPasses, int threadIndex)
    {
        return reportShare(line, lines, static_cast<long long>(subPasses) * pass + subPass,
                           static_cast<long long>(subPasses) * passCount, threadIndex);
    }

    // Progress of one line of share `share` of `shares` equal shares of N lines each:
    // line + N × share out of N × shares (reportSubPass is the usual case; a filter whose
    // halves count as passes of their own names the shares itself).
    int reportShare(long long line, long long lines, long long share, long long shares,
                    int threadIndex)
    {
        const long long done = line + lines * share;
        const long long total = lines * shares;
        return host->progress(static_cast<int>(std::clamp<long long>(done, -0x7fffffff, 0x7fffffff)),
                              static_cast<int>(std::clamp<long long>(total, 0, 0x7fffffff)),
                              threadIndex);
    }

    // Runs `callback(line, lines, threadIndex)` for every line 0 … lines − 1 in fixed steps of
    // `linesPerStep` lines through the host's loop; after each step calls report(line) for the
    // step's lines in order on the calling thread, stopping at the first refusal. The steps do
    // not depend on the thread count; a callback that needs scratch space per line in work
    // finds its slot as stepSlot(line, linesPerStep).
    template <class Filter, class Report>
    int iterateInSteps(int lines, int linesPerStep, int (Filter::*callback)(int, int, int),
                       Report&& report)
    {
        stepCallback_ = iterationCallback(callback);
        stepLines_ = lines;
        for (int first = 0; first < lines; first += linesPerStep) {
            const int count = std::min(linesPerStep, lines - first);
            stepFirst_ = first;
            int result = host->iterate(count, this, iterationCallback(&QuorvaneFilter::stepItem));
            if (stopped(result))
                return result;
            for (int i = 0; i < count; ++i) {
                result = report(first + i);
                if (stopped(result))
                    return result;
            }
        }
        return host->noError();
    }

    // The place of `line` within its step of iterateInSteps: 0 … linesPerStep − 1.
    static int stepSlot(int line, int linesPerStep) { return line % linesPerStep; }

    // True when `result` is an error that must stop the filter.
    bool stopped(int result) { return result != host->noError(); }

private:
    int stepItem(int index, int, int threadIndex)
    {
        return (this->*stepCallback_)(stepFirst_ + index, stepLines_, threadIndex);
    }

    IterationCallback stepCallback_ = nullptr;
    int stepFirst_ = 0;
    int stepLines_ = 0;
};

} // namespace quorvane
