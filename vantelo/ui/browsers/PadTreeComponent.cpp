/*
 * Puts pad files onto the pads of the arranger's running preset and opens MIDI pads in the style
 * editor. The pads themselves are the shared state: free slots, assigned files and playing styles
 * are looked up there anew for each action. Choosing a file goes from the first free pad through
 * an assignment under a progress window, and on to the editor if that is already selected. Editing
 * first looks for a pad that already plays the file and assigns a new one only if there is none.
 */
#include "vantelo/ui/browsers/PadTreeComponent.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <spdlog/spdlog.h>

namespace vantelo::ui
{
namespace
{
namespace pad_browser
{
// The pointer belongs to the preset, so it is fetched for each action rather than stored.
ArrangerPads* runningPads()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
    return preset != nullptr ? preset->m_pPads.get() : nullptr;
}

/** The style the pad's engine plays, or null. */
std::shared_ptr<Style> padStyle(ArrangerPad const* pad)
{
    // An audio or empty pad has no style to offer, and neither has a MIDI pad without a preset;
    // callers take null as "nothing to edit".
    if (pad == nullptr || pad->m_type.load() != ArrangerPad::MIDI || pad->m_spPreset == nullptr)
        return nullptr;
    return pad->m_spPreset->m_pStyle;
}

// The job refers to the caller's arguments, and callers read the pad straight afterwards, so the
// assignment has to be finished when this returns.
void assign(ArrangerPads& pads, int index, int kind, juce::File const& file)
{
    IShowProgressAsync::run("Assigning pad " + file.getFileName(), true,
                            [&](IProgress* progress) { pads.assign(index, kind, file, progress); });
}

/** Marks the style as a pad style and shows it in the style editor's pads view. */
void showInStyleEditor(std::shared_ptr<Style> const& style)
{
    // Set before the host is told, so the style already carries the flag when the pads view
    // receives it. The style must not be null.
    style->m_flags |= Style::FLAG_PAD;
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->showPadDocument(style);
}

void cannotEdit(juce::String const& text, int size)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | size;
    kormi::ui::MsgBox::show("Cannot Edit", text, options, nullptr);
}
} // namespace pad_browser
} // namespace

// The owner is not fully constructed yet, as this filter is its member, so the reference is stored
// but not used.
PadTreeComponent::PadFilter::PadFilter(PadTreeComponent& owner) : Filter("vantelo pad files filter"), m_owner(owner)
{
    setUp(COLOUR, ICON, Resource::Pad);
}

PadTreeComponent::PadTreeComponent()
{
    setName("Pads Explorer");
}

PadTreeComponent::~PadTreeComponent() = default;

// Anything that isn't one of the two MIDI extensions counts as audio, without a look at the
// content: "Fill.PMID" is MIDI, "Fill.wav" and a file with no extension are audio.
int PadTreeComponent::padKindOf(juce::File const& file)
{
    return file.hasFileExtension(".mid") || file.hasFileExtension(".pmid") ? ArrangerPad::MIDI : ArrangerPad::AUDIO;
}

// With pads 0 and 2 taken the result is 1. A missing arranger or preset gives -1 just like a full
// set, so callers can't tell these apart by the number.
int PadTreeComponent::firstFreePad()
{
    if (auto* pads = pad_browser::runningPads())
        for (int n = 0; n < ArrangerPads::PADS; ++n)
            if (auto* pad = pads->pad(n); pad != nullptr && pad->m_type.load() == ArrangerPad::EMPTY)
                return n;
    return -1;
}

bool PadTreeComponent::canDelete(juce::File const& file, juce::String& reason) const
{
    // Empty pads are left out of the comparison, so a path remaining in one doesn't block the
    // deletion.
    if (auto* pads = pad_browser::runningPads())
        for (int n = 0; n < ArrangerPads::PADS; ++n)
            if (auto* pad = pads->pad(n);
                pad != nullptr && pad->m_type.load() != ArrangerPad::EMPTY && pad->m_file == file)
            {
                reason = "You may not delete a pad which is assigned";
                return false;
            }
    return true;
}

void PadTreeComponent::setFile(juce::File const& file, bool)
{
    auto* pads = pad_browser::runningPads();
    int const n = firstFreePad();
    if (pads == nullptr || n < 0)
    {
        spdlog::critical("No available spot to set the pad");
        return;
    }
    pad_browser::assign(*pads, n, padKindOf(file), file);
    auto* host = Highlander<IExplorerHost>::instance();
    // An audio pad yields no style here, so the editor keeps what it shows.
    if (host != nullptr && host->isStyleEditorSelected())
        if (auto const style = pad_browser::padStyle(pads->pad(n)))
            pad_browser::showInStyleEditor(style);
}

void PadTreeComponent::editFile(juce::File const& file)
{
    if (padKindOf(file) != ArrangerPad::MIDI)
    {
        pad_browser::cannotEdit("Cannot edit audio files", kormi::ui::MsgBox::Options::SMALL);
        return;
    }
    auto* pads = pad_browser::runningPads();
    if (pads == nullptr)
        return;
    std::shared_ptr<Style> style;
    // Stops at the first pad that plays this file. Reusing it avoids taking up a second pad, and
    // the editor then works on the very style that is heard.
    for (int n = 0; n < ArrangerPads::PADS && style == nullptr; ++n)
        if (auto const playing = pad_browser::padStyle(pads->pad(n)); playing != nullptr && playing->m_file == file)
            style = playing;
    if (style == nullptr)
    {
        int const n = firstFreePad();
        if (n < 0)
        {
            pad_browser::cannotEdit(
                "Cannot edit pad as there is no available spot to assign in order to preview while "
                "editing.\nPlease clear a spot or explicitly assign and then select \"Edit\" from the "
                "pad itself.",
                kormi::ui::MsgBox::Options::LARGE);
            return;
        }
        pad_browser::assign(*pads, n, ArrangerPad::MIDI, file);
        // Picks up the style the engine created for the pad instead of reading the file
        // separately, so edits can be heard.
        style = pad_browser::padStyle(pads->pad(n));
        if (style == nullptr)
            return; // the assignment logged why
    }
    // The editor is brought to the front first, then given its document.
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->selectStyleEditor();
    pad_browser::showInStyleEditor(style);
}

void PadTreeComponent::newFile(juce::File const& directory)
{
    if (auto* host = Highlander<IExplorerHost>::instance())
        host->newStyle(directory, Resource::Pad);
}

juce::String PadTreeComponent::fileTypeName(bool capitalised, bool) const
{
    return capitalised ? "Pad" : "pad";
}

void PadTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::pads_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
