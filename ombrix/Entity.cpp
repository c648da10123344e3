#include "ombrix/Entity.h"

#include "ombrix/Modulator.h"
#include "ombrix/NotificationQueue.h"

#include "kormi/Highlander.h"
#include "kormi/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ombrix
{
//==============================================================================
// Parameters

namespace
{
/*  The skew juce::NormalisableRange::setSkewForCentre gives: the proportion of the
    centre maps to one half. */
float skewForCentre(double centre, double minimum, double maximum)
{
    return static_cast<float>(std::log(0.5) / std::log((centre - minimum) / (maximum - minimum)));
}

std::optional<float> skewForType(int type, float minimum, float maximum)
{
    double centre = 0.0;
    switch (type)
    {
        case Entity::Parameter<float>::Gain: centre = std::pow(10.0, -0.9); break;
        case Entity::Parameter<float>::Frequency: centre = 1500.0; break;
        case Entity::Parameter<float>::Rate: centre = 10.0; break;
        case Entity::Parameter<float>::Factor:
        case Entity::Parameter<float>::Time: centre = 2.0; break;
        case Entity::Parameter<float>::ShortTime:
        case Entity::Parameter<float>::GlideTime: centre = 0.1; break;
        case Entity::Parameter<float>::Curve: return 0.5f;
        default: return std::nullopt;
    }
    return skewForCentre(centre, minimum, maximum);
}

} // namespace

template <typename T>
T Entity::Parameter<T>::valueForController(int controllerValue) const
{
    double p = controllerValue / 127.0;
    if (skew && p > 0.0 && *skew != 1.0f)
        p = std::exp(std::log(p) / *skew);
    return static_cast<T>(minimum + (maximum - minimum) * p);
}

template <typename T>
void Entity::Parameter<T>::refreshModulationCache() const
{
    auto const lo = static_cast<float>(minimum);
    auto const hi = static_cast<float>(maximum);
    auto const v = static_cast<float>(value);
    auto const range = hi - lo;
    for (int lane = 0; lane < 4; ++lane)
    {
        modulationCache.minimum[lane] = lo;
        modulationCache.maximum[lane] = hi;
        modulationCache.value[lane] = v;
        modulationCache.inverseValue[lane] = v != 0.0f ? 1.0f / v : 0.0f;
        modulationCache.inverseRange[lane] = range != 0.0f ? 1.0f / range : 0.0f;
        modulationCache.largestDistance[lane] = std::max(hi - v, v - lo);
    }
}

template struct Entity::Parameter<int>;
template struct Entity::Parameter<float>;

//==============================================================================
// Construction, parameters and notification

Entity::Entity() : m_uniqueId(juce::Uuid().toString()), m_spQueue(HighlanderRef<NotificationQueue>::addRef())
{
    // Make the weak-reference anchor now, so the audio thread never allocates it.
    masterReference.getSharedPointer(this);
}

Entity::~Entity()
{
    m_modulators.clear();
}

template <>
Entity& Entity::addParameter<float>(unsigned id, juce::String const& name, int type, float value, float minimum,
                                    float maximum, float step, unsigned visible, bool)
{
    jassert(id == m_floats.size());
    Parameter<float> p;
    p.type = type;
    p.id = id;
    p.name = name;
    p.sinceVersion = 1;
    p.value = p.defaultValue = value;
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    p.skew = skewForType(type, minimum, maximum);
    p.visible = visible != 0;
    m_floats.push_back(std::move(p));
    return *this;
}

template <>
Entity& Entity::addParameter<int>(unsigned id, juce::String const& name, int sinceVersion, int value, int minimum,
                                  int maximum, int step, unsigned type, bool)
{
    jassert(id == m_ints.size());
    Parameter<int> p;
    p.type = static_cast<int>(type);
    p.id = id;
    p.name = name;
    p.sinceVersion = sinceVersion;
    p.value = p.defaultValue = value;
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    p.visible = true;
    m_ints.push_back(std::move(p));
    return *this;
}

void Entity::prepareToPlay(double rate, int size)
{
    sampleRate = rate;
    blockSize = size;
}

void Entity::releaseResources()
{
    sampleRate = -1.0;
    blockSize = 0;
}

template <typename T>
void Entity::changeValue(Parameter<T>* p, T value, juce::NotificationType notification)
{
    if (p == nullptr || p->value == value)
        return;
    p->value = value;
    if (notification == juce::sendNotificationSync)
    {
        announce(p);
    }
    else if (notification == juce::sendNotificationAsync)
    {
        auto const kind =
            std::is_same_v<T, float> ? NotificationQueue::Kind::FloatParameter : NotificationQueue::Kind::IntParameter;
        m_spQueue->post(this, kind, p->id);
    }
}

void Entity::setValueOf(unsigned id, float value, juce::NotificationType notification)
{
    changeValue(floatParameter(id), value, notification);
}

void Entity::setValueOf(unsigned id, int value, juce::NotificationType notification)
{
    changeValue(intParameter(id), value, notification);
}

juce::Result Entity::setValueFromText(unsigned id, juce::String const& text, juce::NotificationType notification)
{
    auto const* p = floatParameter(id);
    if (p == nullptr)
        return juce::Result::fail("No parameter " + juce::String(id));
    auto const value = floatParameterFromString(p->type, static_cast<int>(id), text);
    if (!value)
        return juce::Result::fail("\"" + text + "\" is not a number");
    setValueOf(id, *value, notification);
    return juce::Result::ok();
}

void Entity::postParameterChanged(unsigned id)
{
    m_spQueue->post(this, NotificationQueue::Kind::FloatParameter, id);
}

void Entity::setBypass(bool bypass, juce::NotificationType notification)
{
    flags = bypass ? (flags | 1u) : (flags & ~1u);
    if (notification == juce::sendNotificationSync)
        notifyBypass(bypass);
    else if (notification == juce::sendNotificationAsync)
        m_spQueue->post(this, NotificationQueue::Kind::Bypass, 0, bypass);
}

bool Entity::isListening(Listener const* l) const
{
    // A listener may remove (and delete) another while being told: the copy walked
    // skips whoever has left the list meanwhile.
    return std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end();
}

void Entity::notifyListeners(Parameter<int>* p)
{
    if (m_listenersMuted)
        return;
    for (auto* l : std::vector<Listener*>(m_listeners))
        if (isListening(l))
            l->onParameterChanged(this, p);
}

void Entity::notifyListeners(Parameter<float>* p)
{
    if (m_listenersMuted)
        return;
    for (auto* l : std::vector<Listener*>(m_listeners))
        if (isListening(l))
            l->onParameterChanged(this, p);
}

void Entity::announce(Parameter<int>* p)
{
    parameterChanged(p);
    notifyListeners(p);
}

void Entity::announce(Parameter<float>* p)
{
    parameterChanged(p);
    notifyListeners(p);
}

void Entity::notifyBypass(bool bypass)
{
    if (m_listenersMuted)
        return;
    for (auto* l : std::vector<Listener*>(m_listeners))
        if (isListening(l))
            l->onBypassChanged(this, bypass);
}

void Entity::addListener(Listener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void Entity::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

//==============================================================================
// Texts

juce::String Entity::intParameterToString(int, int, int) const
{
    return "?";
}

int Entity::intParameterFromString(int, int, juce::String const&) const
{
    return 0;
}

juce::String Entity::floatParameterToString(int type, int parameterIndex, float value, bool scaleUnits) const
{
    int decimals = 2;
    if (parameterIndex >= 0)
        if (auto const* p = floatParameter(static_cast<unsigned>(parameterIndex)))
            if (p->minimum != value && static_cast<double>(p->minimum) + 0.01 > static_cast<double>(value))
                decimals = 4;

    switch (type)
    {
        case Parameter<float>::Gain:
        {
            if (value == 0.0f)
                return "-inf";
            double const db = value > 0.0f ? std::max(-144.5, 20.0 * std::log10(static_cast<double>(value))) : -144.5;
            return juce::String(db, 2) + " db";
        }
        case Parameter<float>::Frequency:
            if (value > 1000.0f && scaleUnits)
                return juce::String(value / 1000.0, decimals) + "kHz";
            return juce::String(static_cast<double>(value), decimals) + "Hz";
        case Parameter<float>::Rate: return juce::String(static_cast<double>(value), decimals) + "Hz";
        case Parameter<float>::Time:
        case Parameter<float>::ShortTime:
        case Parameter<float>::GlideTime:
            if (value <= 1.0f && scaleUnits)
                return juce::String(static_cast<juce::int64>(static_cast<double>(value) * 1000.0)) + "ms";
            return juce::String(static_cast<double>(value), 1) + "s";
        case Parameter<float>::Semitones:
            return juce::String(static_cast<juce::int64>(std::round(static_cast<double>(value)))) + "st";
        case Parameter<float>::FineSemitones: return juce::String(static_cast<double>(value), 2) + "st";
        default: return juce::String(static_cast<double>(value), decimals);
    }
}

std::optional<float> Entity::floatParameterFromString(int type, int, juce::String const& text) const
{
    if (type == Parameter<float>::Gain)
    {
        if (text.trim() == "-inf")
            return 0.0f;
        auto const db = kormi::leadingDecimal(text);
        if (!db)
            return std::nullopt;
        return *db > -144.5 ? static_cast<float>(std::pow(10.0, *db * 0.05)) : 0.0f;
    }
    auto const v = kormi::leadingDecimal(text);
    if (!v)
        return std::nullopt;
    return static_cast<float>(*v);
}

//==============================================================================
// Payload

namespace payload
{
void writeU32(juce::OutputStream& s, std::uint32_t v)
{
    s.writeInt(static_cast<int>(v)); // JUCE writes little-endian
}

std::uint32_t readU32(juce::InputStream& s)
{
    unsigned char bytes[4] {};
    int got = 0;
    while (got < 4)
    {
        auto const n = s.read(bytes + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void writeF32(juce::OutputStream& s, float v)
{
    s.writeFloat(v);
}

float readF32(juce::InputStream& s)
{
    auto const bits = readU32(s);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
} // namespace payload

void Entity::write(juce::OutputStream& s) const
{
    payload::writeU32(s, flags);
    payload::writeU32(s, static_cast<std::uint32_t>(m_ints.size()));
    for (auto const& p : m_ints)
    {
        payload::writeI32(s, p.value);
        payload::writeI32(s, p.controller);
    }
    payload::writeU32(s, static_cast<std::uint32_t>(m_floats.size()));
    for (auto const& p : m_floats)
    {
        payload::writeF32(s, p.value);
        payload::writeI32(s, p.controller);
    }
}

void Entity::read(juce::InputStream& s, int version)
{
    readEntityState(s, version);
}

void Entity::readEntityState(juce::InputStream& s, int version)
{
    // A payload cut short leaves the parameters it does not reach as they are.
    auto exhausted = [&s] { return s.isExhausted(); };
    if (exhausted())
        return;
    flags = payload::readU32(s);
    payload::readU32(s); // the count is the entity's own
    for (auto& p : m_ints)
    {
        if (p.sinceVersion > version)
            continue;
        if (exhausted())
            return;
        p.value = payload::readI32(s);
        p.controller = payload::readI32(s);
    }
    if (exhausted())
        return;
    payload::readU32(s);
    for (auto& p : m_floats)
    {
        if (p.sinceVersion > version)
            continue;
        if (exhausted())
            return;
        p.value = payload::readF32(s);
        p.controller = payload::readI32(s);
    }
}

//==============================================================================
// Modulation

void Entity::modulatedRange(Parameter<float> const* p, float& low, float& high) const
{
    low = p->minimum;
    high = p->maximum;
}

void Entity::adaptToMultipliers(int cls, Parameter<float> const* p, float intensity, FlexArray const& in,
                                FlexArray& out) const
{
    if (p == nullptr || out.size() == 0 || in.size() == 0)
        return;
    if (p->type == Parameter<float>::Intensity)
    {
        if (out.size() > 1)
        {
            for (size_t k = 0; k < out.size(); ++k)
                out[k] *= in.at(k);
        }
        else
        {
            out.setSingle(out[0] * in[0]);
        }
        return;
    }
    float const lo = p->minimum;
    float const hi = p->maximum;
    switch (cls)
    {
        case 0:
        case 1:
        case 3:
        case 4: out.setSingle(lo + (out[0] - lo) * in[0]); break;
        case 2:
            if (intensity >= 0.0f)
                out.setSingle(out[0] + (hi - out[0]) * in[0]);
            else
                out.setSingle(out[0] - (out[0] - lo) * in[0]);
            break;
        case 5:
        {
            auto const& cache = p->modulationCache;
            float const sign = intensity >= 0.0f ? 1.0f : -1.0f;
            float const a = std::abs(intensity) * cache.largestDistance[0] * sign;
            auto* o = out.data();
            auto const n = out.size();
            for (size_t k = 0; k < n; ++k)
            {
                float const d = in.at(k) * a;
                float const moved = o[k] + d;
                o[k] = d >= 0.0f ? std::min(moved, cache.maximum[k & 3]) : std::max(moved, cache.minimum[k & 3]);
            }
            break;
        }
        default: break;
    }
}

void Entity::additiveRanges(float peakLevel, float* start, float* peak, float* sustain, float* releaseStart, float* end)
{
    if (start != nullptr)
        *start = 0.0f;
    if (peak != nullptr)
        *peak = peakLevel;
    if (sustain != nullptr)
    {
        *sustain = peakLevel * *sustain;
        if (releaseStart != nullptr)
            *releaseStart = *sustain;
    }
    if (end != nullptr)
        *end = 0.0f;
}

void Entity::ADSRRanges(Parameter<float> const*, float i, float* start, float* peak, float* sustain,
                        float* releaseStart, float* end) const
{
    if (i >= 0.0f)
    {
        if (start != nullptr)
            *start = 1.0f - i;
        if (peak != nullptr)
            *peak = 1.0f;
        if (sustain != nullptr)
        {
            *sustain = 1.0f - (1.0f - *sustain) * i;
            if (releaseStart != nullptr)
                *releaseStart = *sustain;
            if (end != nullptr)
                *end = 1.0f - i;
        }
    }
    else
    {
        float const a = std::abs(i);
        if (start != nullptr)
            *start = 1.0f;
        if (peak != nullptr)
            *peak = 1.0f - a;
        if (sustain != nullptr)
        {
            *sustain = 1.0f - *sustain * a;
            if (releaseStart != nullptr)
                *releaseStart = *sustain;
            if (end != nullptr)
                *end = 1.0f;
        }
    }
}

void Entity::addModulator(Modulator* m)
{
    if (m == nullptr)
        return;
    m->owner = this;
    m_modulators.emplace_back(m);
    std::sort(m_modulators.begin(), m_modulators.end(),
              [](auto const& a, auto const& b) { return a->getClass() < b->getClass(); });
}

void Entity::removeModulator(Modulator* m, bool deleteIt)
{
    auto it = std::find_if(m_modulators.begin(), m_modulators.end(), [m](auto const& u) { return u.get() == m; });
    if (it == m_modulators.end())
        return;
    auto* raw = it->release();
    m_modulators.erase(it);
    if (deleteIt)
        delete raw;
}

bool Entity::modulatorsAreGhosts() const
{
    return std::all_of(m_modulators.begin(), m_modulators.end(), [](auto const& m) { return m->isGhost(); });
}

void Entity::modulate(Contexter* c, unsigned id, FlexArray& values, int sampleCount) const
{
    for (auto const& m : m_modulators)
        if (!m->isBypassed() && m->target != nullptr && m->target->id == id)
            m->nextValues(c, values, sampleCount);
}

void Entity::modulateFirst(Contexter* c, unsigned id, FlexArray& values, int sampleCount) const
{
    for (auto const& m : m_modulators)
        if (!m->isBypassed() && m->target != nullptr && m->target->id == id)
            m->nextFirstValue(c, values, sampleCount);
}
} // namespace ombrix
