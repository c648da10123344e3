/*
 * Shows a style's sections as buttons grouped in panels, passes clicks on as section requests and
 * keeps the buttons' lamps in step with playback. A new style reaches update on the message
 * thread, which rebuilds all panels and buttons. A section change only sets m_phase to 1, directly
 * or through an atomic flag that the console's counter collects; timerCallback then reads the real
 * state from the arranger and sets m_phase back to 0 once nothing needs to blink. Clicks do not
 * change a lamp themselves: they go through handleClick to request, and the lamps follow what the
 * arranger reports.
 */
#include "vantelo/ui/arranger/ArrangerSections.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace arranger_sections
{
constexpr float CORNER = 8.0f;
constexpr int ANTI_SPAM_POSITION = 8;

// Gives the n-th section of a kind, counted from 0, the function id first + n, as long as n is
// below count. The second main gets 265.
struct KindRange
{
    int kind;
    int first;
    int count;
};
// The kinds' own lamp functions: intros, mains, fills, endings.
constexpr KindRange KIND_RANGES[] = { { 0, 255, 8 }, { 100, 264, 16 }, { 200, 281, 8 }, { 300, 290, 8 } };

Arranger* arranger()
{
    return Highlander<Arranger>::instance();
}

// Null without an arranger, a preset or a chosen section; timerCallback and handleClick compare
// with it as it is.
Style::Section const* currentSection()
{
    auto* a = arranger();
    auto* p = a != nullptr ? a->preset() : nullptr;
    return p != nullptr ? p->m_pSection : nullptr;
}
} // namespace arranger_sections
} // namespace

//==============================================================================
ArrangerComponent::Sections::Sections()
{
    setName("Sections");
    m_phase = 0;
    // The arranger, the page and the console may each be absent at this point; a missing one is
    // simply not registered with.
    if (auto* a = arranger_sections::arranger())
        a->addListener(this);
    if (auto* page = Highlander<ArrangerComponent>::instance())
        page->addTimerListener(this);
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
        console->counter().m_listeners.push_back(this);
}

ArrangerComponent::Sections::~Sections()
{
    if (auto* a = arranger_sections::arranger())
        a->removeListener(this);
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
    {
        // The list holds plain pointers, so this one has to be taken out before the object is
        // gone.
        auto& listeners = console->counter().m_listeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    }
    removeAllChildren();
    while (!m_panels.empty())
        m_panels.pop_back();
}

// m_pSwitch, when set, takes the request in place of the arranger. With neither, the request is
// dropped.
void ArrangerComponent::Sections::request(Style::Section const* section, unsigned switchFlags)
{
    IArranger* target = m_pSwitch;
    if (target == nullptr)
        target = arranger_sections::arranger();
    if (target != nullptr)
        target->setSection(section, switchFlags);
}

// Unknown kinds share the empty caption. As update groups by caption, they all end up in one
// panel.
juce::String ArrangerComponent::Sections::groupCaption(int kind)
{
    switch (kind)
    {
        case 0: return "Intro";
        case 100: return "Main";
        case 200: return "Fill In";
        case 300: return "Ending";
        default: return {};
    }
}

std::vector<Style::Section const*> ArrangerComponent::Sections::sortedSections(Style const& style)
{
    std::vector<Style::Section const*> sorted(style.m_sections.begin(), style.m_sections.end());
    // Compared as unsigned, so a negative kind sorts behind all others. The stable sort keeps the
    // style's own order within a kind, on which the numbering in functionIds rests.
    std::stable_sort(sorted.begin(), sorted.end(), [](Style::Section const* a, Style::Section const* b) {
        return static_cast<uint32_t>(a->m_kind) < static_cast<uint32_t>(b->m_kind);
    });
    return sorted;
}

// A section can have two ids: one by its place in the whole table, one by its place within its
// kind. With the kinds 0, 0, 100, 100 the last section has k = 3 and n = 1, giving FIRST_FUNCTION
// + 3 and 265. A place beyond INDEXED_COUNT or the kind's count yields no id, so the list can be
// empty, as it is for a null or unlisted section.
std::vector<int> ArrangerComponent::Sections::functionIds(std::vector<Style::Section const*> const& table,
                                                          Style::Section const* s)
{
    std::vector<int> ids;
    auto const at = std::find(table.begin(), table.end(), s);
    if (s == nullptr || at == table.end())
        return ids;
    auto const k = static_cast<int>(at - table.begin());
    if (k < INDEXED_COUNT)
        ids.push_back(FIRST_FUNCTION + k);
    auto const n = static_cast<int>(
        std::count_if(table.begin(), at, [s](Style::Section const* o) { return o->m_kind == s->m_kind; }));
    for (auto const& range : arranger_sections::KIND_RANGES)
        if (range.kind == s->m_kind && n < range.count)
            ids.push_back(range.first + n);
    return ids;
}

