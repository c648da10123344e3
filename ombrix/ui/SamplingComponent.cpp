/*
 * Ties the samples grid to the waveform, region and chain panels. The grid owns the selection and
 * the map, and the panels read both through this component. A selection change in the grid arrives
 * at selectionChanged(), which refreshes the panels in turn; rebuild() points everything at
 * another layer or map and ends in the same refresh. While an instrument is set, the grid's tick
 * drives auditionTick(), which repaints the waveform during an audition.
 */
#include "ombrix/ui/SamplingComponent.h"

#include "ombrix/Instrument.h"
#include "ombrix/PluginProcessor.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/Voice.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/SamplingChainControls.h"
#include "ombrix/ui/SamplingRegionControls.h"
#include "ombrix/ui/SamplingWaveform.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace ombrix::ui
{
using kormi::ui::zsf;

SamplingComponent::SamplingComponent(PluginProcessor& processor) : skin::Listener(this), m_processor(processor)
{
    m_samplesMapEditor.m_keyboardHeight = KEYBOARD_HEIGHT;
    m_samplesMapEditor.onSelectionChanged = [this] { selectionChanged(); };
    m_samplesMapEditor.onNoteSelected = [this](int note) {
        // The loop runs over a copy, so a listener may add or remove listeners during the call
        // without upsetting the iteration.
        for (auto* l : std::vector<Listener*>(m_listeners))
            l->onSelectedNoteNumberChanged(note);
    };
    m_samplesMapEditor.m_sendMidi = [this](juce::MidiMessage const& m) { m_processor.addKeyboardMidi(m); };
    addAndMakeVisible(m_samplesMapEditor);

    // selectionChanged() uses all three panels without a null check, so the selection must not
    // change until they have been created.
    m_pChainControls = std::make_unique<ChainControls>(this);
    addAndMakeVisible(*m_pChainControls);
    m_pRegionControls = std::make_unique<RegionControls>(this);
    addAndMakeVisible(*m_pRegionControls);
    m_pWaveform = std::make_unique<Waveform>(*this);
    addAndMakeVisible(*m_pWaveform);
}

SamplingComponent::~SamplingComponent()
{
    // The panels are destroyed here, while the grid and the hierarchy they reach through their
    // owner still exist.
    m_listeners.clear();
    m_pWaveform.reset();
    m_pRegionControls.reset();
    m_pChainControls.reset();
}

void SamplingComponent::addListener(Listener* l)
{
    // A null pointer or a second registration is ignored, and the order of registration is kept
    // for the callbacks.
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void SamplingComponent::removeListener(Listener* l)
{
    std::erase(m_listeners, l);
}

void SamplingComponent::setSelectedNoteNumber(int note)
{
    // Out-of-range notes are pulled in, so 130 becomes 127. The modifier keys are blanked during
    // the call, so a held Shift or Ctrl cannot affect the selection, and put back afterwards.
    note = juce::jlimit(0, 127, note);
    auto const mods = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    m_samplesMapEditor.selectNoteNumber(note);
    juce::ModifierKeys::currentModifiers = mods;
}

std::shared_ptr<Sound> SamplingComponent::currentSound() const
{
    auto const& selected = m_samplesMapEditor.m_selectedSounds;
    // An expired first sound gives null; the search does not move on to the next selected one.
    return selected.empty() ? nullptr : selected.front().lock();
}

int SamplingComponent::keyboardHeight() const
{
    return zsf::scaled(m_samplesMapEditor.m_keyboardHeight);
}

void SamplingComponent::paint(juce::Graphics& g)
{
    g.fillAll(editorSkin().window_background);
}

bool SamplingComponent::keyPressed(juce::KeyPress const& key)
{
    return m_samplesMapEditor.keyPressed(key);
}

// With scaled() returning its input, a 900 x 600 view gives a waveform 669 wide, chain controls at
// x = 683 and 210 wide, region controls at y = 144 and a grid at y = 183 that is 410 high. The min
// and max calls keep sizes from going negative in a small view.
void SamplingComponent::resized()
{
    int const m = zsf::scaled(MARGIN);
    int const W = std::max(0, getWidth() - 2 * m);
    int const H = std::max(0, getHeight() - 2 * m);
    int const waveformWidth = std::max(0, W - zsf::scaled(WAVEFORM_RIGHT));
    m_pWaveform->setBounds(m, m, waveformWidth, zsf::scaled(WAVEFORM_HEIGHT));
    int const g = std::min(W, waveformWidth + WAVEFORM_GAP);
    m_pChainControls->setBounds(m + g, m, W - g, zsf::scaled(CHAIN_HEIGHT));
    int const r = std::min(H, zsf::scaled(REGION_TOP));
    m_pRegionControls->setBounds(m, m + r, std::max(0, W - zsf::scaled(REGION_RIGHT)), zsf::scaled(REGION_HEIGHT));
    int const rest = H - r;
    int const gap = std::min(rest, zsf::scaled(GRID_GAP));
    m_samplesMapEditor.setBounds(m, m + r + gap, W, rest - gap);
}

void SamplingComponent::rebuild(Hierarchy const& hierarchy, std::shared_ptr<Sounds::Map> map)
{
    m_hierarchy = hierarchy;
    m_samplesMapEditor.setInstrument(hierarchy.instrument, hierarchy.layer);
    m_samplesMapEditor.setSamplesMap(map);
    // Clearing the vector directly does not fire onSelectionChanged, so the refresh is called by
    // hand. The chain panel still has its own copy of the old selection and hierarchy to clean up
    // with.
    m_samplesMapEditor.m_selectedSounds.clear();
    selectionChanged();
    m_samplesMapEditor.computeRegionRects();
    m_samplesMapEditor.repaint();
    if (hierarchy.instrument != nullptr)
        m_samplesMapEditor.onTick = [this] { auditionTick(); };
    else
        m_samplesMapEditor.onTick = nullptr;
}

void SamplingComponent::selectionChanged()
{
    auto const map = m_samplesMapEditor.m_samplesMap.lock();
    auto const current = currentSound();
    m_pWaveform->show(map != nullptr ? current : nullptr);
    m_pRegionControls->update();
    auto* instrument = m_hierarchy.instrument.get();
    // The flag is set and reset only if it was clear on entry, so an outer caller that already
    // holds the listeners keeps them held.
    bool const held = instrument != nullptr && !instrument->listenersHeld;
    if (held)
        instrument->listenersHeld = true;
    m_pChainControls->rebuild();
    if (held)
        instrument->listenersHeld = false;
}

void SamplingComponent::auditionTick()
{
    auto* instrument = m_hierarchy.instrument.get();
    if (instrument == nullptr)
        return;
    auto const voice = instrument->soundRenderer()->auditionVoice.load();
    if (voice != nullptr && voice->note >= 0)
    {
        m_pWaveform->repaint();
        ++m_auditionRepaints;
        m_auditionPlaying_S = true;
    }
    else if (m_auditionPlaying_S)
    {
        m_pWaveform->repaint();
        ++m_auditionRepaints;
        m_auditionPlaying_S = false;
    }
}
} // namespace ombrix::ui
