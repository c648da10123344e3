#include "kormi/ui/uiUtils.h"

#include "kormi/TimerCallback.h"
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
    AsyncCallInvoker(juce::Component* component, std::function<void()> fn) : m_fn(std::move(fn)), m_component(component)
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
    safeCallbackOnMessageThread(component, [component] {
        if (component != nullptr)
            component->repaint();
    });
}

namespace
{
// The focus timers still waiting. They go once they have fired, or with JUCE's other
// shut-down objects when the program ends first.
struct PendingFocusTimers : juce::DeletedAtShutdown
{
    juce::OwnedArray<kormi::TimerCallback> m_timers;

    ~PendingFocusTimers() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(PendingFocusTimers)
};

JUCE_IMPLEMENT_SINGLETON(PendingFocusTimers)
} // namespace

void grabKeyboardFocus(juce::Component& component, int)
{
    // The timer watches the component, so one deleted meanwhile is simply not focused.
    auto* timer = PendingFocusTimers::getInstance()->m_timers.add(new kormi::TimerCallback());
    timer->setCallback([target = juce::Component::SafePointer<juce::Component>(&component)](juce::Timer* self) {
        if (target != nullptr && target->isShowing())
            target->grabKeyboardFocus();
        self->stopTimer();
        if (auto* pending = PendingFocusTimers::getInstanceWithoutCreating())
            pending->m_timers.removeObject(static_cast<kormi::TimerCallback*>(self));
    });
    timer->startTimer(FOCUS_DELAY_MS);
}

void showModalWindowAsync(juce::Component* content, juce::String const& title, int width, int height, bool resizable,
                          std::function<void(int)> callback)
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
