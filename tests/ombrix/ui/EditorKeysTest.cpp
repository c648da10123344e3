#include "EditorKit.h"

#include "ombrix/SoundRenderer.h"
#include "ombrix/Synth.h"
#include "ombrix/VoicesRecorder.h"
#include "ombrix/ui/InspectorComponent.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
namespace editor_keys_test
{
using ombrix::ui::PluginEditor;

class EditorKeys : public ombrix_testing::EditorFixture
{
protected:
    /** A key as the editor's peer hands it to the key listeners. */
    bool press(int keyCode) { return editor->m_pKeyListener->keyPressed(juce::KeyPress(keyCode), editor.get()); }

    /** The space bar going down or up, as the peer reports a key-state change. */
    bool space(bool down)
    {
        spaceHeld = down;
        return editor->m_pKeyListener->keyStateChanged(down, editor.get());
    }

    PluginEditor& openWithKeys()
    {
        auto& e = openEditor();
        e.m_pKeyListener->m_isSpaceDown = [this] { return spaceHeld; };
        return e;
    }

    bool spaceHeld = false;
};

TEST_F(EditorKeys, F7RecordsEveryVoiceOfTheFirstLayer)
{
    auto instrument = playInstrument(2, 4);
    auto& layer = *instrument->layers[0];
    layer.setName("Piano: 1/2");
    openWithKeys();

    EXPECT_FALSE(press(juce::KeyPress::F7Key)); // never consumed
    ASSERT_NE(layer.pendingRecorder.load(), nullptr);
    EXPECT_EQ(instrument->layers[1]->pendingRecorder.load(), nullptr);
    block({ { 0, juce::MidiMessage::noteOn(1, 60, juce::uint8(100)) } });
    for (int i = 0; i < 8; ++i)
        block();
    std::weak_ptr<ombrix::VoicesRecorder> const recorder = layer.pendingRecorder.load();
    EXPECT_FALSE(press(juce::KeyPress::F7Key));
    EXPECT_EQ(layer.pendingRecorder.load(), nullptr);
    EXPECT_GE(recorder.lock()->frames.load(), 9 * 512);

    auto const file =
        workingFolder().getChildFile("recordings").getChildFile(juce::File::createLegalFileName("Piano: 1/2") + ".wav");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_EQ(reader->numChannels, 8u); // 2 x polyphony
    EXPECT_EQ(reader->sampleRate, layer.sampleRate);
    ASSERT_GE(reader->lengthInSamples, 9 * 512);
    juce::AudioBuffer<float> audio((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, 0, audio.getNumSamples()), 0.01f); // voice 0's pair
    EXPECT_GT(audio.getMagnitude(1, 0, audio.getNumSamples()), 0.01f);
    EXPECT_EQ(audio.getMagnitude(2, 0, audio.getNumSamples()), 0.0f); // the others were silent

    // The stopped recorder is released on the message thread once a block dropped it.
    testing_support::pumpMessages(120);
    EXPECT_FALSE(recorder.expired()); // the audio side still holds it
    block();
    EXPECT_FALSE(recorder.expired()); // not freed by the block
    ASSERT_TRUE(testing_support::pumpUntil([&] { return recorder.expired(); }, 1000));
}

TEST_F(EditorKeys, KeysWithoutAnInstrumentOrWithAPanelShown)
{
    openWithKeys();
    EXPECT_FALSE(press(juce::KeyPress::F7Key));
    EXPECT_TRUE(press(juce::KeyPress::F8Key)); // consumed, nothing to inspect
    // The instruments library the editor opens without an instrument stays.
    EXPECT_EQ(dynamic_cast<ombrix::ui::InspectorComponent*>(editor->m_overlay.m_content), nullptr);
    EXPECT_FALSE(press('a'));

    playInstrument();
    auto* panel = new juce::Component();
    panel->setSize(100, 100);
    editor->m_overlay.show(panel, true, true, nullptr);
    EXPECT_TRUE(press(juce::KeyPress::F8Key));
    EXPECT_EQ(editor->m_overlay.m_content, panel); // nothing else shown

    editor->m_overlay.hide();
    EXPECT_TRUE(press(juce::KeyPress::F8Key));
    auto* inspector = dynamic_cast<ombrix::ui::InspectorComponent*>(editor->m_overlay.m_content);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->getWidth(), 480);
    EXPECT_EQ(inspector->getHeight(), 320);
    EXPECT_TRUE(processor->instrument()->statistics->enabled.load());
    editor->m_overlay.hide();
    EXPECT_FALSE(processor->instrument()->statistics->enabled.load());
}

