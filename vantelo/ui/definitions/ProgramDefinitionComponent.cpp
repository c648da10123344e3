/*
 * Edits a program on a scratch track that plays through the audio engine, then saves it as a JSON
 * file. open builds the track from given program data or from a copy of a source, and show wraps
 * it in a dialog. While dialogs are open, the controllers play into the newest scratch track,
 * which a list shared by all of them keeps track of. onOK writes the file and loads it into the
 * target track if that still exists. The closing callback runs after the dialog has gone and
 * detaches the scratch track from the engine.
 */
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/IMainComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

#include <vector>

namespace vantelo::ui
{
namespace
{
namespace program_definition
{
constexpr int MARGIN = 7;
constexpr int ROW_HEIGHT = 26;
constexpr int ROW_STEP = 33;
constexpr int LABEL_COLUMN = 120;
constexpr int TABS_BOTTOM = 40;
constexpr int TAB_HEIGHT = 28;

/** The scratch tracks of the open dialogs, oldest first, and what the controllers played into before the first. */
std::vector<Track*> openTracks;
Track* beforeFirst = nullptr;

// Prefers the returns of the preset's melody and falls back to the shared ones when the arranger,
// preset or melody is absent.
AudioSource::Returns* melodyReturns()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    if (preset != nullptr && preset->m_pMelody != nullptr)
        return preset->m_pMelody->returns();
    return AudioSource::m_pReturns;
}
} // namespace program_definition
} // namespace

// Must be paired with releaseAbsoluteTrack. The list is a plain vector without a lock, so both
// belong on the same thread.
void ProgramDefinitionComponent::claimAbsoluteTrack(Track* track)
{
    using namespace program_definition;
    // Only the first dialog saves the previous track; a later one would save another dialog's
    // scratch track, which may be gone by the time it is restored.
    if (openTracks.empty())
        beforeFirst = MidiController::m_pAbsoluteTrack.load();
    openTracks.push_back(track);
    MidiController::m_pAbsoluteTrack.store(track);
}

void ProgramDefinitionComponent::releaseAbsoluteTrack(Track* track)
{
    using namespace program_definition;
    // Dialogs may close in any order. With A and then B open, closing A leaves the controllers on
    // B, and closing B brings back beforeFirst. Closing B first returns them to A.
    openTracks.erase(std::remove(openTracks.begin(), openTracks.end(), track), openTracks.end());
    MidiController::m_pAbsoluteTrack.store(openTracks.empty() ? beforeFirst : openTracks.back());
    if (openTracks.empty())
        beforeFirst = nullptr;
}

// The parameter is empty once it has been moved, so the other members take the track from
// m_spTrack, which must therefore be declared before them in the class.
ProgramDefinitionComponent::ProgramDefinitionComponent(std::shared_ptr<Track> track, Track* target,
                                                       juce::File const& file)
    : m_spTrack(std::move(track)), m_pTarget(target), m_file(file), m_instrument(m_spTrack.get()),
      m_inserts(m_spTrack.get(), kormi::ui::Constants::Color::BACKGROUND_TEXT_EDITOR),
      m_sends(m_spTrack.get(), program_definition::melodyReturns())
{
    using namespace program_definition;
    claimAbsoluteTrack(m_spTrack.get());
    m_spTrack->addListener(this);
    // The target may go while the dialog is open: it is then forgotten.
    if (m_pTarget != nullptr && m_pTarget != m_spTrack.get())
        m_pTarget->addListener(this);

    setName("Program Definition");
    m_isFile = !m_file.isDirectory();
    bool const mapped = m_isFile && PluginsManager::isMappedProgram(m_file);

    addAndMakeVisible(m_name);
    DefinitionRows::caption(m_nameLabel, "Name:", *this, m_name);
    m_suffix.setToggleState(Settings::getBool(Settings::Id::program_plugin_suffix), juce::dontSendNotification);
    addAndMakeVisible(m_suffix);
    addAndMakeVisible(m_directory);
    m_directory.setReadOnly(true);
    // A factory program mapped to the sampler is saved as the performer's own copy.
    m_directory.setText(
        mapped ? Resource::absoluteToRelative(Resource::Program, Resource::workingDirectory(Resource::Program))
               : DefinitionRows::storedFolderOf(Resource::Program, m_file),
        true);
    DefinitionRows::caption(m_directoryLabel, "Relative path:", *this, m_directory);
    addAndMakeVisible(m_browse);
    m_browse.addListener(this);

    addAndMakeVisible(m_instrument);
    // The flags are set before updateUI so that the refresh already sees them.
    m_instrument.m_flags = INSTRUMENT_MENU;
    m_instrument.updateUI();
    DefinitionRows::caption(m_instrumentLabel, "Instrument:", *this, m_instrument);

    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("Fx Insert", &m_inserts, false));
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("Fx Send", &m_sends, false));
    if (!m_tabs.getTabs().empty())
        m_tabs.setSelected(m_tabs.getTabs().front());
    m_tabs.m_position = juce::Justification::bottom;
    m_tabs.m_tabHeight = TAB_HEIGHT;
    m_tabs.m_outlineColour = findColour(juce::TextEditor::outlineColourId);
    m_inserts.list().setOutlineThickness(0);
    addAndMakeVisible(m_tabs);

    if (m_isFile)
    {
        // A file name may end in the plug-in's name, which is taken off for editing: "Grand -
        // Sampler" becomes "Grand" when the plug-in describes itself as "Sampler". Without an
        // instrument the name stays whole.
        auto name = m_file.getFileNameWithoutExtension();
        if (auto const& instrument = m_spTrack->getInstrument())
        {
            juce::PluginDescription description;
            instrument->fillInPluginDescription(description);
            if (description.descriptiveName.isNotEmpty())
                name = name.replace(" - " + description.descriptiveName, "");
        }
        m_name.setText(name, false);
    }
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

