#include "vantelo/midi/MidiControllerOutput.h"

namespace vantelo
{
// The LED logic comes with the function processing; until then the output only binds.

MidiController::Output::Output(MidiEngine::Device* device, Functional* functional)
    : m_pDevice(device), m_pFunctional(functional)
{
}

void MidiController::Output::on(int, int, bool) {}

void MidiController::Output::off(int, int, bool) {}

void MidiController::Output::reset() {}

MidiController::Output::AntiSpam::AntiSpam(Output* output, int& position) : m_pOutput(output), m_pPosition(position)
{
    ++m_instances;
}

MidiController::Output::AntiSpam::~AntiSpam()
{
    --m_instances;
}

void MidiController::Output::AntiSpam::finalize(Output*) {}

void MidiController::volatileFlash(int) {}
} // namespace vantelo