void ArrangerComponent::Sections::onStyleChanged(std::shared_ptr<Style> style)
{
    // The lambda holds its own shared_ptr, so the style lives at least until update has run.
    onMessageThreadOf(this, [style](Sections& self) { self.update(style); });
}

// The reported section is not used; timerCallback looks up the current state for itself.
void ArrangerComponent::Sections::onSectionChanged(Style::Section const*)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        m_phase = 1;
        return;
    }
    // Possibly the clock thread: no allocation, lock or log; the console's tick restarts the timer.
    m_sectionReported.store(true);
}

void ArrangerComponent::Sections::consoleCounterTimerCallback()
{
    // Reads and clears the flag in one step, so a report arriving at the same time is kept for
    // this tick or the next. Several reports between two ticks count as one.
    if (m_sectionReported.exchange(false))
        m_phase = 1;
}

// Clears first, so a null style leaves no buttons behind. The new buttons keep plain pointers to
// the style's sections; the style has to outlive them or be replaced by another update.
void ArrangerComponent::Sections::update(std::shared_ptr<Style> const& style)
{
    removeAllChildren();
    while (!m_panels.empty())
        m_panels.pop_back();

    // One burst per output for every lamp the rebuild changes.
    int position = arranger_sections::ANTI_SPAM_POSITION;
    MidiController::Output::AntiSpam scope(nullptr, position);
    // Goes through all the ids, not just those in use, so that an id without a button in the new
    // style does not keep its old lamp.
    for (int id = FIRST_FUNCTION; id <= LAST_FUNCTION; ++id)
        ArrangerComponent::Button::neutralLamp(id, m_pFeedback);

    if (style == nullptr)
        return;

    auto const sorted = sortedSections(*style);
    for (auto const* section : sorted)
    {
        // Gets no button but keeps its place in sorted, and so still counts in the ids by table
        // position.
        if (section->m_kind == INIT_KIND)
            continue;
        auto const caption = groupCaption(section->m_kind);
        auto found =
            std::find_if(m_panels.begin(), m_panels.end(), [&caption](std::unique_ptr<kormi::ui::Panel> const& p) {
                return p->m_title.m_title == caption;
            });
        kormi::ui::Panel* panel = found != m_panels.end() ? found->get() : nullptr;
        if (panel == nullptr)
        {
            m_panels.push_back(std::make_unique<kormi::ui::Panel>(caption, new Group(), true));
            panel = m_panels.back().get();
            panel->m_borderWidth = 0;
            addAndMakeVisible(*panel);
        }
        // The cast holds because update gives each panel a Group as its child.
        auto& group = *static_cast<Group*>(panel->m_pChild);
        auto button = std::make_unique<Button>(*this, section);
        button->setFeedback(m_pFeedback);
        for (auto const id : functionIds(sorted, section))
            button->func(id);
        button->setToggleState(false, true);
        group.addAndMakeVisible(*button);
        group.m_buttons.push_back(std::move(button));
    }
    // Has to wait until the loop is done, because the title is the key by which sections find
    // their panel.
    if (m_panels.size() == 1)
    {
        m_panels.front()->m_title.m_title = "Sections";
        m_panels.front()->m_title.setVisible(true);
    }
    // Counts all the style's sections, including those without a button; resized uses it to limit
    // the width.
    m_sectionCount = static_cast<int>(style->m_sections.size());
    resized();
}

ArrangerComponent::Sections::Group& ArrangerComponent::Sections::group(size_t index) const
{
    return *static_cast<Group*>(m_panels.at(index)->m_pChild);
}

// Null for a section that has no button, such as one of INIT_KIND or one from another style.
ArrangerComponent::Sections::Button* ArrangerComponent::Sections::buttonOf(Style::Section const* s) const
{
    for (size_t g = 0; g < m_panels.size(); ++g)
        for (auto const& b : group(g).m_buttons)
            if (b->section() == s)
                return b.get();
    return nullptr;
}

// Here c is the chosen section, p the playing one (c if nothing plays), n the successor and r the
// hold value. Blinking means inverting the button's state at each call. With Main A playing and
// Main B chosen, A is lit and B blinks; once B plays, c equals p and B stays lit. A non-zero r
// makes the playing section blink as well.
void ArrangerComponent::Sections::timerCallback()
{
    auto* a = arranger_sections::arranger();
    auto const* c = arranger_sections::currentSection();
    auto const* p = c;
    if (a != nullptr && a->m_pEngine != nullptr)
        if (auto const playing = a->m_pEngine->playing())
            p = playing->m_pSection;
    Style::Section const* n = nullptr;
    uint32_t r = 0;
    if (a != nullptr && a->m_pSuccessors != nullptr)
    {
        n = a->m_pSuccessors->next;
        r = a->m_pSuccessors->hold;
    }

    for (size_t g = 0; g < m_panels.size(); ++g)
        for (auto const& b : group(g).m_buttons)
        {
            auto const* s = b->section();
            auto const blink = !b->getToggleState();
            bool state = false;
            // While the chosen section plays, the successor is tested first, so it blinks even if
            // it is the playing section itself.
            if (c == p)
                state = s == n ? blink : s == p ? (r != 0 ? blink : true) : false;
            else
                state = s == p ? (r != 0 ? blink : true) : s == c ? blink : false;
            b->setToggleState(state, true);
        }

    // Rests only when chosen and playing agree, nothing is held and no successor waits. The loop
    // above has already set the final steady states, so no lamp stops in the wrong half of a
    // blink.
    if (c == p && r == 0 && (p == nullptr || n == nullptr))
        m_phase = 0;
}

