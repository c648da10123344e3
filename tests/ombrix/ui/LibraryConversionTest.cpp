/*
 * Converts the audio format of a samples container, through the library panel and through the
 * static convertToAudioFormat(), and reads the container back to see whether it changed. The sine
 * library supplies an instrument, a map and the samples file behind them, which a processor may or
 * may not be holding. The panel converts in a task, so its result is read only after the message
 * loop has run; direct calls return their result and share a set of finished files.
 */
#include "LibraryKit.h"

#include "ombrix/Monolithic.h"
#include "ombrix/ui/ForegroundProgress.h"

#include "support/ombrix/SineLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace library_conversion_test
{
using ombrix::ui::Foreground;
using ombrix::ui::LibraryComponent;
using Class = LibraryComponent::Class;

class LibraryConversion : public ombrix_testing::LibraryBrowserFixture
{
protected:
    // Making the sine library writes its files but loads nothing into the processor. A test that
    // needs the samples in use loads the instrument state itself.
    LibraryConversion() : m_sine(*processor, 440.0, 4800) { openEditor(); }

    juce::File samples() const { return ombrix::lib::instance()->getSamplesDirectory().getChildFile("sine.ospl"); }

    juce::MemoryBlock bytesOf(juce::File const& f) const
    {
        juce::MemoryBlock b;
        f.loadFileAsData(b);
        return b;
    }

    // Opens the container afresh and returns one format number per chunk, so a file with a single
    // chunk gives a vector of one element.
    std::vector<int> formatsOf(juce::File const& container) const
    {
        ombrix::Monolithic m(container);
        EXPECT_TRUE(m.initialise().wasOk());
        std::vector<int> out;
        for (int i = 0; i < m.getChunksSize(); ++i)
            out.push_back(m.getChunkAfmt(i));
        return out;
    }

    /** Runs the panel's conversion of item and waits for its task to end. */
    void convert(LibraryComponent& p, juce::File const& item, bool instruments)
    {
        // The 2 is the target format, the same number that formatsOf() reads back from a converted
        // chunk.
        p.convertAudio(item, 2, instruments);
        // The task has ended once the overlay's content is no longer a Progress, whether nothing
        // or a failure message took its place. A timeout leaves only this helper, and the calling
        // test goes on.
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] { return dynamic_cast<Foreground::Progress*>(p.m_foreground.m_content) == nullptr; }, 5000));
        testing_support::pumpMessages(30);
    }

    testing_support::SineLibrary m_sine;
};

TEST_F(LibraryConversion, SamplesInUseAreNotConverted)
{
    // Loading the state makes the processor hold the sine map, which puts its container in use.
    processor->setStateInformation(m_sine.instrument().getData(), (int) m_sine.instrument().getSize());
    auto const before = bytesOf(samples());
    auto p = std::make_unique<LibraryComponent>(*editor, Class::SamplesMapsRoot);
    // The map alone, then the folder that holds it: both ways of reaching the container must be
    // refused.
    for (auto const& item : { maps().getChildFile("Sine.osamp"), maps() })
    {
        SCOPED_TRACE(item.getFileName());
        convert(*p, item, false);
        auto* failure = messageOn(p->m_foreground);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->m_title, "Conversion Failed");
        EXPECT_EQ(failure->m_text,
                  "One or more files have failed to be converted\n\nSee log for additional information");
        EXPECT_EQ(failure->m_flags, 17u);
        EXPECT_EQ(bytesOf(samples()), before);
        // Takes the message down, or the next round could find this one and pass without a failure
        // of its own.
        p->m_foreground.hide();
    }
    // The instruments library refuses the instrument that plays them too.
    auto instrumentsPanel = std::make_unique<LibraryComponent>(*editor, Class::InstrumentsRoot);
    convert(*instrumentsPanel, instruments().getChildFile("Sine.oinst"), true);
    EXPECT_NE(messageOn(instrumentsPanel->m_foreground), nullptr);
    EXPECT_EQ(bytesOf(samples()), before);
}

