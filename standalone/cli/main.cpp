// The `quorvane` command: lists, describes and renders the Quorvane plug-ins on image files
// through the host simulation.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CommandErrors.h"
#include "DemoCommand.h"
#include "FrameSequence.h"
#include "ImageBuffer.h"
#include "ImageFile.h"
#include "InfoCommands.h"
#include "MessageText.h"
#include "Interrupt.h"
#include "RenderCommand.h"

namespace {

using namespace quorvane;

// Help text for the EFFECT argument, shared by the controls, about and render commands so all
// three describe it in the same words.
constexpr const char* kEffectHelp =
    "glow, spokewash, quadsoft, highlight, tilefield, crystorb or retrozoom (any case), or the path "
    "of a plug-in library";

// Printed after the render command's option list in --help. The raw string keeps the table's
// column alignment exactly as written, so edits must keep the spaces lined up.
constexpr const char* kRenderFooter = R"(
Control values (--set NAME=VALUE; NAME is the control's ID, its key in UTF-8 or its short
name, as `quorvane controls EFFECT` lists them):
  float, integer  a number               angle     degrees
  checkbox        0 or 1                 popup     the item number, from 1
  point           X,Y in pixels of the full-resolution layer
  colour          R,G,B as fractions from 0 to 1
A value outside the control's valid range is clamped, with a warning.

Image sequences: put a frame number pattern in the file names, #### (four digits, zero-padded)
or %04d / %d, and say which frames to render:
  quorvane render glow -i 'shot.####.exr' -o 'out.####.exr' --frames 1-100
Frames are rendered in order, each with its own time. A still input renders on every frame.
Split a range across machines with --shard K/N (the K-th of N contiguous parts of the frame
list, as even as possible), or give each machine its own --frames range; --skip-existing skips
frames whose output file is already there, so an interrupted job can simply be run again.

Exit status: 0 success, 1 the plug-in returned an error or memory ran out, 2 usage error,
130 interrupted.)";

// Upper limit for --threads. It is used both by the validator and to cap the default, so neither
// can exceed it.
constexpr int kMaxThreads = 64;

