// The rows of a SoundFont's preset tree (the editor's tree and the instrument browser's rows).
#include "vantelo/ui/mixer/SFEditor.h"

#include "kormi/Deleter.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

namespace vantelo::ui
{
namespace
{
namespace sf_rows
{
// Sixteen families of eight cover the presets 0 to 127: family 15, the last, holds 120 to 127.
constexpr int GM_FAMILIES = 16;
constexpr int GM_PER_FAMILY = 8;
constexpr char const* ERROR_NAME = "Soundfont Error";

/** A row without an icon shows the folder image, else (no such image here) the browsers' folder icon. */
juce::Drawable const* iconOf(juce::Drawable const* drawable, juce::Image const* folder)
{
    // A null result is fine when there is a folder image, because the callers pass that image to
    // the paint helpers as well.
    if (drawable != nullptr || folder != nullptr)
        return drawable;
    auto* browser = vantelo::ui::InstrumentTreeComponent::instance();
    return browser != nullptr ? browser->m_filter.m_pFolderIcon.get() : nullptr;
}

// The raw flags have to equal the left button's exactly, so a click with Shift, Ctrl or another
// button held never reaches the listener.
bool sameModifiers(juce::MouseEvent const& event)
{
    return event.mods.getRawFlags() == juce::ModifierKeys::leftButtonModifier;
}
} // namespace sf_rows
} // namespace

// m_file is declared before m_spSynth and so is initialised first; it has to read synth before the
// move empties it.
SFEditor::Item::Item(kormi::ui::TreeSoleView::Item::Listener* listener, std::shared_ptr<FluidSynth> synth, int bank,
                     int family, int preset)
    : m_file(synth != nullptr ? synth->getFile() : juce::File()), m_spSynth(std::move(synth)), m_bank(bank),
      m_family(family), m_preset(preset), m_pListener(listener)
{
    ++m_instances;
}

// Delegates to the child constructor, which already counts the instance; counting here too would
// count the root twice.
SFEditor::Item::Item(kormi::ui::TreeSoleView::Item::Listener* listener, std::shared_ptr<FluidSynth> synth)
    : Item(listener, std::move(synth), -1, -1, -1)
{
}

SFEditor::Item::Item(kormi::ui::TreeSoleView::Item::Listener* listener, juce::File const& file)
    : m_file(file), m_pListener(listener)
{
    ++m_instances;
}

SFEditor::Item::~Item()
{
    // The child rows go first, so their destructors have run before this row hands the shared
    // count and icon over.
    clearSubItems();
    InstrumentTreeComponent::releaseFolderImage(m_instances, m_pDirectoryIcon);
}

// The root gives "path|-1|-1|-1", the family 2 row "path|0|2|-1" and its first preset
// "path|0|2|16", so rows at different levels do not collide.
juce::String SFEditor::Item::getUniqueName() const
{
    return m_file.getFullPathName() + "|" + juce::String(m_bank) + "|" + juce::String(m_family) + "|"
           + juce::String(m_preset);
}

// Closing a row deletes its children and opening builds them again, so no pointer to a child may
// be kept across a close. Rows that are already there are left as they are.
void SFEditor::Item::itemOpennessChanged(bool isNowOpen)
{
    if (!isNowOpen)
    {
        clearSubItems();
        return;
    }
    if (getNumSubItems() > 0)
        return;
    addRows();
    int const max = Settings::getInt(Settings::Id::sole_view_max_page_items);
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<kormi::ui::TreeSoleView::Item*>(getSubItem(i)))
        {
            child->m_index = i;
            // The number restarts on each page: with 50 items a page, child 50 gets 0 and child 53
            // gets 3. A setting below 1 turns the wrapping off, which also keeps the modulo from
            // dividing by zero.
            child->m_number = max < 1 ? i : i % max;
        }
}

