/*
 * Makes the page follow the arranger's transport, section, tempo and cursor, whose callbacks need
 * not come on the message thread. A callback stores its value and reports to m_relay, and the
 * action set in connectReports then reads the value and updates the controls. followTransport
 * brackets a run: at the start it arms the undo history and the tempo timer, at the end it settles
 * both. onPreparePlay stands apart, since it can refuse the start and must set up the engine
 * before returning.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/midi/InstructionsIterator.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
namespace
{
/** The name of the arranger's section, read under the block lock (the clock thread switches it). */
bool styleEditorRunningSection(juce::String& name)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset == nullptr)
        return false;
    AudioSource::AudioBlock::Lock lock(true);
    if (preset->m_pSection == nullptr)
        return false;
    // Copied while the lock is held, so the caller never touches the section itself. On a false
    // return the caller's string is unchanged.
    name = preset->m_pSection->m_name;
    return true;
}
} // namespace

// The transport and tempo actions read the stored value when they run instead of getting it with
// the report, so a late action shows the latest state.
void StyleEditorComponent::connectReports()
{
    m_relay.setAction(REPORT_TRANSPORT, [this] { followTransport(m_playReported.load()); });
    m_relay.setAction(REPORT_SECTION, [this] {
        if (juce::String name; styleEditorRunningSection(name))
            showSection(name);
    });
    m_relay.setAction(REPORT_TEMPO, [this] { showTempo(m_tempoReported.load()); });
}

// A positive setting wins. Otherwise the count-in is one bar at the section's start, measured in
// quarters: 4/4 gives 4, 6/8 gives 6 * 4 / 8 = 3, and 7/8 gives 28 / 8, cut to 3.
int StyleEditorComponent::recordingCountIn(Style const& style, Style::Section const* section)
{
    if (int const beats = Settings::getInt(Settings::Id::style_editor_recording_intro); beats > 0)
        return beats;
    kormi::midi::InstructionsIterator const at(&style.m_instructions, section != nullptr ? section->m_start : 0);
    // Keeps a denominator of 0 from dividing by zero.
    int const denominator = std::max(1, at.m_timeSignature.m_denominator);
    return at.m_timeSignature.m_numerator * 4 / denominator;
}

// Returning false refuses the start. When the page is not in front it agrees at once and changes
// nothing, so playing elsewhere keeps its own chord and count-in.
bool StyleEditorComponent::onPreparePlay()
{
    if (!m_inFront.load())
        return true;
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    if (m_poolInFront.load())
    {
        // The message box is posted because the caller may be on another thread, and the refusal
        // is returned without waiting for it.
        juce::MessageManager::callAsync([page] {
            if (page == nullptr)
                return;
            kormi::ui::MsgBox::Options options;
            options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;
            ViewServices::of(page).tell(POOL_PLAY_TITLE, POOL_PLAY_TEXT, options);
        });
        return false;
    }
    // What the engine needs before it starts is set now, on the calling thread.
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (auto const style = preset != nullptr ? preset->m_pStyle : nullptr)
    {
        if ((arranger->m_playFlags.load() & Arranger::PLAY_LIVE_MIDI_INPUT) != 0 && arranger->m_pEngine != nullptr)
            arranger->m_pEngine->m_countIn = recordingCountIn(*style, preset->m_pSection);
        Chord chord;
        {
            // The chord is copied in a scope of its own, so that the spin lock is free again
            // before setChord runs.
            juce::SpinLock::ScopedLockType lock(m_playChordLock);
            chord = m_playChordNow;
        }
        // Without a chord chosen for playing, the style's own chord is used.
        arranger->setChord(chord.isChord() ? chord : style->m_chord);
        // Chords played on the keyboard leave it alone while the style plays here (stop clears it).
        arranger->m_playFlags.fetch_or(Arranger::PLAY_OWN_CHORD);
    }
    // Stored before the report, because the relay's action reads it.
    m_playReported = true;
    m_relay.report(REPORT_TRANSPORT);
    return true;
}

void StyleEditorComponent::onStop()
{
    m_playReported = false;
    m_relay.report(REPORT_TRANSPORT);
}

