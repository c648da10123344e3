/*
 * Shows the progress window in a separate worker process, so that it doesn't depend on the message
 * loop of the process doing the work. Master starts the worker, sends it small binary blocks and
 * remembers the last texts and value for a restarted worker. Slave decodes the blocks, passes
 * window changes to its message thread and sends a code back when Cancel is pressed. A block
 * begins with a four-byte little-endian code followed by its data, so the builders here and the
 * offsets in handleMessageFromMaster must change together.
 */
#include "vantelo/ui/progress/ProgressWindowIPC.h"
#include "kormi/Strings.h"
#include "kormi/MessageThread.h"
#include "vapi/Server.h"

#include <cstring>

namespace vantelo::ui
{
namespace
{
using IPC = ProgressWindow::IPC;

void putCode(juce::MemoryBlock& block, juce::uint32 code)
{
    auto const le = juce::ByteOrder::swapIfBigEndian(code);
    block.append(&le, 4);
}

juce::uint32 readUint32(juce::MemoryBlock const& block, size_t offset)
{
    // Does no bounds check: the caller must make sure that offset + 4 bytes exist.
    return juce::ByteOrder::littleEndianInt(static_cast<char const*>(block.getData()) + offset);
}

} // namespace

juce::MemoryBlock IPC::text(Code code, juce::String const& text)
{
    juce::MemoryBlock block;
    putCode(block, code);
    auto const utf8 = text.toUTF8();
    // The text "ab" gives a block of 7 bytes: 4 for the code, 2 for the letters and the zero.
    block.append(utf8.getAddress(), utf8.sizeInBytes()); // includes the zero byte
    return block;
}

juce::MemoryBlock IPC::value(double value)
{
    juce::MemoryBlock block;
    putCode(block, kValue);
    juce::uint64 bits;
    // The bits are copied unchanged into an integer so that the byte order can be fixed. The block
    // has 12 bytes, the minimum the receiver accepts for kValue.
    std::memcpy(&bits, &value, 8);
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    block.append(&bits, 8);
    return block;
}

juce::MemoryBlock IPC::show(bool canCancel, int x, int y)
{
    juce::MemoryBlock block;
    putCode(block, kShow);
    juce::uint8 const flag = canCancel ? 1 : 0;
    block.append(&flag, 1);
    // The layout is code at 0, flag at 4, x at 5 and y at 9, 13 bytes in all. Negative positions
    // survive the casts: -200 travels as 0xFFFFFF38 and is cast back to -200.
    putCode(block, static_cast<juce::uint32>(x));
    putCode(block, static_cast<juce::uint32>(y));
    return block;
}

juce::MemoryBlock IPC::code(Code code)
{
    juce::MemoryBlock block;
    putCode(block, code);
    return block;
}

namespace
{
namespace progress_mirror
{
/** The remote-control server's copy of the progress window, when the server exists. */
void mirror(bool const* visible, char const* title, char const* message, double const* value, bool const* canCancel)
{
    // Callers pass null for the fields they aren't changing, and without a server the call does
    // nothing.
    if (auto* server = Highlander<vapi::server>::instance())
        server->progress(visible, title, message, value, canCancel);
}
} // namespace progress_mirror
} // namespace

//==============================================================================
IPC::Master::Master() : m_workerExecutable(juce::File::getSpecialLocation(juce::File::currentExecutableFile)) {}

IPC::Master::~Master() = default;

void IPC::Master::handleMessageFromSlave(juce::MemoryBlock const& block)
{
    // Codes are little-endian, so the first byte is the low one and is enough for this comparison.
    // The flag stays set until the next show().
    if (block.getSize() > 0 && static_cast<juce::uint8 const*>(block.getData())[0] == kCancelPressed)
        m_cancelled = true;
}

void IPC::Master::handleConnectionLost()
{
    // Later texts are still remembered but no longer sent, and the next show() launches a new
    // worker through ensureWorker().
    m_connected = false;
}

bool IPC::Master::launch()
{
    return launchWorkerProcess(m_workerExecutable, kWorkerId, 0,
                               juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}

void IPC::Master::send(juce::MemoryBlock const& block)
{
    sendMessageToWorker(block);
}

void IPC::Master::ensureWorker()
{
    if (m_connected)
        return;
    m_connected = launch();
    if (!m_connected)
        return;
    // A new worker shows its own initial texts: give it what is in force.
    if (m_lastTitleMessage[0].isNotEmpty())
        send(text(kTitle, m_lastTitleMessage[0]));
    if (m_lastTitleMessage[1].isNotEmpty())
        send(text(kMessage, m_lastTitleMessage[1]));
    // Zero needs no message, because a new window's value already starts at 0.0.
    if (m_lastValue != 0.0)
        send(IPC::value(m_lastValue));
}

void IPC::Master::title(juce::String const& t)
{
    if (t == m_lastTitleMessage[0])
        return;
    // Stored even without a connection, so that ensureWorker() can pass it on later. An unchanged
    // title returns above and costs no message.
    m_lastTitleMessage[0] = t;
    if (m_connected)
    {
        send(text(kTitle, t));
        progress_mirror::mirror(nullptr, t.toRawUTF8(), nullptr, nullptr, nullptr);
    }
}

void IPC::Master::message(juce::String const& m)
{
    if (m == m_lastTitleMessage[1])
        return;
    m_lastTitleMessage[1] = m;
    if (m_connected)
    {
        send(text(kMessage, m));
        progress_mirror::mirror(nullptr, nullptr, m.toRawUTF8(), nullptr, nullptr);
    }
}

void IPC::Master::value(double const& v)
{
    if (v == m_lastValue)
        return;
    m_lastValue = v;
    if (m_connected)
    {
        send(IPC::value(v));
        progress_mirror::mirror(nullptr, nullptr, nullptr, &v, nullptr);
    }
}

//==============================================================================
ShowProgressWindowAsync::~ShowProgressWindowAsync()
{
    // Ends the worker while this class and its overrides for incoming messages are still intact.
    killWorkerProcess();
}

bool ShowProgressWindowAsync::show(juce::String const& t, bool canCancel, std::function<void(IProgress*)> task)
{
    juce::Component* mainWindow = ProgressWindow::getMainComponent();
    if (mainWindow != nullptr)
        mainWindow = mainWindow->getTopLevelComponent();
    // Cleared before the worker can report anything for this run, so a Cancel from an earlier run
    // doesn't count.
    m_cancelled = false;
    ensureWorker();
    title(t);
    message({});
    value(0.0);
    auto const bounds = mainWindow != nullptr ? mainWindow->getScreenBounds() : juce::Rectangle<int>();
    // Sends the centre of the main window: one at (100, 50) of 800 by 600 gives (500, 350).
    // Without a main window it sends (0, 0), which the worker takes as "leave the position alone".
    if (m_connected)
        send(IPC::show(canCancel, bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2));
    {
        bool const visible = true;
        double const start = 0.0;
        progress_mirror::mirror(&visible, t.toRawUTF8(), "", &start, &canCancel);
    }
    // Runs on the calling thread, with this object as its progress. The task must hold a callable,
    // since an empty std::function throws.
    task(this);
    // Tested again because the connection can be lost while the task runs.
    if (m_connected)
        send(IPC::code(IPC::kHide));
    {
        bool const hidden = false, noCancel = false;
        double const end = 0.0;
        progress_mirror::mirror(&hidden, "", "", &end, &noCancel);
    }
    return !m_cancelled;
}

//==============================================================================
IPC::Slave::~Slave()
{
    // The listener is removed while the button still exists; resetting the frame destroys the
    // content it made and the button with it.
    if (auto* content = m_pContent.load(); content != nullptr && content->cancelButton() != nullptr)
        content->cancelButton()->removeListener(this);
    m_pContent = nullptr;
    m_pFrame.reset();
}

void IPC::Slave::handleMessageFromMaster(juce::MemoryBlock const& block)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_pContent.load() == nullptr)
        {
            // Blocks can arrive before the window exists. They wait here until attach() replays
            // them.
            m_pending.add(block);
            return;
        }
    }
    auto* content = m_pContent.load();
    auto const size = block.getSize();
    if (size < 4)
        return;
    auto const* bytes = static_cast<char const*>(block.getData());
    switch (readUint32(block, 0))
    {
        case kTitle:
        case kMessage:
        {
            // Up to the zero byte, or to the end of the block when there is none.
            auto const* end = static_cast<char const*>(std::memchr(bytes + 4, 0, size - 4));
            auto const t = kormi::textFromBytes(
                bytes + 4, static_cast<size_t>((end != nullptr ? end : bytes + size) - (bytes + 4)));
            auto const isTitle = readUint32(block, 0) == kTitle;
            kormi::onMessageThread([content, t, isTitle] {
                (isTitle ? content->titleLabel() : content->messageLabel()).setText(t, juce::dontSendNotification);
            });
            break;
        }
        case kValue:
            if (size >= 12)
            {
                juce::uint64 bits = juce::ByteOrder::littleEndianInt64(bytes + 4);
                double v;
                std::memcpy(&v, &bits, 8);
                // Written directly, without the message thread, because the bar polls this number
                // by itself.
                content->valueRef() = v;
            }
            break;
        case kShow:
            if (size >= 13)
            {
                auto const wanted = bytes[4] != 0;
                auto const x = static_cast<int>(readUint32(block, 5));
                auto const y = static_cast<int>(readUint32(block, 9));
                kormi::onMessageThread([this, content, wanted, x, y] {
                    if (auto* button = content->cancelButton(); button != nullptr && button->isVisible() != wanted)
                    {
                        button->setVisible(wanted);
                        // The bar's width depends on whether Cancel is visible, so the layout has
                        // to be redone.
                        content->resized();
                    }
                    if (auto* frame = m_pFrame.get())
                    {
                        // The native window is put back first, then moved, and made visible last,
                        // so it doesn't appear in its old place.
                        showFrame(*frame, true);
                        if (x != 0 || y != 0)
                            frame->setCentrePosition(x, y);
                        frame->setVisible(true);
                    }
                });
            }
            break;
        case kHide:
            kormi::onMessageThread([this] {
                if (auto* frame = m_pFrame.get())
                    showFrame(*frame, false);
            });
            break;
        default: // 3 and unknown codes
            break;
    }
}

