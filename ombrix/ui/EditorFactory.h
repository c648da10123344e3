#pragma once

#include "ombrix/ui/skin.h"

namespace juce
{
class AudioProcessorEditor;
} // namespace juce

namespace ombrix
{
class PluginProcessor;
} // namespace ombrix

namespace ombrix::ui
{
/** The process-wide skin, created the first time an editor is asked for. Message thread. */
skin& editorSkin();

/** What the host's request for an editor runs: the skin is created if needed and
    "skins/default.xml" under the library's working folder is read when it exists and
    is not the file read last (so at most once per process), then the editor is made.
    Null while the plug-in has no editor window of its own: the processor then shows
    its placeholder. Message thread. */
juce::AudioProcessorEditor* createEditor(PluginProcessor& processor);

/** Sets createEditor as the library's editor factory, and what the sampler's editor
    shows of the engine: the compressor's editor and the stored zoom (lib::Hooks). */
void registerEditorFactory();
} // namespace ombrix::ui
