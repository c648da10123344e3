/*
 * Builds the content of a track's pop-up window: an editable title, a close button and a track
 * header on a painted frame. The audio parent of the source tells melody, physical and style
 * tracks apart, and that decides the page set, the instrument flags and whether an edit goes into
 * the style's undo history. The name of the selected tab is stored on destruction, so that the
 * next panel opens on the same tab if it has one.
 */
#include "vantelo/ui/style/TrackComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/MidiEventsComponent.h"

namespace vantelo::ui
{
namespace
{
constexpr int POPUP_MARGIN = 7;
constexpr int POPUP_TITLE_HEIGHT = 26;
constexpr int POPUP_BAND = 33;
constexpr int POPUP_CLOSE = 12;
constexpr float POPUP_CORNER = 10.0f;

IArranger::Preset* popUpPreset()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr ? arranger->preset() : nullptr;
}

// Gives a plain pointer without ownership, so it is looked up again for each use rather than
// stored; callers check it for null.
Style* popUpCurrentStyle()
{
    return MidiEventsComponent::currentStyle().get();
}
} // namespace

bool TrackComponent::PopUpChild::isStyleTrack(AudioSource const* source)
{
    // Being a Track is not enough: the source must also sit directly under the current style,
    // which keeps tracks of other parents out of the style's undo history.
    auto* style = popUpCurrentStyle();
    return source != nullptr && style != nullptr && dynamic_cast<Track const*>(source) != nullptr
           && source->getAudioParent() == style;
}

TrackComponent::PopUpChild::PopUpChild(AudioSource* source, juce::Colour parent, juce::Colour control, juce::Colour tab)
    : m_parentColour(parent), m_controlColour(control), m_tabColour(tab), m_header(this, source, -1)
{
    m_title.setFont(juce::Font(18.0f, juce::Font::plain));
    m_title.setColour(juce::Label::textColourId, kormi::ui::Constants::Color::TAB_INDICATOR);
    // Filled in silently and before onTextChange is set, so showing the name does not count as a
    // rename.
    m_title.setText(source != nullptr ? source->getName() : juce::String(), juce::dontSendNotification);
    m_title.setEditable(true, false, false);
    m_title.onTextChange = [this] { rename(); };
    addAndMakeVisible(m_title);

    m_close.onClick = [] {
        // Posted: the window is not deleted inside its own button's click.
        juce::MessageManager::callAsync([] { delete kormi::ui::PopUpWindow::instance(); });
    };
    addAndMakeVisible(m_close);

    for (auto* t : m_header.m_tabs.getTabs())
        if (t->getButtonText() == m_selectedTabName)
        {
            m_header.m_tabs.setSelected(t);
            break;
        }
    addAndMakeVisible(m_header);
    // Any mouse-up inside the panel ends a gain or pan gesture.
    addMouseListener(&m_styleOperator, true);
    // Comes last because the change of size calls resized(), which lays out the children set up
    // above.
    setBounds(getX(), getY(), WIDTH, HEIGHT);
}

TrackComponent::PopUpChild::~PopUpChild()
{
    // The component holds only a plain pointer to the listener, so it is taken off before the
    // member goes.
    removeMouseListener(&m_styleOperator);
    // With fewer than two tabs there was nothing to choose, so the name kept from an earlier panel
    // stays.
    if (m_header.m_tabs.getTabs().size() >= 2 && m_header.m_tabs.getSelected() != nullptr)
        m_selectedTabName = m_header.m_tabs.getSelected()->getButtonText();
}

// Compares parent pointers, not types. The style test sits inside the preset check, so without a
// preset even a style track gets OTHER_PAGES.
int TrackComponent::PopUpChild::trackPages(AudioSource* source)
{
    auto* preset = popUpPreset();
    auto const* parent = source != nullptr ? source->getAudioParent() : nullptr;
    if (preset != nullptr && parent != nullptr)
    {
        if (parent == static_cast<AudioSource const*>(preset->m_pMelody.get()))
            return MELODY_PAGES;
        if (parent == static_cast<AudioSource const*>(preset->m_pPhysical.get()))
            return PHYSICAL_PAGES;
        if (auto* style = popUpCurrentStyle(); style != nullptr && parent == style)
            return STYLE_PAGES;
    }
    return OTHER_PAGES;
}

