#pragma once

namespace kormi::dsp
{
/*  Gives the built-in effects their editors (EffectProcessor::m_editorFactory_S): the
    equaliser its own, with the response graph (EqEditor), every other effect the generic
    editor. The application's views call it at start-up, a plug-in that shows the effects
    when it is loaded. Idempotent; message thread.
*/
void installEffectEditors();
} // namespace kormi::dsp
