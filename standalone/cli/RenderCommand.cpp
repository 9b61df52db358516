/*
 * Carries out one render command: it resolves the effect, plans the frames, chooses the pixel
 * depths, opens one effect session and renders each frame into its own output file. RenderJob::run
 * calls planFrames, chooseDepth, checkPathAndDepth, loadInput, setUp and applySettings in that
 * order, because each step reads state the one before it fills: the frame list, the render and
 * file depths, and the first source image, whose size sets the layer dimensions. chooseDepth and
 * loadInput share scratch_, so the first input frame is read only once. Each frame is written
 * through a PendingOutput that is committed only after an uninterrupted render and write.
 */
#include "RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sys/stat.h>

#include "CommandErrors.h"
#include "ControlValues.h"
#include "EffectSession.h"
#include "FileSamples.h"
#include "FrameSequence.h"
#include "HandlePool.h"
#include "ImageFile.h"
#include "MessageText.h"
#include "Interrupt.h"
#include "PendingOutput.h"
#include "ProgressBar.h"
#include "RenderSettings.h"
#include "SampleFrame.h"

namespace quorvane {

namespace {

struct Assignment {
    std::string name;
    std::string value;
};

// Splits at the first '=', so the value may itself contain '='. An empty name throws, while an
// empty value is allowed: "radius=" gives {"radius", ""}.
Assignment splitAssignment(const std::string& text, const char* option, const char* what)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError(std::string(option) + " " + shortened(text) + ": expected NAME=" + what);
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// Any path that stat succeeds on counts, directories included.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void warn(const std::string& text)
{
    std::fprintf(stderr, "quorvane: warning: %s\n", text.c_str());
}

// control points into the session's control list, so it is valid only while that session lives.
// image holds the last frame read, so a still file is read only once.
struct LayerInput {
    const ControlInfo* control;
    FramePattern file;
    ImageBuffer image;
};

class RenderJob {
public:
    explicit RenderJob(const RenderOptions& options) : options_(options), output_(options.output) {}
    int run();

private:
    void planFrames();
    void chooseDepth();
    void checkPathAndDepth() const;
    void applySettings(EffectSession& session);
    void renderFrame(EffectSession& session, long frame, std::size_t position);
    void loadInput(long frame);
    void read(const std::string& path, ImageBuffer& image);
    void readAtDepth(const std::string& path, ImageBuffer& image);
    void writeResult(const std::string& target, PendingOutput& pending);
    std::string describeFrame(long frame) const;