// May be called with the same state twice: m_playing marks a run that has armed the undo history,
// and only such a run is settled on stop.
void StyleEditorComponent::followTransport(bool playing)
{
    if (playing)
    {
        if (!m_active)
            return;
        if (auto* settings = toolbarItem(SETTINGS_ITEM))
            settings->setEnabled(false);
        if (auto* metronome = dynamic_cast<juce::Button*>(toolbarItem(METRONOME_ITEM));
            metronome != nullptr && metronome->getToggleState())
            if (auto* engine = Highlander<AudioEngine>::instance(); engine != nullptr && engine->metronome() != nullptr)
                engine->metronome()->setByPass(false);
        m_tempoSync.setCallback([this](juce::Timer*) { tempoSync(); });
        m_tempoSync.startTimer(TEMPO_SYNC_MS);
        auto* history = UndoStyle::instance();
        if (history == nullptr || history->getObject() == nullptr)
            return;
        // Taken once per run. A repeated start report would otherwise save the flag after edits
        // made while playing, and the stop below would restore the wrong value.
        if (!m_playing)
            m_modifiedAtPlay = history->getObject()->m_modified;
        m_playing = true;
        // One snapshot, at the first edit of the run; later ones are refused and counted.
        history->m_allowance = 1;
        history->m_refused = 0;
        return;
    }
    m_tempoSync.stopTimer();
    // One last sync picks up a change that came after the timer's last tick.
    tempoSync();
    if (!m_playing)
        return;
    m_playing = false;
    if (auto* history = UndoStyle::instance())
    {
        // The start set the allowance to 1, so 0 here means that a snapshot was used up by an
        // edit. Without one, the style gets back the modified flag it had before playing.
        bool const edited = history->m_allowance == 0;
        if (!edited && history->getObject() != nullptr)
            history->getObject()->m_modified = m_modifiedAtPlay;
        history->m_allowance = -1;
        history->m_refused = 0;
    }
    if (auto* settings = toolbarItem(SETTINGS_ITEM))
        settings->setEnabled(m_spEdited != nullptr);
}

void StyleEditorComponent::onSectionChanged(Style::Section const* section)
{
    // The arranger's section is this one by now: the relay's action reads it there.
    if (section != nullptr)
        m_relay.report(REPORT_SECTION);
}

void StyleEditorComponent::showSection(juce::String const& name)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    if (style != nullptr && combo != nullptr)
    {
        auto& box = combo->m_combo;
        int const count = (int) style->m_sections.size();
        // Section i has id i + 1. With 4 sections, a selected id of 5 or more is not a section and
        // stays selected, whatever section is running.
        if (box.getSelectedId() <= count && box.getText() != name)
            for (int i = 0; i < count; ++i)
                if (style->m_sections[(size_t) i]->m_name == name)
                {
                    // Sent without notification: this shows what the arranger already does and
                    // must not come back as a choice by the user.
                    box.setSelectedId(i + 1, juce::dontSendNotification);
                    break;
                }
    }
    m_pInfo->repaint();
    // A MIDI editor showing only the current section shows another one now.
    if (auto* editor = m_pMidiEditor.get(); editor != nullptr && editor->getZoom().isSingleSection())
    {
        editor->deselectAllEvents();
        editor->resized();
        editor->repaint();
    }
}

void StyleEditorComponent::onTempoChanged(int const& bpm)
{
    m_tempoReported = bpm;
    m_relay.report(REPORT_TEMPO);
}

void StyleEditorComponent::showTempo(int bpm)
{
    if (auto* tempo = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER)))
        tempo->m_slider.setValue(bpm, juce::dontSendNotification);
    m_pInfo->repaint();
    repaint();
}

void StyleEditorComponent::onCursorChanged(Cursor const* moved)
{
    if (moved == nullptr || !m_inFront.load())
        return;
    // Kept with the document, so that onDocumentActivated can put the cursor back when its tab
    // returns to the front.
    if (auto* document = m_pCursorDocument.load())
        document->m_cursorTick = (int64_t) std::llround(moved->m_frameStart);
    // The sync itself runs on the message thread (its timer while playing, or at once here).
    if (moved->m_instructions.m_changed)
    {
        m_tempoSyncWanted = true;
        // With the timer running, the flag waits for its next tick. Otherwise nothing would
        // collect it, so the sync is made here if the thread allows it.
        if (juce::MessageManager::existsAndIsCurrentThread() && !m_tempoSync.isTimerRunning())
            tempoSync();
    }
}

void StyleEditorComponent::tempoSync()
{
    // Reading and clearing in one step merges several changes into one sync, and a change that
    // arrives afterwards sets the flag anew.
    if (!m_tempoSyncWanted.exchange(false))
        return;
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->m_pEngine == nullptr)
        return;
    int tempo = 0;
    {
        AudioSource::AudioBlock::Lock lock(true);
        // The position's tempo is the starting value, and a tempo instruction at the cursor
        // overrides it. If neither gives one, the result is 0 and the slider below keeps its
        // value.
        tempo = (int) arranger->m_pEngine->m_position.getBpm().orFallback(0.0);
        if (arranger->m_pEngine->m_cursor.m_instructions.m_pTempo != nullptr)
            tempo = arranger->m_pEngine->m_cursor.m_instructions.m_tempo;
    }
    if (auto* slider = dynamic_cast<kormi::ui::Toolbar::Slider*>(toolbarItem(TEMPO_SLIDER));
        slider != nullptr && tempo > 0 && (int) slider->m_slider.getValue() != tempo)
        slider->m_slider.setValue(tempo, juce::dontSendNotification);
    // Compares with the signature the strip last drew, so the strip is repainted only when its
    // text would differ.
    if (m_pInfo->timeSignatureChanged())
        m_pInfo->repaint();
}
} // namespace vantelo::ui
