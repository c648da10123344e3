/*
 * Makes the sampler's editors and the skin they share, and hooks both into the library.
 * registerEditorFactory() has to run first for the library to reach createEditor().
 */
#include "ombrix/ui/EditorFactory.h"

#include "ombrix/Ombrix.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/zsf.h"
#include "vxc/ui/VexaCompressorEditor.h"

namespace ombrix::ui
{
skin& editorSkin()
{
    static skin theSkin;
    return theSkin;
}

juce::AudioProcessorEditor* createEditor(PluginProcessor& processor)
{
    auto& palette = editorSkin();
    // Without a library there is no folder to read from: the skin stays as it is and the editor is
    // still made.
    if (auto* library = lib::instance())
    {
        auto const file = library->m_workingDirectory.getChildFile("skins/default.xml");
        bool const readBefore = palette.lastPath().isNotEmpty() && juce::File(palette.lastPath()) == file;
        if (file.existsAsFile() && !readBefore)
            palette.read(file);
    }
    return new PluginEditor(processor);
}

void registerEditorFactory()
{
    lib::editorFactory() = [](PluginProcessor& processor) { return createEditor(processor); };
    // The compressors' editors sit inside the sampler's.
    VexaCompressorEditor::install();
    // Percent to factor: 150 becomes 1.5.
    lib::hooks().applyZoom = [](int percent) { kormi::ui::zsf::setUser(static_cast<float>(percent) / 100.0f); };
}
} // namespace ombrix::ui
