/*
 * Draws the progress panel and can run a task on its own thread while a nested message loop keeps
 * the interface alive. runThread() shows the frame, starts the thread and a timer, and dispatches
 * messages until the timer stops. The task stores its texts under m_lock, and timerCallback copies
 * them into the labels on the message thread and closes the frame once the thread has ended.
 * Cancelling is cooperative: the task has to poll cancel().
 */
#include "vantelo/ui/progress/ProgressWindow.h"

#include "kormi/ui/uidef.h"

namespace vantelo::ui
{
namespace
{
juce::Component* gMainComponent = nullptr;
std::mutex gQuestionLock;
ProgressWindow::Question gQuestion;
} // namespace

void ProgressWindow::setMainComponent(juce::Component* component) noexcept
{
    gMainComponent = component;
}

juce::Component* ProgressWindow::getMainComponent() noexcept
{
    return gMainComponent;
}

void ProgressWindow::setQuestionSink(Question sink)
{
    std::lock_guard<std::mutex> lock(gQuestionLock);
    gQuestion = std::move(sink);
}

// The base class gets false so that it doesn't go on the desktop by itself; addToDesktop below
// then uses this class's flags, after the opaque and title bar settings are in place.
ProgressWindow::Parent::Parent(ProgressWindow* content) : juce::TopLevelWindow("Progress", false), m_pContent(content)
{
    setAlwaysOnTop(true);
    setUsingNativeTitleBar(false);
    setOpaque(false);
    setDropShadowEnabled(false);
    addToDesktop(getDesktopWindowStyleFlags());
    if (m_pContent == nullptr)
    {
        m_ownContent = std::make_unique<ProgressWindow>("Progress Window", true, true);
        m_pContent = m_ownContent.get();
    }
    m_pContent->setVisible(true);
    addAndMakeVisible(m_pContent);
    centreWithSize(m_pContent->getWidth(), m_pContent->getHeight());
    setVisible(true);
}

int ProgressWindow::Parent::getDesktopWindowStyleFlags() const
{
    return juce::TopLevelWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

ProgressWindow::Parent::~Parent()
{
    // The content may outlive the frame, so it is detached before the frame's base classes are
    // destroyed.
    removeChildComponent(m_pContent);
}

ProgressWindow::ProgressWindow(juce::String const& title, bool withProgressBar, bool withCancelButton)
    : juce::Thread("Progress"), m_title(title)
{
    m_titleLabel.setFont(juce::Font(18.0f, juce::Font::plain));
    m_titleLabel.setJustificationType(juce::Justification::centred);
    m_titleLabel.setText(title, juce::dontSendNotification);
    addAndMakeVisible(m_titleLabel);

    m_messageLabel.setFont(juce::Font(13.0f, juce::Font::plain));
    m_messageLabel.setJustificationType(juce::Justification::topLeft);
    m_messageLabel.setText("Initializing Audio Engine...", juce::dontSendNotification);
    addAndMakeVisible(m_messageLabel);

    if (withProgressBar)
    {
        // The bar keeps a reference to m_value and polls it, so value() has nothing to do but
        // store the number.
        m_pBar = std::make_unique<juce::ProgressBar>(m_value);
        addAndMakeVisible(*m_pBar);
    }
    if (withCancelButton)
    {
        m_pCancel = std::make_unique<juce::HyperlinkButton>("Cancel", juce::URL());
        m_pCancel->setFont(juce::Font(13.0f, juce::Font::underlined), false, juce::Justification::centred);
        m_pCancel->onClick = [this] {
            // Asks the task to stop and blocks the message thread for up to three seconds while it
            // does. If the thread isn't running, the wait ends at once.
            signalThreadShouldExit();
            waitForThreadToExit(3000);
        };
        addAndMakeVisible(*m_pCancel);
    }

    auto width = 420, height = 140;
    if (auto* main = getMainComponent())
    {
        // Keeps the panel inside a small main window: 800 by 600 gives the default 420 by 140,
        // while 300 by 100 gives 290 by 90.
        width = juce::jmin(main->getWidth(), 430) - 10;
        height = juce::jmin(main->getHeight(), 150) - 10;
    }
    setSize(width, height);
}

ProgressWindow::~ProgressWindow()
{
    // The timer stops first because its callback uses both the thread and the frame, which go
    // next.
    stopTimer();
    stopThread(3000);
    m_pFrame.reset();
}

void ProgressWindow::paint(juce::Graphics& g)
{
    auto const area = getLocalBounds().toFloat();
    g.setColour(kormi::ui::Constants::Color::BACKGROUND_TAB);
    g.fillRoundedRectangle(area, 10.0f);
    g.setColour(juce::Colours::darkgrey);
    g.drawRoundedRectangle(area, 10.0f, 1.0f);
    auto const W = juce::jmax(getWidth() - 14, 0), H = juce::jmax(getHeight() - 14, 0);
    g.setColour(juce::Colour(0xff528adf));
    g.fillRect(7, juce::jmin(H, 33) + 7, W, 1);
}

void ProgressWindow::resized()
{
    // The margin is 7 on each side. At 420 by 140, W is 406 and H is 126: the message spans 54 to
    // 110, the bar 117 to 133, and a visible Cancel takes the last 50 pixels of the bar's row.
    auto const W = juce::jmax(getWidth() - 14, 0), H = juce::jmax(getHeight() - 14, 0);
    m_titleLabel.setBounds(7, 7, W, 26);
    auto const T = juce::jmin(H, 47);
    m_messageLabel.setBounds(7, T + 7, W, juce::jmax(H - T, 23) - 23);
    auto const cancelShown = m_pCancel != nullptr && m_pCancel->isVisible();
    if (m_pBar != nullptr)
    {
        auto const barWidth = cancelShown ? juce::jmax(W - 50, 0) : W;
        m_pBar->setBounds(7, H - 9, barWidth, 16);
        if (cancelShown)
            m_pCancel->setBounds(juce::jmin(W, barWidth) + 7, H - 9, W - juce::jmin(W, barWidth), 16);
    }
}

void ProgressWindow::run()
{
    if (m_task)
        m_task(this);
}

void ProgressWindow::timerCallback()
{
    if (isThreadRunning())
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_titleLabel.setText(m_title, juce::dontSendNotification);
        m_messageLabel.setText(m_message, juce::dontSendNotification);
        return;
    }
    // The thread has ended. Stopping the timer is also what lets the loop in runThread() finish.
    stopTimer();
    stopThread(500);
    if (m_pFrame != nullptr)
    {
        m_pFrame->exitModalState(1);
        m_pFrame->setVisible(false);
    }
}

void ProgressWindow::title(juce::String const& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_title = text;
}

void ProgressWindow::message(juce::String const& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_message = text;
}

juce::String const& ProgressWindow::getCurrentMessage() const
{
    return m_message;
}

void ProgressWindow::value(double const& fraction)
{
    m_value = fraction;
}

bool ProgressWindow::cancel()
{
    return threadShouldExit();
}

void ProgressWindow::confirmContinue(juce::String const& text)
{
    // The event lives on this stack and is captured by reference, so the wait has no timeout and a
    // question sink must answer exactly once. Called on the message thread this would block
    // forever, because the queued lambda could not run.
    juce::WaitableEvent answered;
    juce::MessageManager::callAsync([this, text, &answered] {
        auto onAnswer = [this, &answered](int result) {
            if (result != 1)
                signalThreadShouldExit();
            answered.signal();
        };
        Question sink;
        {
            // The sink is copied under the lock and called outside it, so it may itself call
            // setQuestionSink without a deadlock.
            std::lock_guard<std::mutex> lock(gQuestionLock);
            sink = gQuestion;
        }
        if (sink)
            sink("Continue?", text, onAnswer);
        else
            juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Continue?", text, "Yes", "No",
                                               nullptr, juce::ModalCallbackFunction::create(std::move(onAnswer)));
    });
    answered.wait();
}

void ProgressWindow::runThread()
{
    m_pFrame = std::make_unique<Parent>(this);
    m_pFrame->enterModalState(true, nullptr, false);
    // The thread starts before the timer, because timerCallback takes a thread that isn't running
    // for a finished task.
    startThread(juce::Thread::Priority::normal);
    startTimer(100);
    while (isTimerRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace vantelo::ui