ProgramDefinitionComponent::~ProgramDefinitionComponent()
{
    // A pool instrument's plug-in is shared: no note of the audition may keep sounding.
    if (dynamic_cast<MemoryPool::Base::Instrument*>(m_spTrack->getInstrument().get()) != nullptr)
        m_spTrack->midiPanic();
    // Others may hold the track beyond the dialog, so it must not keep a listener that is about to
    // vanish.
    m_spTrack->removeListener(this);
    // A target that was destroyed in the meantime is null here, thanks to sourceDestructed.
    if (m_pTarget != nullptr && m_pTarget != m_spTrack.get())
        m_pTarget->removeListener(this);
    // Done while m_spTrack still holds the track, so the controllers are turned away before this
    // dialog's share is released.
    releaseAbsoluteTrack(m_spTrack.get());
    // The callback is posted rather than called, so it runs from the message loop after this
    // destructor has finished and must not refer to the dialog.
    auto closed = std::move(m_onClosed);
    if (closed)
        juce::MessageManager::callAsync(closed);
}

void ProgramDefinitionComponent::resized()
{
    using namespace program_definition;
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 2 * MARGIN, 0);
    int const c = std::min(w, LABEL_COLUMN);
    int const x = c + MARGIN;
    int const f = w - c;
    m_name.setBounds(x, MARGIN, f, ROW_HEIGHT);
    m_suffix.setBounds(x, MARGIN + ROW_STEP, f, ROW_HEIGHT);
    m_directory.setBounds(x, MARGIN + 2 * ROW_STEP, std::max(f - ROW_STEP, 0), ROW_HEIGHT);
    m_browse.setBounds(getWidth() - ROW_STEP, MARGIN + 2 * ROW_STEP, ROW_HEIGHT, ROW_HEIGHT);
    m_instrument.setBounds(x, MARGIN + 3 * ROW_STEP, f, ROW_HEIGHT);
    int const top = MARGIN + 4 * ROW_STEP;
    // The tabs take the height that remains above a strip of 40 pixels and the margin; the max
    // keeps a very small window from giving a negative height.
    m_tabs.setBounds(x, top, f, std::max(getHeight() - MARGIN - TABS_BOTTOM - top, 0));
}

void ProgramDefinitionComponent::buttonClicked(juce::Button* b)
{
    if (b != &m_browse)
    {
        // Buttons other than the folder one belong to the base window.
        kormi::ui::ModalWindow::buttonClicked(b);
        return;
    }
    auto const chosen = ViewServices::of(this).chooseFolder(
        "Programs Directory", "Please select the directory in which the program will be created",
        Resource::relativeToAbsolute(Resource::Program, m_directory.getText()));
    if (chosen == juce::File())
        return;
    // Programs are stored by a path relative to their working folder, so a folder outside it is
    // turned down and the old one stays in the field.
    if (!Resource::isContained(Resource::Program, chosen))
    {
        DefinitionRows::inputError(m_directoryLabel, "The folder must lie inside the working folder of its kind");
        return;
    }
    m_directory.setText(Resource::absoluteToRelative(Resource::Program, chosen), true);
}

