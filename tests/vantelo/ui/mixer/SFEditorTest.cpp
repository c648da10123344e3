#include "vantelo/ui/mixer/SFEditor.h"

#include "../../plugins/SoundfontTestRig.h"

#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
namespace sf_editor_test
{
using vantelo::ui::SFEditor;
using Row = SFEditor::Item;
namespace Id = vantelo::Settings::Id;

/** What the editor sends: the channel, the offset of the field (-1 all) and the record. */
struct EffectSpy : vantelo::FluidSynth::Listener
{
    void onSountfontChanged(juce::File const&, int, int, int) override {}
    void onEffectChanged(int channel, sf::Reverb const& reverb, void const* field) override
    {
        reverbs.push_back({ channel, offset(&reverb, field), reverb });
    }
    void onEffectChanged(int channel, sf::Chorus const& chorus, void const* field) override
    {
        choruses.push_back({ channel, offset(&chorus, field), chorus });
    }
    void onPrepared(vantelo::FluidSynth*) override {}
    static std::ptrdiff_t offset(void const* record, void const* field)
    {
        return field == nullptr ? -1 : static_cast<char const*>(field) - static_cast<char const*>(record);
    }

    struct Reverb
    {
        int channel;
        std::ptrdiff_t field;
        sf::Reverb value;
    };
    struct Chorus
    {
        int channel;
        std::ptrdiff_t field;
        sf::Chorus value;
    };
    std::vector<Reverb> reverbs;
    std::vector<Chorus> choruses;
};

/** Display names of a row's children. */
std::vector<std::string> namesOf(juce::TreeViewItem& row)
{
    std::vector<std::string> names;
    for (int i = 0; i < row.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Row*>(row.getSubItem(i)))
        {
            juce::String name, subtitle;
            juce::Drawable const* icon = nullptr;
            child->getAttributesToPaint(name, subtitle, icon);
            names.push_back(name.toStdString());
        }
    return names;
}

class SFEditorTest : public ::testing::Test
{
protected:
    SFEditorTest() { juce::MessageManager::getInstance(); }

    soundfont_test::Rig m_rig;
    vantelo::Settings::AutoReinstate m_pageItems { Id::sole_view_max_page_items, 10 };
};

// A General MIDI set lists its 16 families (bank 0), then its other banks; a SoundFont of
// one preset lists that preset alone; rows are numbered for the paged view.
TEST_F(SFEditorTest, RowsOfAGeneralMidiSetAndOfASinglePreset)
{
    auto const gm = testing_support::timGM6mbFile();
    ASSERT_TRUE(gm.existsAsFile()) << "TimGM6mb (timgm6mb-soundfont) is needed";
    auto const instrument = m_rig.addInstrument(gm, 0, 25);
    Row root(nullptr, instrument->getSynth());
    root.setOpen(true);
    auto names = namesOf(root);
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names.front(), "Piano");
    EXPECT_EQ(names[3], "Guitar");
    EXPECT_EQ(names[15], "Sound Effects");
    EXPECT_EQ(names.back(), "Bank 128");
    for (int i = 0; i < root.getNumSubItems(); ++i)
    {
        auto* row = static_cast<Row*>(root.getSubItem(i));
        EXPECT_EQ(row->m_index, i);
        EXPECT_EQ(row->m_number, i % 10);
    }

    auto* organ = static_cast<Row*>(root.getSubItem(2));
    organ->setOpen(true);
    ASSERT_EQ(organ->getNumSubItems(), 8);
    auto* first = static_cast<Row*>(organ->getSubItem(0));
    juce::String name, subtitle;
    juce::Drawable const* icon = nullptr;
    first->getAttributesToPaint(name, subtitle, icon);
    EXPECT_EQ(first->m_preset, 16);
    EXPECT_EQ(subtitle, "Bank 0 | Preset 16");
    EXPECT_EQ(name, instrument->getSynth()->getPresetName(0, 16));
    EXPECT_EQ(first->presetName(), name);
    EXPECT_EQ(juce::JSON::toString(first->getDragSourceDescription(), true),
              R"({"id": "instrument", "sf": ")" + gm.getFullPathName() + R"(", "bank": 0, "preset": 16})");
    EXPECT_EQ(first->getUniqueName(), gm.getFullPathName() + "|0|2|16") << "stable: openness comes back";

