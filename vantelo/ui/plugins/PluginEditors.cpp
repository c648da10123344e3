/*
 * Forwards to four install functions and keeps no state; whether a repeated call does no harm
 * therefore rests on each of them.
 */
#include "vantelo/ui/plugins/PluginEditors.h"

#include "kormi/ui/dsp/EffectEditors.h"
#include "vantelo/ui/mixer/MidiInstrumentEditor.h"
#include "vantelo/ui/plugins/PluginWindow.h"
#include "vxc/ui/VexaCompressorEditor.h"

namespace vantelo::ui
{
void installPluginEditors()
{
    PluginWindow::install();
    MidiInstrument::Editor::install();
    kormi::dsp::installEffectEditors();
    VexaCompressorEditor::install();
}
} // namespace vantelo::ui