    // Held by reference, so the options must outlive the job; runRender keeps them alive for the
    // whole run.
    const RenderOptions& options_;
    EffectLocation location_;
    FramePattern output_;
    std::optional<FramePattern> input_;
    std::vector<long> frames_;
    // Stays 1 for a single image. planFrames sets it for a sequence.
    long durationFrames_ = 1;   // the layer's duration, in frames
    bool sequence_ = false;
    Downsample downsample_;
    PF_RationalScale pixelAspect_{1, 1};
    hostsim::RenderPath path_ = hostsim::RenderPath::Smart;
    int depth_ = 8;       // the render's
    int fileDepth_ = 8;   // the output file's
    std::set<std::string> warned_;
    // -1 means scratch_ holds no frame that was read ahead.
    long scratchFrame_ = -1;   // the frame scratch_ holds, read ahead to learn the depth
    ImageBuffer source_, result_, scratch_;
    std::vector<LayerInput> layers_;
    std::unique_ptr<ProgressBar> progress_;
};

void RenderJob::planFrames()
{
    if (options_.input) {
        if (options_.input->empty())
            throw UsageError("--input is empty (leave -i out to render the built-in sample frame)");
        input_.emplace(*options_.input);
    }
    if (options_.output.empty())
        throw UsageError("--output is empty");
    // Only --frames makes a sequence. Otherwise the job renders a single frame, numbered 0.
    sequence_ = options_.frames.has_value();
    if (!sequence_) {
        if (output_.hasPattern() || (input_ && input_->hasPattern()))
            throw UsageError("a file name has a frame pattern (#### or %04d): say which frames with --frames");
        if (!options_.shard.empty())
            throw UsageError("--shard splits a frame range: give --frames too");
        frames_ = {0};
        return;
    }
    if (!output_.hasPattern())
        throw UsageError("--frames needs a frame pattern in the output name (#### or %04d), such as out.####.png");
    frames_ = parseFrameList(*options_.frames);
    // Every shard of a job sees the layer's whole duration: up to the largest frame listed.
    durationFrames_ = *std::max_element(frames_.begin(), frames_.end()) + 1;
    if (!options_.shard.empty())
        frames_ = shardOf(frames_, options_.shard);
}

// Reads an input file, saying once what it ignores.
void RenderJob::read(const std::string& path, ImageBuffer& image)
{
    std::vector<std::string> warnings;
    readImage(path, image, &warnings);
    // warned_ lasts for the whole job, so a warning repeated on every frame is printed once.
    for (const std::string& warning : warnings)
        if (warned_.insert(warning).second)
            warn(warning);
}

// Reads `path` into `image` at the render depth, converting when the file has another depth.
void RenderJob::readAtDepth(const std::string& path, ImageBuffer& image)
{
    // The file goes into scratch_ first. At equal depth, a swap hands the pixels to image without
    // copying them.
    read(path, scratch_);
    if (scratch_.depth() == depth_)
        std::swap(image, scratch_);
    else
        image = convertDepth(scratch_, depth_);
}

// The render depth: --depth, else the input's; the sample frame renders at 8 bits, or in
// float when the output is EXR. Without --depth, a format that cannot hold the render depth
// is written at the nearest depth it holds (EXR float, PNG 16-bit), with a note.
void RenderJob::chooseDepth()
{
    const auto format = formatFromExtension(options_.output);
    if (input_) {
        // Reads the first frame to learn its depth and records which frame scratch_ holds, so
        // loadInput does not read it again.
        read(input_->forFrame(frames_.front()), scratch_);
        scratchFrame_ = frames_.front();
        depth_ = options_.depth.value_or(scratch_.depth());
    } else {
        depth_ = options_.depth.value_or(format == ImageFormat::Exr ? 32 : 8);
    }
    fileDepth_ = depth_;
    // Returns early when --depth was given, the format is unknown, or the format holds the render
    // depth. Otherwise, for example, a float render into a non-EXR format is written at 16 bits.
    if (options_.depth || !format || formatHoldsDepth(*format, depth_))
        return;
    fileDepth_ = *format == ImageFormat::Exr ? 32 : 16;
    const auto depthName = [](int depth) { return depth == 32 ? std::string("float") : std::to_string(depth) + "-bit"; };
    std::fprintf(stderr, "quorvane: note: %s holds no %s pixels: the %s render is written as %s%s\n",
                 formatName(*format), depthName(depth_).c_str(), depthName(depth_).c_str(),
                 depthName(fileDepth_).c_str(), fileDepth_ == 16 ? " (values held to 0..1)" : "");
}

void RenderJob::checkPathAndDepth() const
{
    // The output name is checked against the file depth, which can differ from the render depth.
    if (const std::string problem = outputProblem(options_.output, fileDepth_); !problem.empty())
        throw UsageError(problem);
    if (path_ == hostsim::RenderPath::Legacy && depth_ == 32)
        throw UsageError("the legacy render has no float pixels: use --depth 8 or 16, or --render smart");
}

// The source of a frame at the render depth; a still input or the sample frame is read once.
void RenderJob::loadInput(long frame)
{
    if (!input_) {
        if (source_.empty())
            source_ = sampleFrame(depth_);
        return;
    }
    // A still input with a loaded source is kept for every frame.
    if (!source_.empty() && !input_->hasPattern())
        return;
    // Reuses the frame chooseDepth read ahead. Resetting scratchFrame_ means every later frame is
    // read from its file.
    if (scratchFrame_ != frame)
        read(input_->forFrame(frame), scratch_);
    scratchFrame_ = -1;
    if (scratch_.depth() == depth_)
        std::swap(source_, scratch_);
    else
        source_ = convertDepth(scratch_, depth_);
}

void RenderJob::applySettings(EffectSession& session)
{
    // Control values get the full-resolution layer size, the source size times the downsample
    // factor, for example 960 × 540 at factor 2 gives 1920 × 1080.
    const int layerWidth = source_.width() * downsample_.x;
    const int layerHeight = source_.height() * downsample_.y;
    std::vector<std::string> warnings;
    for (const std::string& text : options_.sets) {
        const Assignment a = splitAssignment(text, "--set", "VALUE");
        const ControlInfo& control = findControl(session.controls(), a.name, location_.name);
        const ParsedValue value = parseControlValue(control, a.value, layerWidth, layerHeight, warnings);
        applyControlValue(session.host(), control, value);
    }
    // These warnings are printed after all the --set values are applied, without the warned_
    // check.
    for (const std::string& warning : warnings)
        warn(warning);
    for (const std::string& text : options_.layers) {
        const Assignment a = splitAssignment(text, "--layer", "FILE");
        const ControlInfo& control = findControl(session.controls(), a.name, location_.name);
        if (control.kind != ControlKind::Layer)
            throw UsageError("--layer " + a.name + ": " + displayName(control) +
                             " is not a layer control (give its value with --set)");
        // A repeated --layer for the same control drops the earlier file, so the last one given
        // wins.
        const auto given = std::find_if(layers_.begin(), layers_.end(),
                                        [&](const LayerInput& layer) { return layer.control == &control; });
        if (given != layers_.end()) {
            warn("--layer " + displayName(control) + " given more than once: using " + shortened(a.value));
            layers_.erase(given);
        }
        // An empty FILE removes any earlier file for that control and adds none.
        if (a.value.empty())
            continue;
        layers_.push_back({&control, FramePattern(a.value), ImageBuffer()});
    }
}

std::string RenderJob::describeFrame(long frame) const
{
    return sequence_ ? " on frame " + std::to_string(frame) : std::string();
}

void RenderJob::renderFrame(EffectSession& session, long frame, std::size_t position)
{
    loadInput(frame);
    hostsim::FrameRequest request;
    for (LayerInput& layer : layers_) {
        // A patterned layer is read on every frame; a still layer only on the first.
        if (layer.file.hasPattern() || layer.image.empty())
            readAtDepth(layer.file.forFrame(frame), layer.image);
        request.layers[layer.control->index] = hostView(layer.image, pixelAspect_);
    }
    // Reshaped on every frame, because the frames of a sequence may differ in size.
    result_.reshape(source_.width(), source_.height(), depth_);
    request.source = hostView(source_, pixelAspect_);
    request.output = hostView(result_, pixelAspect_);
    request.frame = static_cast<A_long>(frame);
    request.downsampleX = {1, static_cast<A_u_long>(downsample_.x)};
    request.downsampleY = {1, static_cast<A_u_long>(downsample_.y)};
    request.pixelAspect = pixelAspect_;
    request.path = path_;
    // Made before the render: a folder that cannot take the file is found before the work.
    const std::string target = output_.forFrame(frame);
    PendingOutput pending(target);
    progress_->start(sequence_ ? location_.name + " frame " + std::to_string(position + 1) + "/" +
                                     std::to_string(frames_.size())
                               : location_.name);
    try {
        session.render(request);
    } catch (const PluginError& e) {
        progress_->clear();
        throw PluginError(location_.name, e.code(), describeFrame(frame));
    } catch (...) {
        progress_->clear();
        throw;
    }
    progress_->clear();
    // Checked after the render and again after the write. Throwing skips commit(), so a frame
    // stopped by Ctrl-C is never committed.
    if (interrupted())
        throw Interrupted();
    writeResult(target, pending);
    if (interrupted())
        throw Interrupted();
    pending.commit();
}

// The result into the pending file, converted when the file holds another depth.
void RenderJob::writeResult(const std::string& target, PendingOutput& pending)
{
    const ImageFormat format = *formatFromExtension(target);
    if (fileDepth_ == depth_)
        writeImageAs(pending.temporaryPath(), format, result_, target);
    else
        writeImageAs(pending.temporaryPath(), format, convertDepth(result_, fileDepth_), target);
}

int RenderJob::run()
{
    location_ = resolveEffect(options_.effect);
    downsample_ = parseDownsample(options_.downsample);
    pixelAspect_ = parsePixelAspect(options_.pixelAspect);
    // Anything other than "smart" or "legacy" is a usage error, given before any file is touched.
    if (options_.render != "smart" && options_.render != "legacy")
        throw UsageError("unknown --render '" + options_.render + "' (smart or legacy)");
    path_ = options_.render == "smart" ? hostsim::RenderPath::Smart : hostsim::RenderPath::Legacy;
    const A_long application = applicationIdNamed(options_.host);
    planFrames();
    // For a single image, an existing output ends the job before any input is read.
    if (!sequence_ && options_.skipExisting && exists(options_.output)) {
        std::fprintf(stderr, "quorvane: %s exists, skipped\n", options_.output.c_str());
        return kExitSuccess;
    }
    // The list can be empty only after shardOf, when there are more shards than frames.
    if (frames_.empty()) {
        std::fprintf(stderr, "quorvane: %s: nothing to render (this shard has no frames)\n", options_.output.c_str());
        return kExitSuccess;
    }
    chooseDepth();
    checkPathAndDepth();
    // The first frame is loaded before the session opens, so an oversized layer is rejected early.
    loadInput(frames_.front());
    checkImageSize(std::int64_t{source_.width()} * downsample_.x, std::int64_t{source_.height()} * downsample_.y,
                   "the full-resolution layer");

    progress_ = std::make_unique<ProgressBar>(!options_.quiet);
    HandlePool pool;
    HostSettings settings;
    settings.applicationId = application;
    settings.path = path_;
    settings.threads = options_.threads;
    settings.totalFrames = durationFrames_;
    settings.allocator = &pool;
    settings.interrupt = &interruptFlag();
    // Captures this, so every render's progress calls reach progress_.
    settings.progress = [this](A_long done, A_long total) { progress_->update(done, total); };
    EffectSession session(location_, settings);
    session.setUp();
    applySettings(session);

    const auto start = std::chrono::steady_clock::now();
    long rendered = 0, skipped = 0;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        // Checked between frames, so an interrupt given while a frame is skipped or saved stops
        // the job before the next one.
        if (interrupted())
            throw Interrupted();
        if (sequence_ && options_.skipExisting && exists(output_.forFrame(frames_[i]))) {
            ++skipped;
            continue;
        }
        renderFrame(session, frames_[i], i);
        ++rendered;
    }
    session.setDown();
    if (sequence_) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With no frame rendered, the time per frame is given as 0.0 instead of dividing by zero.
        std::fprintf(stderr, "quorvane: %s: %ld frame%s rendered, %ld skipped, in %.1f s (%.2f s a frame)\n",
                     location_.name.c_str(), rendered, rendered == 1 ? "" : "s", skipped, seconds,
                     rendered ? seconds / static_cast<double>(rendered) : 0.0);
    }
    return kExitSuccess;
}

} // namespace

int runRender(const RenderOptions& options)
{
    RenderJob job(options);
    return job.run();
}

} // namespace quorvane
