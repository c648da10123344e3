/*
 * Restores whole styles from the history while keeping loaded plug-ins running where it can.
 * perform() first collects the live instances by track Uuid and place, then assigns the history
 * entry over the edited style, and last walks the tracks to swap each placeholder for a collected
 * or a new instance. Both directions depend on the static Track::m_clonePluins, which is changed
 * only within a scope. The two save prompts share one question and one save path and differ in
 * whether they block.
 */
#include "vantelo/ui/style/UndoStyle.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/style/Track.h"

#include <type_traits>

namespace vantelo::ui
{
namespace
{
// Puts the clone mode back when the scope ends, also by an exception.
class ClonePluginsMode
{
public:
    // The old value is stored before the static is overwritten, so nested scopes unwind in the
    // right order.
    explicit ClonePluginsMode(int mode) : m_previous(Track::m_clonePluins) { Track::m_clonePluins = mode; }
    ~ClonePluginsMode() { Track::m_clonePluins = m_previous; }
    ClonePluginsMode(ClonePluginsMode const&) = delete;
    ClonePluginsMode& operator=(ClonePluginsMode const&) = delete;

private:
    int m_previous;
};

juce::PluginDescription undoDescriptionOf(AudioPlugin const& plugin)
{
    juce::PluginDescription description;
    plugin.fillInPluginDescription(description);
    return description;
}

// Same format, an equal non-zero id (older first) and the same name, case-sensitively.
bool undoSamePlugin(juce::PluginDescription const& live, juce::PluginDescription const& stored)
{
    return MemoryPool::Base::isSamePlugin(live, stored) && live.name == stored.name;
}
} // namespace

UndoStyle::UndoStyle()
{
    // The box does not block, so the callback takes over done and keeps it until the answer comes.
    m_ask = [](juce::String const& title, juce::String const& text, kormi::ui::MsgBox::Options const& options,
               std::function<void(int)> done) {
        kormi::ui::MsgBox::show(title, text, options,
                                juce::ModalCallbackFunction::create([done = std::move(done)](int result) {
                                    if (done)
                                        done(result);
                                }));
    };
    m_askModal = [](juce::String const& title, juce::String const& text, kormi::ui::MsgBox::Options const& options) {
        return kormi::ui::MsgBox::showModal(title, text, options);
    };
    // A style without a file counts as not saved. A Yes for it therefore ends like a failed write,
    // and the action that waited on the save does not go ahead.
    m_save = [](Style& style) { return style.m_file != juce::File() && style.write(style.m_file); };
}

UndoStyle::~UndoStyle() = default;

Style* UndoStyle::snapshot()
{
    ClonePluginsMode placeholders(2);
    return UndoManager<Style>::snapshot();
}

template <class T>
std::shared_ptr<T> UndoStyle::createFrom(AudioPlugin& copied)
{
    // The plug-in is made from its description by the manager, or, when there is no manager, from
    // its serialised object by the factory. Null means that neither could make it.
    auto const description = undoDescriptionOf(copied);
    std::shared_ptr<T> made;
    if (auto* manager = PluginsManager::instance())
        made =
            manager->createInstance<T>(description.pluginFormatName, PluginId::of(description), description.name, true);
    else
    {
        auto& factory = InstanceFactory::get();
        auto const object = factory.toObject(copied);
        if constexpr (std::is_same_v<T, VInstrument>)
            made = factory.createInstrument(*object, nullptr);
        else
            made = factory.createEffect(*object, nullptr);
    }
    if (made == nullptr)
        return nullptr;
    juce::MemoryBlock state;
    copied.getStateInformation(state);
    // An empty state is not passed on, so the new instance keeps the settings it starts with.
    if (state.getSize() > 0)
        made->setStateInformation(state.getData(), (int) state.getSize());
    // Set after the state, so that the placeholder's bypass flag has the last word.
    made->setBypassed(copied.isBypassed());
    return made;
}

template <class T>
std::shared_ptr<T> UndoStyle::createPlugin(PluginMap<T>& map, std::shared_ptr<T> const& copied, juce::Uuid const& uuid,
                                           int index)
{
    if (copied == nullptr)
        return nullptr;
    // Collected effects have indexes from 0 up, so an index of -1 finds nothing and leads straight
    // to a new instance. A different plug-in at the same place does so too and stays in the map,
    // to be released with it.
    if (auto found = map.find({ uuid, index }); found != map.end() && found->second != nullptr)
    {
        if (undoSamePlugin(undoDescriptionOf(*found->second), undoDescriptionOf(*copied)))
        {
            // Taken out of the map: a second track of the same Uuid never gets the same instance.
            auto live = std::move(found->second);
            map.erase(found);
            live->setBypassed(copied->isBypassed());
            return live;
        }
    }
    return createFrom<T>(*copied);
}

void UndoStyle::perform()
{
    auto* style = m_pObject;
    // Declared ahead of the plug-in maps because locals are destroyed in reverse order: this guard
    // has to end after them.
    Arranger::AutoInstructionsReset instructionsReset;
    Arranger::AutoInstructionsReset::m_validateCursor = true;

    // The live plug-ins, held here so that they outlive the assignment below.
    PluginMap<VInstrument> instruments;
    PluginMap<AudioPlugin> effects[2];
    std::map<juce::Uuid, size_t> lengths[2];
    // emplace() keeps the first entry of a key, so when two tracks share a Uuid only the first
    // one's plug-ins can be found again. Instruments use -1 as their place, effects their position
    // in the chain.
    for (auto const* track : style->m_tracks)
    {
        auto const& uuid = track->getIdentity();
        if (auto const& instrument = track->getInstrument())
            instruments.emplace(Key { uuid, -1 }, instrument);
        for (unsigned int chain = 0; chain < 2; ++chain)
        {
            auto const& plugins = track->getChain(chain);
            if (plugins.empty())
                continue;
            lengths[chain].emplace(uuid, plugins.size());
            for (size_t i = 0; i < plugins.size(); ++i)
                effects[chain].emplace(Key { uuid, (int) i }, plugins[i]);
        }
    }

    {
        // The inner scope ends the section guard and clone mode 0 right after the assignment,
        // before any plug-in is replaced.
        Arranger::AutoSectionReinstate sectionReinstate;
        ClonePluginsMode shared(0);
        *style = *m_history[m_index];
        // Written after the assignment, so the flag follows the position in the history and not
        // whatever the entry brought along.
        style->m_modified = isModifiedAtIndex();
    }

    for (auto* track : style->m_tracks)
    {
        auto const uuid = track->getIdentity();
        // A track whose entry has no instrument is left as it is; its former live instrument, if
        // any, stays in the map and is released at the end.
        if (auto const copied = track->getInstrument())
        {
            auto const description = undoDescriptionOf(*copied);
            std::shared_ptr<VInstrument> instrument;
            // Three sources in order: the matching live instance, the style's pool for that
            // format, then a new instance. The entry must be erased once it is moved from, since a
            // second track with this Uuid would otherwise dereference a null pointer here.
            if (auto found = instruments.find({ uuid, -1 });
                found != instruments.end() && undoSamePlugin(undoDescriptionOf(*found->second), description))
            {
                instrument = std::move(found->second);
                instruments.erase(found);
                instrument->setBypassed(copied->isBypassed());
            }
            else if (auto* pool =
                         MemoryPool::Base::getByFormat(description.pluginFormatName, style->m_spMemoryPool.get()))
                instrument = pool->createInstrument(description.name);
            else
                instrument = createFrom<VInstrument>(*copied);

            // Setting the instrument clears the program file; the entry's one is put back.
            auto const program = track->getProgram();
            track->setInstrument(instrument, true);
            if (program.isNotEmpty())
                track->setProgram(juce::File(program));
        }

        for (unsigned int chain = 0; chain < 2; ++chain)
        {
            auto const restored = track->getChain(chain); // a copy: replaceEffect changes the chain
            auto const length = lengths[chain].find(uuid);
            // Places are comparable only while the chain kept its length. With three live effects
            // and two restored ones, index 1 may mean another effect, so both are made anew; with
            // two and two, each is compared with the live one at its index. An empty live chain
            // has no recorded length and also counts as different.
            bool const sameLength = length != lengths[chain].end() && length->second == restored.size();
            // A null result leaves the placeholder in the chain, so the later effects keep their
            // positions.
            for (size_t i = 0; i < restored.size(); ++i)
                if (auto effect = createPlugin(effects[chain], restored[i], uuid, sameLength ? (int) i : -1))
                    track->replaceEffect(chain, (int) i, std::move(effect));
        }
    }

    // Runs once the final plug-ins are in place, and before the listeners hear of the restore.
    style->createInstructions();
    notify(&Listener::onPerform);
    compactListeners();
    // The maps end here, releasing the live instances nothing re-used, before the
    // instructions guard re-reads the style.
}

bool UndoStyle::saveEdited()
{
    return m_pObject != nullptr && m_save && m_save(*m_pObject);
}

juce::String UndoStyle::saveQuestion()
{
    return juce::String("The current ") + "style" + " has unsaved changes.\nDo you wish to save?";
}

kormi::ui::MsgBox::Options UndoStyle::saveOptions()
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::MEDIUM;
    return options;
}

