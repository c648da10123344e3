#pragma once

namespace vantelo::ui
{
/*  Lets the engine's plug-ins open their views, which live here with the views: the
    plug-ins' windows (PluginWindow), the MIDI device instrument's editor, the built-in
    effects' editors and the Vexa compressor's. The main window calls it when it is
    made, before anything opens a plug-in's window. Idempotent; message thread.
*/
void installPluginEditors();
} // namespace vantelo::ui
