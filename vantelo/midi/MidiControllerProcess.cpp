#include "vantelo/midi/MidiControllerFunctional.h"

namespace vantelo
{
// What each function does comes with the function processing.
void MidiController::Functional::process(int, int) {}
} // namespace vantelo
