#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantelo::ui
{
/*  Colours song text for the code editor. Not a YAML parser: eight kinds of tokens
    by a few character rules; a chord symbol (Chord::parse2) counts as a chord only
    when its duration in brackets follows. While it colours, it collects the names
    of the inline list after a "segments" key. Message thread only.
*/
class YamlTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_identifier = 0,
        tokenType_error,
        tokenType_comment,
        tokenType_key,
        tokenType_bracket,
        tokenType_number,
        tokenType_string,
        tokenType_chord
    };

    static constexpr int MAX_CHORD_LENGTH = 16;

    ~YamlTokeniser() override = default;

    int readNextToken(juce::CodeDocument::Iterator& it) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** Rebuilds the segment names from a copy of the iterator standing after a "segments" key. */
    void updateSegments(juce::CodeDocument::Iterator it);

    /*  The segment names of a whole text, by the same rules as a colouring pass from
        its start (the last "segments" key wins).
    */
    static juce::StringArray segmentsOf(juce::String const& text);

    /** The names found in the last colouring pass, in first-seen order, without duplicates. */
    juce::StringArray m_segments;
};
} // namespace vantelo::ui
