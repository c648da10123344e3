// A progress worker for the front end's tests: the application's worker set-up, with a
// hook that presses Cancel as soon as the window is shown. It
// writes the file named by $VANTELO_TEST_WORKER_DONE once its message loop has ended.

#include "vantelo/ui/progress/ProgressWindowIPC.h"

#include <cstdlib>

namespace
{
using IPC = vantelo::ui::ProgressWindow::IPC;

class CancellingSlave : public IPC::Slave
{
public:
    void handleMessageFromMaster(juce::MemoryBlock const& block) override
    {
        IPC::Slave::handleMessageFromMaster(block);
        if (block.getSize() >= 4 && juce::ByteOrder::littleEndianInt(block.getData()) == IPC::kShow)
            juce::MessageManager::callAsync([this] {
                if (auto* content = this->content(); content != nullptr && content->cancelButton() != nullptr)
                    content->cancelButton()->triggerClick();
            });
    }
};
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (IPC::startWorker(args.joinIntoString(" "), std::make_unique<CancellingSlave>()) == nullptr)
            return 2;
        juce::MessageManager::getInstance()->runDispatchLoop();
        if (char const* done = std::getenv("VANTELO_TEST_WORKER_DONE"))
            juce::File(done).replaceWithText("loop ended");
    }
    return 0;
}