void ArrangerComponent::Sections::paint(juce::Graphics& g)
{
    using kormi::ui::Constants::Color::BACKGROUND_TAB;
    auto const tab = juce::Colour(BACKGROUND_TAB);
    // Dividing by 1.4 turns a channel of 140 into 100. The darker shape is drawn first, and the
    // lighter one, one pixel smaller on each side, leaves it showing as a border.
    auto const dark = [](juce::uint8 v) { return static_cast<juce::uint8>(v / 1.4f); };
    g.setColour(juce::Colour(dark(tab.getRed()), dark(tab.getGreen()), dark(tab.getBlue()), tab.getAlpha()));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), arranger_sections::CORNER);
    g.setColour(tab);
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(std::max(getWidth() - 2, 0)),
                           static_cast<float>(std::max(getHeight() - 2, 0)), arranger_sections::CORNER);
}

void ArrangerComponent::Sections::resized()
{
    juce::Grid grid;
    grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.columnGap = juce::Grid::Px(GAP);
    for (size_t g = 0; g < m_panels.size(); ++g)
    {
        // Panels are as wide as their number of buttons demands: 3 and 9 buttons share the space 1
        // to 3.
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(static_cast<int>(group(g).m_buttons.size()))));
        grid.items.add(juce::GridItem(*m_panels[g]));
    }
    juce::Rectangle<int> area(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0));
    auto const n = m_sectionCount;
    // Keeps a few buttons from being stretched and centres them. If BUTTON_WIDTH were 60, 12
    // sections in an area of 1000 would take 720, starting at x = 141; the 1 is the border.
    if (n > 0 && area.getWidth() > n * BUTTON_WIDTH)
        area = area.withX((area.getWidth() - n * BUTTON_WIDTH) / 2 + 1).withWidth(n * BUTTON_WIDTH);
    grid.performLayout(area);
}

//==============================================================================
ArrangerComponent::Sections::Group::~Group()
{
    while (!m_buttons.empty())
        m_buttons.pop_back();
}

void ArrangerComponent::Sections::Group::resized()
{
    juce::Grid grid;
    grid.templateRows.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
    grid.columnGap = juce::Grid::Px(GAP);
    for (auto const& b : m_buttons)
    {
        grid.templateColumns.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
        grid.items.add(juce::GridItem(*b));
    }
    grid.performLayout(juce::Rectangle<int>(GAP, 0, std::max(getWidth() - 2 * GAP, 0), std::max(getHeight() - GAP, 0)));
}

//==============================================================================
ArrangerComponent::Sections::Button::Button(Sections& owner, Style::Section const* section)
    : m_owner(owner), m_pSection(section)
{
    // The button can show a toggled state, but a click must not flip it, since timerCallback alone
    // decides what is lit and blinks by inverting that state.
    inner()->setToggleable(true);
    inner()->setClickingTogglesState(false);
    setText(section->m_name.toUpperCase());
    inner()->onClick = [this] { handleClick(); };
    takeAutoFill(Settings::getInt(Settings::Id::section_auto_fill));
}

// Deferring applies only to mains (kind 100) and only when bit 2 of the setting is on: 3 defers a
// main, 1 does not. The counter starts again with each new value.
void ArrangerComponent::Sections::Button::takeAutoFill(int value)
{
    m_autoFill = value;
    m_deferred = (value & 2) != 0 && m_pSection->m_kind == 100;
    m_counter = 0;
}

void ArrangerComponent::Sections::Button::handleClick()
{
    // The section already chosen is requested again at once, without asking query or reading the
    // setting.
    if (m_pSection == arranger_sections::currentSection())
    {
        m_owner.request(m_pSection, 1);
        return;
    }
    // The setting may have changed since the button was made. Only a different value is taken
    // over, because takeAutoFill would otherwise reset the counter at each click.
    if (auto const value = Settings::getInt(Settings::Id::section_auto_fill); value != m_autoFill)
        takeAutoFill(value);
    switch (query())
    {
        case 3: m_owner.request(m_pSection, 1); break;
        case 2: m_owner.request(m_pSection, 2); break;
        case 1:
            // On this answer a deferred main sends no request; 3 and 2 are sent whether deferred
            // or not.
            if (!m_deferred)
                m_owner.request(m_pSection, 1);
            break;
        default: break;
    }
}
} // namespace vantelo::ui
