#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <utility>

namespace kormi
{
template <class T>
class AsyncTask;

/*  The background half of an AsyncTask: runs the work once on a low-priority thread
    named "Async Task", stores its value into the task's result and posts one change
    message to the message thread. Owned by its task.
*/
template <class T>
class AsyncTaskThread : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    AsyncTaskThread(juce::ChangeListener* listener, std::function<T()> work, T* result)
        : juce::Thread("Async Task"), m_listener(listener), m_work(std::move(work)), m_result(result)
    {
    }

    ~AsyncTaskThread() override
    {
        stopThread(1000);
        if (m_listener != nullptr)
            removeChangeListener(m_listener);
    }

    void run() override
    {
        // The old value (for an owning array, its elements) is released by the move.
        *m_result = m_work();
        sendChangeMessage();
    }

private:
    juce::ChangeListener* m_listener;
    std::function<T()> m_work;
    T* m_result;
};

/*  A task that runs a function once on its own thread and hands the result to a
    completion on the message thread. Create it with new and keep no pointer: after
    the completion has run, the task deletes itself and its thread from a message of
    its own, never from inside the broadcaster that called the completion.

    The completion gets the result by reference and may move it out; whatever it leaves
    is destroyed with the task. When the message loop has stopped, no notification is
    delivered: the completion never runs and the task lives until the process ends.
*/
template <class T>
class AsyncTask : public juce::ChangeListener
{
public:
    using Completion = std::function<void(T&)>;

    AsyncTask(std::function<T()> work, Completion completion) : m_completion(std::move(completion))
    {
        m_thread = std::make_unique<AsyncTaskThread<T>>(this, std::move(work), &m_result);
        m_thread->addChangeListener(this);
        m_thread->startThread(juce::Thread::Priority::low);
    }

    ~AsyncTask() override = default;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        if (source != m_thread.get() || m_completed)
            return;
        m_completed = true;
        if (m_completion)
            m_completion(m_result);
        // The broadcaster is still inside its callback here: delete the task (and the
        // thread that owns that broadcaster) from a later message.
        juce::MessageManager::callAsync([this] { delete this; });
    }

private:
    // Destroyed in reverse order: the result, the completion, then the thread.
    std::unique_ptr<AsyncTaskThread<T>> m_thread;
    Completion m_completion;
    T m_result {};
    bool m_completed = false;
};
} // namespace kormi