TEST_F(EditorKeys, SpaceStartsAndStopsTheAudition)
{
    auto instrument = playInstrument(1);
    auto& e = openWithKeys();
    auto* renderer = instrument->soundRenderer();
    renderer->prepareToPlay(48000.0, 512);

    // Nothing selected: handled, nothing plays.
    EXPECT_TRUE(space(true));
    EXPECT_FALSE(renderer->isPlaying());
    EXPECT_TRUE(space(false));

    e.m_samplingView.m_selectedSounds.push_back(instrument->layers[0]->sounds.maps.front()->sounds.front());
    EXPECT_TRUE(space(true));
    EXPECT_TRUE(renderer->isPlaying());
    EXPECT_FALSE(editor->m_pKeyListener->keyStateChanged(true, editor.get())); // another key while space is held
    EXPECT_TRUE(space(false));
    EXPECT_FALSE(renderer->stopRequested.load());
    block();
    EXPECT_TRUE(renderer->isPlaying());

    EXPECT_TRUE(space(true));
    EXPECT_TRUE(renderer->stopRequested.load());
    EXPECT_TRUE(space(false));
}
/*  A key with Ctrl, Alt or Command that nothing in the editor's window took goes to the
    host through the link, on the window's top-level component (the editor here), so the
    host's shortcuts work while the sampler's window has the keys; plain keys and keys
    without a link stay in the plug-in.
*/
TEST_F(EditorKeys, UnusedShortcutKeysGoToTheHost)
{
    ombrix_testing::FakeHost host;
    auto& e = openWithKeys();
    juce::KeyPress const ctrlQ('q', juce::ModifierKeys::commandModifier, 0);
    ASSERT_EQ(e.getTopLevelComponent(), &e);
    EXPECT_FALSE(e.m_hostKeys.keyPressed(ctrlQ, &e)) << "no link: nothing goes anywhere";

    auto const block = ombrix_testing::connectBlock(host, ombrix_testing::kLinkToken);
    processor->setStateInformation(&block, sizeof block);
    ASSERT_EQ(processor->host(), &host);
    struct Case
    {
        char const* name;
        juce::KeyPress key;
        bool hostTakes;
        bool used;
        size_t handedOver;
    };
    for (auto const& c : { Case { "Ctrl+Q goes to the host", ctrlQ, true, true, 1 },
                           Case { "Alt+M too", juce::KeyPress('m', juce::ModifierKeys::altModifier, 0), true, true, 2 },
                           Case { "one the host leaves is unused", ctrlQ, false, false, 3 },
                           Case { "a plain key stays here", juce::KeyPress('q'), true, false, 3 },
                           Case { "and so does a shifted one",
                                  juce::KeyPress('Q', juce::ModifierKeys::shiftModifier, 'Q'), true, false, 3 } })
    {
        host.takesKeys = c.hostTakes;
        EXPECT_EQ(e.m_hostKeys.keyPressed(c.key, &e), c.used) << c.name;
        ASSERT_EQ(host.keys.size(), c.handedOver) << c.name;
    }
    EXPECT_EQ(host.keys[0], std::make_pair((int) 'q', (int) juce::ModifierKeys::commandModifier));
}

} // namespace editor_keys_test
} // namespace
