#pragma once

namespace vantelo
{
class Style;

/*  Gives every track of a foreign style (one read from a file without our own
    chunk) its instrument through the General MIDI map chosen in option 30
    ("lib::gm_map_directory"), from the bank select and program change the track
    makes first (program 0 when it makes none):
    - the empty option, "Default Soundfont": the General MIDI SoundFont
      "soundfonts/FluidR3 GM.sf2" of the user folder (else the SoundFont list's
      default), at bank 0 and the program, or bank 128 for a drum track (one whose
      channel entry sends it to a rhythm destination, or channel 10 without an
      entry);
    - the name of a folder of "GM Maps": the map's program file of that program, or
      its "Percussion.json" for a drum track.
    The track's own events filter then lets no bank select or program change of the
    file through, so the map's choice stays. When every track found its instrument
    the style's m_unmappableInstruments mark is cleared. Tracks keep what they have
    when nothing is found (another map choice, a missing file or SoundFont).

    The application installs it as Style::m_foreignInstrumentResolver. Message thread.
*/
void resolveForeignInstruments(Style& style);
} // namespace vantelo