void UndoStyle::promptForSave(std::function<void()> then)
{
    if (m_pObject == nullptr || !m_pObject->m_modified)
    {
        if (then)
            then();
        return;
    }
    // The answer may come after this history moved on to another style: it saves the
    // style the question was about.
    Style* asked = m_pObject;
    // The callback holds this, so the history must outlive the open box. The asked pointer is only
    // compared, not dereferenced, so it does no harm if that style has been deleted meanwhile.
    m_ask(SAVE_TITLE, saveQuestion(), saveOptions(), [this, asked, then = std::move(then)](int answer) {
        if (answer == ANSWER_DISMISSED)
            return;
        if (answer == ANSWER_YES)
        {
            // When the history has moved on or the save fails, the continuation is dropped as
            // well, as after a dismissal. No skips this block and continues without saving.
            if (m_pObject != asked || !saveEdited())
                return;
        }
        if (then)
            then();
    });
}

bool UndoStyle::promptForSave()
{
    if (m_pObject == nullptr || !m_pObject->m_modified)
        return true;
    auto const answer = m_askModal(SAVE_TITLE, saveQuestion(), saveOptions());
    if (answer == ANSWER_DISMISSED)
        return false;
    // No gives true without saving; Yes gives the result of the save.
    return answer != ANSWER_YES || saveEdited();
}
} // namespace vantelo::ui
