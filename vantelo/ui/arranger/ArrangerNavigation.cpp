/*
 * Builds the buttons from one table and keeps their texts current by polling. The table's order
 * fixes both the grid cell and the index by which a tick hands a button its file. The button
 * compares that file with the one it saw last and does nothing when they match. A click goes the
 * other way, from the button through its browser's parents to the page, which switches the view.
 * Browsers are looked up once, when the block is built, so they have to exist before it.
 */
#include "vantelo/ui/arranger/ArrangerNavigation.h"

#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace arranger_navigation
{
/** The buttons in array order: the view a click selects, the browser, the caption without one. */
struct Kind
{
    int view;
    // Called when the block is built, since no browser need exist yet when the table is
    // initialised.
    FileTreeComponentBase* (*browser)();
    char const* caption;
};

template <class Browser>
FileTreeComponentBase* browserOf()
{
    return Highlander<Browser>::instance();
}

using Page = ArrangerComponent;
// The tick addresses buttons by their position here, so moving a row means changing the indices in
// timerCallback too.
Kind const KINDS[] = {
    { Page::STYLES_VIEW, &browserOf<StyleTreeComponent>, "STYLE" },
    { Page::PRESETS_VIEW, &browserOf<PresetTreeComponent>, "PRESET" },
    { Page::BANKS_VIEW, &browserOf<BankTreeComponent>, "BANK" },
    { Page::PADS_VIEW, &browserOf<PadTreeComponent>, "PAD" },
    { Page::SONGS_VIEW, &browserOf<SongTreeComponent>, "SONG" },
    { Page::AUDIO_VIEW, &browserOf<AudioTreeComponent>, "AUDIO" },
    { Page::LYRICS_VIEW, &browserOf<LyricsTreeComponent>, "LYRICS" },
    { Page::PATTERNS_VIEW, &browserOf<PatternTreeComponent>, "PATTERN" },
};
} // namespace arranger_navigation

using Navigation = ArrangerComponent::Console::Navigation;

Navigation::Navigation()
{
    using namespace arranger_navigation;
    // The browser may be null: the button then shows the caption and its click does nothing.
    for (auto const& kind : KINDS)
        m_buttons.push_back(std::make_unique<Button>(kind.view, kind.browser(), kind.caption));
    for (auto& b : m_buttons)
        addAndMakeVisible(*b);
}

Navigation::~Navigation()
{
    // Destroys the buttons last to first, an order the vector's own destructor does not promise.
    while (!m_buttons.empty())
        m_buttons.pop_back();
}

void Navigation::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.templateRows = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)),
                          Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(GAP);
    grid.rowGap = juce::Grid::Px(GAP);
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        // Fills the first column before the second, with grid lines counted from 1: index 5 gives
        // column 2, row 2.
        auto const column = static_cast<int>(i / 4) + 1;
        auto const row = static_cast<int>(i % 4) + 1;
        grid.items.add(juce::GridItem(*m_buttons[i])
                           .withArea(juce::GridItem::Property(row), juce::GridItem::Property(column))
                           .withAlignSelf(juce::GridItem::AlignSelf::stretch)
                           .withJustifySelf(juce::GridItem::JustifySelf::stretch));
    }
    grid.performLayout({ INSET, INSET, std::max(getWidth() - 2 * INSET, 0), std::max(getHeight() - 2 * INSET, 0) });
}

void Navigation::timerCallback()
{
    // Shared references keep the style and the pattern alive while their files are read.
    auto* preset = ArrangerComponent::runningPreset();
    std::shared_ptr<Style> const style = preset != nullptr ? preset->m_pStyle : nullptr;
    button(0).update(style != nullptr ? &style->m_file : nullptr);
    button(1).update(preset != nullptr ? preset->m_pFile.get() : nullptr);

    // The bank keeps its file under its lock: the button is shown a copy.
    auto* banks = Highlander<Banks>::instance();
    auto const bank = banks != nullptr ? banks->getActiveMemory().bank : nullptr;
    // The copy sits in a member, so its address outlives this call and stays the same; a change
    // from one bank to another shows in the path alone.
    m_bankFile = bank != nullptr ? bank->getFile() : juce::File();
    button(2).update(bank != nullptr ? &m_bankFile : nullptr);

    // The song: the file open in the song editor, while the arranger has a song.
    auto* arranger = Highlander<Arranger>::instance();
    auto* songEditor = SongEditorComponent::instance();
    auto const hasSong = arranger != nullptr && arranger->m_spInstructions != nullptr && songEditor != nullptr;
    m_songFile = hasSong ? songEditor->openFile() : juce::File();
    button(4).update(m_songFile != juce::File() ? &m_songFile : nullptr);
    auto* playback = Highlander<PlaybackAudioSource>::instance();
    button(5).update(playback != nullptr && playback->isAlive(false) ? &playback->getFile() : nullptr);
    auto* lyrics = Highlander<LyricsViewer>::instance();
    button(6).update(lyrics != nullptr ? lyrics->getFile() : nullptr);
    auto* seeker = Highlander<ChordSeeker>::instance();
    auto const pattern = seeker != nullptr ? seeker->pattern() : nullptr;
    button(7).update(pattern != nullptr ? &pattern->m_file : nullptr);
}

