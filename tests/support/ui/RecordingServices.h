#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/main/MainViews.h"
#include "vantelo/ui/main/ViewServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support
{
/*  The desktop's services as a test sees them: every box, question, menu, dialog, chooser
    and web address a view asks for is recorded, nothing is shown, and the answers come
    from the slots a test fills. A view reaches it as its Host: hold() it (or a window,
    a parent holding it), or hand the main component a ServicesViews over it.

    Unanswered, a box's done, a menu's done, a dialog's and a window's done wait in the records
    for the test to call; questions answer m_answer, choosers m_chosen and m_folder.
*/
class RecordingServices : public juce::Component,
                          public vantelo::ui::ViewServices,
                          public vantelo::ui::ViewServices::Host
{
public:
    struct Told
    {
        juce::String title, text;
        Box box;
        std::function<void(int)> done;
    };
    struct Menu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options where;
        std::function<void(int)> done;
    };
    struct Dialog
    {
        std::unique_ptr<kormi::ui::ModalWindow> window;
        std::function<void(int)> done;
        bool resizable = false;
    };
    struct Window
    {
        std::unique_ptr<juce::Component> content;
        juce::String title;
        int width = 0, height = 0;
        bool resizable = false;
        std::function<void(int)> done;
    };
    struct Folder
    {
        juce::String title, instructions;
        juce::File start;
    };

    RecordingServices() { setSize(800, 600); }
    ~RecordingServices() override { removeAllChildren(); }

    /** Puts view under this host (as a hidden child, its bounds kept). */
    void hold(juce::Component& view) { addChildComponent(view); }
    /** Shows dialog in a window of its own as the application does; what it shows asks this. */
    void showForReal(kormi::ui::ModalWindow* dialog, std::function<void(int)> done, bool resizable)
    {
        ViewServices::showDialog(dialog, std::move(done), resizable);
    }

    ViewServices& viewServices() override { return *this; }

    void tell(juce::String const& title, juce::String const& text, Box const& box,
              std::function<void(int)> done) override
    {
        told.push_back({ title, text, box, std::move(done) });
        if (onTell)
            onTell(told.back());
    }
    int ask(juce::String const& title, juce::String const& text, Box const& box) override
    {
        asked.push_back({ title, text, box, {} });
        return onAsk ? onAsk(asked.back()) : m_answer;
    }
    void showMenu(juce::PopupMenu const& menu, juce::PopupMenu::Options const& where,
                  std::function<void(int)> done) override
    {
        menus.push_back({ menu, where, std::move(done) });
        if (onMenu)
            onMenu(menus.back());
    }
    void showDialog(kormi::ui::ModalWindow* dialog, std::function<void(int)> done, bool resizable) override
    {
        dialogs.push_back({ std::unique_ptr<kormi::ui::ModalWindow>(dialog), std::move(done), resizable });
        if (onDialog)
            onDialog(dialogs.back());
    }
    void showWindow(juce::Component* content, juce::String const& title, int width, int height, bool resizable,
                    std::function<void(int)> done) override
    {
        windows.push_back(
            { std::unique_ptr<juce::Component>(content), title, width, height, resizable, std::move(done) });
    }
    void chooseFile(FileRequest const& request, std::function<void(juce::File const&)> done) override
    {
        requests.push_back(request);
        if (onChoose)
            onChoose(request, std::move(done));
        else if (done)
            done(m_chosen);
    }
    juce::File chooseFolder(juce::String const& title, juce::String const& instructions,
                            juce::File const& start) override
    {
        folders.push_back({ title, instructions, start });
        return onFolder ? onFolder(folders.back()) : m_folder;
    }
    bool launchUrl(juce::URL const& url) override
    {
        urls.push_back(url);
        return m_launched;
    }
    void setScreenSaverEnabled(bool on) override { screenSaver.push_back(on); }
    double nowMs() override { return onNow ? onNow() : ViewServices::nowMs(); }
    std::unique_ptr<vantelo::ui::FileViewer::IWebView> makeWebView() override
    {
        return onWebView ? onWebView() : nullptr;
    }
    ombrix::ipc::client* samplerClient() override { return m_pSamplerClient; }
    juce::AudioIODevice* audioDevice() override { return m_pDevice; }
    bool preInstrumentsEnabled() override { return m_preInstruments; }

    /** What a dialog shows, as a T: the dialog itself or the content of a window of a component; else null. */
    template <class T>
    static T* content(Dialog const& dialog)
    {
        if (auto* own = dynamic_cast<T*>(dialog.window.get()))
            return own;
        if (auto* window = dynamic_cast<kormi::ui::ModalWindowOfComponent*>(dialog.window.get()))
            return dynamic_cast<T*>(window->m_component.get());
        return nullptr;
    }

    /** The titles of the boxes told, in order. */
    std::vector<juce::String> titles() const
    {
        std::vector<juce::String> out;
        for (auto const& t : told)
            out.push_back(t.title);
        return out;
    }

    // Deques: a record stays where it is while an answer asks again.
    std::deque<Told> told, asked;
    std::deque<Menu> menus;
    std::deque<Dialog> dialogs;
    std::deque<Window> windows;
    std::deque<FileRequest> requests;
    std::deque<Folder> folders;
    std::deque<juce::URL> urls;
    std::vector<bool> screenSaver; // the switches, in order

    std::function<void(Told&)> onTell;
    std::function<int(Told const&)> onAsk;
    std::function<void(Menu&)> onMenu;
    std::function<void(Dialog&)> onDialog;
    std::function<void(FileRequest const&, std::function<void(juce::File const&)>)> onChoose;
    std::function<juce::File(Folder const&)> onFolder;
    std::function<double()> onNow; // the clock; unset: the real one
    std::function<std::unique_ptr<vantelo::ui::FileViewer::IWebView>()> onWebView; // unset: none
    int m_answer = 0;
    juce::File m_chosen, m_folder;
    bool m_launched = true;
    ombrix::ipc::client* m_pSamplerClient = nullptr; // the sampler an import asks; null: it starts one
    juce::AudioIODevice* m_pDevice = nullptr; // the views' audio device; null: none open
    bool m_preInstruments = true; // the effect panels' pre-instrument chain (the setting's default)
};

/** The desktop's own services but for the screen saver: its switches are recorded, the system's is left alone. */
struct QuietDesktop : vantelo::ui::ViewServices
{
    void setScreenSaverEnabled(bool on) override { m_switched.push_back(on); }
    std::vector<bool> m_switched;
};

/** A host whose views get a QuietDesktop. */
struct QuietHost : juce::Component, vantelo::ui::ViewServices::Host
{
    ~QuietHost() override { removeAllChildren(); }
    vantelo::ui::ViewServices& viewServices() override { return m_desktop; }
    QuietDesktop m_desktop;
};

/** The application's views whose services are a test's. */
struct ServicesViews : vantelo::ui::MainViews
{
    explicit ServicesViews(vantelo::ui::ViewServices& services) : m_given(services) {}
    vantelo::ui::ViewServices& services() override { return m_given; }
    vantelo::ui::ViewServices& m_given;
};
} // namespace testing_support
