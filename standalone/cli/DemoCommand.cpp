/*
 * Renders every available effect on the built-in 8-bit sample frame into a folder, once with its
 * defaults and once for each of its demo settings, then writes an index.html over the results.
 * runDemo writes source.png first. For each effect it builds a settings list that starts with a
 * null entry, which stands for the defaults, and calls renderDemo for each entry, collecting one
 * DemoResult per render. writeIndex then turns those records into the page. All renders share one
 * ProgressBar and one HandlePool. A failed render is recorded and reported but does not stop the
 * others; only Interrupted escapes renderDemo and ends the run.
 */
#include "DemoCommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CommandErrors.h"
#include "ControlValues.h"
#include "DemoSettings.h"
#include "EffectSession.h"
#include "HandlePool.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "ProgressBar.h"
#include "SampleFrame.h"

namespace quorvane {

namespace {

// One row of the index. An empty image marks a failed render, and both writeIndex and runDemo test
// for that.
struct DemoResult {
    std::string name;
    std::string displayName;
    std::string caption;        // what the setting shows; "defaults" for none
    std::string command;        // the quorvane render command that reproduces the image
    std::string image;          // file name in the folder; empty when the render failed
    // Wall time of session.render alone; session setup, applying the settings and writing the PNG
    // are not counted.
    double milliseconds = 0;
    std::string error;
};

// NAME=VALUE of one demo setting applied to the session's controls.
void applyDemoSetting(EffectSession& session, const std::string& text, int layerWidth, int layerHeight)
{
    // Without '=', equals is npos, so substr(0, npos) makes the whole text the control name and
    // the value is the empty string. Warnings from parsing are collected and then dropped.
    const std::size_t equals = text.find('=');
    const ControlInfo& control =
        findControl(session.controls(), text.substr(0, equals), session.location().name);
    std::vector<std::string> warnings;
    const ParsedValue value =
        parseControlValue(control, equals == std::string::npos ? "" : text.substr(equals + 1),
                          layerWidth, layerHeight, warnings);
    applyControlValue(session.host(), control, value);
}

// Replaces &, <, > and " with entities so names, errors and commands show as text inside elements
// and double-quoted attributes. Every other byte, UTF-8 included, is copied as it is.
std::string html(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

DemoResult renderDemo(const EffectLocation& location, const DemoSetting* setting, ImageBuffer& source,
                      const std::string& directory, int threads, ProgressBar& progress, HandlePool& pool)
{
    DemoResult result;
    result.name = location.name;
    result.displayName = location.name;
    // For example, effect "glow" with suffix "offset" gives glow-offset.png, and the defaults give
    // glow.png.
    const std::string image = setting ? location.name + "-" + setting->suffix + ".png" : location.name + ".png";
    const std::vector<std::string> noSets;
    result.caption = setting ? setting->caption : "defaults";
    // For the defaults, noSets gives demoCommand an empty list, so the command has no --set, for
    // example "quorvane render glow -o glow.png".
    result.command = demoCommand(location.name, image, setting ? setting->sets : noSets);
    // Caption and command are filled before the try, so a failed row still shows them.
    try {
        HostSettings settings;
        settings.threads = threads;
        settings.allocator = &pool;
        settings.interrupt = &interruptFlag();
        settings.progress = [&progress](A_long done, A_long total) { progress.update(done, total); };
        EffectSession session(location, settings);
        // The row switches to the effect's own display name once the session opens. If the
        // constructor throws, the row keeps the location name.
        result.displayName = session.identity().displayName;
        session.setUp();
        if (setting)
            for (const std::string& set : setting->sets)
                applyDemoSetting(session, set, source.width(), source.height());
        // The output has the same size and depth as the sample frame.
        ImageBuffer output(source.width(), source.height(), source.depth());
        hostsim::FrameRequest request;
        request.source = hostView(source);
        request.output = hostView(output);
        progress.start(location.name);
        const auto start = std::chrono::steady_clock::now();
        session.render(request);
        result.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        progress.clear();
        session.setDown();
        // The image name is set before writing, and the catch clears it, so a failed write also
        // marks the row as failed.
        result.image = image;
        writeImage(directory + "/" + result.image, output);
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        // Clears the bar so the error line printed by runDemo is not mixed into it.
        progress.clear();
        result.image.clear();
        result.error = e.what();
    }
    return result;
}

void writeIndex(const std::string& directory, const std::vector<DemoResult>& results)
{
    // The page is written to a .part file and renamed at the end, so an existing index.html is
    // replaced only by a finished one.
    std::ofstream out(directory + "/index.html.part");
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quorvane demo</title>\n"
           "<style>body{font-family:sans-serif;background:#222;color:#eee;margin:2em}"
           "section{margin-bottom:2.5em}.pair{display:flex;gap:1em}figure{margin:0;flex:1}"
           "img{width:100%;background:repeating-conic-gradient(#888 0 25%,#aaa 0 50%) 0 0/16px 16px}"
           "figcaption{color:#aaa;font-size:90%}.error{color:#f88}</style></head><body>\n"
           "<h1>Quorvane demo</h1>\n<p>Every available effect on the built-in sample frame (1920 &times; "
           "1080, 8-bit): its defaults, then settings that show what it does. Under each picture, "
           "the command that renders it.</p>\n";
    // Each effect adds at least its defaults row, so results is empty only when no effect was
    // found.
    if (results.empty())
        out << "<p class=\"error\">No plug-in library was found.</p>\n";
    for (const DemoResult& r : results) {
        out << "<section><h2>" << html(r.displayName) << " <small>(" << html(r.name) << ", "
            << html(r.caption) << ")</small></h2>\n";
        if (r.image.empty()) {
            out << "<p class=\"error\">Failed: " << html(r.error) << "</p></section>\n";
            continue;
        }
        // Rounded to whole milliseconds, for example 12.6 gives "13 ms".
        char time[64];
        std::snprintf(time, sizeof time, "%.0f ms", r.milliseconds);
        out << "<p>Render time: " << time << "</p>\n<div class=\"pair\">"
               "<figure><img src=\"source.png\" alt=\"source\"><figcaption>source</figcaption></figure>"
               "<figure><img src=\"" << html(r.image) << "\" alt=\"" << html(r.name) << "\"><figcaption>"
            << html(r.displayName) << "</figcaption></figure></div>\n<p><code>" << html(r.command)
            << "</code></p></section>\n";
    }
    out << "</body></html>\n";
    out.close();
    // !out catches any failed write or close. Both that and a failed rename are reported as one
    // ImageError.
    if (!out || std::rename((directory + "/index.html.part").c_str(), (directory + "/index.html").c_str()) != 0)
        throw ImageError(directory + "/index.html: cannot write");
}

} // namespace

// Returns kExitPluginError when any render failed, else kExitSuccess. A folder that cannot be
// created is a UsageError.
int runDemo(const std::string& directory, int threads, bool quiet)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        throw UsageError(directory + ": cannot create the folder (" + error.message() + ")");
    // Written before any render, because every row of the index refers to source.png.
    ImageBuffer source = sampleFrame(8);
    writeImage(directory + "/source.png", source);

