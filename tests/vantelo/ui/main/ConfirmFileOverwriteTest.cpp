/*
 * Installs a question handler that records each title and text, then confirms an absent path, an
 * empty File, an existing file and a folder. The handler's answer decides the result just for the
 * paths that exist.
 */
#include "vantelo/ui/main/ConfirmFileOverwrite.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
namespace confirm_overwrite_test
{
/** A folder of its own, and the blocking box back in place afterwards, however the test ends. */
struct Scratch
{
    juce::File const root = testing_support::makeTempFolder("overwrite");
    ~Scratch()
    {
        // The handler refers to the test's locals, so it must not stay installed after the test
        // returns.
        vantelo::setOverwriteQuestion({});
        root.deleteRecursively();
    }
};
} // namespace confirm_overwrite_test
} // namespace

TEST(ConfirmFileOverwrite, AsksOnlyWhenSomethingWouldBeReplaced)
{
    confirm_overwrite_test::Scratch const scratch;
    auto const& root = scratch.root;
    ASSERT_TRUE(root.isDirectory());
    std::vector<std::pair<juce::String, juce::String>> asked;
    bool answer = false;
    vantelo::setOverwriteQuestion([&](juce::String const& title, juce::String const& text) {
        asked.emplace_back(title, text);
        return answer;
    });

    EXPECT_TRUE(vantelo::confirmFileOverwrite(root.getChildFile("new.json")));
    EXPECT_TRUE(vantelo::confirmFileOverwrite(juce::File()));
    // The handler would have answered false at this point, so both true results were given without
    // it.
    EXPECT_TRUE(asked.empty());

    auto const existing = root.getChildFile("old.json");
    ASSERT_TRUE(existing.replaceWithText("{}"));
    answer = true;
    EXPECT_TRUE(vantelo::confirmFileOverwrite(existing));
    answer = false;
    EXPECT_FALSE(vantelo::confirmFileOverwrite(existing));
    EXPECT_FALSE(vantelo::confirmFileOverwrite(root)) << "a folder counts as existing";

    // Two questions came from old.json and one from the folder, which makes asked[2] the folder's.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].first, "File Already Exists");
    EXPECT_EQ(asked[0].second, "Overwrite file " + existing.getFullPathName() + "?");
    EXPECT_EQ(asked[2].second, "Overwrite file " + root.getFullPathName() + "?");
}
