#pragma once

#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace testing_support
{
/** The commands' state with one page in front and its tab flag set. */
inline vantelo::ui::CommandTarget::State onTab(vantelo::ui::CommandTarget::Module m)
{
    using Module = vantelo::ui::CommandTarget::Module;
    vantelo::ui::CommandTarget::State s;
    s.selected = m;
    s.arrangerTab = m == Module::arranger;
    s.styleEditorTab = m == Module::styleEditor;
    s.songEditorTab = m == Module::songEditor;
    return s;
}

/*  The settings of a fresh home and the arranger over a style of one "Main A" section of
    bars bars with a bass note (key 40) at its start, playing offline.
*/
struct ArrangerAtHome
{
    explicit ArrangerAtHome(int bars)
    {
        m_builder.section("Main A", 100, bars);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<ArrangerRig>(m_builder);
    }
    ~ArrangerAtHome()
    {
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }
    TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    StyleBuilder m_builder;
    std::unique_ptr<ArrangerRig> m_rig;
};
} // namespace testing_support
