/*
 * Lays out and paints the mixer's strips, and passes selection, colours and choosers down to them.
 * Size flows from the view to the scrolled container, which gives each group a share by strip
 * count, then to groups and strips; edge bits travel the same way and must be set before the level
 * below uses them. Adding a master creates the scroll view and Masters group on demand and lays
 * everything out again. Controls share a base that registers with the source, drops it when it
 * ends, and wraps each change in the operator's two hooks.
 */
#include "vantelo/ui/mixer/MixerComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace mixer_view
{
// Equals the header (26) plus the smallest band (64) plus FADER_MIN_ROOM (64), so at the height
// where the band first appears the fader still just fits.
constexpr int KNOB_BAND_MIN_HEIGHT = 154;
constexpr int KNOB_BAND_MIN = 64;
constexpr int KNOB_BAND_MAX = 100;
constexpr int FADER_MIN_ROOM = 64;
constexpr int FADER_WIDTH = 44;
constexpr int FADER_RIGHT = 46;
// Two pixels more than FADER_RIGHT, which leaves that gap between meter and fader.
constexpr int METER_RIGHT = 48;
constexpr int METER_INSET = 19;
constexpr int GRID_LINES = 24;
constexpr float HEADER_FONT = 12.0f;
constexpr float STRIP_CORNER = 5.0f;
constexpr float BAND_CORNER = 8.0f;

juce::Colour brightnessTimes(juce::Colour c, float factor)
{
    return c.withBrightness(c.getBrightness() * factor);
}

juce::Grid::TrackInfo fraction(int n)
{
    // At least one share, so a Masters group that was asked for but has no strips yet still gets a
    // column.
    return juce::Grid::TrackInfo(juce::Grid::Fr(std::max(n, 1)));
}
} // namespace mixer_view
} // namespace

//==============================================================================
// The view

MixerComponent::MixerComponent() = default;

MixerComponent::~MixerComponent()
{
    clear();
}

// Adds the master's own strip to Masters and its accepted children as a new group. A master with
// three children of which two pass raises m_strips by three. The returned group stays owned by the
// view and is valid until clear().
ArrangerMixer::Group* MixerComponent::addMasterSource(AudioSource* master, Operator* op, Filter filter)
{
    if (master == nullptr)
        return nullptr;
    if (m_pScroll == nullptr)
    {
        m_pScroll = std::make_unique<kormi::ui::ScrollableComponent>(new Container(*this));
        addAndMakeVisible(*m_pScroll);
        if (m_pMasters != nullptr) // asked for (masters()) before the first master came
            m_pScroll->getChild()->addAndMakeVisible(*m_pMasters);
    }
    if (m_pMasters == nullptr)
    {
        m_pMasters = std::make_unique<Group>("Masters");
        m_pScroll->getChild()->addAndMakeVisible(*m_pMasters);
    }
    m_pMasters->addSource(master, op);
    ++m_strips;

    // Children are gathered before a group is made, so a master without accepted children adds no
    // empty column. An empty filter accepts each child.
    std::vector<AudioSource*> accepted;
    for (auto* child : master->getChildren())
        if (!filter || filter(child))
            accepted.push_back(child);
    if (accepted.empty())
    {
        // The Masters group has gained a strip even though no group follows, so the layout is
        // still due.
        resized();
        return nullptr;
    }
    auto group = std::make_unique<Group>(master->getName());
    for (auto* child : accepted)
    {
        group->addSource(child, op);
        ++m_strips;
    }
    m_pScroll->getChild()->addAndMakeVisible(*group);
    m_groups.push_back(std::move(group));
    resized();
    return m_groups.back().get();
}

void MixerComponent::clear()
{
    if (m_pScroll != nullptr)
        removeChildComponent(m_pScroll.get());
    // The groups go before the scroll view and its container, whose children they are.
    m_groups.clear();
    m_pMasters.reset();
    m_pScroll.reset();
    m_strips = 0;
}

void MixerComponent::setSelected(AudioSource* source)
{
    // Groups that are not selectable keep their state. In the others the strip of this source is
    // marked and the rest are cleared, so null or an unknown source clears the selection.
    for (auto const& group : m_groups)
        if ((group->m_selectable & 1) != 0)
            group->select(source);
    if (m_pMasters != nullptr && (m_pMasters->m_selectable & 1) != 0)
        m_pMasters->select(source);
    repaint();
}

