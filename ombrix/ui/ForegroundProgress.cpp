/*
 * Runs a task on a worker thread while a message-thread timer copies its reported state into the
 * labels and bar. The title and message pass between the threads under m_lock, the fraction
 * through an atomic. Once the thread has ended, a tick closes the overlay, so the failure fields
 * are complete when the close callback reads them.
 */
#include "ombrix/ui/ForegroundProgress.h"
#include "kormi/Strings.h"

#include <cstring>

#include "ombrix/ui/EditorFactory.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

namespace ombrix::ui
{
Foreground::Progress::Progress(juce::String const& title, juce::String const& message, Task task)
    : juce::Thread("Progress Window"), m_title(title), m_message(message), m_task(std::move(task))
{
    m_titleLabel.setFont(juce::Font(18.0f, juce::Font::plain));
    m_titleLabel.setJustificationType(juce::Justification::centred);
    m_titleLabel.setText(title, juce::dontSendNotification);
    m_messageLabel.setFont(juce::Font(13.0f, juce::Font::plain));
    m_messageLabel.setJustificationType(juce::Justification::topLeft);
    m_messageLabel.setText(message, juce::dontSendNotification);
    addAndMakeVisible(m_titleLabel);
    addAndMakeVisible(m_messageLabel);
    addAndMakeVisible(m_bar);
    setSize(420, 140);
    // Started after the labels are filled, because the task may call title() or message() before
    // this constructor returns.
    startThread();
    // Ticks arrive through the message loop, so even a task that ends at once cannot close the
    // panel before the caller, on the same thread, has gone on to show it.
    startTimer(TICK_MS);
}

Foreground::Progress::~Progress()
{
    // The wait must happen here, while the members used by run() still exist.
    stopTimer();
    // The task is never interrupted: the panel goes once it has returned.
    waitForThreadToExit(-1);
}

void Foreground::Progress::title(juce::String const& text)
{
    juce::ScopedLock lock(m_lock);
    m_title = text;
}

void Foreground::Progress::message(juce::String const& text)
{
    juce::ScopedLock lock(m_lock);
    m_message = text;
}

void Foreground::Progress::value(double const& fraction)
{
    m_reported = fraction;
    // Relaxed order is enough: the number stands alone and no other data is published through it.
    m_value.store(fraction, std::memory_order_relaxed);
}

double& Foreground::Progress::value()
{
    return m_reported;
}

void Foreground::Progress::run()
{
    // An empty task ends the thread immediately, and the next tick closes the panel.
    if (!m_task)
        return;
    try
    {
        m_task(this);
    }
    catch (std::exception const& e)
    {
        m_failure = kormi::textFromBytes(e.what(), std::strlen(e.what()));
        m_failed = true;
    }
    catch (...)
    {
        m_failure = "unknown exception";
        m_failed = true;
    }
    if (m_failed)
        spdlog::critical("Progress task {0} failed: {1}", m_title.toStdString(), m_failure.toStdString());
}

void Foreground::Progress::timerCallback()
{
    // Copied before the thread check, so the last reported fraction reaches m_shown even on the
    // closing tick. The bar holds a reference to m_shown, which is why only this thread writes it.
    m_shown = m_value.load(std::memory_order_relaxed);
    if (isThreadRunning())
    {
        juce::ScopedLock lock(m_lock);
        m_titleLabel.setText(m_title, juce::dontSendNotification);
        m_messageLabel.setText(m_message, juce::dontSendNotification);
        return;
    }
    // Stopped before closing, so no later tick can close the overlay a second time.
    stopTimer();
    stopThread(500);
    // The overlay calls back with this panel, then deletes it.
    Foreground::closeEnclosing(this);
}

void Foreground::Progress::paint(juce::Graphics& g)
{
    auto const& palette = editorSkin();
    auto const bounds = getLocalBounds().toFloat();
    g.setColour(palette.foreground_background);
    g.fillRoundedRectangle(bounds, 7.0f);
    g.setColour(juce::Colours::darkgrey);
    g.drawRoundedRectangle(bounds, 10.0f, 1.0f);
    int const w = std::max(getWidth() - 14, 0);
    int const h = std::max(getHeight() - 14, 0);
    g.setColour(palette.foreground_background.darker(0.4f));
    g.fillRect(7, 7 + std::min(h, 33), w, 1);
}

void Foreground::Progress::resized()
{
    int const w = std::max(getWidth() - 14, 0);
    int const h = std::max(getHeight() - 14, 0);
    // At 140 px high, h is 126 and t is 47: the message spans 54 to 110 and the bar 117 to 133.
    // The 23 px held back are the bar's 16 plus a 7 px gap, and the max() keeps the message height
    // from going negative.
    int const t = std::min(h, 47);
    m_titleLabel.setBounds(7, 7, w, 26);
    m_messageLabel.setBounds(7, 7 + t, w, std::max(h - t, 23) - 23);
    m_bar.setBounds(7, 7 + h - 16, w, 16);
}
} // namespace ombrix::ui
