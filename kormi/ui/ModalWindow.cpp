/*
 * Hosts dialog content in several kinds of window. ModalWindow::show() wraps the content in a
 * Parent dialog, which is deleted with it when the modal state ends, after a result of 1 for OK or
 * 0 for Cancel. Both buttons, Return and Escape pass through buttonClicked(), where onOK() or
 * onCancel() can refuse by returning false; the title bar's close button asks onCancel() itself.
 * Pseudo-modal and pop-up windows enter no modal state. The free functions at the end adjust
 * pop-ups and floating windows when the main window or the application gains or loses activity.
 */
#include "kormi/ui/ModalWindow.h"

#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace modal_layout
{
constexpr int BUTTON_HEIGHT = 26;
constexpr int BUTTON_BOTTOM = 33; // from the bottom edge to a button's top
constexpr int STRIP_HEIGHT = 40;
constexpr int GAP = 7;
constexpr int MAX_SIZE = 1073741823;
constexpr int INPUT_WIDTH = 400;
constexpr int INPUT_HEIGHT = 110;
constexpr int INPUT_ROW = 26;
juce::Identifier const FLOATING { "kormi_floating" };
juce::Identifier const HIDES_INACTIVE { "kormi_hides_inactive" };
juce::Identifier const HIDDEN_INACTIVE { "kormi_hidden_inactive" };
} // namespace modal_layout
} // namespace

//==============================================================================
ModalWindow::Parent::Parent(ModalWindow* window)
    : juce::DialogWindow(window->getName(), Constants::Color::BACKGROUND_WINDOW, true, true, 1.0f), m_pWindow(window)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
}

void ModalWindow::Parent::closeButtonPressed()
{
    // Hiding a modal component makes JUCE cancel its modal state, so the callback receives 0 and
    // the dialog is deleted, as show() requested.
    if (m_pWindow == nullptr || m_pWindow->onCancel())
        setVisible(false);
}

//==============================================================================
ModalWindow::ModalWindow() : m_asComponent(createAsComponent) {}

ModalWindow::~ModalWindow() = default;

void ModalWindow::layoutButtons()
{
    using namespace modal_layout;
    // As a plain component the window has no buttons: finaliseWindow() returns before adding them.
    if (m_asComponent)
        return;
    int const w = getWidth();
    int const y = getHeight() - BUTTON_BOTTOM;
    // If both buttons were 80 px wide, a 400 x 110 window would put OK at x 226 and Cancel at x
    // 313, both at y 77. They end at y 103, which leaves 7 px above and below them in the 40 px
    // strip.
    m_ok.setBounds(w - okWidth() - cancelWidth() - 2 * GAP, y, okWidth(), BUTTON_HEIGHT);
    m_cancel.setBounds(w - cancelWidth() - GAP, y, cancelWidth(), BUTTON_HEIGHT);
}

void ModalWindow::resized()
{
    layoutButtons();
}

void ModalWindow::paint(juce::Graphics& g)
{
    if (m_asComponent)
        return;
    // The texts are asked for again at each paint, so a changed one appears with the next repaint.
    // The comparison matters: an unconditional repaint() from inside paint() would keep scheduling
    // further paints.
    if (m_ok.getButtonText() != okText())
    {
        m_ok.setButtonText(okText());
        m_ok.repaint();
    }
    if (m_cancel.getButtonText() != cancelText())
    {
        m_cancel.setButtonText(cancelText());
        m_cancel.repaint();
    }
    g.setColour(Constants::Color::BACKGROUND_TRACK);
    g.fillRect(0, getHeight() - modal_layout::STRIP_HEIGHT, getWidth(), modal_layout::STRIP_HEIGHT);
}

bool ModalWindow::keyPressed(juce::KeyPress const& key)
{
    if (m_asComponent)
        return false;
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Goes through the button's handler so that onCancel() can still refuse, just as with a
        // click.
        buttonClicked(&m_cancel);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        buttonClicked(&m_ok);
        return true;
    }
    return false;
}

