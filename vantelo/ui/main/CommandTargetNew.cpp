/*
 * Runs each New dialog and finishes the work once the user answers. The dialog edits an object or
 * file value held by a shared pointer, and the completion captures that pointer, so the data
 * outlives the create call that returned long before OK. Result 1 means OK; completions that act
 * on the result leave everything as it was for other values. Live objects such as the arranger,
 * banks and editors are looked up through their singletons when needed, and an absent one skips
 * its step. Styles and songs first pass through their editor's save prompt, because opening the
 * new one replaces what is being edited.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "kormi/Highlander.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/definitions/NewResourceDefinitions.h"
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"
#include "vantelo/ui/song/SongEditorComponent.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace command_new
{
// Zero-based position among the upper panel's right tabs, so the panel needs at least four tabs
// for it to exist.
constexpr int LYRICS_TAB = 3;

// The main component is reached by casting the CommandTarget singleton; with no instance, one of
// another class, or a null page, nothing is selected.
void selectPage(juce::Component* page)
{
    if (auto* main = dynamic_cast<MainComponent*>(Highlander<CommandTarget>::instance());
        main != nullptr && page != nullptr)
        main->select(page);
}
} // namespace command_new
} // namespace

// The style's file starts as the folder, and the dialog works on the raw pointer; the completion's
// shared copy keeps the style alive until the dialog has answered.
void CommandTarget::createStyle(juce::File const& folder, Resource::Type type, int padSlot, ViewServices& services)
{
    auto style = std::make_shared<Style>();
    style->m_file = folder;
    if (type == Resource::Pad)
        style->m_flags |= Style::FLAG_PAD;
    // May run after this function has returned, when the save prompt is answered, so services is
    // captured by reference and must still exist then.
    auto const open = [style, type, padSlot, &services] {
        services.showDialog(
            new StyleDefinitionComponent(style.get(), type),
            [style, type, padSlot](int result) {
                if (result != 1)
                    return;
                // Tested after OK because the flag may have been set in the dialog: type Style
                // with FLAG_PAD takes the pad path, just as a type other than Style does.
                if (type != Resource::Style || (style->m_flags & Style::FLAG_PAD) != 0)
                {
                    newStyleProcesedAsPad(style, padSlot);
                    return;
                }
                // Written before the arranger receives it, so a failed write leaves the arranger's
                // current style in place.
                if (!style->write(style->m_file))
                {
                    tellNotWritten(style->m_file);
                    return;
                }
                if (auto* a = Highlander<Arranger>::instance())
                    a->setStyle(style, nullptr, false);
                command_new::selectPage(StyleEditorComponent::instance());
            },
            true);
    };
    // A pad goes into a slot and does not replace the arranger's style here, so it skips the save
    // prompt.
    if (type != Resource::Style)
    {
        open();
        return;
    }
    if (auto* history = UndoStyle::instance())
        history->promptForSave(open);
    else
        open();
}

// Does nothing without a style, or when the arranger has no preset with pads.
void CommandTarget::newStyleProcesedAsPad(std::shared_ptr<Style> style, int slot)
{
    if (style == nullptr)
        return;
    auto* a = Highlander<Arranger>::instance();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    auto const pads = preset != nullptr ? preset->m_pPads : nullptr;
    if (pads == nullptr)
        return;
    // The loop stops at the first empty slot: with 0 and 1 busy and 2 empty, -1 becomes 2. A slot
    // given by the caller is taken as it is, even when occupied.
    if (slot < 0)
        for (int i = 0; i < ArrangerPads::PADS && slot < 0; ++i)
            if (auto* pad = pads->pad(i); pad != nullptr && pad->m_type.load() == ArrangerPad::EMPTY)
                slot = i;
    // Catches both a search that found nothing (still -1) and a given slot past the last pad.
    if (slot < 0 || slot >= ArrangerPads::PADS)
    {
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::LARGE;
        kormi::ui::MsgBox::show("Cannot Create Pad", NO_PAD_SLOT_TEXT, options, nullptr);
        return;
    }
    auto const file = style->m_file;
    // The task borrows this function's locals by reference, and the slot is read right after it,
    // so run() has to finish the assignment before it returns.
    if (style->write(file))
        IShowProgressAsync::run("Assigning pad " + file.getFileName(), true,
                                [&](IProgress* progress) { pads->assign(slot, ArrangerPad::MIDI, file, progress); });
    else
        tellNotWritten(file);

    auto* pad = pads->pad(slot);
    auto* padPreset = pad != nullptr ? pad->preset() : nullptr;
    // The slot loads its style from the file, so the editor must show the slot's own object and
    // not the style passed in.
    auto const padStyle = padPreset != nullptr ? padPreset->m_pStyle : nullptr;
    if (padStyle == nullptr)
        return;
    command_new::selectPage(StyleEditorComponent::instance());
    // Marks the slot's object before the editor switches to it as a pad.
    padStyle->m_flags |= Style::FLAG_PAD;
    showPadDocument(padStyle);
}

// Documents are matched by object identity, not by file; a null or unopened style still switches
// the view but activates nothing.
void CommandTarget::showPadDocument(std::shared_ptr<Style> const& style)
{
    auto* editor = StyleEditorComponent::instance();
    if (editor == nullptr)
        return;
    editor->setEditType(Resource::Pad);
    for (auto const& document : editor->m_documents)
        if (document != nullptr && style != nullptr && document->m_style == style)
        {
            editor->m_padBar.activate(document.get());
            break;
        }
}

void CommandTarget::showLyricsViewer()
{
    if (auto* window = Highlander<LyricsViewer::Window>::instance())
        window->toFront(true);
    else if (auto* upper = Highlander<ArrangerComponent::Upper>::instance())
    {
        auto& tabs = upper->rightTabs();
        // With three tabs index 3 would be out of range, so the selection is left alone; with four
        // it picks the last.
        if (static_cast<int>(tabs.getTabs().size()) > command_new::LYRICS_TAB)
            tabs.setSelected(tabs.getTabs()[static_cast<size_t>(command_new::LYRICS_TAB)]);
    }
}

// The program's file must still exist to be used; otherwise the dialog starts on folder.
void CommandTarget::createProgram(juce::File const& folder, AudioSource* source)
{
    auto file = folder;
    // A track saves its program again over its own program file, unless that one is protected.
    if (source != nullptr && source->getProgram().isNotEmpty())
        if (juce::File const own(source->getProgram()); own.existsAsFile() && !own.hasFileExtension(".pjson"))
            file = own;
    ProgramDefinitionComponent::open(file, source);
}

void CommandTarget::createPreset(juce::File const& folder, ViewServices& services)
{
    auto file = std::make_shared<juce::File>(folder);
    auto flags = std::make_shared<unsigned int>(0u);
    services.showDialog(
        new PresetDefinitionComponent(*file, *flags, false),
        [file, flags](int result) {
            // Fetched when the dialog closes, so OK writes the preset running at that moment, not
            // the one running when the dialog opened.
            auto* preset = ArrangerComponent::runningPreset();
            if (result != 1 || preset == nullptr)
                return;
            if (!preset->write(*file, *flags))
            {
                tellNotWritten(*file);
                return;
            }
            // The page is told only after a successful write.
            if (auto* page = Highlander<ArrangerComponent>::instance())
                page->onPresetChanged(preset);
        },
        true);
}

void CommandTarget::createBank(juce::File const& folder, ViewServices& services)
{
    auto file = std::make_shared<juce::File>(folder);
    services.showDialog(
        new BankDefinitionComponent(*file),
        [file](int result) {
            if (result != 1)
                return;
            if (auto* banks = Highlander<Banks>::instance())
                banks->set(*file);
        },
        true);
}

void CommandTarget::createLyrics(juce::File const& folder, ViewServices& services)
{
    auto file = std::make_shared<juce::File>(folder);
    services.showDialog(
        new LyricsDefinitionComponent(*file),
        [file](int result) {
            auto* viewer = LyricsViewer::instance();
            if (result != 1 || viewer == nullptr)
                return;
            // The order matters: the viewer has to be on screen before its editor can take the
            // keyboard focus.
            viewer->setFile(*file, true);
            showLyricsViewer();
            viewer->getEditor().grabKeyboardFocus();
        },
        true);
}

void CommandTarget::createSong(juce::File const& folder, ViewServices& services)
{
    auto file = std::make_shared<juce::File>(folder);
    // Holds the shared file and a reference to services, since the save prompt may call it later.
    auto const open = [file, &services] {
        services.showDialog(
            new SongDefinitionComponent(*file),
            [file](int result) {
                if (result != 1)
                    return;
                auto* editor = SongEditorComponent::instance();
                if (editor == nullptr)
                    return;
                // The song is loaded before its page comes to the front.
                editor->setFile(*file);
                command_new::selectPage(editor);
            },
            true);
    };
    if (auto* editor = SongEditorComponent::instance())
        editor->promptForSave(open);
    else
        open();
}

void CommandTarget::createPattern(juce::File const& folder, ViewServices& services)
{
    auto pattern = std::make_shared<Pattern>();
    pattern->m_file = folder;
    // The completion only keeps the pattern alive while its dialog is open.
    services.showDialog(
        new PatternDefinitionComponent(pattern.get()), [pattern](int) {}, true);
}
} // namespace vantelo::ui
