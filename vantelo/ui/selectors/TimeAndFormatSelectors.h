#pragma once

#include "kormi/midi/TimeSignature.h"
#include "kormi/ui/MenuBox.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The small drop-down selectors of the dialogs: time signature, tempo, resolution,
    audio format and sample rate. Each constructor installs its own menu builder and
    choice handler as the box's m_menuProvider and m_onResult; an owner may put its own
    handler in m_onResult instead (it then applies the choice itself). A chosen id 0
    means the menu was dismissed and changes nothing; -1 is "Inherit Style" where
    offered. None reports a change: the owner reads the selector when it applies.
    Message thread only.
*/

/** Shown where the value comes from the parent style. */
inline constexpr char const* INHERIT_STYLE = "Inherit Style";

/** Keeps its value as the shown text: "n/d" or "Inherit Style". Starts on 4/4. */
class SelectTimeSignatureComponent : public kormi::ui::MenuBox
{
public:
    SelectTimeSignatureComponent();

    /** "Inherit Style" when either part is 0, else "n/d". */
    void setTimeSignature(kormi::midi::TimeSignature const& ts);
    /** 2/4, 3/4, 4/4, 2/2, 6/8, 9/8, 12/8 with ids n * 10 + d; then "Inherit Style" (-1) when allowed. */
    std::shared_ptr<juce::PopupMenu> getTimeSignatureMenu() const;
    void onSelectTimeSignature(int id);

    bool m_allowInherit = false;
};

/** Keeps its value as the shown text: the tempo in decimal or "Inherit Style". Starts on "120". */
class SelectTempoComponent : public kormi::ui::MenuBox
{
public:
    SelectTempoComponent();

    /** 60 to 180 in steps of 20, each its own id; then "Inherit Style" (-1) when allowed. */
    std::shared_ptr<juce::PopupMenu> getTempoMenu() const;
    void onSelectTempo(int id);

    bool m_allowInherit = false;
};

/** Pulses per quarter note, in m_ppq; starts on 768. */
class SelectPPQComponent : public kormi::ui::MenuBox
{
public:
    SelectPPQComponent();

    /** 192, 384, 768, 1536, 3072, each its own id. */
    std::shared_ptr<juce::PopupMenu> getPPQMenu() const;
    void onSelectPPQ(int id);

    int m_ppq = 768;
};

/*  The audio formats of recordings and renders: Ogg-Vorbis, FLAC, WAV, AIFF, in that
    order. Starts on the format whose first extension is the text of the recordings
    format setting (option 14), showing its name; on none of them, on index 0 with
    no text. The owner takes m_formats[m_selected].
*/
class SelectAudioFormatComponent : public kormi::ui::MenuBox
{
public:
    SelectAudioFormatComponent();

    /** One item per format, id index + 1, its format name. */
    std::shared_ptr<juce::PopupMenu> getAudioFormatMenu() const;
    void onSelectAudioFormat(int id);
    /** The chosen format. */
    std::shared_ptr<juce::AudioFormat> const& selectedFormat() const { return m_formats[(size_t) m_selected]; }

    std::vector<std::shared_ptr<juce::AudioFormat>> m_formats;
    int m_selected = 0;
};

/*  A sample rate the current audio device offers, in m_sampleRate (Hz), set by the
    owner with setSampleRate.
*/
class SelectSampleRateComponent : public kormi::ui::MenuBox
{
public:
    static constexpr char const* NO_DEVICE = "(No Audio Device)";

    SelectSampleRateComponent();

    /** Keeps the rate and shows it truncated, as "48000 Hz". */
    void setSampleRate(double const& rate);
    /*  The device's rates in its order, id and caption the rate truncated ("44100 Hz");
        without a current device, the one disabled item "(No Audio Device)" (id 1).
    */
    std::shared_ptr<juce::PopupMenu> getSampleRateMenu() const;
    void onSelectSampleRate(int id);

    double m_sampleRate = 0.0;
};
} // namespace vantelo::ui