int defaultThreads()
{
    // hardware_concurrency() may report 0 when the count is unknown, which the clamp turns into 1.
    // A 128-core machine gets 64.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

// "expected a whole number from 0 to 64" rather than the parser's "not in range".
CLI::Validator wholeNumberUpTo(int largest)
{
    // The validator's lambda returns an empty string to accept the text and a message to refuse
    // it. The 9-digit cap keeps std::stoi within int, since 999999999 fits. Only plain digits
    // pass, so "-1" and "+3" are refused, while "064" is taken as 64. The second argument is the
    // range shown in --help.
    return CLI::Validator(
        [largest](std::string& text) -> std::string {
            const bool digits = !text.empty() && text.size() <= 9 &&
                                std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
            if (digits && std::stoi(text) <= largest)
                return {};
            return shortened(text) + ": expected a whole number from 0 to " + std::to_string(largest);
        },
        "0 to " + std::to_string(largest));
}

// Each option writes straight into a field of options, so options must outlive the parse. Fields
// whose option is absent keep the values they had before parsing, which is how the caller's thread
// default survives.
void addRenderOptions(CLI::App& render, RenderOptions& options)
{
    render.add_option("EFFECT", options.effect, kEffectHelp)->required();
    render.add_option("-i,--input", options.input,
                      "the layer the effect is applied to; - reads standard input (default: the built-in sample frame)");
    render.add_option("-o,--output", options.output, "where to write; the format from the extension: .png, .tif/.tiff, .exr")
        ->required();
    // With extra arguments disallowed, each --set or --layer takes exactly one word. A stray
    // second word, as in `--set radius 5`, lands in remaining(), where explainUnexpected can name
    // the slip.
    render.add_option("--layer", options.layers, "the image of a layer control, NAME=FILE (repeatable)")
        ->allow_extra_args(false);
    render.add_option("--set", options.sets, "a control value, NAME=VALUE (repeatable; kinds below)")
        ->allow_extra_args(false);
    // The check refuses any depth other than 8, 16 or 32 at parse time; an absent --depth leaves
    // the optional empty.
    render.add_option("--depth", options.depth, "render depth 8, 16 or 32 (float); default the input file's")
        ->check(CLI::IsMember({8, 16, 32}));
    render.add_option("--downsample", options.downsample,
                      "render at 1/N resolution, N or NX,NY: the input images are taken as already "
                      "downsampled (default 1)");
    render.add_option("--pixel-aspect", options.pixelAspect, "the layer's pixel aspect ratio, decimal or fraction such as 10/11 (default 1)");
    render.add_option("--threads", options.threads,
                      "threads of the host's parallel iteration; 0: the host offers none and the plug-in "
                      "uses its own pool (default: the processor count)")
        ->check(wholeNumberUpTo(kMaxThreads));
    // As a transform with ignore_case, IsMember accepts any case, such as "Premiere", and the
    // stored value is the listed member.
    render.add_option("--host", options.host, "the application the host reports: aftereffects ('FXTC') or premiere ('PrMr')")
        ->transform(CLI::IsMember({"aftereffects", "premiere"}, CLI::ignore_case));
    render.add_option("--render", options.render,
                      "smart: the host reports interface version 12.5 and sends pre-render and smart render; "
                      "legacy: version 12.4 and PF_Cmd_RENDER (default smart)")
        ->transform(CLI::IsMember({"smart", "legacy"}, CLI::ignore_case));
    render.add_flag("-q,--quiet", options.quiet, "no progress bar (it is drawn on stderr only when that is a terminal)");
    render.add_option("--frames", options.frames,
                      "frames of a sequence, such as 1-100 or 1-10,20 (frame numbers 0 to " +
                          std::to_string(kMaxFrameNumber) + ", each rendered once)");
    render.add_option("--shard", options.shard, "render only the K-th of N parts of the frame list, K/N");
    render.add_flag("--skip-existing", options.skipExisting, "skip frames whose output file exists");
    render.footer(kRenderFooter);
}

// Parse errors whose exit code is 0 are --help and --version requests; app.exit prints them and
// returns that 0. Every other error is printed as one line and gives the usage status.
int reportParseError(const CLI::App& app, const CLI::ParseError& error)
{
    if (error.get_exit_code() == 0)   // --help, --version
        return app.exit(error);
    std::string text = error.what();
    // "--input: At Most 1 required but received 2"
    if (const auto at = text.find(": At Most 1 required but received"); at != std::string::npos)
        text = text.substr(0, at) + " is given more than once: give it once";
    std::fprintf(stderr, "quorvane: %s (see quorvane --help)\n", text.c_str());
    return kExitUsage;
}

// What to say about words the render command did not expect: the usual slips named.
std::string explainUnexpected(const std::vector<std::string>& words, const RenderOptions& options)
{
    // words must be non-empty; runCommand calls this only when remaining() is not empty. The
    // checks run in order, so a missing '=' in --set is named before an unknown option.
    const std::string& word = words.front();
    // Looks for the first value given without '='. For `--set radius 5`, sets is {"radius"} and
    // word is "5", giving "... write --set NAME=VALUE, such as --set radius=5".
    const auto assignmentHint = [&](const char* option, const char* what,
                                    const std::vector<std::string>& given) -> std::string {
        for (const std::string& value : given)
            if (value.find('=') == std::string::npos)
                return std::string(option) + " " + shortened(value) + " " + shortened(word) + ": write " + option +
                       " NAME=" + what + ", such as " + option + " " + value + "=" + word;
        return {};
    };
    if (std::string hint = assignmentHint("--set", "VALUE", options.sets); !hint.empty())
        return hint;
    if (std::string hint = assignmentHint("--layer", "FILE", options.layers); !hint.empty())
        return hint;
    if (!word.empty() && word.front() == '-')
        return "unknown option " + shortened(word) + " (see quorvane render --help)";
    // Only when -i was not given, because then a bare word with an image extension is most likely
    // the intended input.
    if (!options.input && formatFromExtension(word))
        return "unexpected argument " + shortened(word) + ": did you mean -i " + word + "?";
    return "unexpected argument " + shortened(word) + " (see quorvane render --help)";
}

} // namespace

