/*
 * Opens message boxes one at a time and carries each answer back to its caller. A shown box opens
 * at once or joins a queue; open() makes it modal with a forwarder around the caller's callback, a
 * click or key ends that state, and the box's destructor posts openNext() for the next in line.
 * The open box and the queue are file-wide state, held through SafePointers that turn null when a
 * box is deleted. showModal() skips the queue and runs its own loop, setting aside the previous
 * open box meanwhile.
 */
#include "kormi/ui/MsgBox.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"

#include <deque>

namespace kormi::ui
{
namespace
{
namespace msgbox_detail
{
constexpr int FRAME = 32;
constexpr int LOGO = 64;
constexpr int TITLE_HEIGHT = 52;
constexpr int TEXT_TOP = 68;
constexpr int SIDE = 16;
constexpr int TEXT_BOTTOM = 56;
constexpr int TOGGLE_ROOM = 24;
constexpr int CANCEL_ONLY_DROP = 13;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 26;
constexpr int BUTTON_STEP = 107;
constexpr int WAIT_POLL_MS = 1000;
juce::Colour const TITLE_RULE { 0xFFFB9039 };
constexpr int TEXT_EDITOR_OUTLINE_ID = 0x1000205;

/** The box now open (shown or in showModal); null when none is. */
juce::Component::SafePointer<MsgBox> openBox;
/*  Boxes waiting to open, oldest first; the next opens once the open box is gone. A box
    is not told when to open by how many boxes live (a count taken when it was shown):
    one shown between a box closing and the next one opening would then wait for the same
    count as that next one, neither would ever open, and both answers would be lost.
*/
std::deque<juce::Component::SafePointer<MsgBox>> waiting;

// Also true while showModal() runs, so boxes shown from within its loop are queued.
bool anyOpen()
{
    return openBox != nullptr;
}

/*  The callback the modal manager holds for an open box: it passes the box's answer on
    to the caller's callback, or the forced one when the box was deleted while modal.
*/
class AnswerForwarder : public juce::ModalComponentManager::Callback
{
public:
    AnswerForwarder(juce::ModalComponentManager::Callback* callback, std::shared_ptr<std::optional<int>> forced)
        : m_pCallback(callback), m_pForced(std::move(forced))
    {
    }