// Derived constructors call this last, after adding their children: the loop below sets up the
// editors and picks the focus from the children present at this moment.
void ModalWindow::finaliseWindow()
{
    if (m_asComponent)
        return;
    m_ok.setButtonText(okText());
    m_cancel.setButtonText(cancelText());
    addAndMakeVisible(m_ok);
    m_ok.addListener(this);
    addAndMakeVisible(m_cancel);
    m_cancel.addListener(this);
    juce::Component* focus = nullptr;
    for (auto* child : getChildren())
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child); editor != nullptr && !editor->isReadOnly())
        {
            // A TextEditor would otherwise use up Return and Escape itself, and they would not
            // reach keyPressed().
            editor->setReturnKeyStartsNewLine(false);
            editor->setEscapeAndReturnKeysConsumed(false);
        }
        // The first enabled child that wants the keyboard wins. The two buttons were added after
        // the content, so the content's children are considered before them.
        if (focus == nullptr && child->getWantsKeyboardFocus() && child->isEnabled())
            focus = child;
    }
    kormi::ui::grabKeyboardFocus(focus != nullptr ? *focus : m_ok);
}

void ModalWindow::buttonClicked(juce::Button* b)
{
    if (m_asComponent)
        return;
    int result = 0;
    if (b == &m_ok)
    {
        // A refusal leaves the window open with nothing changed here, for example when the input
        // is not acceptable.
        if (!onOK())
            return;
        result = 1;
    }
    else if (b == &m_cancel)
    {
        if (!onCancel())
            return;
    }
    else
        return;

    // A pseudo-modal host has no modal state to end and no callback to take the result, so it is
    // simply deleted.
    if (auto* pseudo = PseudoModalWindow::instance(); pseudo != nullptr && pseudo->isParentOf(this))
    {
        delete pseudo;
        return;
    }
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(result);
}

// Takes ownership of window and returns at once; the callback gets the result later. The returned
// dialog is deleted when dismissed, so a caller must not delete it or keep the pointer beyond
// that. A null window returns null without calling the callback.
juce::DialogWindow* ModalWindow::show(ModalWindow* window, std::function<void(int)> callback, bool resizable)
{
    if (window == nullptr)
        return nullptr;
    auto* host = new Parent(window);
    host->setUsingNativeTitleBar(true);
    // The host takes its size from the content, so window must already have its size, and the
    // centring has to come after this line.
    host->setContentOwned(window, true);
    host->centreWithSize(host->getWidth(), host->getHeight());
    host->setResizable(resizable, resizable);
    window->m_pParent = host;
    // The size just reached becomes the minimum: the user can enlarge the dialog but not shrink it
    // below its opening size.
    if (resizable)
        host->setResizeLimits(host->getScreenBounds().getWidth(), host->getScreenBounds().getHeight(),
                              modal_layout::MAX_SIZE, modal_layout::MAX_SIZE);
    host->setVisible(true);
    host->enterModalState(true, callback ? juce::ModalCallbackFunction::create(std::move(callback)) : nullptr, true);
    return host;
}

//==============================================================================
ModalWindowOfComponent::ModalWindowOfComponent(juce::Component* component, int width, int height)
    : m_component(component)
{
    if (m_component != nullptr)
    {
        // Parent takes its title from the window's name, so the name has to be set before show()
        // runs.
        setName(m_component->getName());
        addAndMakeVisible(*m_component);
    }
    setSize(width, height);
    finaliseWindow();
}

void ModalWindowOfComponent::resized()
{
    using namespace modal_layout;
    int const w = getWidth();
    int const h = getHeight();
    // Without buttons the content gets the strip's height too. With them, a 400 x 300 window gives
    // the content (7, 7, 386, 246).
    int const strip = m_asComponent ? 0 : std::min(h, STRIP_HEIGHT);
    if (m_component != nullptr)
        m_component->setBounds(GAP, GAP, std::max(0, w - 2 * GAP), std::max(0, h - strip - 2 * GAP));
    layoutButtons();
}

