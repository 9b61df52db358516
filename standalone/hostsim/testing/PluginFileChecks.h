#pragma once
// The checks of what an effect ships beside its code, alike for every effect:
//   - the about text starts with the effect's identity;
//   - the shipped library loads, and registers and renders as the linked entry point;
//   - the property list file beside the library parses, has its twelve entries and the
//     entries that name the effect;
//   - the entry point names the process's debug log file.
// Helpers that stop on a failed precondition use ASSERT_*: call them inside
// ASSERT_NO_FATAL_FAILURE where the test must not go on after such a failure.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ae/AeInterface.h"
#include "host/ae/PropertyList.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/PluginLibrary.h"
#include "hostsim/testing/EffectHarness.h"
#include "hostsim/testing/ImageFixtures.h"
#include "threads/DebugLog.h"

namespace quorvane::hostsim::testing {

// The about text of `entry` starts with `start`.
inline void expectAboutStartsWith(PF_EntryPointFunc entry, const std::string& start)
{
    HostSimulation sim(entry);
    std::string about;
    ASSERT_EQ(sim.about(&about), PF_Err_NONE);
    EXPECT_EQ(about.substr(0, start.size()), start);
}

// Loads the library at `path` into `library`; fails with the loader's reason.
inline void loadShippedLibrary(const std::string& path, std::unique_ptr<PluginLibrary>* library)
{
    std::string error;
    *library = PluginLibrary::load(path, error);
    ASSERT_TRUE(*library) << error;
}

// The library describes its controls, `count` of them.
inline void expectDescribedControlCount(const PluginLibrary& library, std::size_t count)
{
    ASSERT_TRUE(library.describesControls());
    EXPECT_EQ(library.describeControls().size(), count);
}

// Both simulations (set up) registered the same controls in the same order: ids and names, and
// the pop-up texts too where `withPopupTexts`.
inline void expectSameRegistrations(const HostSimulation& loaded, const HostSimulation& linked,
                                    bool withPopupTexts = false)
{
    ASSERT_EQ(loaded.registrations().size(), linked.registrations().size());
    for (std::size_t i = 0; i < linked.registrations().size(); ++i) {
        EXPECT_EQ(loaded.registrations()[i].def.id, linked.registrations()[i].def.id);
        EXPECT_EQ(loaded.registrations()[i].name, linked.registrations()[i].name);
        if (withPopupTexts) {
            EXPECT_EQ(loaded.registrations()[i].popupTexts, linked.registrations()[i].popupTexts);
        }
    }
}

// The shipped library at `path` renders `frame` as `linked` does.
inline void expectShippedRendersAsLinked(const std::string& path, EffectHarness& linked,
                                         const FrameSetup& frame)
{
    std::unique_ptr<PluginLibrary> library;
    ASSERT_NO_FATAL_FAILURE(loadShippedLibrary(path, &library));
    EffectHarness shipped(library->entryPoint());
    EXPECT_TRUE(sameImage(shipped.renderWith(frame), linked.renderWith(frame)));
}

// As above, and the library describes `controlCount` controls.
inline void expectShippedRendersAsLinked(const std::string& path, EffectHarness& linked,
                                         const FrameSetup& frame, std::size_t controlCount)
{
    std::unique_ptr<PluginLibrary> library;
    ASSERT_NO_FATAL_FAILURE(loadShippedLibrary(path, &library));
    EffectHarness shipped(library->entryPoint());
    EXPECT_TRUE(sameImage(shipped.renderWith(frame), linked.renderWith(frame)));
    ASSERT_NO_FATAL_FAILURE(expectDescribedControlCount(*library, controlCount));
}

// One entry of a property list as expected: its position, key and data bytes.
struct ExpectedProperty {
    std::size_t index;
    std::string key;
    std::string data;
};

// The property list file at `path` parses into its twelve entries, with `expected` among them.
inline void expectPropertyListFile(const std::string& path,
                                   std::initializer_list<ExpectedProperty> expected)
{
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    std::vector<PropertyListEntry> entries;
    ASSERT_TRUE(parsePropertyList(bytes, &entries));
    ASSERT_EQ(entries.size(), 12u);
    for (const ExpectedProperty& e : expected) {
        EXPECT_EQ(entries[e.index].key, e.key) << "entry " << e.index;
        EXPECT_EQ(entries[e.index].data, std::vector<std::uint8_t>(e.data.begin(), e.data.end()))
            << "entry " << e.index;
    }
}

// `path` ends in "/quorvane/" + `fileName`.
inline void expectLogPathEndsWith(const std::string& path, const std::string& fileName)
{
    const std::string name = "/quorvane/" + fileName;
    ASSERT_GE(path.size(), name.size()) << path;
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

// After global set-up through `entry`, the process's debug log is `fileName`. The log lives
// under HOME; `fallbackHome` stands in if the environment has none.
inline void expectEntryPointNamesLogFile(PF_EntryPointFunc entry, const std::string& fileName,
                                         const char* fallbackHome)
{
    if (!std::getenv("HOME") && !std::getenv("HOMEPATH"))
        setenv("HOME", fallbackHome, 0);
    HostSimulation sim(entry);
    ASSERT_EQ(sim.globalSetup(), PF_Err_NONE);
    expectLogPathEndsWith(DebugLog::process().path(), fileName);
}

} // namespace quorvane::hostsim::testing