    // Closed and reopened: new rows; page positions without a page limit.
    {
        vantelo::Settings::AutoReinstate unlimited(Id::sole_view_max_page_items, 0);
        root.setOpen(false);
        EXPECT_EQ(root.getNumSubItems(), 0);
        root.setOpen(true);
        EXPECT_EQ(static_cast<Row*>(root.getSubItem(16))->m_number, 16);
    }

    Row tiny(nullptr, m_rig.addInstrument(m_rig.m_tiny)->getSynth());
    tiny.setOpen(true);
    ASSERT_EQ(tiny.getNumSubItems(), 1);
    auto* only = static_cast<Row*>(tiny.getSubItem(0));
    EXPECT_EQ(only->m_bank, 0);
    EXPECT_EQ(only->m_preset, 0);
    EXPECT_EQ(only->presetName(), "Sine");
}

// The browser's rows of one file share one synthesiser, kept while the browser lives.
TEST_F(SFEditorTest, BrowserRowsShareOneSynthesiserPerFile)
{
    vantelo::ui::InstrumentTreeComponent browser;
    Row first(&browser, m_rig.m_tiny);
    Row second(&browser, m_rig.m_tiny);
    EXPECT_EQ(first.m_spSynth, nullptr);
    first.setOpen(true);
    second.setOpen(true);
    ASSERT_NE(first.m_spSynth, nullptr);
    EXPECT_EQ(first.m_spSynth, second.m_spSynth);
    EXPECT_EQ(first.getNumSubItems(), 1);
    first.setOpen(false);
    first.setOpen(true);
    EXPECT_EQ(first.m_spSynth, second.m_spSynth);
}

// Opening on an instrument playing program 25 of a GM set: the path in white, "Guitar" open
// with preset 25 selected, every control at the instrument's values, nothing sent back.
TEST_F(SFEditorTest, OpensOnTheInstrumentsProgramAndEffects)
{
    auto const gm = testing_support::timGM6mbFile();
    auto const instrument = m_rig.addInstrument(gm, 0, 25);
    auto const synth = instrument->getSynth();
    sf::Reverb reverb { 1, 0.5f, 0.25f, 40.0f, 0.75f };
    synth->setEffect(instrument->getChannel(), reverb, nullptr);
    sf::Chorus chorus { 0, 3, 2.0f, 0.35f, 8.0f, 1 };
    synth->setEffect(instrument->getChannel(), chorus, nullptr);
    EffectSpy spy;
    synth->addListener(&spy);
    {
        SFEditor editor(instrument.get());
        EXPECT_TRUE(spy.reverbs.empty() && spy.choruses.empty()) << "setting the controls sends nothing";
        EXPECT_EQ(editor.getWidth(), 640);
        EXPECT_EQ(editor.m_path.getText(), gm.getFullPathName());
        EXPECT_EQ(editor.m_path.findColour(juce::TextEditor::textColourId), juce::Colours::white);
        auto* selected = dynamic_cast<Row*>(editor.m_tree.getSelectedItem(0));
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->m_preset, 25);
        EXPECT_EQ(selected->m_family, 3);
        EXPECT_TRUE(selected->getParentItem()->isOpen());
        std::vector<double> const values { 0.5, 0.25, 40.0, 0.75, 3.0, 2.0, 0.35, 8.0 };
        for (size_t k = 0; k < values.size(); ++k)
        {
            EXPECT_NEAR(editor.m_knobs[k]->getValue(), values[k], 1e-6) << k;
            EXPECT_TRUE(editor.m_knobs[k]->isEnabled());
        }
        EXPECT_TRUE(editor.m_pReverbOn->getToggleState());
        EXPECT_FALSE(editor.m_pChorusOn->getToggleState());
        EXPECT_EQ(editor.m_chorusTypeShown, 1);
        EXPECT_EQ(editor.m_path.getBounds(), juce::Rectangle<int>(7, 33, 626, 26));
        EXPECT_EQ(editor.m_tree.getBounds(), juce::Rectangle<int>(10, 102, 304, 368));
        EXPECT_EQ(editor.m_knobs[0]->getBounds(), juce::Rectangle<int>(330, 129, 74, 74));
        EXPECT_EQ(editor.m_knobs[7]->getBounds().getTopLeft(), juce::Point<int>(552, 332));
        EXPECT_EQ(editor.m_pReverbOn->getBounds().getTopLeft(), juce::Point<int>(578, 80));
        EXPECT_EQ(editor.m_pChorusOn->getBounds().getTopLeft(), juce::Point<int>(578, 283));
        EXPECT_EQ(editor.m_chorusType.getBounds().getTopLeft(), juce::Point<int>(450, 280));

        testing_support::pumpMessages(20); // the tree lays its rows out asynchronously
        auto const image = testing_support::snapshotOf(editor, "sf-editor/guitar-open.png");
        // The selected row is in view.
        EXPECT_TRUE(editor.m_tree.getViewport()->getViewArea().intersects(selected->getItemPosition(false)));
        // The path's text and the knob captions are inked.
        EXPECT_GT(testing_support::countWhere(image, { 14, 36, 400, 20 },
                                              [](juce::Colour c) { return c.getBrightness() > 0.8f; }),
                  50);
    }
    synth->removeListener(&spy);
}

