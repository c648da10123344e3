/*
 * Gathers the changed styles the application holds and puts a save question about each to the user
 * in turn, handing the rest of the work along as a continuation. The edited style's history asks
 * first, then quitAskFrom walks the list from changedStyles, then the song editor asks; a step
 * that does not call its continuation ends the chain. keepRecoveryCopy uses the same list but asks
 * nothing. What counts as changed is a style's m_modified flag, which StyleTrackEdit also sets
 * after a mixer action that swapped plug-ins.
 */
#include "vantelo/ui/main/QuitQuestions.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/song/SongEditorComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
using Styles = std::vector<std::shared_ptr<Style>>;

// Every style the application holds open, each once: the page's documents (styles, then
// pads), the arranger's style, the arranger's pads.
Styles quitOpenStyles()
{
    Styles styles;
    // Drops null and keeps first-seen order: a style open in a tab and also loaded in the arranger
    // is listed once, at the tab's place. Callers can dereference every entry.
    auto const add = [&styles](std::shared_ptr<Style> const& style) {
        if (style != nullptr && std::find(styles.begin(), styles.end(), style) == styles.end())
            styles.push_back(style);
    };
    if (auto* page = StyleEditorComponent::instance())
    {
        for (auto* bar : { &page->m_styleBar, &page->m_padBar })
            for (auto const& tab : bar->getTabs())
                if (auto* document = dynamic_cast<StyleEditorComponent::Document*>(tab->m_pDocument))
                    add(document->m_style);
        add(page->m_spEdited);
    }
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
    {
        auto* preset = arranger->preset();
        add(preset->m_pStyle);
        if (auto* pads = preset->m_pPads.get())
            for (int i = 0; i < ArrangerPads::PADS; ++i)
                if (auto* pad = pads->pad(i); pad != nullptr && pad->preset() != nullptr)
                    add(pad->preset()->m_pStyle);
    }
    return styles;
}

// Asks about styles[index] and the ones after it, then runs then.
void quitAskFrom(std::shared_ptr<Styles> styles, size_t index, std::function<void()> then)
{
    // A style saved or no longer changed meanwhile is not asked about.
    while (index < styles->size() && !(*styles)[index]->m_modified)
        ++index;
    // An empty list, or one whose remaining styles are all unchanged, gets here without a box, and
    // then runs at once.
    if (index >= styles->size())
    {
        if (then)
            then();
        return;
    }
    auto* history = UndoStyle::instance();
    // Without a way to ask, the chain stops and then is not run, so the changed style holds up the
    // quit.
    if (history == nullptr || !history->m_ask)
        return;
    auto const& style = *(*styles)[index];
    // The callback shares ownership of the list, which keeps the styles alive until the answer
    // comes. With three changed styles, Yes at index 0 and No at index 1 lead on to the question
    // for index 2.
    history->m_ask(UndoStyle::SAVE_TITLE, changedStyleQuestion(style, style.m_resourceType == Resource::Pad),
                   UndoStyle::saveOptions(), [styles, index, then = std::move(then)](int answer) mutable {
                       if (answer == UndoStyle::ANSWER_DISMISSED)
                           return;
                       // A save that returns false stops the chain just as a dismissal does; No
                       // skips the save and moves on.
                       if (answer == UndoStyle::ANSWER_YES && !CommandTarget::saveStyle((*styles)[index], nullptr, {}))
                           return;
                       quitAskFrom(std::move(styles), index + 1, std::move(then));
                   });
}
} // namespace

Styles changedStyles()
{
    auto const* history = UndoStyle::instance();
    // The edited style is left out because its history asks about it. Without a history this stays
    // null and no style is left out.
    Style const* edited = history != nullptr ? history->getObject() : nullptr;
    Styles changed;
    for (auto const& style : quitOpenStyles())
        if (style->m_modified && style.get() != edited)
            changed.push_back(style);
    return changed;
}

juce::String changedStyleQuestion(Style const& style, bool pad)
{
    // The file name goes before the style's own name: a style kept in Waltz.abc is asked about as
    // "Waltz", whatever getName returns.
    auto name = style.m_file != juce::File() ? style.m_file.getFileNameWithoutExtension() : style.getName();
    if (name.isEmpty())
        name = "without a name";
    return juce::String(pad ? "The pad " : "The style ") + name + " has unsaved changes.\nDo you wish to save?";
}

void askToSaveBeforeQuit(std::function<void()> then)
{
    // The chain is built back to front, since each step owns the one after it. Each lambda moves
    // its continuation out when it runs, so it is good for one call.
    auto songThen = [then = std::move(then)]() mutable {
        if (auto* song = SongEditorComponent::instance())
            song->promptForSave(std::move(then));
        else if (then)
            then();
    };
    auto othersThen = [songThen = std::move(songThen)]() mutable {
        // Collected once the edited style's question is answered: its save may have
        // changed what is still to ask.
        quitAskFrom(std::make_shared<Styles>(changedStyles()), 0, std::move(songThen));
    };
    if (auto* history = UndoStyle::instance())
        history->promptForSave(std::move(othersThen));
    else
        othersThen();
}

void markOwningStyleChanged(AudioSource const* source)
{
    // A null source, one that is not a Track, and a track whose parent is not a Style all end as a
    // null style here, and nothing is marked.
    auto const* track = dynamic_cast<Track const*>(source);
    if (auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr)
        style->m_modified = true;
}

// m_source is declared before m_before, so it is already set when plugins() reads it; keep that
// order.
StyleTrackEdit::StyleTrackEdit(AudioSource* source) : m_source(source), m_before(plugins()) {}

StyleTrackEdit::~StyleTrackEdit()
{
    // Reads the source again, so the source must outlive this object.
    if (m_source != nullptr && plugins() != m_before)
        markOwningStyleChanged(m_source);
}

// Lists addresses for comparison only, with a null before each chain. Moving effect A from the
// first chain to the second turns [I, 0, A, 0] into [I, 0, 0, A]; without the nulls both would
// read [I, A]. Changed settings inside a plug-in leave the list the same.
std::vector<void const*> StyleTrackEdit::plugins() const
{
    std::vector<void const*> list;
    if (m_source == nullptr)
        return list;
    list.push_back(m_source->getInstrument().get());
    for (unsigned int chain : { (unsigned int) AudioSource::chainPre, (unsigned int) AudioSource::chainPost })
    {
        list.push_back(nullptr); // between the chains
        for (auto const& plugin : m_source->getChain(chain))
            list.push_back(plugin.get());
    }
    return list;
}

void keepRecoveryCopy()
{
    // Comes before the early return below, so the song is dealt with even when no style has
    // changed.
    if (auto* song = SongEditorComponent::instance())
        song->keepRecoveryCopy();
    auto* history = UndoStyle::instance();
    // changedStyles leaves the edited style out, so it is checked apart; otherwise a change to
    // that style alone would write no backup.
    bool const editedChanged =
        history != nullptr && history->getObject() != nullptr && history->getObject()->m_modified;
    auto const others = changedStyles();
    if (!editedChanged && others.empty())
        return;
    // The page writes its own documents; the changed styles it does not hold (the
    // arranger's style edited from the mixer only) go with them.
    StyleEditorComponent::Backup::keepForNextStart(others);
}
} // namespace vantelo::ui
