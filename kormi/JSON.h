#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
namespace crypto
{
class AESStreamHandler;
}

/*  Reads and parses a JSON file, through the protected-file layer with the given
    handler (null reads plain files and passes a protected header through as bytes).
    On failure logs at critical level "Failed to read {0}: {1}" or
    "Failed to read {0}: JSON parsing has failed" and returns a void value. The top
    level must be an object or an array.
*/
juce::var readJSON(juce::File const& file, crypto::AESStreamHandler* handler = nullptr);

/*  Writes value as JSON text (UTF-8, JUCE's multi-line format; void is written as
    null), protected when a handler is given. The text goes to a temporary file beside
    the target that then replaces it, so a failed write leaves the old file intact.
    On failure logs at critical level "Failed to write {0}: {1}" and returns false.
*/
bool writeJSON(juce::File const& file, juce::var const& value, crypto::AESStreamHandler* handler = nullptr);
} // namespace kormi