//==============================================================================
InputWindow::InputWindow(juce::String const& labelText, juce::String& value) : m_pTarget(&value)
{
    addAndMakeVisible(m_label);
    m_label.setText(labelText, juce::dontSendNotification);
    addAndMakeVisible(m_editor);
    m_editor.setText(value, true);
    m_editor.selectAll();
    setSize(modal_layout::INPUT_WIDTH, modal_layout::INPUT_HEIGHT);
    finaliseWindow();
}

void InputWindow::resized()
{
    using namespace modal_layout;
    layoutButtons();
    int const inner = std::max(0, getWidth() - 2 * GAP);
    m_label.setBounds(GAP, GAP, inner, INPUT_ROW);
    // The editor's row starts right under the label: at a height of 110, y is 7 + 26 = 33.
    m_editor.setBounds(GAP, GAP + std::min(std::max(0, getHeight() - 2 * GAP), INPUT_ROW), inner, INPUT_ROW);
}

bool InputWindow::onOK()
{
    *m_pTarget = m_editor.getText();
    return true;
}

// value must outlive the window: this returns at once, and onOK() writes through the stored
// pointer later. Cancelling leaves value as it was.
void InputWindow::show(juce::String const& title, juce::String const& labelText, juce::String& value,
                       std::function<void(int)> callback)
{
    auto* window = new InputWindow(labelText, value);
    window->setName(title);
    ModalWindow::show(window, std::move(callback), true);
}

//==============================================================================
PseudoModalWindow::PseudoModalWindow(juce::Component* centreAround, juce::Component* content)
    : juce::DocumentWindow(content != nullptr ? content->getName() : juce::String(),
                           Constants::Color::BACKGROUND_WINDOW, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    setDraggable(true);
    setResizable(true, false);
    // The window is sized to its content here, and the centring below uses that size.
    setContentOwned(content, true);
    centreAroundComponent(centreAround, getWidth(), getHeight());
    setVisible(true);
}

void PseudoModalWindow::closeButtonPressed()
{
    // Posted so the button that was clicked is not deleted under its own handler.
    juce::Component::SafePointer<PseudoModalWindow> self(this);
    juce::MessageManager::callAsync([self] { delete self.getComponent(); });
}

//==============================================================================
PopUpWindow::PopUpWindow(juce::Component* content, juce::Component* parent, bool ownsContent)
    : juce::DocumentWindow(content != nullptr ? content->getName() : juce::String(), juce::Colours::transparentWhite, 0,
                           false)
{
    setUsingNativeTitleBar(false);
    // Without a title bar or buttons, the pop-up consists of its content alone.
    setTitleBarHeight(0);
    if (ownsContent)
        setContentOwned(content, true);
    else
        setContentNonOwned(content, true);
    // X11 without a compositor shows a window's transparent pixels black: there the
    // pop-up is opaque, in the window colour wherever its content paints nothing.
    bool const seeThrough = juce::Desktop::canUseSemiTransparentWindows();
    if (!seeThrough)
        setBackgroundColour(Constants::Color::BACKGROUND_WINDOW);
    setOpaque(!seeThrough);
    setDropShadowEnabled(false);

    juce::Point<int> const size(getWidth(), getHeight());
    juce::Point<int> position;
    if (parent != nullptr)
        position = placeOnParent(parent->getScreenBounds(), size);
    else
    {
        auto const mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().toInt();
        // Used when no display is found for the mouse position.
        juce::Point<int> limit(640, 480);
        if (auto const* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(mouse))
            limit = { display->userArea.getRight(), display->userArea.getBottom() };
        position = placeAtMouse(mouse, size, limit);
    }
    setBounds(position.x, position.y, size.x, size.y);
    setFloating(*this);
    // The base was told not to go on the desktop, so the native window is created here, with
    // opacity, bounds and level already settled.
    addToDesktop(getDesktopWindowStyleFlags());
    setVisible(true);
}