// Each control sends a copy of the instrument's record with its one field changed; the
// answer updates that control only; other channels' notifications change nothing.
TEST_F(SFEditorTest, ControlsSendOneFieldAndFollowTheirChannel)
{
    auto const gm = testing_support::timGM6mbFile();
    auto const instrument = m_rig.addInstrument(gm, 0, 0);
    auto const other = m_rig.addInstrument(gm, 0, 1);
    ASSERT_EQ(other->getSynth(), instrument->getSynth());
    auto const synth = instrument->getSynth();
    SFEditor editor(instrument.get());
    EffectSpy spy;
    synth->addListener(&spy);

    editor.m_knobs[SFEditor::ROOM]->setValue(0.9, juce::dontSendNotification); // shown, not sent
    editor.m_knobs[SFEditor::WIDTH_KNOB]->setValue(37.0, juce::sendNotificationSync);
    ASSERT_EQ(spy.reverbs.size(), 1u);
    EXPECT_EQ(spy.reverbs[0].channel, instrument->getChannel());
    EXPECT_EQ(spy.reverbs[0].field, (std::ptrdiff_t) offsetof(sf::Reverb, width));
    EXPECT_FLOAT_EQ(spy.reverbs[0].value.width, 37.0f);
    EXPECT_FLOAT_EQ(spy.reverbs[0].value.roomsize, instrument->m_reverb.roomsize)
        << "the other fields are the instrument's";
    EXPECT_FLOAT_EQ(instrument->m_reverb.width, 37.0f);
    EXPECT_DOUBLE_EQ(editor.m_knobs[SFEditor::ROOM]->getValue(), 0.9) << "only the width knob follows the answer";

    editor.m_knobs[SFEditor::VOICES]->setValue(12.0, juce::sendNotificationSync);
    ASSERT_EQ(spy.choruses.size(), 1u);
    EXPECT_EQ(spy.choruses[0].field, (std::ptrdiff_t) offsetof(sf::Chorus, nr));
    EXPECT_EQ(spy.choruses[0].value.nr, 12);

    bool const on = instrument->m_reverb.on != 0;
    editor.m_pReverbOn->triggerClick();
    testing_support::pumpUntil([&] { return spy.reverbs.size() >= 2u; }, 1000);
    ASSERT_GE(spy.reverbs.size(), 2u);
    EXPECT_EQ(spy.reverbs[1].field, (std::ptrdiff_t) offsetof(sf::Reverb, on));
    EXPECT_EQ(spy.reverbs[1].value.on != 0, !on);
    // Switching effects on rebuilds the synthesiser: the instruments apply their whole records again.
    for (size_t i = 2; i < spy.reverbs.size(); ++i)
        EXPECT_EQ(spy.reverbs[i].field, -1);
    EXPECT_EQ(editor.m_pReverbOn->getToggleState(), !on);
    spy.choruses.erase(spy.choruses.begin() + 1, spy.choruses.end());

    editor.m_chorusType.m_onResult(0);
    EXPECT_EQ(spy.choruses.size(), 1u) << "a dismissed menu sends nothing";
    editor.m_chorusType.m_onResult(2);
    ASSERT_EQ(spy.choruses.size(), 2u);
    EXPECT_EQ(spy.choruses[1].value.type, 1);
    EXPECT_EQ(editor.m_chorusTypeShown, 1);

    // The other instrument's channel of the same node.
    sf::Reverb loud { 1, 1.0f, 1.0f, 100.0f, 1.0f };
    synth->setEffect(other->getChannel(), loud, nullptr);
    EXPECT_DOUBLE_EQ(editor.m_knobs[SFEditor::WIDTH_KNOB]->getValue(), 37.0);
    EXPECT_DOUBLE_EQ(editor.m_knobs[SFEditor::REVERB_LEVEL]->getValue(), (double) instrument->m_reverb.level);

    // Another preset of the same SoundFont keeps the tree.
    auto* rootBefore = editor.m_tree.getRootItem();
    synth->setProgram(instrument->getChannel(), 0, 5);
    EXPECT_EQ(editor.m_tree.getRootItem(), rootBefore);
    synth->removeListener(&spy);
}