// Parses and dispatches one command and returns the exit status; it calls itself once to turn
// `help` into --help.
int runCommand(int argc, char** argv)
{
    CLI::App app("Renders the Quorvane After Effects plug-ins on image files through a simulated host.", "quorvane");
    // Exactly one subcommand is required. That lets controls and about share effect and json,
    // since only one of them can be parsed.
    app.require_subcommand(1);
    app.set_version_flag("--version", "quorvane " QUORVANE_VERSION);
    app.set_help_all_flag("--help-all", "help for every command");

    auto* list = app.add_subcommand("list", "one line per available effect: name, display name, match name, version, library");
    bool json = false;
    std::string effect;
    auto* controls = app.add_subcommand("controls", "the controls of an effect: ID, short name, host index, kind, "
                                                    "label, key, default, ranges, precision, pop-up items");
    controls->add_option("EFFECT", effect, kEffectHelp)->required();
    controls->add_flag("--json", json, "a machine-readable listing");
    auto* about = app.add_subcommand("about", "the about text of an effect");
    about->add_option("EFFECT", effect, kEffectHelp)->required();
    RenderOptions renderOptions;
    // Set before parsing, so an explicit --threads overwrites it.
    renderOptions.threads = defaultThreads();
    auto* render = app.add_subcommand("render", "render an effect on an image, or on a sequence of images");
    addRenderOptions(*render, renderOptions);
    // Unknown words are collected into remaining() rather than failing the parse, so
    // explainUnexpected can word the error.
    render->allow_extras();
    std::string demoDirectory = "demo";
    bool demoQuiet = false;
    auto* demo = app.add_subcommand("demo", "render every available effect with its defaults on the sample frame "
                                            "into DIR (PNG) with an index.html showing source and result");
    demo->add_option("DIR", demoDirectory, "the folder to write (default: demo)");
    demo->add_flag("-q,--quiet", demoQuiet, "no progress bar or per-effect lines");

    // True when word is the name of one of the five subcommands, as check_name matches it.
    const auto isCommand = [&](const char* word) {
        for (const CLI::App* command : {list, controls, about, render, demo})
            if (command->check_name(word))
                return true;
        return false;
    };
    // `quorvane help [COMMAND]` as `quorvane [COMMAND] --help`.
    if (argc > 1 && std::string(argv[1]) == "help") {
        // For example, `quorvane help render` becomes `quorvane render --help`, and `quorvane
        // help` becomes `quorvane --help`. After "help" is erased, a size above 1 means a command
        // name sits at index 1, so the flag goes after it.
        std::vector<char*> asked(argv, argv + argc);
        asked.erase(asked.begin() + 1);
        // Static, so the pointer stays valid and writable for the recursive call; argv entries are
        // non-const char*.
        static char helpFlag[] = "--help";
        asked.insert(asked.begin() + (asked.size() > 1 ? 2 : 1), helpFlag);
        // The terminating null keeps the argv convention; the count passed excludes it.
        asked.push_back(nullptr);
        return runCommand(static_cast<int>(asked.size()) - 1, asked.data());
    }
    // Checked before parsing so a misspelt command gets the list of commands. Words starting with
    // '-' are left to the parser, so --version and --help still work.
    if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
        std::fprintf(stderr, "quorvane: unknown command '%s' (the commands are list, controls, about, render and demo)\n",
                     argv[1]);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return reportParseError(app, error);
    }
    if (render->parsed() && !render->remaining().empty()) {
        std::fprintf(stderr, "quorvane: %s\n", explainUnexpected(render->remaining(), renderOptions).c_str());
        return kExitUsage;
    }

    // Installed only once parsing has succeeded, so Ctrl-C while a command runs is reported as
    // Interrupted.
    installInterruptHandlers();
    try {
        if (list->parsed())
            return runList();
        if (controls->parsed())
            return runControls(effect, json);
        if (about->parsed())
            return runAbout(effect);
        if (render->parsed())
            return runRender(renderOptions);
        if (demo->parsed())
            return runDemo(demoDirectory, defaultThreads(), demoQuiet);
    } catch (const Interrupted&) {
        std::fprintf(stderr, "quorvane: interrupted\n");
        return kExitInterrupted;
    } catch (const PluginError& error) {
        std::fprintf(stderr, "quorvane: %s\n", error.what());
        return kExitPluginError;
    } catch (const OutOfMemory& error) {
        std::fprintf(stderr, "quorvane: %s\n", error.what());
        return kExitPluginError;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvane: out of memory: allocating the command's own working memory\n");
        return kExitPluginError;
    } catch (const std::exception& error) {
        // A read that Ctrl-C cut short (waiting for a FIFO's writer) is an interruption.
        if (interrupted()) {
            std::fprintf(stderr, "quorvane: interrupted\n");
            return kExitInterrupted;
        }
        // UsageError and ImageError are the user's mistakes and give the usage status. Any other
        // exception is labelled an internal error and gives the plug-in error status.
        const bool usage = dynamic_cast<const UsageError*>(&error) || dynamic_cast<const ImageError*>(&error);
        std::fprintf(stderr, "quorvane: %s%s\n", usage ? "" : "internal error: ", error.what());
        return usage ? kExitUsage : kExitPluginError;
    }
    // Reached only if no subcommand reports parsed() after a successful parse.
    return kExitUsage;
}

int main(int argc, char** argv)
{
    // Delegates to runCommand, which can re-enter itself for the `help` rewrite.
    return runCommand(argc, argv);
}
