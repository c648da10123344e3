/*
 * Checks the four small selector boxes by driving them without a visible window: each test builds
 * a component, reads its menu and its button text, then calls the result handler directly with an
 * item id. Two helpers turn a menu and a button into plain values that can be compared. The result
 * cases run in sequence on one component, so a case that must change nothing is checked against
 * the choice left by the one before it. The audio format and sample rate tests also put their
 * settings in place before building the object that reads them.
 */
#include "vantelo/ui/selectors/TimeAndFormatSelectors.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/audio/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

namespace
{
namespace value_selectors_test
{
using namespace vantelo::ui;
namespace Id = vantelo::Settings::Id;

// One menu row as plain data. The defaulted equality lets whole vectors be compared at once, and
// PrintTo is what the test library uses to show a readable row such as "4/4#44" when they differ.
struct MenuItem
{
    std::string text;
    int id;
    bool enabled;
    bool operator==(MenuItem const&) const = default;
    friend void PrintTo(MenuItem const& i, std::ostream* os)
    {
        *os << i.text << "#" << i.id << (i.enabled ? "" : " off");
    }
};

/** The menu's items in order; a separator reads "-". */
std::vector<MenuItem> itemsOf(juce::PopupMenu const& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        // The selectors mark the current choice on the button and not in the menu, so a ticked row
        // counts as a failure in each test that lists a menu.
        EXPECT_FALSE(item.isTicked) << item.text;
        // Separators are kept as rows, so their position is compared too; they come out with id 0
        // and enabled.
        items.push_back({ item.isSeparator ? "-" : item.text.toStdString(), item.itemID, item.isEnabled });
    }
    return items;
}

std::string shown(kormi::ui::MenuBox const& box)
{
    return box.m_textButton.getButtonText().toStdString();
}

TEST(TimeAndFormatSelectors, TimeSignatureAndTempo)
{
    // The components need JUCE's message manager, and the first call creates it and makes the
    // calling thread the message thread.
    juce::MessageManager::getInstance();
    SelectTimeSignatureComponent signature;
    EXPECT_EQ(shown(signature), "4/4");
    auto const plain = itemsOf(*signature.getTimeSignatureMenu());
    // An item id is the numerator times ten plus the denominator: 3/4 is 34, and 12/8 is 12 * 10 +
    // 8 = 128.
    std::vector<MenuItem> const expected { { "2/4", 24, true },  { "3/4", 34, true }, { "4/4", 44, true },
                                           { "2/2", 22, true },  { "6/8", 68, true }, { "9/8", 98, true },
                                           { "12/8", 128, true } };
    EXPECT_EQ(plain, expected);
    // The flag is read when the menu is built, so setting it after construction is enough for the
    // next call to add the separator and the inherit row.
    signature.m_allowInherit = true;
    auto withInherit = expected;
    withInherit.push_back({ "-", 0, true });
    withInherit.push_back({ "Inherit Style", -1, true });
    EXPECT_EQ(itemsOf(*signature.getTimeSignatureMenu()), withInherit);

    struct Case
    {
        int id;
        char const* text;
    };
    // The order matters: id 0 is what a dismissed menu returns, and it has to leave the "12/8"
    // picked just before it. The id -1 is a real choice, not a dismissal.
    for (auto const& c : { Case { 128, "12/8" }, Case { 0, "12/8" }, Case { -1, "Inherit Style" }, Case { 68, "6/8" },
                           Case { 22, "2/2" } })
    {
        signature.m_onResult(c.id);
        EXPECT_EQ(shown(signature), c.text) << c.id;
    }
    // A zero in either half reads as inherit. A signature the menu lacks, such as 5/4, is still
    // shown as it is.
    for (auto const& [ts, text] : std::vector<std::pair<kormi::midi::TimeSignature, char const*>> {
             { { 3, 0 }, "Inherit Style" }, { { 0, 4 }, "Inherit Style" }, { { 12, 8 }, "12/8" }, { { 5, 4 }, "5/4" } })
    {
        signature.setTimeSignature(ts);
        EXPECT_EQ(shown(signature), text) << ts.toString();
    }

    SelectTempoComponent tempo;
    EXPECT_EQ(shown(tempo), "120");
    std::vector<MenuItem> tempos;
    for (int t : { 60, 80, 100, 120, 140, 160, 180 })
        tempos.push_back({ std::to_string(t), t, true });
    EXPECT_EQ(itemsOf(*tempo.getTempoMenu()), tempos);
    tempo.m_allowInherit = true;
    EXPECT_EQ(itemsOf(*tempo.getTempoMenu()).back(), (MenuItem { "Inherit Style", -1, true }));
    // Ids are the tempo itself, with the same two special values: 0 keeps 160 and -1 inherits.
    for (auto const& c : { Case { 160, "160" }, Case { 0, "160" }, Case { -1, "Inherit Style" } })
    {
        tempo.m_onResult(c.id);
        EXPECT_EQ(shown(tempo), c.text) << c.id;
    }

    SelectPPQComponent ppq;
    EXPECT_EQ(ppq.m_ppq, 768);
    EXPECT_EQ(shown(ppq), "768");
    EXPECT_EQ(itemsOf(*ppq.getPPQMenu()), (std::vector<MenuItem> { { "192", 192, true },
                                                                   { "384", 384, true },
                                                                   { "768", 768, true },
                                                                   { "1536", 1536, true },
                                                                   { "3072", 3072, true } }));
    ppq.m_onResult(3072);
    // A dismissed menu must leave both the number and the text at 3072.
    ppq.m_onResult(0);
    EXPECT_EQ(ppq.m_ppq, 3072);
    EXPECT_EQ(shown(ppq), "3072");
}

// The format selector starts on the format whose first extension option 14 holds.
TEST(TimeAndFormatSelectors, AudioFormatStartsFromTheStoredExtension)
{
    juce::MessageManager::getInstance();
    struct Case
    {
        char const* stored;
        int selected;
        char const* text;
    };
    // The index counts from zero. An extension that matches no format also leaves index 0, but
    // with an empty text, so the text tells "x" apart from ".ogg". The match is exact: ".WAV" does
    // not find the WAV format.
    for (auto const& c : { Case { ".wav", 2, "WAV file" }, Case { ".ogg", 0, "Ogg-Vorbis file" },
                           Case { ".flac", 1, "FLAC file" }, Case { ".aiff", 3, "AIFF file" }, Case { "x", 0, "" },
                           Case { ".bwf", 0, "" }, Case { ".WAV", 0, "" }, Case { "", 0, "" } })
    {
        // Declared before the selector because the selector picks its starting format from this
        // option while it is being constructed.
        vantelo::Settings::AutoReinstate stored(Id::recordings_audio_format, c.stored);
        SelectAudioFormatComponent format;
        EXPECT_EQ(format.m_selected, c.selected) << c.stored;
        EXPECT_EQ(shown(format), c.text) << c.stored;
    }
    SelectAudioFormatComponent format;
    EXPECT_EQ(itemsOf(*format.getAudioFormatMenu()), (std::vector<MenuItem> { { "Ogg-Vorbis file", 1, true },
                                                                              { "FLAC file", 2, true },
                                                                              { "WAV file", 3, true },
                                                                              { "AIFF file", 4, true } }));
    // Item ids are the index plus one, so id 2 selects 1 and id 4 selects 3. The ids 0, 9 and -1
    // fall outside the four items and leave the earlier index 1 in place.
    for (auto const& [id, selected] :
         std::vector<std::pair<int, int>> { { 2, 1 }, { 0, 1 }, { 9, 1 }, { -1, 1 }, { 4, 3 } })
    {
        format.m_onResult(id);
        EXPECT_EQ(format.m_selected, selected) << id;
    }
    EXPECT_EQ(format.selectedFormat()->getFormatName(), "AIFF file");
}

// The rate menu lists the current device's rates; without a device one disabled item.
TEST(TimeAndFormatSelectors, SampleRateMenuFollowsTheDevice)
{
    juce::MessageManager::getInstance();
    SelectSampleRateComponent rate;
    auto const noDevice = std::vector<MenuItem> { { "(No Audio Device)", 1, false } };
    EXPECT_EQ(itemsOf(*rate.getSampleRateMenu()), noDevice) << "no engine";
    {
        // The inner scope ends this engine before the next one is built, so the menu is read
        // against one engine at a time.
        vantelo::Settings::AutoReinstate none(vantelo::AudioEngine::kOptionState, "null");
        vantelo::AudioEngine engine;
        engine.initialise();
        EXPECT_EQ(itemsOf(*rate.getSampleRateMenu()), noDevice) << "an engine without a device";
    }
    vantelo::Settings::AutoReinstate state(vantelo::AudioEngine::kOptionState,
                                           "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out\"/>");
    vantelo::AudioEngine engine;
    // The fake type has to be registered before initialise, which looks up the type and output
    // named in the stored state. The assertion after it confirms that the device was opened.
    engine.deviceManager().addAudioDeviceType(
        std::make_unique<testing_support::FakeAudioDeviceType>("Fake", juce::StringArray { "Out" }, true, 0, 2));
    engine.initialise();
    ASSERT_NE(engine.deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(itemsOf(*rate.getSampleRateMenu()),
              (std::vector<MenuItem> { { "44100 Hz", 44100, true }, { "48000 Hz", 48000, true } }));
    rate.m_onResult(44100);
    EXPECT_EQ(rate.m_sampleRate, 44100.0);
    rate.m_onResult(0);
    EXPECT_EQ(rate.m_sampleRate, 44100.0);
    // A rate set from code need not be in the device's list, and the text drops the fraction:
    // 96000.7 shows as 96000.
    rate.setSampleRate(96000.7);
    EXPECT_EQ(shown(rate), "96000 Hz");
    engine.dispose();
}
} // namespace value_selectors_test
} // namespace
