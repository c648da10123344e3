// Time-signature text ("n/d") as section definitions and files hold it.
#include "FuzzSupport.h"

#include "kormi/midi/TimeSignature.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    // 255/128 and 1/2 sit on the bounds checked in testOneInput, while 0/0 lies outside them.
    kormi::midi::TimeSignature const signatures[] = { { 4, 4 },     { 3, 4 }, { 6, 8 }, { 12, 16 },
                                                      { 255, 128 }, { 1, 2 }, { 0, 0 } };
    int n = 0;
    for (auto const& s : signatures)
        seeds.add("signature" + juce::String(n++), s.toString());
    seeds.add("spaced", juce::String(" 7 / 8 "));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);
    // A known value set beforehand shows whether a failed parse has written to either field.
    kormi::midi::TimeSignature signature { 5, 16 };
    if (!signature.parse(text))
    {
        check(signature == kormi::midi::TimeSignature(5, 16), "a failed parse changed the signature");
        return;
    }
    check(signature.m_numerator >= 1 && signature.m_numerator <= 255, "numerator out of range");
    // Accepted denominators are thus 2, 4, 8 and so on up to 128; text such as 4/1 or 4/12 must
    // have been refused.
    check(signature.m_denominator >= 2 && signature.m_denominator <= 128 && juce::isPowerOfTwo(signature.m_denominator),
          "denominator out of range");
    kormi::midi::TimeSignature again;
    // Compares values, not text, so an accepted input may be spelled differently from what
    // toString() gives.
    check(again.parse(signature.toString()) && again == signature, "the written signature does not read back");
}