void IPC::Slave::handleConnectionLost()
{
    // Leaves the worker's message loop when the main process is gone, so no worker keeps running
    // without a master.
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void IPC::Slave::buttonClicked(juce::Button* button)
{
    if (auto* content = m_pContent.load(); content != nullptr && button == content->cancelButton())
        send(code(kCancelPressed));
}

void IPC::Slave::createWindow()
{
    m_pFrame = std::make_unique<ProgressWindow::Parent>(nullptr);
    // The frame's constructor makes it visible, so it is hidden at once. attach() comes last
    // because a replayed kShow needs m_pFrame.
    showFrame(*m_pFrame, false);
    attach(m_pFrame->content());
}

void IPC::Slave::showFrame(ProgressWindow::Parent& frame, bool shown)
{
    // The worker waits hidden for most of the program's life: a hidden window keeps its
    // native peer, whose refresh timer runs at the display's rate, and the bar animates
    // while its own flag says visible. Both rest until the next show.
    if (auto* bar = frame.content()->progressBar())
        bar->setVisible(shown);
    // Showing only restores the native window; the caller makes the frame visible after
    // positioning it.
    if (shown)
    {
        if (!frame.isOnDesktop())
            frame.addToDesktop(frame.getDesktopWindowStyleFlags());
    }
    else
    {
        frame.setVisible(false);
        frame.removeFromDesktop();
    }
}

void IPC::Slave::attach(ProgressWindow* content)
{
    if (auto* button = content->cancelButton())
        button->addListener(this);
    // The lock is held through the replay, so a block arriving meanwhile waits and keeps its
    // order. The mutex must be recursive because handleMessageFromMaster locks it again, and
    // m_pContent must be set first or the blocks would be queued once more.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pContent = content;
    for (auto const& block : m_pending)
        handleMessageFromMaster(block);
    m_pending.clear();
}

IPC::Slave* IPC::startWorker(juce::String const& commandLine, std::unique_ptr<Slave> slave)
{
    if (slave == nullptr)
        slave = std::make_unique<Slave>();
    // Fails when the command line isn't a worker's; the slave is then freed and null tells the
    // caller that this process is not a worker.
    if (!slave->initialiseFromCommandLine(commandLine, kWorkerId))
        return nullptr;
    slave->createWindow();
    return slave.release(); // deleted at shutdown
}
} // namespace vantelo::ui
