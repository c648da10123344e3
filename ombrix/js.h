#pragma once

#include "kormi/Highlander.h"
#include "ombrix/Entity.h"
#include "ombrix/Ombrix.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace ombrix
{
class Instrument;
class Synth;
class Chain;

/*  The script host: one JavaScript engine for maintenance scripts, with the global
    objects omLib (files, conversions, gains, opening instruments), omLog and
    omBrowser. The library singleton creates it and deletes it; the engine keeps its
    globals from one run to the next.

    Script objects are made by the methods of the global objects. An Instrument object
    owns a private copy of an instrument file (never prepared, never played, read
    without read-ahead); the Layer, Chain, Entity and Parameter objects made from it
    share that ownership, so they stay valid after the Instrument object is dropped.
    Methods act on the object they are called on: one detached from it returns
    undefined. A missing argument or an index out of range gives undefined.

    Message thread only; runs are synchronous.
*/
class js : public Highlander<js>
{
public:
    class Lib;
    class Log;
    class Browser;
    class File;
    class Instrument;
    class Layer;
    class Chain;
    class Entity;
    class Parameter;

    /** Seconds a run may take before the engine stops it. */
    static constexpr double kMaximumExecutionSeconds = 15.0;

    js();
    ~js() override;

    /** Runs the file's text as global code in the live host (a file that cannot be read
        runs as empty text). Fails with the engine's text for an uncaught error, a syntax
        error or a run stopped for taking too long, or when no host lives. */
    static juce::Result execute(juce::File const& file);

    /** Runs code as global code. */
    juce::Result run(juce::String const& code);

    /** The engine, for its limits. */
    juce::JavascriptEngine& engine() noexcept { return *m_engine; }

private:
    std::unique_ptr<juce::JavascriptEngine> m_engine;

    JUCE_DECLARE_NON_COPYABLE(js)
};

/** omLib. */
class js::Lib : public juce::DynamicObject
{
public:
    Lib();
};

/** omLog: info, warn (an error-level record) and err (a critical one), unformatted. */
class js::Log : public juce::DynamicObject
{
public:
    Log();
};

/** omBrowser. */
class js::Browser : public juce::DynamicObject
{
public:
    Browser();
};

/** A file below the Library folder. */
class js::File : public juce::DynamicObject
{
public:
    explicit File(juce::File const& f);
    juce::File const file;
    Resource const kind = Resource::Library;
};

class js::Instrument : public juce::DynamicObject
{
public:
    explicit Instrument(std::shared_ptr<ombrix::Instrument> i);
    std::shared_ptr<ombrix::Instrument> const instrument;
};

class js::Layer : public juce::DynamicObject
{
public:
    Layer(std::shared_ptr<ombrix::Instrument> owner, Synth* l);
    std::shared_ptr<ombrix::Instrument> const owner;
    Synth* const layer;
};

class js::Chain : public juce::DynamicObject
{
public:
    Chain(std::shared_ptr<ombrix::Instrument> owner, ombrix::Chain* c);
    std::shared_ptr<ombrix::Instrument> const owner;
    ombrix::Chain* const chain;
};

/** A processor or a modulator. */
class js::Entity : public juce::DynamicObject
{
public:
    Entity(std::shared_ptr<ombrix::Instrument> owner, ombrix::Entity* e);
    std::shared_ptr<ombrix::Instrument> const owner;
    ombrix::Entity* const entity;
};

class js::Parameter : public juce::DynamicObject
{
public:
    Parameter(std::shared_ptr<ombrix::Instrument> owner, ombrix::Entity::ParameterVar p);
    std::shared_ptr<ombrix::Instrument> const owner;
    ombrix::Entity::ParameterVar const parameter;
};
} // namespace ombrix