PopUpWindow::~PopUpWindow() = default;

juce::Point<int> PopUpWindow::placeAtMouse(juce::Point<int> mouse, juce::Point<int> size, juce::Point<int> limit)
{
    // Each axis flips to the other side of the mouse on its own. With the mouse at (1900, 500), a
    // size of 200 x 100 and a limit of (1920, 1080), the result is (1700, 500).
    return { mouse.x + size.x > limit.x ? mouse.x - size.x : mouse.x,
             mouse.y + size.y > limit.y ? mouse.y - size.y : mouse.y };
}

juce::Point<int> PopUpWindow::placeOnParent(juce::Rectangle<int> parentBounds, juce::Point<int> size)
{
    // Centred without clamping: a pop-up larger than its parent sticks out equally on both sides,
    // up to rounding.
    return { parentBounds.getX() + (parentBounds.getWidth() - size.x) / 2,
             parentBounds.getY() + (parentBounds.getHeight() - size.y) / 2 };
}

//==============================================================================
void onMainWindowActivated()
{
    if (auto* popUp = PopUpWindow::instance())
    {
        // The SafePointer is taken now: a pop-up deleted meanwhile is not deleted twice.
        juce::Component::SafePointer<PopUpWindow> safe(popUp);
        juce::MessageManager::callAsync([safe] { delete safe.getComponent(); });
    }
    // Raised without taking the keyboard focus from the main window.
    if (auto* pseudo = PseudoModalWindow::instance())
        pseudo->toFront(false);
}

void setFloating(juce::Component& window, bool hidesWhileInactive)
{
    // The level alone would not identify these windows later: onApplicationActivityChanged() finds
    // them by this property.
    window.getProperties().set(modal_layout::FLOATING, true);
    if (hidesWhileInactive)
        window.getProperties().set(modal_layout::HIDES_INACTIVE, true);
    window.setAlwaysOnTop(true);
}

void checkApplicationActivityLater()
{
    // When focus moves between two of the application's windows, there may briefly be no active
    // one. Asking from a posted message looks at the state after the switch.
    juce::MessageManager::callAsync(
        [] { onApplicationActivityChanged(juce::TopLevelWindow::getActiveTopLevelWindow() != nullptr); });
}

void onApplicationActivityChanged(bool active)
{
    // Done before the loop, which then finds the pop-up invisible, sets no mark on it and so does
    // not bring it back on activation.
    if (!active)
        if (auto* popUp = PopUpWindow::instance())
            popUp->setVisible(false);
    // Collected first: changing the level may take a window off the desktop and back.
    std::vector<juce::Component::SafePointer<juce::Component>> floating;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getProperties()[modal_layout::FLOATING])
            floating.emplace_back(c);
    for (auto& c : floating)
    {
        // Showing, hiding or changing the level of one window can run code that deletes another,
        // so each pointer is checked when its turn comes.
        if (c == nullptr)
            continue;
        auto& properties = c->getProperties();
        if (properties[modal_layout::HIDES_INACTIVE])
        {
            if (!active && c->isVisible())
            {
                // Marks just the windows hidden here; one that was already invisible stays hidden
                // when the application becomes active again.
                properties.set(modal_layout::HIDDEN_INACTIVE, true);
                c->setVisible(false);
            }
            else if (active && properties[modal_layout::HIDDEN_INACTIVE])
            {
                properties.remove(modal_layout::HIDDEN_INACTIVE);
                c->setVisible(true);
            }
        }
        // Checked again because setVisible() may have led to the window's deletion. Dropping the
        // level while inactive keeps floating windows from covering other applications.
        if (c != nullptr)
            c->setAlwaysOnTop(active);
    }
}
} // namespace kormi::ui
