#include "kormi/InMemory.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

TEST(InMemory, HandsTheObjectOverOnceForTheSameFileOnly)
{
    testing_support::TempHome home;
    auto const file = home.folder().getChildFile("a.json");
    auto const other = home.folder().getChildFile("b.json");
    ASSERT_TRUE(file.replaceWithText("a"));
    ASSERT_TRUE(other.replaceWithText("b"));
    auto const missing = home.folder().getChildFile("missing.json");

    kormi::InMemory slot;
    auto object = std::make_shared<juce::String>("held");
    slot.set(file, object);
    EXPECT_EQ(slot.take<juce::String>(other), nullptr); // another file: left as it was
    EXPECT_EQ(slot.take<juce::String>(missing), nullptr); // identifier 0 never matches
    EXPECT_EQ(slot.take<juce::String>(file), object);
    EXPECT_EQ(slot.take<juce::String>(file), nullptr); // the first take emptied it
    EXPECT_EQ(object.use_count(), 1);

    slot.set(file, object);
    slot.clear();
    EXPECT_EQ(slot.take<juce::String>(file), nullptr);
    EXPECT_EQ(object.use_count(), 1);

    // Another type held for the file is left alone; so is anything once the file changed
    // in place (same inode, new content).
    slot.set(file, object);
    EXPECT_EQ(slot.take<juce::StringArray>(file), nullptr);
    EXPECT_FALSE(slot.isEmpty());
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        out.writeText("changed", false, false, nullptr);
    }
    EXPECT_EQ(slot.take<juce::String>(file), nullptr);
    slot.set(file, object);
    ASSERT_TRUE(file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5)));
    EXPECT_EQ(slot.take<juce::String>(file), nullptr) << "same size, rewritten later";
    slot.set(file, object);
    EXPECT_EQ(slot.take<juce::String>(file), object);
}
