#pragma once

#include "vantelo/settings/Manager.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/RecordingServices.h"

#include <gtest/gtest.h>

namespace testing_support::style_editor
{
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
using vantelo::ui::UndoStyle;

// A style of two sections, Main A and Main B, one bar each, written to a file of its own.
inline std::shared_ptr<Style> twoSections(juce::File const& file)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.section("Main B", 101, 1);
    auto& bass = builder.track("Bass");
    builder.note(bass, 0, 384, 40);
    auto style = builder.build();
    style->m_file = file;
    return style;
}

// Whether the menu holds an enabled item of id.
inline bool enabledIn(juce::PopupMenu const& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().isEnabled;
    return false;
}

class StyleEditorPageTest : public ::testing::Test
{
public:
    StyleEditorPageTest()
    {
        m_services.onTell = [this](RecordingServices::Told& told) {
            m_refusals.push_back(told.title + "|" + told.text);
        };
        m_page = std::make_unique<StyleEditorComponent>();
        m_page->setSize(1200, 800);
        m_services.hold(*m_page);
    }

    /** The page comes in front, with no style in the arranger unless keepStyle. */
    void enter(bool keepStyle = false)
    {
        if (!keepStyle)
            m_rig.arranger().setStyle(nullptr);
        m_services.hold(*m_page); // a page made again by the test
        m_page->onTabSelected(m_page.get());
    }

    ~StyleEditorPageTest() override
    {
        m_page.reset();
        m_undo.resetObject(nullptr);
    }

    juce::ComboBox& playCombo() const
    {
        return dynamic_cast<kormi::ui::Toolbar::Combo*>(m_page->toolbarItem("PlayCombo"))->m_combo;
    }
    juce::Button& toolbarButton(juce::String const& name) const
    {
        return *dynamic_cast<juce::Button*>(m_page->toolbarItem(name));
    }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
    std::vector<juce::String> m_refusals;
    RecordingServices m_services; // what the page asks of the desktop
    std::unique_ptr<StyleEditorComponent> m_page;
};

} // namespace testing_support::style_editor
