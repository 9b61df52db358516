/*
 * Tests DebugLog against a temporary home folder. A FakeEnvironment answers HOME and HOMEPATH, so
 * each log resolves its path inside the folder. The tests check that a log stays silent until its
 * file exists, that it then appends lines indented by the writing thread's own depth, and that it
 * stays on afterwards.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "threads/DebugLog.h"
#include "threads/tests/TempFolder.h"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

constexpr const char* kFileName = "test_ae.log";

// Answers HOME and HOMEPATH from the test instead of the process environment.
struct FakeEnvironment {
    const char* home = nullptr;
    const char* homePath = nullptr;

    DebugLog::Environment hook() const
    {
        // The hook keeps a pointer to this FakeEnvironment, so the fixture member must outlive
        // every log built from it.
        return [this](const char* name) -> const char* {
            if (std::strcmp(name, "HOME") == 0)
                return home;
            if (std::strcmp(name, "HOMEPATH") == 0)
                return homePath;
            return nullptr;
        };
    }
};

class DebugLogTest : public ::testing::Test {
protected:
    // Every test writes under the folder, so a folder that could not be created fails the test at
    // once.
    void SetUp() override { ASSERT_TRUE(folder.created()); }

    std::string logPath() const { return folder.path() + "/quorvane/" + kFileName; }

    TempFolder folder;
    FakeEnvironment environment;
};

TEST_F(DebugLogTest, SilentWithoutItsFile)
{
    // Only HOME is set, and the quorvane subfolder is never made here.
    environment.home = folder.path().c_str();
    DebugLog log(kFileName, environment.hook());
    log.indent();
    for (int i = 0; i < 10; ++i)
        log.write("line\n");
    // The path resolves although no file exists. Neither write nor indent creates the file or its
    // folder.
    EXPECT_FALSE(log.enabled());
    EXPECT_EQ(log.path(), logPath());
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/quorvane"));
}

TEST_F(DebugLogTest, SilentWithoutAnyHomeVariable)
{
    // Both variables answer null, so defaultPath returns empty and activate never tries to open
    // anything.
    DebugLog log(kFileName, environment.hook());
    log.write("line\n");
    EXPECT_TRUE(log.path().empty());
    EXPECT_FALSE(log.enabled());
}

TEST_F(DebugLogTest, AppendsIndentedLinesWhenTheFileExists)
{
    writeFile(logPath(), "earlier\n");
    environment.home = folder.path().c_str();
    {
        DebugLog log(kFileName, environment.hook());
        EXPECT_TRUE(log.enabled());
        log.write("zero\n");
        log.indent();
        log.write("one\n");
        log.indent();
        log.write("two\n");
        log.outdent();
        log.outdent();
        // The text is written through a %s format, so its percent signs reach the file as they
        // are.
        log.write("100% %s\n");
    }
    // The earlier content stays because the file is opened for appending, and each depth adds four
    // blanks.
    EXPECT_EQ(readFile(logPath()), "earlier\nzero\n    one\n        two\n100% %s\n");
}

TEST_F(DebugLogTest, HomePathServesWhenHomeIsUnset)
{
    // HOME answers null, so HOMEPATH supplies the folder.
    writeFile(logPath(), "");
    environment.homePath = folder.path().c_str();
    {
        DebugLog log(kFileName, environment.hook());
        EXPECT_EQ(log.path(), logPath());
        log.write("found\n");
    }
    EXPECT_EQ(readFile(logPath()), "found\n");
}

TEST_F(DebugLogTest, HomeComesBeforeHomePath)
{
    TempFolder other;
    // The file exists only under the HOME folder, and the path must come from there.
    writeFile(logPath(), "");
    environment.home = folder.path().c_str();
    environment.homePath = other.path().c_str();
    DebugLog log(kFileName, environment.hook());
    EXPECT_EQ(log.path(), logPath());
}

TEST_F(DebugLogTest, SwitchesOnWhenTheFileAppearsAndStaysOn)
{
    environment.home = folder.path().c_str();
    DebugLog log(kFileName, environment.hook());
    // write calls activate each time, so the file is looked for again on every line until it
    // appears.
    log.write("before\n");
    EXPECT_FALSE(log.enabled());

    writeFile(logPath(), "");
    log.write("after\n");
    EXPECT_TRUE(log.enabled());
    EXPECT_EQ(readFile(logPath()), "after\n");

    // Once opened, the stream stays open, so removing the file does not switch the log off.
    std::filesystem::remove(logPath());
    log.write("gone\n");
    EXPECT_TRUE(log.enabled());
}

// Each thread's lines are indented by its own nesting: a job that indents does not shift the
// lines of another job, nor those of the thread that started them.
TEST_F(DebugLogTest, EachThreadIndentsItsOwnLines)
{
    writeFile(logPath(), "");
    environment.home = folder.path().c_str();
    {
        DebugLog log(kFileName, environment.hook());
        log.indent();
        log.indent();
        // The job's thread starts at depth 0 in this log, whatever depth the caller has reached.
        std::thread job([&] {
            log.write("job\n");
            log.indent();
            log.write("job nested\n");
        });
        job.join();
        log.write("caller\n");
        log.outdent();
        log.outdent();
        log.write("caller back\n");
    }
    // The caller's line stands at its own depth 2 (eight blanks), unaffected by the job's indent.
    EXPECT_EQ(readFile(logPath()), "job\n    job nested\n        caller\ncaller back\n");
}

// Many jobs indenting and outdenting at once each see only their own depth.
TEST_F(DebugLogTest, ConcurrentJobsKeepTheirDepths)
{
    writeFile(logPath(), "");
    environment.home = folder.path().c_str();
    {
        DebugLog log(kFileName, environment.hook());
        std::vector<std::thread> jobs;
        for (int j = 0; j < 4; ++j) {
            // Each job returns to depth 0 after every round, so each of its lines sits at depth 1.
            jobs.emplace_back([&log] {
                for (int i = 0; i < 200; ++i) {
                    log.indent();
                    log.write("x\n");
                    log.outdent();
                }
            });
        }
        for (std::thread& job : jobs)
            job.join();
    }
    // Every line at the depth of its own job: one level.
    const std::string text = readFile(logPath());
    int lines = 0;
    int misplaced = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // A line counts as misplaced unless it is exactly four blanks followed by x.
        misplaced += text.compare(start, end - start, "    x") != 0;
        ++lines;
        start = end + 1;
    }
    // 4 jobs of 200 writes each.
    EXPECT_EQ(lines, 4 * 200);
    EXPECT_EQ(misplaced, 0);
}

} // namespace
} // namespace quorvane