    void modalStateFinished(int returnValue) override
    {
        // An empty forced value lets the manager's result through, so a click on the second button
        // gives 2. A box deleted while modal has written 0, which then wins over any returnValue.
        if (m_pCallback != nullptr)
            m_pCallback->modalStateFinished(m_pForced->value_or(returnValue));
    }

private:
    std::unique_ptr<juce::ModalComponentManager::Callback> m_pCallback;
    // Shared with the box because this object can outlive it and must not reach back into it.
    std::shared_ptr<std::optional<int>> m_pForced;
};

// Trims the front only; a box deleted behind a living one stays as a null entry until it gets
// there. Afterwards the front, if there is one, is a living box, which openNext() relies on.
void dropGone()
{
    while (!waiting.empty() && waiting.front() == nullptr)
        waiting.pop_front();
}
} // namespace msgbox_detail
} // namespace

std::optional<juce::Point<int>> MsgBox::Options::size() const
{
    if (flags & SMALL)
        return juce::Point<int>(372, 200);
    if (flags & MEDIUM)
        return juce::Point<int>(400, 250);
    if (flags & LARGE)
        return juce::Point<int>(550, 400);
    if (flags & HUGE)
        return juce::Point<int>(640, 480);
    // Without a size flag, show() and showModal() leave the box's bounds as they are.
    return std::nullopt;
}

//==============================================================================
MsgBox::Child::Child(Options const& options) : m_options(options)
{
    m_title.setFont(juce::Font(18.0f, juce::Font::bold));
    m_title.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(m_title);
    m_text.setFont(juce::Font(16.0f));
    m_text.setReadOnly(true);
    m_text.setMultiLine(true, true);
    // In these two sizes paint() fills everything below the title rule with the editor colour, so
    // the text shows no border of its own.
    if (m_options.flags & (Options::SMALL | Options::MEDIUM))
        m_text.setColour(msgbox_detail::TEXT_EDITOR_OUTLINE_ID, juce::Colours::transparentBlack);
    addAndMakeVisible(m_text);
    // The order of the caption tests matters, since a later one overwrites an earlier one: OK
    // together with YES_NO_CANCEL ends up as "Yes".
    if (m_options.flags & Options::OK)
        m_button1.setButtonText(m_options.caption1.value_or("OK"));
    if (cancelOnly())
        m_button1.setButtonText("Cancel");
    if (m_options.flags & Options::YES_NO_CANCEL)
    {
        m_button1.setButtonText(m_options.caption1.value_or("Yes"));
        m_button2.setButtonText(m_options.caption2.value_or("No"));
        m_button2.addListener(this);
        addAndMakeVisible(m_button2);
        m_button3.setButtonText(m_options.caption3.value_or("Cancel"));
        m_button3.addListener(this);
        if (hasThirdButton())
            addAndMakeVisible(m_button3);
    }
    if (m_options.flags & Options::SHOW_ONCE)
    {
        m_toggle.setButtonText("Got it! Don't show again");
        addAndMakeVisible(m_toggle);
    }
    m_button1.addListener(this);
    addAndMakeVisible(m_button1);
}

int MsgBox::Child::textBottom() const
{
    return m_text.getBottom();
}

bool MsgBox::Child::hasThirdButton() const
{
    return (m_options.flags & Options::YES_NO_CANCEL) != 0
           && !(m_options.caption3.has_value() && m_options.caption3->isEmpty());
}

bool MsgBox::Child::cancelOnly() const
{
    return (m_options.flags & Options::CANCEL_ONLY) != 0 && (m_options.flags & Options::YES_NO_CANCEL) == 0;
}

void MsgBox::Child::resized()
{
    using namespace msgbox_detail;
    int const w = getWidth();
    int const h = getHeight();
    bool const once = (m_options.flags & Options::SHOW_ONCE) != 0;
    m_title.setBounds(0, 0, w, TITLE_HEIGHT);
    auto area = getLocalBounds();
    area.removeFromTop(std::min(TEXT_TOP, area.getHeight()));
    area.removeFromLeft(std::min(SIDE, area.getWidth()));
    area.removeFromRight(std::min(SIDE, area.getWidth()));
    area.removeFromBottom(std::min(TEXT_BOTTOM + (once ? TOGGLE_ROOM : 0), area.getHeight()));
    m_text.setBounds(area);
    if (once)
        m_toggle.setBounds(SIDE, area.getBottom() + 7, w - 2 * SIDE, 26);
    int y = area.getBottom();
    // Each step is capped by the height left, so the row never starts below the component. A
    // MEDIUM box has a 368 x 218 child: the text ends at 162 and the buttons start at 162 + 16 + 7
    // = 185. With SHOW_ONCE the text ends at 138 and the extra 24 lead to 185 again, so the toggle
    // takes its room from the text.
    for (int step : { 16, once ? TOGGLE_ROOM : 0, 7 })
        y += std::min(step, std::max(0, h - y));
    if (m_options.flags & Options::YES_NO_CANCEL)
    {
        // Right-aligned: without a third button the other two take its place and the next.
        int const x3 = area.getRight() - BUTTON_WIDTH;
        // In a MEDIUM box x3 is 252, giving buttons at 38, 145 and 252; with two buttons the shift
        // of 107 puts them at 145 and 252.
        int const shift = hasThirdButton() ? 0 : BUTTON_STEP;
        m_button3.setBounds(x3, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        m_button2.setBounds(x3 - BUTTON_STEP + shift, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        m_button1.setBounds(x3 - 2 * BUTTON_STEP + shift, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    }
    else
        m_button1.setBounds((w - 102) / 2, y + (cancelOnly() ? CANCEL_ONLY_DROP : 0), BUTTON_WIDTH, BUTTON_HEIGHT);
}

// The child covers the frame exactly. Starting at x = 1 and stopping a pixel short keeps the side
// outlines drawn by MsgBox::paint() visible, and the unpainted title strip lets the logo's
// overlapping quarter show through.
void MsgBox::Child::paint(juce::Graphics& g)
{
    int const w = getWidth();
    int const h = getHeight();
    g.setColour(msgbox_detail::TITLE_RULE);
    g.fillRect(1, msgbox_detail::TITLE_HEIGHT, w - 2, 3);
    if (m_options.flags & (Options::SMALL | Options::MEDIUM))
    {
        g.setColour(Constants::Color::BACKGROUND_TEXT_EDITOR);
        g.fillRect(1, 55, w - 2, h - 55);
    }
    // Keep this sum in step with resized(): the band starts 7 pixels above the buttons, in a
    // MEDIUM box at 178 against 185.
    int const band = textBottom() + 16 + ((m_options.flags & Options::SHOW_ONCE) ? msgbox_detail::TOGGLE_ROOM : 0)
                     + (cancelOnly() ? msgbox_detail::CANCEL_ONLY_DROP : 0);
    g.setColour(Constants::Color::BACKGROUND_TRACK);
    g.fillRect(1, band, w - 2, std::max(0, h - 1 - band));
}

void MsgBox::Child::buttonClicked(juce::Button* b)
{
    // The toggle's name is the settings key, set by showOnce(). The stored value means "show
    // again", hence the negation; a click with the toggle unticked stores true.
    if ((m_options.flags & Options::SHOW_ONCE) && m_pSettings != nullptr)
    {
        m_pSettings->setValue(m_toggle.getName(), !m_toggle.getToggleState());
        m_pSettings->save();
    }
    auto* box = findParentComponentOfClass<MsgBox>();
    if (box == nullptr)
        return;
    // The third button only hides the box: the modal manager treats a hidden modal component as
    // cancelled and reports 0.
    if (b == &m_button1)
        box->exitModalState(1);
    else if (b == &m_button2)
        box->exitModalState(2);
    else if (b == &m_button3)
        box->setVisible(false);
}

//==============================================================================
MsgBox::MsgBox(Options const& options) : juce::TopLevelWindow("Vantelo has something to say", true), m_options(options)
{
    if (auto const* svg = SVG::get(0))
        m_icon = juce::Drawable::createFromSVG(*svg);
    // Has to exist before the box gets a size, because resized() uses it unchecked.
    m_child = std::make_unique<Child>(m_options);
    addAndMakeVisible(*m_child);
    setDropShadowEnabled(false);
    // Must agree with paint(), which fills the whole area with an opaque colour only when
    // m_seeThrough is false.
    setOpaque(!m_seeThrough);
    // No window levels here: the box stays above the application's windows while it is
    // active (see onApplicationActivityChanged).
    setFloating(*this);
    ++m_instances;
}

MsgBox::~MsgBox()
{
    stopTimer();
    --m_instances;
    // A box that never opened still holds its callback.
    delete m_pCallback;
    // A box dismissed by a click or key is no longer modal here, so its real answer stands. The
    // pointer is null for a box that never opened or that showModal() ran.
    if (m_pForcedAnswer != nullptr && isCurrentlyModal(false))
        *m_pForcedAnswer = 0;
    // A waiting box fails this test, so deleting one does not advance the queue.
    if (msgbox_detail::openBox == this)
    {
        msgbox_detail::openBox = nullptr;
        // Posted: the modal manager is still deleting this box.
        juce::MessageManager::callAsync(&MsgBox::openNext);
    }
}

int MsgBox::waitingCount()
{
    msgbox_detail::dropGone();
    int n = 0;
    // Entries behind the front may be null, so the list's size alone could count too many.
    for (auto const& box : msgbox_detail::waiting)
        n += box != nullptr ? 1 : 0;
    return n;
}

void MsgBox::closeAll()
{
    using namespace msgbox_detail;
    // The queue is emptied first, so the openNext() posted when the open box is deleted finds
    // nothing to open.
    auto queued = std::move(waiting);
    waiting.clear();
    for (auto& box : queued)
        delete box.getComponent();
    // The modal manager lets go of a box deleted while it is modal (its callback then
    // answers 0 on the next pass of the loop, or goes with the manager uncalled).
    if (auto* open = openBox.getComponent())
        delete open;
}

void MsgBox::open()
{
    stopTimer();
    m_waitCount = 0;
    // Set before entering the modal state, so that a box shown from here on queues behind this
    // one.
    msgbox_detail::openBox = this;
    m_pForcedAnswer = std::make_shared<std::optional<int>>();
    auto* callback = new msgbox_detail::AnswerForwarder(m_pCallback, m_pForcedAnswer);
    // The forwarder owns the callback now; left set, it would be deleted a second time by the
    // destructor.
    m_pCallback = nullptr;
    // The last argument has the manager delete the box once it is dismissed, and that deletion is
    // what brings up the next box.
    enterModalState(true, callback, true);
}

void MsgBox::openNext()
{
    using namespace msgbox_detail;
    dropGone();
    // Tested again here because another box may have opened between the posting and this call.
    if (anyOpen() || waiting.empty())
        return;
    auto* next = waiting.front().getComponent();
    waiting.pop_front();
    next->open();
}

void MsgBox::show(juce::ModalComponentManager::Callback* callback, bool)
{
    using namespace msgbox_detail;
    m_pCallback = callback;
    if (auto const s = m_options.size())
        centreWithSize(s->x, s->y);
    dropGone();
    // A non-empty queue also makes the box wait; otherwise it could overtake older ones in the gap
    // before a posted openNext() runs.
    if (!anyOpen() && waiting.empty())
    {
        open();
        return;
    }
    waiting.emplace_back(this);
    m_waitCount = static_cast<int>(waiting.size());
    // The poll is a safety net: a box that has lost its turn (the open box gone without
    // posting) still opens once it is first in line and nothing is open.
    startTimer(WAIT_POLL_MS);
}

void MsgBox::timerCallback()
{
    using namespace msgbox_detail;
    dropGone();
    // Only the first in line may open itself, which keeps the order when several waiting boxes
    // poll. It leaves the list before opening, so it cannot be opened twice.
    if (!anyOpen() && !waiting.empty() && waiting.front() == this)
    {
        waiting.pop_front();
        open();
    }
}

void MsgBox::show(juce::String const& title, juce::String const& text, Options const& options,
                  juce::ModalComponentManager::Callback* callback)
{
    auto* box = new MsgBox(options);
    box->m_child->m_title.setText(title, juce::dontSendNotification);
    box->m_child->m_text.setText(text, false);
    box->show(callback, false);
}

int MsgBox::showModal(juce::String const& title, juce::String const& text, Options const& options)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    auto box = std::make_unique<MsgBox>(options);
    box->m_child->m_title.setText(title, juce::dontSendNotification);
    box->m_child->m_text.setText(text, false);
    if (auto const s = options.size())
        box->centreWithSize(s->x, s->y);
    // A SafePointer copy, because the previous box may be deleted while the loop below runs.
    auto const previous = msgbox_detail::openBox;
    msgbox_detail::openBox = box.get();
    int const result = box->runModalLoop();
    // Restored before the box is destroyed, so its destructor does not take it for the open one.
    // If the previous box went away during the loop, its destructor posted nothing, as openBox
    // pointed here; the null test below then covers that case too.
    msgbox_detail::openBox = previous;
    box.reset();
    // Boxes that waited for this one get their turn.
    if (previous == nullptr)
        juce::MessageManager::callAsync(&MsgBox::openNext);
    return result;
#else
    juce::ignoreUnused(title, text, options);
    jassertfalse;
    return 0;
#endif
}

bool MsgBox::showOnce(PropertySetEx& settings, juce::String const& id, juce::String const& title,
                      juce::String const& text, Options const& options, juce::ModalComponentManager::Callback* callback)
{
    auto const key = settingsKey(id);
    // A key that is not stored counts as true, so the box appears until a ticked click has saved
    // false.
    if (!boolProperty(settings, key, true))
    {
        // Ownership of the callback passes to this function even when nothing is shown.
        delete callback;
        return false;
    }
    auto copy = options;
    copy.flags |= Options::SHOW_ONCE;
    auto* box = new MsgBox(copy);
    // Kept as a plain pointer and used on a click, so settings must outlive the box.
    box->m_child->m_pSettings = &settings;
    box->m_child->m_title.setText(title, juce::dontSendNotification);
    box->m_child->m_text.setText(text, false);
    box->m_child->m_toggle.setName(key);
    box->show(callback, false);
    return true;
}

void MsgBox::paint(juce::Graphics& g)
{
    using namespace msgbox_detail;
    g.fillAll(m_seeThrough ? juce::Colours::transparentBlack : Constants::Color::BACKGROUND_WINDOW);
    int const x = std::min(FRAME, getWidth());
    int const y = std::min(FRAME, getHeight());
    juce::Rectangle<int> const frame(x, y, getWidth() - x, getHeight() - y);
    g.setColour(Constants::Color::BACKGROUND_WINDOW);
    g.fillRect(frame);
    g.setColour(Constants::Color::STD_OUTLINE);
    g.drawRect(frame, 1);
    // The 64 pixel logo is centred on the frame's top-left corner at (32, 32), half of it outside
    // the frame.
    if (m_icon != nullptr)
        m_icon->drawWithin(g, { 0.0f, 0.0f, static_cast<float>(LOGO), static_cast<float>(LOGO) },
                           juce::RectanglePlacement::centred, 1.0f);
}

void MsgBox::resized()
{
    using namespace msgbox_detail;
    int const x = std::min(FRAME, getWidth());
    int const y = std::min(FRAME, getHeight());
    m_child->setBounds(x, y, getWidth() - x, getHeight() - y);
}

bool MsgBox::keyPressed(juce::KeyPress const& key)
{
    auto& child = *m_child;
    // While the first button or one of its parents is disabled, every key is swallowed, Escape
    // included.
    if (!child.m_button1.isEnabled())
        return true;
    for (auto* p = child.m_button1.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (!p->isEnabled())
            return true;
    bool const yesNo = (m_options.flags & Options::YES_NO_CANCEL) != 0;
    int const code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        // Return works only with the OK flag; a box with YES_NO_CANCEL alone leaves the key
        // unhandled.
        if (!(m_options.flags & Options::OK))
            return false;
        // Goes through the button, so buttonClicked() also stores the toggle; Escape below ends
        // the modal state directly and bypasses that.
        child.m_button1.triggerClick();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        exitModalState(0);
        return true;
    }
    if (code == 'Y' || code == 'y')
    {
        if (!yesNo)
            return false;
        child.m_button1.triggerClick();
        return true;
    }
    if (code == 'N' || code == 'n')
    {
        if (!yesNo)
            return false;
        child.m_button2.triggerClick();
        return true;
    }
    return false;
}
} // namespace kormi::ui