// A SoundFont file that is missing: the path in red, the failure text, nothing laid out, controls off.
TEST_F(SFEditorTest, AMissingFileShowsTheFailure)
{
    auto const missing = m_rig.m_folder.getChildFile("gone.sf2");
    auto const instrument = m_rig.addInstrument(missing);
    SFEditor editor(instrument.get());
    EXPECT_EQ(editor.m_path.getText(), missing.getFullPathName());
    EXPECT_EQ(editor.m_path.findColour(juce::TextEditor::textColourId), juce::Colours::red);
    EXPECT_FALSE(editor.isLoaded());
    for (auto& knob : editor.m_knobs)
        EXPECT_FALSE(knob->isEnabled());
    EXPECT_FALSE(editor.m_pReverbOn->isEnabled());
    EXPECT_FALSE(editor.m_chorusType.isEnabled());
    EXPECT_TRUE(editor.m_tree.getBounds().isEmpty());
    EXPECT_EQ(editor.m_tree.getRootItem(), nullptr);
    auto const image = testing_support::snapshotOf(editor, "sf-editor/missing-file.png");
    EXPECT_GT(testing_support::countWhere(
                  image, { 0, 200, 640, 80 },
                  [](juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80; }),
              30);
    EXPECT_EQ(editor.failureText(), "Failed to read soundfont " + missing.getFullPathName());
    // With no audio device open nothing loads: the text names that, not the file.
    m_rig.m_engine->releaseResources();
    EXPECT_EQ(editor.failureText(), SFEditor::NO_DEVICE_TEXT);
    m_rig.m_engine->prepareToPlay(soundfont_test::kBlock, soundfont_test::kRate);
}

// The instrument's editor is the SoundFont editor once the views installed it.
TEST_F(SFEditorTest, TheInstrumentHasItsEditor)
{
    auto const saved = vantelo::SFInstrument::m_createEditor_S;
    SFEditor::install();
    auto const instrument = m_rig.addInstrument(m_rig.m_tiny);
    EXPECT_TRUE(instrument->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(instrument->createEditor());
    EXPECT_NE(dynamic_cast<SFEditor*>(editor.get()), nullptr);
    editor.reset();
    vantelo::SFInstrument::m_createEditor_S = nullptr;
    EXPECT_FALSE(instrument->hasEditor());
    vantelo::SFInstrument::m_createEditor_S = saved;
}
} // namespace sf_editor_test
} // namespace

namespace
{
namespace sf_editor_refusal_test
{
using vantelo::ui::SFEditor;

// A value the synthesiser refuses while it renders effects is not shown as applied: no
// notification, the instrument keeps its value and the knob goes back to it.
TEST(SFEditorRefusal, ARefusedValueIsPutBack)
{
    juce::MessageManager::getInstance();
    soundfont_test::Rig rig;
    auto const instrument = rig.addInstrument(rig.m_tiny);
    auto const synth = instrument->getSynth();
    sf::Reverb on = instrument->m_reverb;
    on.on = 1;
    on.roomsize = 0.5f;
    ASSERT_TRUE(synth->setEffect(instrument->getChannel(), on, nullptr));
    testing_support::pumpUntil([&] { return synth->effectsMode(); }, 1000);
    ASSERT_TRUE(synth->effectsMode());
    SFEditor editor(instrument.get());
    soundfont_test::CountingListener counter;
    synth->addListener(&counter);
    auto tooLarge = instrument->m_reverb;
    tooLarge.roomsize = 5.0f;
    EXPECT_FALSE(synth->setEffect(instrument->getChannel(), tooLarge, &tooLarge.roomsize));
    EXPECT_EQ(counter.effects, 0);
    EXPECT_FLOAT_EQ(instrument->m_reverb.roomsize, 0.5f);

    editor.m_knobs[SFEditor::ROOM]->setRange(0.0, 10.0, 0.025); // a value past the synthesiser's range
    editor.m_knobs[SFEditor::ROOM]->setValue(5.0, juce::sendNotificationSync);
    EXPECT_EQ(counter.effects, 0);
    EXPECT_DOUBLE_EQ(editor.m_knobs[SFEditor::ROOM]->getValue(), 0.5);
    synth->removeListener(&counter);
}
} // namespace sf_editor_refusal_test
} // namespace