AudioSource* MixerComponent::selected() const
{
    // Searches the source groups in order and reports the first marked strip; Masters is not
    // searched. The result is also null when the marked strip's source has ended.
    for (auto const& group : m_groups)
        if ((group->m_selectable & 1) != 0)
            for (auto const& strip : group->m_strips)
                if (strip->m_selected)
                    return strip->source();
    return nullptr;
}

ArrangerMixer::Group& MixerComponent::masters()
{
    if (m_pMasters == nullptr)
    {
        // May come before any master is added. The group then waits without a parent, and
        // addMasterSource puts it into the container once the scroll view exists.
        m_pMasters = std::make_unique<Group>("Masters");
        if (m_pScroll != nullptr)
            m_pScroll->getChild()->addAndMakeVisible(*m_pMasters);
    }
    return *m_pMasters;
}

void MixerComponent::setLastMasterGainColours(juce::Colour first, juce::Colour second)
{
    // Affects the strip of the master added most recently; without one the call does nothing.
    if (m_pMasters != nullptr && !m_pMasters->m_strips.empty())
        m_pMasters->m_strips.back()->m_gain.setColours(first, second);
}

MixerComponent::Source* MixerComponent::stripOf(AudioSource const* source) const
{
    for (auto const& group : m_groups)
        for (auto const& strip : group->m_strips)
            if (strip->source() == source)
                return strip.get();
    if (m_pMasters != nullptr)
        for (auto const& strip : m_pMasters->m_strips)
            if (strip->source() == source)
                return strip.get();
    return nullptr;
}

void MixerComponent::resized()
{
    if (m_pScroll == nullptr)
        return;
    auto const w = getWidth();
    // Keeps strips from growing past their maximum by narrowing and centring the scroll view.
    // Eight strips in a width of 1000 get 720 pixels, starting at x 140.
    if (m_strips > 0 && w > MAX_STRIP_WIDTH * m_strips)
    {
        auto const width = MAX_STRIP_WIDTH * m_strips;
        m_pScroll->setBounds((w - width) / 2, 0, width, getHeight());
    }
    else
        m_pScroll->setBounds(getLocalBounds());
    m_pScroll->resized();
    // Strips come and go while the container and the groups keep their sizes, and a
    // component hears of its size only when it changes: all are laid out again.
    if (auto* container = m_pScroll->getChild())
        container->resized();
    for (auto const& group : m_groups)
        group->resized();
    if (m_pMasters != nullptr)
        m_pMasters->resized();
}

bool MixerComponent::openTrackPopUp(AudioSource* source, juce::Colour background, juce::Colour control,
                                    juce::Colour tab)
{
    if (source == nullptr)
        return false;
    auto panel = std::make_unique<TrackComponent::PopUpChild>(source, background, control, tab);
    // Deleting a null instance is a no-op, so no check is needed when no pop-up is open.
    delete kormi::ui::PopUpWindow::instance();
    new kormi::ui::PopUpWindow(panel.release(), nullptr, true);
    return true;
}

//==============================================================================
// The container

juce::Rectangle<int> MixerComponent::Container::area(int strips) const
{
    auto const w = std::max(getWidth() - 2 * MARGIN, 0);
    auto const h = std::max(getHeight() - 2 * MARGIN, 0);
    // Centres the panel once the height inside the margins passes the maximum. A container 600
    // high leaves 592, so the panel is 480 high and starts at 4 + 56 = 60.
    auto const y = MARGIN + (h > MAX_HEIGHT ? (h - MAX_HEIGHT) / 2 : 0);
    // The product is formed in 64 bits because it would overflow an int from 4195 strips on.
    auto const width = (int) std::min<juce::int64>(w, (juce::int64) MAX_WIDTH_PER_STRIP * strips);
    return { MARGIN, y, width, std::min(h, MAX_HEIGHT) };
}

