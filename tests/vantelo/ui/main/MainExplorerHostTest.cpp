#include "vantelo/ui/main/MainExplorerHost.h"

#include "support/MessageLoop.h"
#include "support/arranger/PresetFiles.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/MainAtHome.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace main_explorer_host_test
{
using vantelo::Style;
using vantelo::ui::StyleTreeComponent;

/*  The style loader's editor copies come from the main window's own host: once the main
    window is made, a style file open in the real style editor plays as that very object,
    a file the editor does not hold is read, and the host leaves with the main window.
*/
TEST(MainExplorerHostTest, TheStyleEditorsCopyIsWhatTheBrowserPlays)
{
    {
        testing_support::MainAtHome app;
        auto const styles = app.m_home.folder().getChildFile("styles");
        ASSERT_TRUE(styles.createDirectory());
        auto const pop = styles.getChildFile("Pop.sty");
        auto const other = styles.getChildFile("Other.sty");
        testing_support::writePadStyle(pop, { { "Main A", 100 } }, 1);
        testing_support::writePadStyle(other, { { "Main B", 101 } }, 1);
        auto playing = [&] { return app.m_rig->preset().m_pStyle; };
        app.makeMain();
        testing_support::pumpMessages(20);

        auto* editor = vantelo::ui::StyleEditorComponent::instance();
        ASSERT_NE(editor, nullptr) << "the main window makes the style editor";
        auto const edited = std::make_shared<Style>();
        ASSERT_TRUE(edited->read(pop, nullptr));
        ASSERT_NE(editor->openStyle(edited), nullptr);
        testing_support::pumpMessages(20);

        StyleTreeComponent::setStyle(other, {});
        ASSERT_NE(playing(), nullptr);
        EXPECT_EQ(playing()->m_file, other) << "a file the editor does not hold is read";
        EXPECT_NE(playing(), edited);

        StyleTreeComponent::setStyle(pop, {});
        EXPECT_EQ(playing(), edited) << "the editor's own object, not a read of the file";
    }
    EXPECT_EQ(vantelo::ui::IExplorerHost::instance(), nullptr) << "the host leaves with the main window";
}
} // namespace main_explorer_host_test
} // namespace
