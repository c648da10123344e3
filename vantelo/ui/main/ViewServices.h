#pragma once

#include "kormi/ui/MsgBox.h"
#include "vantelo/ui/viewers/FileViewer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
class ModalWindow;
} // namespace kormi::ui

namespace ombrix::ipc
{
class client;
} // namespace ombrix::ipc

namespace vantelo::ui
{
/*  What the views ask of the user's desktop: message boxes and questions, menus, modal
    dialogs, file and folder choosers, the browser and the clock. The views never show
    these themselves; they ask the services of their owner (ViewServices::of), which the
    main component takes from its views factory (MainViews::services). This base does what
    the application does: the toolkit's message boxes, JUCE's menus and choosers, the
    system browser and the high-resolution millisecond counter (the application adds its web
    view). Tests hand in their own.
    Message thread only (nowMs: any thread).
*/
class ViewServices
{
public:
    /** A component that hands the views below it their services (the main component). */
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual ViewServices& viewServices() = 0;
    };

    /** What a file chooser is asked: JUCE's FileBrowserComponent flags, patterns joined with ';'. */
    struct FileRequest
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        int flags = 0;
    };

    using Box = kormi::ui::MsgBox::Options;

    virtual ~ViewServices() = default;

    /** The services of the nearest Host among view and its parents (or of the services whose
        showDialog opened the window around it); else the main component's (another window of
        its own, a static caller: view null); else the application's defaults. */
    static ViewServices& of(juce::Component const* view);

    /** A message box that returns at once; done (may be null) gets the button later: 1, 2, 3, 0 closed. */
    virtual void tell(juce::String const& title, juce::String const& text, Box const& box,
                      std::function<void(int)> done = {});
    /** A blocking box: the button pressed (1 first, 2 second, 3 third, 0 closed). */
    virtual int ask(juce::String const& title, juce::String const& text, Box const& box);
    /** Shows menu where the options say, without waiting; done (may be null) gets the chosen id, 0 dismissed. */
    virtual void showMenu(juce::PopupMenu const& menu, juce::PopupMenu::Options const& where,
                          std::function<void(int)> done = {});
    /** Shows dialog (owned from now on) modally without blocking; done (may be null) gets 1 for OK,
        0 for Cancel. The services outlive the window: what it shows asks them (of()). */
    virtual void showDialog(kormi::ui::ModalWindow* dialog, std::function<void(int)> done, bool resizable = false);
    /** Shows content (owned from now on) modally without blocking in a dialog window of its own,
        titled title, width x height (resizable: may grow, never shrink), closed by Escape; done
        (may be null) gets the modal result, 0 when closed. What it shows asks these services. */
    virtual void showWindow(juce::Component* content, juce::String const& title, int width, int height, bool resizable,
                            std::function<void(int)> done);
    /** A chooser without waiting; done gets the file, empty when cancelled. */
    virtual void chooseFile(FileRequest const& request, std::function<void(juce::File const& chosen)> done);
    /** A blocking folder chooser (a tree of folders, a read-only name box); empty when cancelled. */
    virtual juce::File chooseFolder(juce::String const& title, juce::String const& instructions,
                                    juce::File const& start);
    /** Opens a web address in the default browser; false when none could be started. */
    virtual bool launchUrl(juce::URL const& url);
    /** Switches the system screen saver (the desktop's own switch). */
    virtual void setScreenSaverEnabled(bool on);
    /** Milliseconds of the high-resolution counter (any thread). */
    virtual double nowMs();
    /** The web view a ".pdf" file is shown in, made once per viewer; null: none, the file is
        reported as one that cannot be shown. The base has none: the platform's web view runs
        a helper process that only the application's entry point serves. */
    virtual std::unique_ptr<FileViewer::IWebView> makeWebView() { return nullptr; }
    /** The running sampler's client that a bundle import asks about its instruments (not
        owned); null: the import starts the sampler itself, as the application does. */
    virtual ombrix::ipc::client* samplerClient() { return nullptr; }
    /** The audio device whose inputs the views list and name (not owned; null when none is
        open): the engine's current one. */
    virtual juce::AudioIODevice* audioDevice();
    /** Whether the effect panels offer a pre-instrument chain: the setting as it was at its
        first reading, kept for the rest of the process. */
    virtual bool preInstrumentsEnabled();
};
} // namespace vantelo::ui