TEST_F(LibraryConversion, ASharedSamplesFileIsConvertedOnce)
{
    // The copy refers to the same container, so converting the folder reaches sine.ospl through
    // two maps.
    maps().getChildFile("Sine.osamp").copyFileTo(maps().getChildFile("Sine2.osamp"));
    ASSERT_EQ(formatsOf(samples()), std::vector<int> { 0 });
    auto p = std::make_unique<LibraryComponent>(*editor, Class::SamplesMapsRoot);
    convert(*p, maps(), false);
    EXPECT_TRUE(p->m_succeeded);
    EXPECT_FALSE(p->m_foreground.isVisible());
    EXPECT_EQ(formatsOf(samples()), std::vector<int> { 2 });

    std::set<juce::File> done;
    // Converts back from 2 to 0 and records the container in done. The next call asks for format
    // 1, so a second conversion would show as changed bytes.
    EXPECT_TRUE(LibraryComponent::convertToAudioFormat(maps().getChildFile("Sine.osamp"), 0, nullptr, false, done, {}));
    auto const converted = bytesOf(samples());
    EXPECT_TRUE(
        LibraryComponent::convertToAudioFormat(maps().getChildFile("Sine2.osamp"), 1, nullptr, false, done, {}));
    EXPECT_EQ(bytesOf(samples()), converted); // already done in this task
    EXPECT_EQ(done, std::set<juce::File> { samples() });
}

TEST_F(LibraryConversion, NothingToConvertIsNoFailure)
{
    auto const empty = maps().getChildFile("Empty");
    empty.createDirectory();
    auto p = std::make_unique<LibraryComponent>(*editor, Class::SamplesMapsRoot);
    convert(*p, empty, false);
    EXPECT_TRUE(p->m_succeeded);
    EXPECT_FALSE(p->m_foreground.isVisible());

    // An instrument without any samples map succeeds in both passes and leaves done empty, as
    // there is no container to record.
    auto const bare = instruments().getChildFile("Bare.oinst");
    {
        ombrix::Instrument instrument;
        instrument.options = ombrix::Instrument::noReadAhead;
        instrument.initialise();
        juce::MemoryBlock bytes;
        instrument.write(bytes);
        bare.replaceWithData(bytes.getData(), bytes.getSize());
    }
    std::set<juce::File> done;
    for (bool validate : { true, false })
        EXPECT_TRUE(LibraryComponent::convertToAudioFormat(bare, 2, nullptr, validate, done, {}));
    EXPECT_TRUE(done.empty());

    // A file of another kind, and a map that does not read, fail.
    auto const text = touch(maps().getChildFile("notes.txt"));
    auto const broken = touch(maps().getChildFile("Broken.osamp"), "no map");
    // The validating pass already refuses the text file but lets the broken map through; that one
    // fails only in the converting pass.
    EXPECT_FALSE(LibraryComponent::convertToAudioFormat(text, 2, nullptr, true, done, {}));
    EXPECT_TRUE(LibraryComponent::convertToAudioFormat(broken, 2, nullptr, true, done, {}));
    EXPECT_FALSE(LibraryComponent::convertToAudioFormat(broken, 2, nullptr, false, done, {}));
}

TEST_F(LibraryConversion, InUseIsGatheredFromEveryInstance)
{
    EXPECT_TRUE(LibraryComponent::gatherInUse().empty());
    // A second processor in the same process. The fixture's own holds no instrument, so the single
    // entry found below comes from this one.
    ombrix::PluginProcessor other;
    other.setStateInformation(m_sine.instrument().getData(), (int) m_sine.instrument().getSize());
    other.instrument()->file = instruments().getChildFile("Sine.oinst");
    auto const inUse = LibraryComponent::gatherInUse();
    ASSERT_EQ(inUse.size(), 1u);
    EXPECT_EQ(inUse[0].samples, samples());
    EXPECT_EQ(inUse[0].instrument, instruments().getChildFile("Sine.oinst"));
    std::set<juce::File> done;
    // With the container in the list of files in use, even the validating pass fails, before
    // anything is written.
    EXPECT_FALSE(
        LibraryComponent::convertToAudioFormat(maps().getChildFile("Sine.osamp"), 2, nullptr, true, done, inUse));
}
} // namespace library_conversion_test
} // namespace
