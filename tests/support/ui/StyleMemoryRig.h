#pragma once

#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PresetFiles.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace testing_support
{
/*  The arranger page (stand-in mixers) over the real arranger offline, its style
    ("Main A", "Main B") written to "Pop.mid" in the styles folder. Definition dialogs
    the commands open (through the page's services, or handed m_services) are kept in
    m_dialogs with their completions instead of shown.
*/
struct StyleMemoryRig
{
    struct Dialog
    {
        std::unique_ptr<kormi::ui::ModalWindow> window;
        std::function<void(int)> done;
    };

    StyleMemoryRig()
    {
        m_builder.section("Main A", 100, 2);
        m_builder.section("Main B", 101, 2);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<ArrangerRig>(m_builder);
        m_services.onDialog = [this](RecordingServices::Dialog& shown) {
            m_dialogs.push_back({ std::move(shown.window), std::move(shown.done) });
        };
        m_page = std::make_unique<vantelo::ui::ArrangerComponent>(
            [] { return std::make_unique<vantelo::ui::StandInMixer>(); });
        m_page->stopTimer();
        m_services.hold(*m_page);
        style().write(styleFile());
    }
    ~StyleMemoryRig()
    {
        kormi::ui::MsgBox::closeAll();
        m_dialogs.clear();
        m_page.reset();
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    vantelo::Style& style() { return *m_rig->m_style; }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    juce::File styleFile() const { return m_folders.m_styles.getChildFile("Pop.mid"); }
    vantelo::ui::ArrangerComponent::Controller& controller() { return m_page->lower().controller(); }
    /** The style file as read again from disk. */
    std::unique_ptr<vantelo::Style> readBack() const
    {
        auto read = std::make_unique<vantelo::Style>();
        return read->read(styleFile(), nullptr) ? std::move(read) : nullptr;
    }
    /** A preset file in the presets folder. */
    juce::File presetFile(juce::String const& name, juce::String const& json) const
    {
        auto folder = juce::File(vantelo::Settings::getString(vantelo::Settings::Id::presets_directory));
        folder.createDirectory();
        auto const file = folder.getChildFile(name);
        file.replaceWithText(json);
        return file;
    }

    /** The menu's items, nested ones after ">", as "text", "text (greyed)", "text (ticked)". */
    static juce::StringArray items(juce::PopupMenu const& menu, juce::String const& prefix = {})
    {
        juce::StringArray texts;
        juce::PopupMenu::MenuItemIterator it(menu);
        while (it.next())
        {
            auto const& item = it.getItem();
            if (item.isSeparator)
            {
                texts.add(prefix + "-");
                continue;
            }
            texts.add(prefix + item.text + (item.isEnabled ? "" : " (greyed)") + (item.isTicked ? " (ticked)" : ""));
            if (item.subMenu != nullptr)
                texts.addArray(items(*item.subMenu, prefix + item.text + " > "));
        }
        return texts;
    }
    /** The same joined with " | ". */
    static juce::String list(juce::PopupMenu const& menu) { return items(menu).joinIntoString(" | "); }
    static juce::String list(juce::StringArray const& texts) { return texts.joinIntoString(" | "); }
    /** Runs the action of the item at that path ("Pads", "Attach"). */
    static bool choose(juce::PopupMenu const& menu, juce::StringArray path)
    {
        juce::PopupMenu::MenuItemIterator it(menu);
        while (it.next())
        {
            auto const& item = it.getItem();
            if (item.text != path[0])
                continue;
            if (path.size() > 1 && item.subMenu != nullptr)
            {
                path.remove(0);
                return choose(*item.subMenu, path);
            }
            if (path.size() == 1 && item.action)
            {
                item.action();
                return true;
            }
        }
        return false;
    }

    TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    PresetFolders m_folders;
    StyleBuilder m_builder;
    std::unique_ptr<ArrangerRig> m_rig;
    std::vector<Dialog> m_dialogs;
    RecordingServices m_services; // what the page and its controls ask of the desktop
    std::unique_ptr<vantelo::ui::ArrangerComponent> m_page;
};
} // namespace testing_support