//==============================================================================
Navigation::Button::Button(int view, FileTreeComponentBase* browser, juce::String const& caption)
    : juce::Button(browser != nullptr ? browser->fileTypeName(false, false).toUpperCase() : caption), m_view(view),
      m_pBrowser(browser)
{
    // The base class starts the text as a copy of the name. Left there, the caption would be drawn
    // twice, as a first update with null returns early.
    setButtonText({});
    onClick = [this] { select(); };
}

Navigation::Button::~Button() = default;

juce::String Navigation::Button::displayName(juce::File const& file)
{
    int program = 0;
    juce::String name;
    // A name the call has filled in is taken even when it returns false. The program number is not
    // used.
    if (GetGMFileInfo(file, program, name) || name.isNotEmpty())
        return name;
    return file.getFileNameWithoutExtension();
}

void Navigation::Button::update(juce::File const* file)
{
    auto const path = file != nullptr ? file->getFullPathName() : juce::String();
    // Either can change alone: the bank's copy keeps its address while its path changes, and a new
    // object can carry the old path. The old address is compared but not dereferenced, so its file
    // may be gone by now.
    if (file == m_pLastFile && path == m_lastPath)
        return;
    auto const caption = file != nullptr ? displayName(*file) : juce::String();
    if (caption != getButtonText())
        setButtonText(caption);
    // Runs even when the caption is unchanged, since files of the same name in two folders differ
    // only in path.
    if (m_pBrowser != nullptr && m_pBrowser->m_pSoleView != nullptr)
        m_pBrowser->m_pSoleView->repaint();
    m_pLastFile = file;
    m_lastPath = path;
}

void Navigation::Button::select()
{
    // The walk starts at the browser itself and ends at the nearest tabs. For a browser outside
    // tabs the click has no effect.
    for (juce::Component* c = m_pBrowser; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<kormi::ui::TabsComponent*>(c) != nullptr)
        {
            // The page is the one view selection (ArrangerComponent::selectView).
            if (auto* page = Highlander<MidiController::Functional::ISelection>::instance())
                page->selectView(m_view);
            return;
        }
}

void Navigation::Button::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto const w = static_cast<float>(getWidth());
    auto const h = static_cast<float>(getHeight());
    auto base = kormi::ui::Constants::Color::BACKGROUND_TAB;
    // Brightened before the lighter shade is derived, so both ends of the gradient change.
    if (highlighted)
        base = base.withMultipliedBrightness(1.2f);

    g.setColour(juce::Colour(FRAME_COLOUR));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, CORNER);

    auto x = 1.0f;
    auto y = 1.0f;
    auto iw = std::max(w - 2.0f, 0.0f);
    auto ih = std::max(h - 2.0f, 0.0f);
    if (down)
    {
        // Moves the top left corner by a pixel and shrinks by the same, so the right and bottom
        // edges stay put.
        auto const dx = std::min(iw, 1.0f);
        auto const dy = std::min(ih, 1.0f);
        x += dx;
        y += dy;
        iw -= dx;
        ih -= dy;
    }

    // The base colour a sixth of the way towards white.
    auto const lighter = [](juce::uint8 c) {
        // A channel of 135 becomes 155, gaining a sixth of the 120 missing to 255.
        return static_cast<juce::uint8>(static_cast<int>(255.0 - (255.0 - c) * 0.8333333));
    };
    auto const top =
        juce::Colour(lighter(base.getRed()), lighter(base.getGreen()), lighter(base.getBlue()), base.getAlpha());

    // Room for the icon, left in the frame's colour. It comes from the full height, so a press
    // does not change its width: 34 at a height of 40.
    auto const s = std::min(iw, 0.85f * h);
    juce::Rectangle<float> const body(x + s, y, iw - s, ih);
    // The end point is measured from the component's top: unpressed at a height of 40, ih is 38
    // and the base colour is reached at 28.5, then stays flat.
    g.setGradientFill(juce::ColourGradient(top, 0.0f, y, base, 0.0f, 0.75f * ih, false));
    g.fillRoundedRectangle(body, CORNER);

    if (m_pBrowser != nullptr)
        if (auto const* icon = m_pBrowser->fileFilter().icon(juce::File()))
        {
            auto const m = 0.15f * ih;
            icon->drawWithin(g, { x + m, y + m, std::max(0.85f * h - 2.0f * m, 0.0f), std::max(ih - 2.0f * m, 0.0f) },
                             juce::RectanglePlacement::centred, 1.0f);
        }

    // The limits keep sizes from going negative on a tiny button. At a height of 40, unpressed, th
    // is 32: the caption takes the top 11.2 and the file name gets a font of 14.56 in the
    // remaining 20.8.
    auto const tw = std::max(body.getWidth() - 6.0f, 0.0f);
    auto const th = std::max(ih - 6.0f, 0.0f);
    auto const shift = std::min(tw, 6.0f);
    juce::Rectangle<float> textArea(x + s + 3.0f + shift, y + 3.0f, tw - shift, th);
    g.setColour(juce::Colour(CAPTION_COLOUR));
    g.setFont(juce::Font(0.35f * th));
    g.drawText(getName(), textArea, juce::Justification::topLeft, true);
    textArea.removeFromTop(std::min(th, 0.35f * th));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(0.7f * textArea.getHeight()));
    g.drawText(getButtonText(), textArea, juce::Justification::left, true);
}
} // namespace vantelo::ui