int MixerComponent::Container::getFixedWidth() const
{
    // Asks for a width of its own only when the strips at their minimum do not fit. 20 strips need
    // 1240 pixels: in a view 1000 wide that is the answer, in one 1300 wide it is -1.
    auto const needed = MIN_STRIP_WIDTH * m_view.m_strips;
    auto const* scroll = m_view.scrollView();
    return scroll != nullptr && needed > scroll->getWidth() ? needed : -1;
}

void MixerComponent::Container::paint(juce::Graphics& g)
{
    if (m_view.m_strips == 0)
        return;
    g.setColour(juce::Colours::black);
    g.fillRect(area(m_view.m_strips));
}

void MixerComponent::Container::resized()
{
    auto const& groups = m_view.m_groups;
    auto* masters = m_view.m_pMasters.get();
    // A mixer of masters alone (no source group) is laid out too.
    if (groups.empty() && masters == nullptr)
        return;
    int strips = masters != nullptr ? (int) masters->m_strips.size() : 0;
    for (auto const& group : groups)
        strips += (int) group->m_strips.size();

    // Columns are weighted by strip count, so strips come out about equally wide across groups.
    // Groups of 3 and 5 strips with 2 masters share 1000 pixels as 300, 500 and 200.
    juce::Grid grid;
    grid.templateRows = { mixer_view::fraction(1) };
    for (auto const& group : groups)
    {
        // Cleared on each pass, then the left bit goes to the first group and the right bit to
        // Masters, which comes last. Masters alone carries both.
        group->m_edges = 0;
        grid.templateColumns.add(mixer_view::fraction((int) group->m_strips.size()));
        grid.items.add(juce::GridItem(*group));
    }
    if (!groups.empty())
        groups.front()->m_edges |= 1;
    if (masters != nullptr)
    {
        masters->m_edges = groups.empty() ? 3 : 2;
        grid.templateColumns.add(mixer_view::fraction((int) masters->m_strips.size()));
        grid.items.add(juce::GridItem(*masters));
    }
    grid.performLayout(area(strips));
}

//==============================================================================
// Groups

MixerComponent::Group::Group(juce::String const& title)
{
    m_title.setText(title, juce::dontSendNotification);
    m_title.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_title);
}

MixerComponent::Group::~Group() = default;

MixerComponent::Source* MixerComponent::Group::addSource(AudioSource* source, Operator* op)
{
    auto strip = std::make_unique<Source>(source, op);
    addAndMakeVisible(*strip);
    // The vector holds pointers, so strips keep their address when it grows and the returned
    // pointer stays good.
    m_strips.push_back(std::move(strip));
    return m_strips.back().get();
}

void MixerComponent::Group::setFillColour(juce::Colour colour)
{
    auto const darker = mixer_view::brightnessTimes(colour, 0.8f);
    // Reaches the strips present now; a strip added later starts with the default fill. The fader
    // gets the same darker shade as the strip's knob band.
    for (auto const& strip : m_strips)
    {
        strip->m_fill = colour;
        strip->m_gain.setColours(darker, darker);
        strip->repaint();
    }
    repaint();
}

void MixerComponent::Group::setChoosers(Chooser kind, bool shown)
{
    // Each strip gets a chooser of its own, bound to its source. Chooser::none yields null, which
    // removes the present one.
    for (auto const& strip : m_strips)
        strip->setAltController(makeChooser(kind, strip->source()), shown);
}

void MixerComponent::Group::select(AudioSource const* source)
{
    // The null test matters: a strip whose source has ended also holds null and would otherwise
    // match.
    for (auto const& strip : m_strips)
        strip->m_selected = source != nullptr && strip->source() == source;
    repaint();
}

void MixerComponent::Group::paint(juce::Graphics& g)
{
    g.fillAll(kormi::ui::Constants::Color::BACKGROUND_TAB);
    if (m_strips.empty())
        return;
    auto const top = std::min(getHeight(), HEADER_HEIGHT);
    // The first strip's colour fills the area below the header, so the one pixel gaps beside the
    // strips blend in there while the header row keeps the tab background.
    g.setColour(m_strips.front()->m_fill);
    g.fillRect(0, top, getWidth(), getHeight() - top);
}