bool ProgramDefinitionComponent::onOK()
{
    auto const name = m_name.getText();
    if (!DefinitionRows::checkNameAndFolder(name, m_nameLabel, Resource::Program, m_directory.getText(),
                                            m_directoryLabel))
        return false;
    auto const file =
        Resource::relativeToAbsolute(Resource::Program, m_directory.getText()).getChildFile(name + ".json");
    // Effects alone make a valid program, as does an instrument alone; only a track with neither
    // is refused.
    if (m_spTrack->getInstrument() == nullptr && m_spTrack->getChain(AudioSource::chainPre).empty()
        && m_spTrack->getChain(AudioSource::chainPost).empty())
    {
        DefinitionRows::inputError(
            m_instrumentLabel,
            "You need to select an instrument or at least one effect in order to create a valid program");
        return false;
    }
    // The setting is stored before the overwrite question, so it is kept even if the user then
    // declines.
    if (m_suffix.isEnabled())
        if (auto* manager = Highlander<Settings::Manager>::instance())
            manager->setValue(Settings::Id::program_plugin_suffix, m_suffix.getToggleState());
    // The last question before the write: declining leaves the dialog open with the edits still on
    // the scratch track.
    if (!confirmFileOverwrite(file))
        return false;
    auto const program = m_spTrack->toProgram();
    if (!kormi::writeJSON(file, juce::var(program.get())))
    {
        DefinitionRows::message("Write Failed", "The program " + file.getFullPathName() + " could not be written.");
        return false;
    }
    // The target loads the program from the file, so this has to follow a successful write. After
    // a failure the target keeps its old program.
    if (m_pTarget != nullptr)
        m_pTarget->setProgram(file);
    return true;
}

void ProgramDefinitionComponent::sourcePropertyChanged(AudioSource* source, void* property)
{
    // The dialog listens to the target as well, but only to learn of its end; its property changes
    // are ignored here.
    if (source != m_spTrack.get())
        return;
    // The property is compared by address with the current instrument, so changes elsewhere on the
    // track leave the instrument field alone.
    if (property == source->getInstrument().get())
        m_instrument.updateUI();
    m_inserts.sourcePropertyChanged(source, property);
    m_sends.sourcePropertyChanged(source, property);
}

void ProgramDefinitionComponent::sourceDestructed(AudioSource* source)
{
    // Forgetting the pointer keeps onOK and the destructor from using a track that no longer
    // exists.
    if (source == m_pTarget)
        m_pTarget = nullptr;
}

void ProgramDefinitionComponent::open(juce::File const& file, AudioSource* source, juce::DynamicObject const* program,
                                      std::function<void()> closed)
{
    auto track = std::shared_ptr<Track>(new Track(), mtd::Deleter<Track>());
    track->setName("Program");
    track->setChannel(1, true);
    // Joining the engine is what lets the user hear the program while editing it.
    track->setAudioParent(Highlander<AudioEngine>::instance(), -1);
    // Given program data wins over the source. A source is copied by way of its program, so edits
    // do not touch it before OK; if it yields no program, the track starts empty.
    if (program != nullptr)
        track->fromProgram(*program, true);
    else if (source != nullptr)
        if (auto const copy = source->toProgram())
            track->fromProgram(*copy, false);
    // The callback holds the track weakly so that it does not keep it alive itself. The dialog's
    // own share is gone when it runs, so the lock succeeds only if somebody else still holds the
    // track.
    std::weak_ptr<Track> weak = track;
    // A source that is not a Track casts to null: the dialog then has no target, and OK only
    // writes the file.
    show(track, dynamic_cast<Track*>(source), file, [weak, closed] {
        // The scratch track leaves the engine with its dialog, whoever still holds it.
        if (auto held = weak.lock())
            held->setAudioParent(nullptr, -1);
        if (closed)
            closed();
    });
}

void ProgramDefinitionComponent::show(std::shared_ptr<Track> track, Track* target, juce::File const& file,
                                      std::function<void()> closed)
{
    // The dialog and its window are created with new and not deleted here: the window receives the
    // dialog, and no pointer is kept.
    auto* dialog = new ProgramDefinitionComponent(std::move(track), target, file);
    dialog->m_onClosed = std::move(closed);
    auto* main = Highlander<IMainComponent>::instance();
    new kormi::ui::PseudoModalWindow(main != nullptr ? main->ptr() : nullptr, dialog);
}
} // namespace vantelo::ui