    const std::vector<EffectLocation> effects = availableEffects();
    // With no effects the run still goes on and writes an index that says no plug-in library was
    // found.
    if (effects.empty())
        std::fprintf(stderr, "quorvane: no plug-in libraries found (looked in %s and %s)\n",
                     pluginDirectories()[0].c_str(), pluginDirectories()[1].c_str());
    ProgressBar progress(!quiet);
    HandlePool pool;
    std::vector<DemoResult> results;
    bool failed = false;
    for (const EffectLocation& location : effects) {
        // The leading nullptr makes each effect render its defaults before its settings. The
        // pointers stay valid because demoSettings returns references into static storage.
        std::vector<const DemoSetting*> settings{nullptr};
        for (const DemoSetting& setting : demoSettings(location.name))
            settings.push_back(&setting);
        for (const DemoSetting* setting : settings) {
            results.push_back(renderDemo(location, setting, source, directory, threads, progress, pool));
            const DemoResult& r = results.back();
            if (r.image.empty()) {
                failed = true;
                std::fprintf(stderr, "quorvane: demo: %s: %s\n", r.command.c_str(), r.error.c_str());
            } else if (!quiet) {
                std::fprintf(stderr, "quorvane: demo: %-10s %6.0f ms  %s/%s\n", r.name.c_str(),
                             r.milliseconds, directory.c_str(), r.image.c_str());
            }
        }
    }
    writeIndex(directory, results);
    if (!quiet)
        std::fprintf(stderr, "quorvane: demo: open %s/index.html\n", directory.c_str());
    return failed ? kExitPluginError : kExitSuccess;
}

} // namespace quorvane
