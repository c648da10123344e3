/*
 * Carries out the views' requests to the desktop through the toolkit's windows and JUCE. of()
 * finds the object to ask by walking up from a view; showDialog and showWindow tag the windows
 * they open with an Opener, so a walk that starts inside such a window ends at the services that
 * opened it. Where a done callback is taken the answer comes through it later, while ask and
 * chooseFolder hold the caller until the user has answered.
 */
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/DirectoryFilter.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/MainComponent.h"

namespace vantelo::ui
{
namespace
{
namespace view_services
{
/** Tags a window that services opened: what the window shows asks the same services. */
struct Opener : juce::ReferenceCountedObject
{
    explicit Opener(ViewServices& opener) : services(opener) {}
    // A plain reference: the tag does not keep the services alive.
    ViewServices& services;
};
juce::Identifier const OPENER { "vantelo.viewServices" };
} // namespace view_services
} // namespace

ViewServices& ViewServices::of(juce::Component const* view)
{
    using namespace view_services;
    // Starts at view itself, and a null view skips the loop. The nearest match wins; on one
    // component a Host goes before a tag.
    for (auto const* c = view; c != nullptr; c = c->getParentComponent())
    {
        if (auto* host = dynamic_cast<Host*>(const_cast<juce::Component*>(c)))
            return host->viewServices();
        // A component without the tag yields a null object here, and the walk goes on to its
        // parent.
        if (auto* opener = dynamic_cast<Opener*>(c->getProperties()[OPENER].getObject()))
            return opener->services;
    }
    if (auto* main = Highlander<MainComponent>::instance())
        return main->viewServices();
    // Made by the first call that finds no host, tag or main component, then shared by later ones.
    static ViewServices defaults;
    return defaults;
}

void ViewServices::tell(juce::String const& title, juce::String const& text, Box const& box,
                        std::function<void(int)> done)
{
    // An empty done is passed as a null callback, not wrapped in one that would call an empty
    // function.
    kormi::ui::MsgBox::show(title, text, box, done ? juce::ModalCallbackFunction::create(std::move(done)) : nullptr);
}

int ViewServices::ask(juce::String const& title, juce::String const& text, Box const& box)
{
    return kormi::ui::MsgBox::showModal(title, text, box);
}

void ViewServices::showMenu(juce::PopupMenu const& menu, juce::PopupMenu::Options const& where,
                            std::function<void(int)> done)
{
    // Shown from a copy, because menu is const and showMenuAsync is not.
    juce::PopupMenu(menu).showMenuAsync(where, std::move(done));
}

void ViewServices::showDialog(kormi::ui::ModalWindow* dialog, std::function<void(int)> done, bool resizable)
{
    // The property counts references to the Opener, so the tag is freed with the window's
    // properties. When show returns null there is nothing to tag.
    if (auto* window = kormi::ui::ModalWindow::show(dialog, std::move(done), resizable))
        window->getProperties().set(view_services::OPENER, new view_services::Opener(*this));
}

void ViewServices::showWindow(juce::Component* content, juce::String const& title, int width, int height,
                              bool resizable, std::function<void(int)> done)
{
    if (content == nullptr)
        return;
    kormi::ui::showModalWindowAsync(content, title, width, height, resizable, std::move(done));
    // content that is still its own top level has no window around it, so it gets no tag.
    if (auto* window = content->getTopLevelComponent(); window != nullptr && window != content)
        window->getProperties().set(view_services::OPENER, new view_services::Opener(*this));
}

void ViewServices::chooseFile(FileRequest const& request, std::function<void(juce::File const&)> done)
{
    // The chooser lives until it has answered.
    auto chooser = std::make_shared<juce::FileChooser>(request.title, request.start, request.patterns);
    // Capturing chooser in its own callback is what keeps it alive after this function returns.
    // The result is copied into the later call, which then needs nothing from the chooser.
    chooser->launchAsync(request.flags, [chooser, done](juce::FileChooser const& c) {
        // The chooser's window lives until this returns: what was asked for runs
        // after it has gone, on windows repainted where it was (a long load would
        // otherwise keep it painted on the page).
        juce::MessageManager::callAsync([done, result = c.getResult()] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent(i))
                    window->repaint();
            if (done)
                done(result);
        });
    });
}

juce::File ViewServices::chooseFolder(juce::String const& title, juce::String const& instructions,
                                      juce::File const& start)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // Declared before browser, which keeps a pointer to it: locals are destroyed in reverse order,
    // so the filter goes last.
    kormi::DirectoryFilter filter;
    juce::FileBrowserComponent browser(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories
            | juce::FileBrowserComponent::useTreeView | juce::FileBrowserComponent::filenameBoxIsReadOnly,
        start, &filter, nullptr);
    juce::FileChooserDialogBox box(title, instructions, browser, false, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                   nullptr);
    // JUCE's own size for a chooser without preview.
    if (box.show(600, 500))
        return browser.getSelectedFile(0);
#else
    // Without modal loops there is no way to wait here, so each call ends like a cancelled one,
    // with an empty file.
    juce::ignoreUnused(title, instructions, start);
#endif
    return {};
}

bool ViewServices::launchUrl(juce::URL const& url)
{
    return url.launchInDefaultBrowser();
}

void ViewServices::setScreenSaverEnabled(bool on)
{
    juce::Desktop::setScreenSaverEnabled(on);
}

double ViewServices::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool ViewServices::preInstrumentsEnabled()
{
    // One static for the process, shared by all ViewServices objects: changing the setting after
    // the first call has no effect until a restart.
    static bool const enabled = Settings::getBool(Settings::Id::pre_instruments_enabled);
    return enabled;
}

juce::AudioIODevice* ViewServices::audioDevice()
{
    // No engine gives null, the same answer as an engine with no device open.
    auto* engine = Highlander<AudioEngine>::instance();
    return engine != nullptr ? engine->deviceManager().getCurrentAudioDevice() : nullptr;
}
} // namespace vantelo::ui
