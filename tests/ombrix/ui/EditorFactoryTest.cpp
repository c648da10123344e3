#include "ombrix/ui/EditorFactory.h"

#include "ombrix/Ombrix.h"
#include "ombrix/PluginProcessor.h"
#include "vxc/VexaCompressorProcessor.h"

#include "../PluginKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace editor_factory_test
{
/** A processor in a temporary home; the factory is put back as it was. */
class EditorFactory : public ombrix_testing::PluginFixture
{
protected:
    ~EditorFactory() override { ombrix::lib::editorFactory() = nullptr; }

    void writeSkin(juce::String const& argb)
    {
        auto const file = workingFolder().getChildFile("skins/default.xml");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("<skin><c id=\"window_background\" value=\"#" + argb + "\"/></skin>"));
    }

    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        return std::unique_ptr<juce::AudioProcessorEditor>(processor->createEditor());
    }
};

TEST_F(EditorFactory, WithoutAFactoryThePlaceholderShows)
{
    ombrix::lib::editorFactory() = nullptr;
    auto editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 480, 240));

    // A factory is asked first; its editor is the one shown.
    juce::AudioProcessorEditor* made = nullptr;
    ombrix::lib::editorFactory() = [&made](ombrix::PluginProcessor& p) {
        made = new juce::GenericAudioProcessorEditor(p);
        return made;
    };
    auto asked = openEditor();
    EXPECT_EQ(asked.get(), made);
}

// The plug-in's entry point registers the views: the sampler's editor, the editor of the
// compressors inside it and the zoom the settings apply. Each is unset before.
TEST_F(EditorFactory, TheEntryPointsRegistrationFillsEveryViewHook)
{
    ombrix::lib::editorFactory() = nullptr;
    VexaCompressorProcessor::m_editorFactory_S = nullptr;
    ombrix::lib::hooks().applyZoom = nullptr;
    ombrix::ui::registerEditorFactory();
    EXPECT_TRUE(ombrix::lib::editorFactory()) << "the sampler's editor";
    EXPECT_TRUE(VexaCompressorProcessor::m_editorFactory_S) << "the compressors' editor";
    EXPECT_TRUE(ombrix::lib::hooks().applyZoom) << "the zoom";
}

TEST_F(EditorFactory, SkinFileIsReadOncePerProcess)
{
    ombrix::ui::registerEditorFactory();
    writeSkin("102030");
    ASSERT_TRUE(workingFolder() == ombrix::lib::instance()->m_workingDirectory);

    auto first = openEditor();
    ASSERT_NE(first, nullptr); // no editor window yet: the placeholder
    EXPECT_EQ(ombrix::ui::editorSkin().window_background.getARGB(), 0xFF102030u);
    first.reset();

    writeSkin("405060"); // edits reach only a new process
    auto second = openEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ombrix::ui::editorSkin().window_background.getARGB(), 0xFF102030u);
}
} // namespace editor_factory_test
} // namespace
