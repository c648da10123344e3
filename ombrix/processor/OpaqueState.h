#pragma once

#include "ombrix/Processor.h"

namespace ombrix
{
/*  A processor that wraps an effect whose state is one opaque block (the equaliser,
    the compressor). Until those effects are built here the block is kept byte for
    byte: read stores it, write gives it back unchanged, and audio passes through.
    Payload: u32 flags, u32 n, n bytes; no parameter lists.
*/
class OpaqueStateProcessor : public Processor
{
public:
    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    bool isGhost() const override { return false; }
    void process(Contexter*, juce::AudioBuffer<float>&, int) override {}

    void write(juce::OutputStream&) const override;
    /** A block that runs past the stream throws "Truncated chunk {id}". */
    void read(juce::InputStream&, int version) override;

    juce::MemoryBlock const& stateBlock() const noexcept { return m_state; }
    void setStateBlock(juce::MemoryBlock const& block) { m_state = block; }

private:
    juce::MemoryBlock m_state;
};

/** The six-band equaliser (chunk "EQXX", class 5); a placeholder keeping its state. */
class Processor::EQ : public OpaqueStateProcessor
{
public:
    EQ() { m_name = "EQ"; }
    juce::String chunkId() const override { return "EQXX"; }
    int getClass() const override { return EQClass; }
};

/** The compressor (chunk "VXCX", class 6); a placeholder keeping its state. */
class Processor::Compressor : public OpaqueStateProcessor
{
public:
    Compressor() { m_name = "Compressor"; }
    juce::String chunkId() const override { return "VXCX"; }
    int getClass() const override { return CompressorClass; }
};
} // namespace ombrix
