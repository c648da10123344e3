#include "vantelo/ui/style/StyleEditorComponent.h"

#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/main/MainViews.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"

namespace vantelo::ui
{
void StyleEditorComponent::onTabSelected(juce::Component* selected)
{
    for (auto const* tab : m_tabs.getTabs())
        if (selected != nullptr && tab->m_pContent == selected)
        {
            m_poolInFront = selected == m_pMemoryPool;
            return; // the page's own lower tabs
        }
    m_active = selected == this;
    m_inFront = m_active;
    if (m_active)
        enterPage();
    else if (m_entered)
        leavePage();
}

bool StyleEditorComponent::onTabChanging(juce::Component* from, juce::Component* to)
{
    if (from != nullptr && from == m_pTimeline && to == m_pMemoryPool)
    {
        if (refuseWhilePlaying(POOL_PLAYING_TEXT))
            return false;
        if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
            if (auto const style = arranger->preset()->m_pStyle)
                style->midiPanic();
        return true;
    }
    if (from != this)
        return true;
    if (refuseWhilePlaying(LEAVE_PLAYING_TEXT))
        return false;
    auto* history = UndoStyle::instance();
    if (history != nullptr && !history->promptForSave())
        return false;
    if (history != nullptr)
        history->resetObject(nullptr);
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->setMetronome(false);
        // A pad being edited stops being the arranger's style.
        if (m_spEdited != m_spLastStyle)
            arranger->setStyle(m_spLastStyle, nullptr, false);
    }
    return true;
}

void StyleEditorComponent::enterPage()
{
    m_entered = true;
    auto* arranger = Highlander<Arranger>::instance();
    followPads();
    // The pads are silent in the editor.
    if (m_pPads != nullptr)
    {
        m_pPads->stop(-1);
        m_pPads->setAudioParent(nullptr, -1);
    }
    // The lower area while the page is in front: the browsers it works with and the mixer,
    // all in the first panel.
    if (auto* lower = ModuleBaseComponent::Lower::instance())
        lower->reset(this, [this](ModuleBaseComponent::Lower::Panel* first, ModuleBaseComponent::Lower::Panel*) {
            using P = MainViews::Panel;
            for (auto [caption, which] :
                 { std::pair { "STYLES", P::stylesExplorer }, std::pair { "PADS", P::padsExplorer },
                   std::pair { "INSTRUMENTS", P::instrumentsExplorer } })
                if (auto* view = MainComponent::panel(which))
                    first->push(caption, view);
            first->push("MIXER", m_pMixer.get());
            first->push("MIDI EDITOR", m_pMidiEditor.get());
        });
    // What the performer had locked is released while editing, and comes back on leaving.
    m_savedTempoLock = (Settings::getInt(Settings::Id::tempo_lock) & 1) != 0;
    if (m_savedTempoLock && arranger != nullptr)
        arranger->setTempoLocked(0);
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    // The toolbar shows what plays now (the page may have been built before the arranger had a preset).
    if (preset != nullptr)
    {
        if (auto* tempo = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER)))
            tempo->m_slider.setValue(preset->m_tempo, juce::dontSendNotification);
        if (auto* metronome = dynamic_cast<juce::Button*>(toolbarItem(METRONOME_ITEM)))
            metronome->setToggleState(preset->m_metronome, juce::dontSendNotification);
    }
    m_savedPercussionOnly = preset != nullptr && preset->m_percussionOnly;
    if (m_savedPercussionOnly)
        arranger->togglePercussionOnly();
    // The arranger's style when the page is entered without style documents: the one the
    // performer is playing is the one to edit.
    if (m_styleBar.getTabs().empty() && m_spPending == nullptr && preset != nullptr)
        m_spPending = preset->m_pStyle;
    setEditType(m_editType);
    Backup::reinstateIfNeeded();
    // The panel fills only while the page is in front: it learns the style now.
    if (auto* tracks = dynamic_cast<StyleTracksComponent*>(m_pTracks.get()))
        tracks->onStyleChanged(MidiEventsComponent::currentStyle());
}

void StyleEditorComponent::leavePage()
{
    m_entered = false;
    auto* arranger = Highlander<Arranger>::instance();
    m_pBackup.reset();
    if (m_pPads != nullptr)
        if (auto* engine = Highlander<AudioEngine>::instance())
            m_pPads->setAudioParent(engine, -1);
    if (arranger != nullptr)
    {
        if (m_savedTempoLock)
            arranger->setTempoLocked(1);
        // togglePercussionOnly sets the flag, clears the chord and tells the listeners.
        if (m_savedPercussionOnly && arranger->preset() != nullptr && !arranger->preset()->m_percussionOnly)
            arranger->togglePercussionOnly();
    }
    m_savedTempoLock = m_savedPercussionOnly = false;
    if (auto* history = UndoStyle::instance())
        history->resetObject(nullptr);
    if (arranger != nullptr)
    {
        AudioSource::AudioBlock::Lock lock(true);
        arranger->m_playFlags.fetch_and(~Arranger::PLAY_TIMELINE);
    }
    m_tabs.setSelected(m_tabs.getTabs().front());
}
} // namespace vantelo::ui
