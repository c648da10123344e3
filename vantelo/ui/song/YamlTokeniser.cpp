/*
 * Splits song text into coloured tokens, one per call, and picks up the segment names on the way.
 * The first character after white space decides which branch of readNextToken reads the token. A
 * word starting with "segments" makes it read ahead on a copy of the iterator, so the list itself
 * is still coloured token by token afterwards. The names are state kept between calls: cleared at
 * position 0 and rebuilt at each such word. segmentsOf drives the same loop over a private
 * document.
 */
#include "vantelo/ui/song/YamlTokeniser.h"

#include "vantelo/music/Chord.h"
#include "vantelo/music/Scale.h"

namespace vantelo::ui
{
namespace
{
namespace yaml_tokens
{
// Must not be less than MAX_CHORD_LENGTH: a word of up to 16 characters then reaches the chord
// parser whole, while a very long word costs no more than 20 stored characters.
constexpr int KEPT_CHARACTERS = 20;

/*  A letter, outside ASCII as well: the C library's classes depend on the locale, so
    a character beyond ASCII counts unless it is a space, Latin-1 punctuation or a sign,
    or general punctuation.
*/
bool isLetter(juce::juce_wchar c)
{
    if (c < 128)
        return juce::CharacterFunctions::isLetter(c);
    // For example 0xE9 (e with acute) passes, while 0xD7 and 0xF7, the multiplication and division
    // signs among the Latin-1 letters, need their own tests.
    return !juce::CharacterFunctions::isWhitespace(c) && !(c >= 0xA0 && c <= 0xBF) && c != 0xD7 && c != 0xF7
           && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000 && c != 0xFEFF;
}

bool isIdentifierStart(juce::juce_wchar c)
{
    return isLetter(c) || c == '_' || c == '@';
}

bool isIdentifierPart(juce::juce_wchar c)
{
    // '#' and '/' keep symbols such as F#m or C/G in one word. ':' is accepted so that the word
    // loop sees it and can end the word as a key.
    return isLetter(c) || juce::CharacterFunctions::isDigit(c) || c == '#' || c == '/' || c == ':' || c == '@'
           || c == '_';
}

void addName(juce::StringArray& names, juce::String const& name)
{
    if (name.isNotEmpty() && !names.contains(name))
        names.add(name);
}
} // namespace yaml_tokens
} // namespace

int YamlTokeniser::readNextToken(juce::CodeDocument::Iterator& it)
{
    using namespace yaml_tokens;
    // A pass that resumes further down does not clear the names, so they survive a partial
    // recolouring.
    if (it.getPosition() == 0)
        m_segments.clear();
    it.skipWhitespace();
    auto const c = it.peekNextChar();
    switch (c)
    {
        case '"':
        case '\'':
        {
            it.skip();
            for (;;)
            {
                // nextChar gives 0 at the end of the text, so an unclosed string runs to the end
                // instead of looping forever.
                auto const next = it.nextChar();
                if (next == 0 || next == c)
                    break;
                // Skips the escaped character, so an escaped quote does not end the string.
                if (next == '\\')
                    it.skip();
            }
            return tokenType_string;
        }
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}': it.skip(); return tokenType_bracket;
        case ',': it.skip(); return tokenType_key;
        case '/':
        case '\\': it.skip(); return tokenType_identifier;
        case '#':
        {
            // Read before the skip, which would make '#' itself the previous character.
            auto const before = it.peekPreviousChar();
            it.skip();
            if (it.getPosition() == 1 || before == '\n' || before == ' ')
            {
                // The rest of the line with its line break.
                for (auto next = it.nextChar(); next != 0 && next != '\n'; next = it.nextChar())
                {
                }
                return tokenType_comment;
            }
            return tokenType_identifier;
        }
        default: break;
    }
    if (c == '+' || c == '-' || c == '.' || juce::CharacterFunctions::isDigit(c))
    {
        auto const start = it;
        using F = juce::CppTokeniserFunctions;
        // The float reader comes first and refuses a number without point or exponent. Were the
        // decimal reader first, "1.5" would be cut after the "1".
        for (auto* reader :
             { &F::parseFloatLiteral<juce::CodeDocument::Iterator>, &F::parseHexLiteral<juce::CodeDocument::Iterator>,
               &F::parseOctalLiteral<juce::CodeDocument::Iterator>,
               &F::parseDecimalLiteral<juce::CodeDocument::Iterator> })
        {
            if (reader(it))
                return tokenType_number;
            // A reader that fails may already have moved the iterator, so the next one starts
            // again from the saved place.
            it = start;
        }
        // A sign or point that begins no number still has to be consumed, or the caller would get
        // no further.
        it.skip();
        return tokenType_identifier;
    }
    if (!isIdentifierStart(c))
    {
        it.skip();
        return tokenType_error;
    }