void MixerComponent::Group::resized()
{
    auto area = getLocalBounds();
    // Leaves one pixel free on a side that has a neighbour, which makes two pixels between
    // adjacent groups. The outer sides of the mixer get no gap.
    if ((m_edges & 1) == 0)
        area.removeFromLeft(1);
    if ((m_edges & 2) == 0)
        area.removeFromRight(1);
    for (auto const& strip : m_strips)
        strip->m_edges = 0;
    if (m_strips.empty())
        return;
    // Passes the group's outer edges on to its end strips; a single strip can receive both bits.
    // Source::paint uses them to pull its knob band in by a pixel.
    if ((m_edges & 1) != 0)
        m_strips.front()->m_edges |= 1;
    if ((m_edges & 2) != 0)
        m_strips.back()->m_edges |= 2;

    juce::Grid grid;
    grid.templateRows = { mixer_view::fraction(1) };
    for (auto const& strip : m_strips)
    {
        grid.templateColumns.add(mixer_view::fraction(1));
        grid.items.add(juce::GridItem(*strip));
    }
    grid.performLayout(area);
}

//==============================================================================
// Strips

MixerComponent::Source::Source(AudioSource* source, Operator* op)
    : m_header(source, op), m_mute(source, op), m_solo(source, op), m_more(source, op), m_pan(source, op),
      m_gain(source, op, juce::Slider::LinearVertical, juce::Slider::NoTextBox), m_leds(source, op)
{
    auto const darker = mixer_view::brightnessTimes(m_fill, 0.8f);
    m_gain.setColours(darker, darker);

    auto const name = source != nullptr ? source->getName() : juce::String();
    m_header.setText(name, juce::dontSendNotification);
    m_header.setTooltip(name);
    m_header.setFont(juce::Font(mixer_view::HEADER_FONT));
    m_header.setJustificationType(juce::Justification::centred);
    m_header.setColour(juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    // Without this, clicks on the name would stop at the label and never reach the strip's
    // mouseDown. The fader is hooked up the same way below, for its pop-up clicks.
    m_header.addMouseListener(this, false);

    m_more.addListener(this);

    addAndMakeVisible(m_header);
    addAndMakeVisible(m_solo);
    addAndMakeVisible(m_mute);
    addAndMakeVisible(m_more);
    addAndMakeVisible(m_pan);
    addAndMakeVisible(m_gain);
    m_gain.addMouseListener(this, false);
    addAndMakeVisible(m_leds);

    // An operator that is also a mouse listener gets the mouse events of pan and gain directly.
    if (auto* listener = dynamic_cast<juce::MouseListener*>(op))
    {
        m_pan.addMouseListener(listener, false);
        m_gain.addMouseListener(listener, false);
    }

    if (source != nullptr)
    {
        // Starting values are set without notification, so that loading them does not count as a
        // change by the performer. A pan of 0.25 becomes 25 on the knob.
        m_solo.setToggleState(source->isSoloed(), juce::dontSendNotification);
        m_mute.setToggleState(source->isMuted(), juce::dontSendNotification);
        m_pan.setValue(source->getPan() * 100.0f, juce::dontSendNotification);
        m_gain.setValue(source->getGain(), juce::dontSendNotification);
    }
}

MixerComponent::Source::~Source()
{
    // The strip keeps no operator itself and takes it from the fader. It must still be the one
    // given to the constructor, and still exist, because the cast inspects the object.
    if (auto* listener = dynamic_cast<juce::MouseListener*>(m_gain.m_pOperator))
    {
        m_pan.removeMouseListener(listener);
        m_gain.removeMouseListener(listener);
    }
    m_more.removeListener(this);
}

int MixerComponent::Source::knobBand(int h)
{
    using namespace mixer_view;
    if (h < KNOB_BAND_MIN_HEIGHT)
        return 0;
    // A height of 300 gives 54, raised to 64; 480, the container's maximum, gives 90; 600 would
    // give 114, cut to 100.
    return std::clamp((int) ((h - HEADER_HEIGHT) * 0.2), KNOB_BAND_MIN, KNOB_BAND_MAX);
}

void MixerComponent::Source::setAltController(std::unique_ptr<AltController> chooser, bool shown)
{
    if (m_pAltController != nullptr)
        removeChildComponent(m_pAltController.get());
    m_pAltController = std::move(chooser);
    if (m_pAltController != nullptr)
    {
        // Added hidden, then shown on request. Joining the strip triggers parentHierarchyChanged,
        // which is how an instrument chooser sets the meter mode.
        addChildComponent(*m_pAltController);
        m_pAltController->setVisible(shown);
    }
    // The strip's size has not changed, so the layout must be called by hand to swap the small
    // controls and the chooser.
    resized();
}

void MixerComponent::Source::resized()
{
    using namespace mixer_view;
    auto const w = getWidth(), h = getHeight();
    auto const k = knobBand(h);
    m_header.setBounds(0, 0, w, HEADER_HEIGHT);
    auto y = std::min(h, HEADER_HEIGHT);
    auto r = h - y;

    bool const chooser = m_pAltController != nullptr && m_pAltController->isVisible();
    // The small controls and the chooser share the band, so a visible chooser hides all four. With
    // no band they are hidden as well.
    bool const small = k > 0 && !chooser;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &m_mute, &m_solo, &m_more, &m_pan })
        c->setVisible(small);

    if (k > 0 && chooser)
        m_pAltController->setBounds(0, y, w, k);
    if (small)
    {
        juce::Rectangle<int> box(3, y + 3, std::max(w - 6, 0), std::max(k - 6, 0));
        // Keeps the controls in a square at the right. At w 90 and k 64 the box is 84 by 58 and
        // its left edge moves from 3 to 29.
        if (box.getWidth() > box.getHeight())
            box = box.withLeft(box.getRight() - box.getHeight());
        juce::Grid grid;
        for (int i = 0; i < GRID_LINES; ++i)
        {
            grid.templateRows.add(fraction(1));
            grid.templateColumns.add(fraction(1));
        }
        // Takes rows first and then columns, while withArea wants row start, column start, row
        // end, column end. The numbers are grid lines counted from one, so 1 to 11 spans ten
        // tracks and 25 is the last line of the 24 tracks.
        auto const item = [](juce::Component& c, int row0, int row1, int col0, int col1) {
            return juce::GridItem(c).withArea(juce::GridItem::Property(row0), juce::GridItem::Property(col0),
                                              juce::GridItem::Property(row1), juce::GridItem::Property(col1));
        };
        grid.items = { item(m_solo, 1, 11, 1, 11), item(m_mute, 1, 11, 13, 23), item(m_more, 14, 22, 2, 10),
                       item(m_pan, 10, 25, 10, 25) };
        grid.performLayout(box);
    }
    if (k > 0)
    {
        auto const step = std::min(r, k);
        y += step;
        r -= step;
    }
    // A strip of 90 by 480 has k 90, so y is 116 and r 364: the fader sits at x 44 over the full
    // 364, the meter at y 135, 42 wide and 326 high. The minimum room also keeps the inset meter
    // at least 26 high.
    if (r >= FADER_MIN_ROOM)
    {
        m_leds.setBounds(0, y + METER_INSET, std::max(w, METER_RIGHT) - METER_RIGHT, r - 2 * METER_INSET);
        m_gain.setBounds(w - FADER_RIGHT, y, FADER_WIDTH, r);
        m_gain.setVisible(true);
    }
    else
    {
        m_gain.setVisible(false);
        // Too low for a usable fader: it is hidden and the meter takes the full width of what is
        // left.
        m_leds.setBounds(0, y, w, r);
    }
}

