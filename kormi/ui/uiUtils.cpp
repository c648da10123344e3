#include "kormi/ui/uiUtils.h"

#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
constexpr int FOCUS_DELAY_MS = 100;
constexpr int UNLIMITED_SIZE = 1073741823;

/** The posted call: runs fn on delivery while the component it observes lives. */
class AsyncCallInvoker : public juce::MessageManager::MessageBase
{
public:
    AsyncCallInvoker(juce::Component* component, std::function<void()> fn)
        : m_fn(std::move(fn)), m_component(component)
    {
    }

    void messageCallback() override
    {
        if (m_component != nullptr && m_fn)
            m_fn();
    }

private:
    std::function<void()> m_fn;
    juce::WeakReference<juce::Component> m_component;
};
} // namespace

void safeCallbackOnMessageThread(juce::Component* component, std::function<void()> fn)
{
    auto* const manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return;
    if (manager->isThisTheMessageThread())
    {
        fn();
        return;
    }
    // Never posted for a missing component: it could never run. post() releases the
    // message itself when the queue is gone or quitting.
    if (component == nullptr)
        return;
    (new AsyncCallInvoker(component, std::move(fn)))->post();
}

void safeRepaint(juce::Component* component)
{
    safeCallbackOnMessageThread(component,
        [component]
        {
            if (component != nullptr)
                component->repaint();
        });
}

namespace
{
/*  One focus request: owns itself and goes once it has fired, or as soon as its component
    is deleted (which is then simply not focused), so no request outlives what it serves.
*/
class FocusRequest : private juce::Timer, private juce::ComponentListener
{
public:
    explicit FocusRequest(juce::Component& target) : m_target(target)
    {
        m_target.addComponentListener(this);
        startTimer(FOCUS_DELAY_MS);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        m_target.removeComponentListener(this);
        if (m_target.isShowing())
            m_target.grabKeyboardFocus();
        delete this;
    }

    void componentBeingDeleted(juce::Component& component) override
    {
        component.removeComponentListener(this);
        delete this;
    }

    juce::Component& m_target;
};
} // namespace

void grabKeyboardFocus(juce::Component& component, int) { new FocusRequest(component); }

void showModalWindowAsync(juce::Component* content, juce::String const& title, int width, int height,
    bool resizable, std::function<void(int)> callback)
{
    if (content == nullptr)
    {
        jassertfalse;
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    content->setSize(width, height);
    options.content.setOwned(content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = Constants::Color::BACKGROUND_WINDOW;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = resizable;
    options.componentToCentreAround = nullptr;

    auto* dialog = options.create();
    if (resizable)
        dialog->setResizeLimits(dialog->getScreenBounds().getWidth(), dialog->getScreenBounds().getHeight(),
            UNLIMITED_SIZE, UNLIMITED_SIZE);
    dialog->enterModalState(true, callback ? juce::ModalCallbackFunction::create(std::move(callback)) : nullptr, true);
}

ReinstateViewPort::ReinstateViewPort(juce::Viewport& viewport)
    : m_pViewport(&viewport), m_position(viewport.getViewPosition())
{
}

ReinstateViewPort::~ReinstateViewPort()
{
    if (m_pViewport->getViewedComponent() != nullptr)
        m_pViewport->setViewPosition(m_position);
}
} // namespace kormi::ui
