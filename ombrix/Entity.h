#pragma once

#include "ombrix/FlexArray.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix
{
class Context;
class Contexter;
class Modulator;
class NotificationQueue;

/*  The base of every editable object of a sampler instrument: instrument, layers,
    chains, processors and modulators.

    An entity owns two ordered parameter lists (int and float) whose ids equal their
    positions, a flags word (bit 0 bypass, bit 1 the chain's trigger flag), the
    modulators that act on its parameters (kept sorted by class) and a list of
    listeners it does not own.

    Threads: structure (parameters, modulators, listeners) changes on the message
    thread under the instrument's edit lock. Parameter values are plain fields read by
    the audio thread every block and written by the message thread (edits) and by the
    audio thread (controllers). Listeners are always called on the message thread: the
    audio thread passes juce::sendNotificationAsync, which goes through a preallocated
    lock-free queue drained by a message-thread timer; a message whose entity has been
    deleted meanwhile does nothing.
*/
class Entity
{
public:
    /** One typed parameter; id equals its position in the entity's list. */
    template <typename T>
    struct Parameter
    {
        /** Float kinds; the numbers are fixed across the system (editors and modulators
            pass them). Int parameters use 1, 11 (Choice) and 15 (numbers, bit sets). */
        enum Type
        {
            Plain = 0,
            Linear = 1,
            Intensity = 2,
            Gain = 3,
            Frequency = 4,
            Rate = 5,
            Factor = 6,
            Time = 7,
            ShortTime = 8,
            GlideTime = 9,
            Curve = 10,
            Choice = 11,
            Semitones = 12,
            FineSemitones = 13,
            NoteNumber = 14,
            Number = 15
        };

        /** Bounds pre-splatted in four lanes, written when a note starts. */
        struct ModulationCache
        {
            alignas(16) float minimum[4] {};
            alignas(16) float maximum[4] {};
            alignas(16) float value[4] {};
            alignas(16) float inverseValue[4] {};
            alignas(16) float inverseRange[4] {};
            alignas(16) float largestDistance[4] {};
        };

        int type = 0;
        unsigned id = 0;
        juce::String name;
        int sinceVersion = 1;
        T value {};
        T defaultValue {};
        T minimum {};
        T maximum {};
        T step {};
        int controller = -1;
        std::optional<float> skew;
        bool visible = true;
        mutable ModulationCache modulationCache;

        /** The value a MIDI controller value 0..127 maps to over the (skewed) range. */
        T valueForController(int controllerValue) const;

        /** Rewrites the modulation cache from the current minimum, maximum and value. */
        void refreshModulationCache() const;
    };

    /** Called on the message thread only. */
    class Listener
    {
    public:
        virtual void onParameterChanged(Entity*, Parameter<int>*) = 0;
        virtual void onParameterChanged(Entity*, Parameter<float>*) = 0;
        virtual void onBypassChanged(Entity*, bool) = 0;
        virtual ~Listener() = default;
    };

    /** One parameter of one entity; exactly one of the two parameter pointers is set. */
    struct ParameterVar
    {
        Entity* entity = nullptr;
        Parameter<float>* floatParameter = nullptr;
        Parameter<int>* intParameter = nullptr;
    };

    class Defaults;

    Entity();
    virtual ~Entity();

    // 2..7
    virtual bool requiresContext() const = 0;
    virtual Context* createContext() = 0;
    virtual juce::String chunkId() const = 0;
    virtual bool isGhost() const = 0;
    virtual juce::String const& name() const { return m_name; }
    virtual juce::String const& uniqueId() const { return m_uniqueId; }

    // 8, 9: the base stores the rate and size, or forgets them.
    virtual void prepareToPlay(double sampleRate, int blockSize);
    virtual void releaseResources();

    // 10..13: texts of values. floatParameterFromString gives nothing for a text that
    // does not begin with a number (the caller keeps the value and reports it).
    virtual juce::String intParameterToString(int type, int index, int value) const;
    virtual int intParameterFromString(int type, int index, juce::String const& text) const;
    virtual juce::String floatParameterToString(int type, int index, float value, bool scaleUnits) const;
    virtual std::optional<float> floatParameterFromString(int type, int index, juce::String const& text) const;

    // 14, 15: hooks after a value change, before listeners hear of it.
    virtual void parameterChanged(Parameter<int>*) {}
    virtual void parameterChanged(Parameter<float>*) {}

    // 16, 17: the entity state payload; read takes the version of the enclosing file.
    virtual void write(juce::OutputStream&) const;
    virtual void read(juce::InputStream&, int version);

    // 18, 19
    virtual void modulatedRange(Parameter<float> const* parameter, float& low, float& high) const;
    virtual bool canModulateParameter(int /*modulatorClass*/, int /*parameterId*/) const { return true; }

    // 20, 21: how a modulator's values fold into this entity's parameter (see Modulator).
    virtual void adaptToMultipliers(int modulatorClass, Parameter<float> const* parameter, float intensity,
                                    FlexArray const& in, FlexArray& out) const;

    /** A one-value modulator's last multiplier and the factor a fold made of it: kept per
        voice by a modulator whose multiplier stays the same for a note. */
    struct FactorMemo
    {
        std::uint32_t multiplierBits = 0;
        bool valid = false;
        float factor = 0.0f;
    };
    /** Where adaptToMultipliers with the single value m only multiplies every value of out
        by a factor worked out from m, does exactly that and returns true, working the
        factor out only when memo does not already hold it for m; otherwise returns false
        and leaves out (the caller then folds through adaptToMultipliers). */
    virtual bool foldFactorOf(int /*modulatorClass*/, Parameter<float> const* /*parameter*/, float /*m*/,
                              FactorMemo& /*memo*/, FlexArray& /*out*/) const
    {
        return false;
    }
    virtual void ADSRRanges(Parameter<float> const* parameter, float intensity, float* start, float* peak,
                            float* sustain, float* releaseStart, float* end) const;

    // 22..24
    /** Takes ownership, becomes m's owner and keeps the list sorted by class. */
    virtual void addModulator(Modulator* m);
    /** Removes m when it is in the list; deletes it when deleteIt, else the caller owns it. */
    virtual void removeModulator(Modulator* m, bool deleteIt);
    virtual void setBypass(bool bypass, juce::NotificationType notification);

    /** Appends one parameter and returns the entity, so a kind's constructor chains its
        calls; ids must be given 0, 1, 2, ... The float form takes (type, value, minimum,
        maximum, step, visible), the int form (sinceVersion, value, minimum, maximum,
        step, type). The trailing bool has no effect. */
    template <typename T>
    Entity& addParameter(unsigned id, juce::String const& name, int typeOrSinceVersion, T value, T minimum, T maximum,
                         T step, unsigned visibleOrType, bool = false);

    /** Stores a new value (unclamped) and notifies; an unchanged value does nothing. */
    void setValueOf(unsigned id, float value, juce::NotificationType notification);
    void setValueOf(unsigned id, int value, juce::NotificationType notification);

    /** Reads a float value from its text; a text that is not a number leaves the value
        and fails. Message thread. */
    juce::Result setValueFromText(unsigned id, juce::String const& text, juce::NotificationType notification);

    /** Any thread: asks for parameterChanged and the listeners of float parameter id
        on the message thread, as sendNotificationAsync does. */
    void postParameterChanged(unsigned id);

    /** Makes the calls of a change of p (parameterChanged, then the listeners unless
        muted) whether or not its value changed. Message thread. */
    void announce(Parameter<int>* p);
    void announce(Parameter<float>* p);

    /** Adds the listener when absent. */
    void addListener(Listener*);
    void removeListener(Listener*);
    std::vector<Listener*> const& listeners() const noexcept { return m_listeners; }
    void setListenersMuted(bool muted) noexcept { m_listenersMuted = muted; }
    bool listenersMuted() const noexcept { return m_listenersMuted; }

    bool isBypassed() const noexcept { return (flags & 1u) != 0; }
    void setName(juce::String const& n) { m_name = n; }

    Parameter<float>* floatParameter(unsigned id) noexcept { return id < m_floats.size() ? &m_floats[id] : nullptr; }
    Parameter<float> const* floatParameter(unsigned id) const noexcept
    {
        return id < m_floats.size() ? &m_floats[id] : nullptr;
    }
    Parameter<int>* intParameter(unsigned id) noexcept { return id < m_ints.size() ? &m_ints[id] : nullptr; }
    Parameter<int> const* intParameter(unsigned id) const noexcept
    {
        return id < m_ints.size() ? &m_ints[id] : nullptr;
    }
    float floatValue(unsigned id) const noexcept { return m_floats[id].value; }
    int intValue(unsigned id) const noexcept { return m_ints[id].value; }
    std::vector<Parameter<float>>& floatParameters() noexcept { return m_floats; }
    std::vector<Parameter<float>> const& floatParameters() const noexcept { return m_floats; }
    std::vector<Parameter<int>>& intParameters() noexcept { return m_ints; }
    std::vector<Parameter<int>> const& intParameters() const noexcept { return m_ints; }

    int numModulators() const noexcept { return static_cast<int>(m_modulators.size()); }
    Modulator* modulator(int i) const noexcept { return m_modulators[static_cast<size_t>(i)].get(); }

    /** True when every own modulator is a ghost (also with none). */
    bool modulatorsAreGhosts() const;

    /** Runs nextValues of every own modulator that is not bypassed and targets the float
        parameter id, in list order. Audio thread. */
    void modulate(Contexter* c, unsigned id, FlexArray& values, int sampleCount) const;
    /** The same through nextFirstValue: only values[0] counts afterwards. */
    void modulateFirst(Contexter* c, unsigned id, FlexArray& values, int sampleCount) const;

    /** The base entity payload reader, also used by Defaults::adapt. */
    void readEntityState(juce::InputStream&, int version);

    std::uint32_t flags = 0;
    int index = -1;
    double sampleRate = -1.0;
    int blockSize = 0;
    Entity* parent = nullptr;

protected:
    juce::String m_name;

    /** The levels of an envelope on a parameter it moves away from its value: 0, the
        peak, peak x sustain (also where the release starts), 0. Outputs may be null. */
    static void additiveRanges(float peakLevel, float* start, float* peak, float* sustain, float* releaseStart,
                               float* end);

private:
    template <typename T>
    void changeValue(Parameter<T>* p, T value, juce::NotificationType notification);
    friend class NotificationQueue;
    void notifyListeners(Parameter<int>*);
    void notifyListeners(Parameter<float>*);
    void notifyBypass(bool);
    bool isListening(Listener const*) const;

    juce::String m_uniqueId;
    std::vector<Parameter<int>> m_ints;
    std::vector<Parameter<float>> m_floats;
    std::vector<std::unique_ptr<Modulator>> m_modulators;
    std::vector<Listener*> m_listeners;
    bool m_listenersMuted = false;
    std::shared_ptr<NotificationQueue> m_spQueue;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Entity)
    JUCE_DECLARE_NON_COPYABLE(Entity)
};

template <>
Entity& Entity::addParameter<float>(unsigned, juce::String const&, int, float, float, float, float, unsigned, bool);
template <>
Entity& Entity::addParameter<int>(unsigned, juce::String const&, int, int, int, int, int, unsigned, bool);

/** Writes and reads the 4-byte little-endian fields of payloads; a read repeats until
    the four bytes are in or the stream has no more (missing bytes read as 0). */
namespace payload
{
void writeU32(juce::OutputStream&, std::uint32_t);
std::uint32_t readU32(juce::InputStream&);
inline void writeI32(juce::OutputStream& s, std::int32_t v)
{
    writeU32(s, static_cast<std::uint32_t>(v));
}
inline std::int32_t readI32(juce::InputStream& s)
{
    return static_cast<std::int32_t>(readU32(s));
}
void writeF32(juce::OutputStream&, float);
float readF32(juce::InputStream&);
} // namespace payload
} // namespace ombrix