void MixerComponent::Source::paint(juce::Graphics& g)
{
    using namespace mixer_view;
    auto const w = (float) getWidth(), h = (float) getHeight();
    auto const c = m_selected ? brightnessTimes(m_fill, 1.4f) : m_fill;
    g.setColour(c);
    juce::Path body;
    // Only the two top corners are rounded.
    body.addRoundedRectangle(0.0f, 0.0f, w, h, STRIP_CORNER, STRIP_CORNER, true, true, false, false);
    g.fillPath(body);

    auto const k = (float) knobBand(getHeight());
    auto y = std::min(h, (float) HEADER_HEIGHT);
    if (k > 0.0f)
    {
        auto const left = (m_edges & 1) != 0 ? 1.0f : 0.0f;
        auto const right = (m_edges & 2) != 0 ? 1.0f : 0.0f;
        // Derived from c rather than m_fill, so the band brightens together with a selected strip.
        g.setColour(brightnessTimes(c, 0.8f));
        g.fillRoundedRectangle(left, y, w - left - right, k, BAND_CORNER);
        y += std::min(h - y, k);
    }
    g.setColour(c);
    g.fillRect(0.0f, y, w, h - y);
}

// Also receives the clicks on the name and the fader, for which the strip is registered as a
// listener. A pop-up click opens the chooser's menu, if there is one, and does not change the
// selection.
void MixerComponent::Source::mouseDown(juce::MouseEvent const& e)
{
    if (e.mods.isPopupMenu())
    {
        if (m_pAltController != nullptr)
            m_pAltController->showMenu();
        return;
    }
    if (!e.mods.isLeftButtonDown() || e.mods.isAnyModifierKeyDown() || e.mods.isMiddleButtonDown())
        return;
    auto* group = findParentComponentOfClass<Group>();
    // A press on the fader is a gain change and must not select the strip.
    if (group == nullptr || (group->m_selectable & 1) == 0 || e.eventComponent == &m_gain)
        return;
    // Marks this strip and clears the others of the same group; other groups are left alone.
    for (auto const& strip : group->m_strips)
        strip->m_selected = strip.get() == this;
    group->repaint();
}

