#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  The project's one reader of JSON text into juce::var (parseJSON, parseJSONValue and
    readJSON call it; nothing else parses JSON into a var). Its own grammar decides what
    a string, a number and a nesting level are, and it keeps the form JUCE's writer and
    parser have always given our files:

    - strings in double quotes, or single quotes for values (not keys); any character
      but the closing quote, raw control characters included; the escapes \" \' \\ \/
      \a \b \f \n \r \t and \uXXXX, any other escaped character standing for itself.
      An escaped UTF-16 surrogate pair is the one character; a lone escaped surrogate
      is U+FFFD (counted in Outcome::loneSurrogates); \u0000 is refused. Keys are not empty.
    - numbers: an optional '-' (white space may follow it), then digits (leading zeros
      allowed), then an optional fraction and exponent. Without a fraction or exponent
      the number is an int, or an int64 when its magnitude is 2^31 or more; else a
      double read by JUCE's conversion. An integer part beyond an int64's range or an
      exponent of more than 9 digits (leading zeros aside) is refused.
    - true, false, null; trailing commas before ']' and '}'; white space is the six ASCII
      white-space characters. Text after the top value is ignored; empty text gives void.
    - at most maxDepth levels of arrays and objects; deeper text is refused at the first
      level too many, never recursed into: the reader keeps its own stack.
    A repeated key keeps its first place and takes the last value.

    The text is read as well-formed UTF-8 (bytes that are not become U+FFFD first), so
    every string read is well-formed UTF-8. Any thread; no shared state.
*/
class JSONReader
{
public:
    enum class Top
    {
        ObjectOrArray, // anything else at the top is refused
        AnyValue
    };

    /** Why a text was refused. */
    enum class Refusal
    {
        None,
        Syntax, // malformed: the message is "<line>:<column>: error: <what>"
        TooDeep, // "JSON nested deeper than <maxDepth> levels"
        Number // "JSON number out of range: <number>"
    };

    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        Refusal refusal = Refusal::None;
        int loneSurrogates = 0; // escaped surrogates read as U+FFFD
        int firstLoneSurrogate = 0; // the first of them, e.g. 0xdc00
    };

    /** Reads text into out; on refusal out is void. */
    static Outcome read(juce::String const& text, juce::var& out, Top top, int maxDepth);
};
} // namespace kormi