// Chooses the children by what is set: no bank means the root, a family means its eight presets,
// and a bank alone means the presets listed for it.
void SFEditor::Item::addRows()
{
    namespace sr = sf_rows;
    if (m_bank == -1)
    {
        if (m_spSynth == nullptr)
        {
            // The browser's rows read every file through one synthesiser it keeps.
            if (auto* browser = InstrumentTreeComponent::instance())
                m_spSynth = browser->synthFor(m_file);
            else
            {
                m_spSynth = std::shared_ptr<FluidSynth>(new FluidSynth(m_file), mtd::Deleter<FluidSynth>());
                m_spSynth->setAudioParent(Highlander<AudioEngine>::instance(), -1);
            }
        }
        auto const* info = m_spSynth->info();
        // Without banks no row is added, so the next opening finds the root still empty and tries
        // again.
        if (info == nullptr || info->banks.empty())
            return;
        auto const& banks = info->banks;
        // A file holding a single preset shows it directly under the root, with no bank row in
        // between.
        if (banks.size() == 1 && banks.front().presets.size() == 1)
        {
            addSubItem(new Item(m_pListener, m_spSynth, banks.front().number, -1, banks.front().presets.front()));
            return;
        }
        if (info->standard)
            for (int f = 0; f < sr::GM_FAMILIES; ++f)
                addSubItem(new Item(m_pListener, m_spSynth, 0, f, -1));
        // For a standard set the family rows stand in for the first bank in the list, so the bank
        // rows start at index 1.
        for (size_t b = info->standard ? 1 : 0; b < banks.size(); ++b)
            addSubItem(new Item(m_pListener, m_spSynth, banks[b].number, -1, -1));
        return;
    }
    if (m_family != -1)
    {
        // The presets are computed, not looked up in the bank's list: family 2 gives 16 to 23.
        for (int i = 0; i < sr::GM_PER_FAMILY; ++i)
            addSubItem(new Item(m_pListener, m_spSynth, m_bank, m_family, sr::GM_PER_FAMILY * m_family + i));
        return;
    }
    auto const* info = m_spSynth != nullptr ? m_spSynth->info() : nullptr;
    if (info == nullptr)
        return;
    // Searched by number, since a bank's number need not be its index in the list.
    for (auto const& bank : info->banks)
        if (bank.number == m_bank)
        {
            for (int preset : bank.presets)
                addSubItem(new Item(m_pListener, m_spSynth, m_bank, -1, preset));
            return;
        }
}

juce::String SFEditor::Item::presetName() const
{
    // Rows without a preset return before the synthesiser is looked at, so a failed SoundFont does
    // not put the error text on them.
    if (m_bank == -1 || m_preset == -1)
        return {};
    if (m_spSynth == nullptr || m_spSynth->hasFailed())
        return sf_rows::ERROR_NAME;
    return m_spSynth->getPresetName(m_bank, m_preset);
}

void SFEditor::Item::getAttributesToPaint(juce::String& name, juce::String& subtitle,
                                          juce::Drawable const*& drawable) const
{
    // This has to come before the callers read m_pDirectoryIcon, which they do right after this
    // method returns.
    InstrumentTreeComponent::shareFolderImage(m_pDirectoryIcon);
    drawable = nullptr;
    if (m_bank == -1)
        name = m_file.getFileNameWithoutExtension();
    else if (m_preset == -1 && m_family == -1)
        name = "Bank " + juce::String(m_bank);
    else if (m_preset == -1)
        name = juce::MidiMessage::getGMInstrumentBankName(m_family);
    else
    {
        name = presetName();
        subtitle = "Bank " + juce::String(m_bank) + " | Preset " + juce::String(m_preset);
        if (auto* browser = InstrumentTreeComponent::instance())
            drawable = browser->fileFilter().icon(juce::File());
    }
}

void SFEditor::Item::paintItem(juce::Graphics& g, int width, int height)
{
    juce::String name, subtitle;
    juce::Drawable const* drawable = nullptr;
    getAttributesToPaint(name, subtitle, drawable);
    paintAsItem(g, width, height, sf_rows::iconOf(drawable, m_pDirectoryIcon), m_pDirectoryIcon, name);
}

void SFEditor::Item::paintButton(juce::Rectangle<int> const& area, juce::Graphics& g, bool, bool isButtonDown)
{
    juce::String name, subtitle;
    juce::Drawable const* drawable = nullptr;
    getAttributesToPaint(name, subtitle, drawable);
    bool const isSelected = m_pListener != nullptr && m_pListener->isItemSelected(this);
    paintAsButton(this, area, g, false, isButtonDown, isSelected, false, sf_rows::iconOf(drawable, m_pDirectoryIcon),
                  m_pDirectoryIcon, m_number, name, subtitle);
}

void SFEditor::Item::itemClicked(juce::MouseEvent const& event)
{
    if (sf_rows::sameModifiers(event) && m_pListener != nullptr)
        m_pListener->itemClicked(this);
}

void SFEditor::Item::itemDoubleClicked(juce::MouseEvent const& event)
{
    if (sf_rows::sameModifiers(event) && m_pListener != nullptr)
        m_pListener->itemDoubleClicked(this);
}

// The family is not carried: a family row drags as bank 0, preset -1, and the root has -1 for
// both. The returned var holds the object by reference count, so nothing here deletes it.
juce::var SFEditor::Item::getDragSourceDescription()
{
    auto* object = new juce::DynamicObject();
    object->setProperty("id", "instrument");
    object->setProperty("sf", m_file.getFullPathName());
    object->setProperty("bank", m_bank);
    object->setProperty("preset", m_preset);
    return juce::var(object);
}
} // namespace vantelo::ui