// A melody source gets the flags of a style track less bit 0x10 (0x3FF - 0x10 = 0x3EF). Unlike in
// trackPages(), the style test here does not depend on a preset.
int TrackComponent::PopUpChild::getSelectInstrumentFlags()
{
    auto* preset = popUpPreset();
    auto const* parent = m_header.m_pSource != nullptr ? m_header.m_pSource->getAudioParent() : nullptr;
    if (preset != nullptr && parent != nullptr && parent == static_cast<AudioSource const*>(preset->m_pMelody.get()))
        return 0x3EF;
    if (auto* style = popUpCurrentStyle(); style != nullptr && parent == style)
        return 0x3FF;
    return 0;
}

void TrackComponent::PopUpChild::snapshot()
{
    if (isStyleTrack(m_header.m_pSource))
        if (auto* history = UndoStyle::instance())
            history->snapshot();
}

void TrackComponent::PopUpChild::preChange(AudioSource* source, void const* field)
{
    if (isStyleTrack(source))
        m_styleOperator.preChange(source, field);
}

void TrackComponent::PopUpChild::rename()
{
    auto* source = m_header.m_pSource;
    if (source == nullptr)
        return; // the source has gone meanwhile
    // Unchanged text returns before the snapshot, so it adds no undo step; a real change takes the
    // snapshot before setName(), so that the entry holds the old name.
    auto const text = m_title.getText();
    if (text == source->getName())
        return;
    snapshot();
    source->setName(text);
}

void TrackComponent::PopUpChild::resized()
{
    int const w = getWidth(), h = getHeight();
    int const iw = std::max(w - 2 * POPUP_MARGIN, 0), ih = std::max(h - 2 * POPUP_MARGIN, 0);
    // Reserves 22 pixels at the right for the close button. At a width of 200 the title spans 7 to
    // 171 and the button 174 to 186; the inner max keeps the title's width from going negative.
    m_title.setBounds(POPUP_MARGIN, POPUP_MARGIN, std::max(w - 2 * POPUP_MARGIN, 22) - 22, POPUP_TITLE_HEIGHT);
    m_close.setBounds(iw - POPUP_CLOSE, POPUP_CLOSE, POPUP_CLOSE, POPUP_CLOSE);
    int const band = std::min(ih, POPUP_BAND);
    m_header.setBounds(POPUP_MARGIN, POPUP_MARGIN + band, iw, ih - band);
}

void TrackComponent::PopUpChild::paint(juce::Graphics& g)
{
    auto const w = (float) getWidth(), h = (float) getHeight();
    g.setColour(m_parentColour);
    g.fillRoundedRectangle(0.0f, 0.0f, w, 40.0f, POPUP_CORNER);
    g.setColour(m_tabColour);
    g.fillRoundedRectangle(0.0f, h - 40.0f, w, 40.0f, POPUP_CORNER);
    // The square fill hides the inner rounded corners of both bars. At a height of 200 it runs
    // from 20 to 169, which leaves the lowest 31 pixels in the tab colour.
    float const a = std::min(h, 20.0f);
    float const b = (h - a) - std::min(h - a, 31.0f);
    g.setColour(m_parentColour);
    g.fillRect(0.0f, a, w, b);
    g.setColour(m_controlColour);
    g.drawRoundedRectangle(0.0f, 0.0f, w, h, POPUP_CORNER, 1.0f);
    g.setColour(kormi::ui::Constants::Color::TAB_INDICATOR);
    float const inner = std::max(h - 14.0f, 0.0f);
    // Drawn at 7 + 26 = 33, right at the lower edge of the title.
    g.fillRect(7.0f, 7.0f + std::min(inner, 26.0f), std::max(w - 14.0f, 0.0f), 1.0f);
}
} // namespace vantelo::ui