void MixerComponent::Source::buttonClicked(juce::Button* button)
{
    // Reached from the button itself and from a chooser's clickStripMore. Once the source has
    // ended there is nothing to open.
    if (button != &m_more || m_more.m_pSource == nullptr)
        return;
    openTrackPopUp(m_more.m_pSource, m_fill, mixer_view::brightnessTimes(m_fill, 0.8f),
                   mixer_view::brightnessTimes(m_fill, 0.85f));
}

//==============================================================================
// The control base, the name and "More"

MixerComponent::Child::Child(AudioSource* source, Operator* op) : m_pOperator(op), m_pMultiSet(this)
{
    setSource(source);
}

MixerComponent::Child::~Child()
{
    setSource(nullptr);
}

void MixerComponent::Child::setSource(AudioSource* source)
{
    // Leaves the old source before joining the new one, so a control listens to one source at a
    // time. Null just detaches, as the destructor does.
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
    m_pSource = source;
    if (m_pSource != nullptr)
        m_pSource->addListener(this);
}

void MixerComponent::Child::sourceDestructed(AudioSource* source)
{
    if (source == m_pSource)
        m_pSource = nullptr;
}

void MixerComponent::Child::process(AudioSource* source, std::function<void(AudioSource*)> fn)
{
    // The default set is the control alone: the change goes to the one source given. A set put in
    // m_pMultiSet by an owner can apply it to more.
    fn(source);
}

void MixerComponent::Child::change(AudioSource::Property property, std::function<void(AudioSource*)> const& apply)
{
    // The source and address are taken once, so both hooks name the same pair even if m_pSource
    // changes while the change is applied. Without a source neither hook runs.
    auto* source = m_pSource;
    if (source == nullptr)
        return;
    auto const* address = source->addressOf(property);
    if (m_pOperator != nullptr)
        m_pOperator->preChange(source, address);
    m_pMultiSet->process(source, apply);
    if (m_pOperator != nullptr)
        m_pOperator->postChange(source, address);
}

MixerComponent::Header::Header(AudioSource* source, Operator* op) : Child(source, op) {}

void MixerComponent::Header::update()
{
    // This runs later than the notification that asked for it, so the source may have ended; the
    // label then keeps its last name.
    if (m_pSource != nullptr)
        setText(m_pSource->getName(), juce::dontSendNotification);
}

void MixerComponent::Header::sourcePropertyChanged(AudioSource* source, void* property)
{
    if (source == nullptr || property != source->addressOf(AudioSource::Property::name))
        return;
    kormi::ui::safeCallbackOnMessageThread(this, [this] { update(); });
}

MixerComponent::More::More(AudioSource* source, Operator* op)
    : Child(source, op), kormi::ui::SVGButton("More", "More", ICON, kormi::ui::Constants::Color::STD_OUTLINE)
{
}
} // namespace vantelo::ui