    juce::String kept;
    int count = 0;
    for (;;)
    {
        auto const next = it.peekNextChar();
        if (next == 0 || !isIdentifierPart(next))
            break;
        it.skip();
        if (next == ':')
        {
            // This is a prefix test, so a longer key that begins with "segments" rebuilds the
            // names too. The iterator stands after the colon here.
            if (count >= 8 && kept.startsWith("segments"))
                updateSegments(it);
            return tokenType_key;
        }
        if (count < KEPT_CHARACTERS)
            kept << juce::String::charToString(next);
        // Counts past the stored characters, so the length test below sees the real length of the
        // word.
        ++count;
    }
    if (count >= 8 && kept.startsWith("segments"))
        updateSegments(it);
    if (count > MAX_CHORD_LENGTH)
        return tokenType_identifier;
    Chord chord(Note(), Scale::find(""));
    // The word loop stops at '(', so the bracket must follow directly: "Am(" can be a chord, "Am
    // (" is an identifier.
    return chord.parse2(kept) && it.peekNextChar() == '(' ? tokenType_chord : tokenType_identifier;
}

void YamlTokeniser::updateSegments(juce::CodeDocument::Iterator it)
{
    // Cleared before the search for the list, so a key without an inline list leaves no names from
    // an earlier one.
    m_segments.clear();
    auto c = it.nextChar();
    while (c != 0 && c != '[')
    {
        c = it.nextChar();
        // A colon before any '[' belongs to the next key, whose list must not be taken for this
        // one.
        if (c == ':')
            return; // no inline list after the key
    }
    if (c == 0)
        return;
    juce::String name;
    bool comment = false;
    for (c = it.nextChar(); c != 0 && c != ']'; c = it.nextChar())
    {
        if (c == ' ')
            continue;
        if (c == ',')
        {
            // With [A, B, A] the commas add A and B, and the call after the loop finds A already
            // there: the result is A, B.
            yaml_tokens::addName(m_segments, name);
            name.clear();
            continue;
        }
        if (c == '#')
        {
            comment = true;
            continue;
        }
        if (comment)
        {
            if (c == '\n')
                comment = false;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        name << juce::String::charToString(c);
    }
    // The last name has no comma after it. An empty list or a trailing comma leaves an empty name,
    // which addName ignores.
    yaml_tokens::addName(m_segments, name);
}

juce::StringArray YamlTokeniser::segmentsOf(juce::String const& text)
{
    juce::CodeDocument document;
    document.replaceAllContent(text);
    YamlTokeniser tokeniser;
    juce::CodeDocument::Iterator it(document);
    // Ends because each call consumes at least one character or reaches the end of the text.
    while (!it.isEOF())
        tokeniser.readNextToken(it);
    return tokeniser.m_segments;
}

juce::CodeEditorComponent::ColourScheme YamlTokeniser::getDefaultColourScheme()
{
    struct Type
    {
        char const* name;
        juce::uint32 colour;
    };
    // The order must match TokenType: the editor uses the token number as an index into the
    // scheme, so tokenType_chord (7) takes the eighth entry.
    static Type const types[] = {
        { "Identifier", 0xFFFAFAFA }, { "Error", 0xFFDC0000 },  { "Comment", 0xFFA9DC76 }, { "Key", 0xFF78DCE8 },
        { "Bracket", 0xFFAB9DF2 },    { "Number", 0xFFFBD05F }, { "String", 0xFFE6DB74 },  { "Chord", 0xFFFF6188 },
    };
    juce::CodeEditorComponent::ColourScheme scheme;
    for (auto const& t : types)
        scheme.set(t.name, juce::Colour(t.colour));
    return scheme;
}
} // namespace vantelo::ui
