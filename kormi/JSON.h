#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
namespace crypto
{
class AESStreamHandler;
} // namespace crypto

/*  Reads and parses a JSON file, through the protected-file layer with the given
    handler (null reads plain files and passes a protected header through as bytes).
    On failure logs at critical level "Failed to read {0}: {1}" (the stream's error, or
    the limit the text passed, as parseJSON words it) or "Failed to read {0}: JSON parsing
    has failed" and returns a void value. The top level must be an object or an array.
*/
juce::var readJSON(juce::File const& file, crypto::AESStreamHandler* handler = nullptr);

/** The deepest nesting of arrays and objects that JSON from a file or a peer may have. */
constexpr int maxJSONDepth = 128;

/*  Parses JSON text that came from a file or a peer with the project's one reader
    (kormi::JSONReader, whose header gives the grammar). The top level must be an object
    or an array; empty text gives a void value. On failure `out` is left void and the
    result says why: "JSON nested deeper than 128 levels", "JSON number out of range:
    <number>" (an integer part beyond an int64's range, an exponent of more than 9
    digits), or "<line>:<column>: error: <what>" for malformed text. Bytes of the text
    that are not UTF-8 are read as U+FFFD (kormi::wellFormed).

    Every Unicode character survives: an escaped UTF-16 surrogate pair ("\ud83c\udfb9",
    as JSON writers, JUCE's included, write a character past U+FFFF) is read as the one
    character, and a lone escaped surrogate as U+FFFD, logged at warning level as
    "<source>: a lone UTF-16 surrogate \uXXXX in a string is read as U+FFFD" (source
    names the text's file; "JSON text" when empty).
*/
juce::Result parseJSON(juce::String const& text, juce::var& out, juce::String const& source = {});

/** parseJSON for text whose top level may also be a plain value (a string, a number,
    true, false or null). */
juce::Result parseJSONValue(juce::String const& text, juce::var& out, juce::String const& source = {});

/*  The project's one JSON writer, in JUCE's format (multi-line unless allOnOneLine; every
    character past ASCII escaped, one past U+FFFF as its UTF-16 surrogate pair, which
    parseJSON joins again; non-finite numbers written as null).
*/
juce::String toJSON(juce::var const& value, bool allOnOneLine = false);
void writeJSONToStream(juce::OutputStream& out, juce::var const& value, bool allOnOneLine = false);

/*  A JSON number (or bool) as an integer: a double is cut toward zero and clamped to
    the type's range, NaN and anything that is not a number give fallback. Casting a
    var holding 1e300 straight to int is undefined; values from a file go through here.
*/
int jsonInt(juce::var const& value, int fallback) noexcept;
juce::int64 jsonInt64(juce::var const& value, juce::int64 fallback) noexcept;

/*  A JSON value that must be an integer of an int's range, checked before it becomes
    one: an int, a bool, an int64 or a double within that range (a double's fraction is
    cut toward zero), a numeric string as juce::var reads it. A number outside an int's
    range (1e999, 3e9, NaN) is refused: logged at warning level as
    "JSON number out of range for <what>: <number>" and fallback returned, as it is
    for void and for anything that is not a number.
*/
int jsonIntChecked(juce::var const& value, int fallback, char const* what);

/*  Writes value as JSON text (UTF-8, JUCE's multi-line format; void is written as
    null), protected when a handler is given. The text goes to a temporary file beside
    the target that then replaces it, so a failed write leaves the old file intact.
    On failure logs at critical level "Failed to write {0}: {1}" and returns false.
*/
bool writeJSON(juce::File const& file, juce::var const& value, crypto::AESStreamHandler* handler = nullptr);
} // namespace kormi
