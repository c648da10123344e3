/*
 * Exposes instrument files to maintenance scripts as a tree of JavaScript objects. The constructor
 * registers three global objects in the engine; omLib.openInstrument loads a file into a shared
 * instrument, and each object made from it wraps a raw pointer into that instrument together with
 * a share in its ownership. The native methods capture nothing: they find their object through the
 * script's "this" at call time, and answer undefined when the object or a needed argument is
 * missing. Changes go straight to the loaded instrument in memory and reach the disk only when the
 * script calls save.
 */
#include "ombrix/js.h"
#include "kormi/Strings.h"

#include "ombrix/Chain.h"
#include "ombrix/Instrument.h"
#include "ombrix/LegacyPrograms.h"
#include "ombrix/Log.h"
#include "ombrix/Modulator.h"
#include "ombrix/Synth.h"

#include <cmath>
#include <stdexcept>

namespace ombrix
{
namespace
{
using Args = juce::var::NativeFunctionArgs;

// Floor shared by both gain conversions. A gain of 0 becomes -144.5 dB, and -144.5 dB becomes a
// gain of exactly 0 again, so silence survives the round trip.
constexpr float kSilenceDb = -144.5f;

/** The object a method was called on, when it is of kind T. */
template <class T>
T* self(Args const& a)
{
    // A "this" that holds no object gives a null pointer, which dynamic_cast passes on, so a
    // detached call and a call on the wrong kind of object both end as nullptr. Callers must test
    // for it before using the result.
    return dynamic_cast<T*>(a.thisObject.getDynamicObject());
}

// Must come before each read of a.arguments[0], because arguments is a bare pointer with
// numArguments entries. Only the count is tested, so a value of the wrong type still passes and is
// converted by juce::var.
bool hasArgument(Args const& a)
{
    return a.numArguments >= 1;
}

/** Index argument i in 0..count-1, or -1. */
int indexArgument(Args const& a, int count)
{
    if (!hasArgument(a))
        return -1;
    // The conversion truncates: with a count of 3, an argument of 2.9 gives index 2, while 3 gives
    // -1.
    auto const i = static_cast<int>(a.arguments[0]);
    return i >= 0 && i < count ? i : -1;
}

juce::File libraryFile(juce::String const& path)
{
    auto* library = lib::instance();
    // Without a live library the result is the empty File, which the callers treat as a path that
    // was not found.
    return library != nullptr ? library->toAbsolute(path, Resource::Library) : juce::File();
}

/** A chain list holds one chain for every note or one per note. */
int listSize(std::vector<std::unique_ptr<ombrix::Chain>> const& list)
{
    // Any size other than 1 is reported as 128, so this is the range of indexes a script may ask
    // for and not a bound for reading the list.
    return list.size() == 1 ? 1 : 128;
}

juce::var chainOf(std::shared_ptr<ombrix::Instrument> const& owner,
                  std::vector<std::unique_ptr<ombrix::Chain>> const& list, Args const& a)
{
    auto const i = indexArgument(a, listSize(list));
    // The index has passed the nominal size only; the real size and the slot are checked here. In
    // a per-note list whose slot 60 is null, chain(60) is undefined while its neighbours can still
    // be reached.
    if (i < 0 || static_cast<size_t>(i) >= list.size() || list[static_cast<size_t>(i)] == nullptr)
        return {};
    return new js::Chain(owner, list[static_cast<size_t>(i)].get());
}
} // namespace

//==============================================================================
js::js() : m_engine(std::make_unique<juce::JavascriptEngine>())
{
    m_engine->maximumExecutionTime = juce::RelativeTime::seconds(kMaximumExecutionSeconds);
    // The engine keeps a counted reference to each registered object, so no member is needed to
    // own or delete them.
    m_engine->registerNativeObject("omLib", new Lib());
    m_engine->registerNativeObject("omLog", new Log());
    m_engine->registerNativeObject("omBrowser", new Browser());
}

js::~js() = default;

juce::Result js::execute(juce::File const& file)
{
    // A missing host is reported as a failed Result, in the same form as a script error, so
    // callers have one kind of failure to handle.
    auto* host = instance();
    if (host == nullptr)
        return juce::Result::fail("No script host");
    return host->run(kormi::loadText(file));
}

juce::Result js::run(juce::String const& code)
{
    // A successful Result means the code ran to its end, not that its work succeeded:
    // openInstrument and save log their failures and return undefined, which does not stop the
    // script.
    return m_engine->execute(code);
}

//==============================================================================
js::Lib::Lib()
{
    setMethod("moveSampleMapsAsInstrumentV6", [](Args const&) -> juce::var {
        moveSampleMapsAsInstrumentV6();
        return {};
    });
    setMethod("convertToVanteloProgramFromPLX", [](Args const& a) -> juce::var {
        if (hasArgument(a))
            convertToVanteloProgramsFromPLX(a.arguments[0].toString());
        return {};
    });
    setMethod("file", [](Args const& a) -> juce::var {
        if (!hasArgument(a))
            return {};
        auto const file = libraryFile(a.arguments[0].toString());
        // exists() is true for folders too, so the File object handed out may stand for a folder.
        if (file == juce::File() || !file.exists())
            return {};
        return new js::File(file);
    });
    setMethod("gainToDecibels", [](Args const& a) -> juce::var {
        if (!hasArgument(a))
            return {};
        auto const gain = static_cast<float>(static_cast<double>(a.arguments[0]));
        // Gains of 0 and below never reach log10, which has no finite value for them. A gain of
        // 0.5 gives about -6.02 dB; 1e-9 would give -180 dB and is raised to the floor.
        return gain > 0.0f ? std::max(20.0f * std::log10(gain), kSilenceDb) : kSilenceDb;
    });
    setMethod("decibelsToGain", [](Args const& a) -> juce::var {
        if (!hasArgument(a))
            return {};
        auto const db = static_cast<float>(static_cast<double>(a.arguments[0]));
        // Multiplying by 0.05 divides by 20, so -20 dB gives 10^-1 = 0.1. The comparison is strict
        // so that the floor itself gives 0 and not a tiny gain.
        return db > kSilenceDb ? std::pow(10.0f, db * 0.05f) : 0.0f;
    });
    setMethod("openInstrument", [](Args const& a) -> juce::var {
        // Only an object made by omLib.file or omBrowser is accepted; a path given as text holds
        // no object and gives undefined.
        auto* file = hasArgument(a) ? dynamic_cast<js::File*>(a.arguments[0].getDynamicObject()) : nullptr;
        if (file == nullptr)
            return {};
        auto instrument = std::make_shared<ombrix::Instrument>();
        // Set before initialise and read, so that both already run with the option in place.
        instrument->options = ombrix::Instrument::noReadAhead;
        instrument->initialise();
        bool read = false;
        try
        {
            // A false return and a thrown std::runtime_error both leave read false and share the
            // log record below. The partly read instrument is then freed with its only shared_ptr.
            read = instrument->read(file->file);
        }
        catch (std::runtime_error const&)
        {
        }
        if (!read)
        {
            ombrix::log().critical("Failed to read instrument {0}", file->file.getFullPathName().toStdString());
            return {};
        }
        return new js::Instrument(std::move(instrument));
    });
}

js::Log::Log()
{
    setMethod("info", [](Args const& a) -> juce::var {
        // The script's text is passed as an argument and not as the format, so braces in it are
        // not taken for placeholders.
        if (hasArgument(a))
            ombrix::log().info("{0}", a.arguments[0].toString().toStdString());
        return {};
    });
    setMethod("warn", [](Args const& a) -> juce::var {
        if (hasArgument(a))
            ombrix::log().error("{0}", a.arguments[0].toString().toStdString());
        return {};
    });
    setMethod("err", [](Args const& a) -> juce::var {
        if (hasArgument(a))
            ombrix::log().critical("{0}", a.arguments[0].toString().toStdString());
        return {};
    });
}

js::Browser::Browser()
{
    setMethod("getFilesOfInstruments", [](Args const& a) -> juce::var {
        if (!hasArgument(a))
            return {};
        juce::Array<juce::var> files;
        auto const folder = libraryFile(a.arguments[0].toString());
        // The search includes subfolders. A path that is not a folder gives an empty array, so a
        // script can loop over the result without a test; only a missing argument gives undefined.
        if (folder.isDirectory())
            for (auto const& f : folder.findChildFiles(juce::File::findFiles, true, "*.oinst"))
                files.add(new js::File(f));
        return files;
    });
}

//==============================================================================
js::File::File(juce::File const& f) : file(f)
{
    setMethod("path", [](Args const& a) -> juce::var {
        auto* s = self<js::File>(a);
        auto* library = lib::instance();
        if (s == nullptr || library == nullptr)
            return {};
        return library->toRelative(s->file, s->kind);
    });
}

js::Instrument::Instrument(std::shared_ptr<ombrix::Instrument> owned) : instrument(std::move(owned))
{
    setMethod("numLayers", [](Args const& a) -> juce::var {
        auto* s = self<js::Instrument>(a);
        // The cast to int picks one of juce::var's number constructors; a size_t would be
        // ambiguous.
        return s != nullptr ? juce::var(static_cast<int>(s->instrument->layers.size())) : juce::var();
    });
    setMethod("layer", [](Args const& a) -> juce::var {
        auto* s = self<js::Instrument>(a);
        if (s == nullptr)
            return {};
        auto const i = indexArgument(a, static_cast<int>(s->instrument->layers.size()));
        if (i < 0)
            return {};
        // Each call makes a new wrapper around the same layer, so a change made through one
        // wrapper is seen through the others.
        return new js::Layer(s->instrument, s->instrument->layers[static_cast<size_t>(i)].get());
    });
    setMethod("inserts", [](Args const& a) -> juce::var {
        auto* s = self<js::Instrument>(a);
        if (s == nullptr || s->instrument->insertChain == nullptr)
            return {};
        return new js::Chain(s->instrument, s->instrument->insertChain.get());
    });
    setMethod("save", [](Args const& a) -> juce::var {
        auto* s = self<js::Instrument>(a);
        if (s == nullptr)
            return {};
        auto const& target = s->instrument->file;
        // The file is replaced only once the new content is complete.
        juce::TemporaryFile temp(target);
        {
            // The inner block closes this stream before the temporary file takes the target's
            // place. On the early returns the TemporaryFile's destructor deletes the unfinished
            // file and the target stays as it was.
            juce::FileOutputStream out(temp.getFile(), 16384);
            if (out.failedToOpen())
            {
                ombrix::log().critical("{0}", out.getStatus().getErrorMessage().toStdString());
                return {};
            }
            s->instrument->write(out);
            out.flush();
            // Checked after the flush because the last bytes may sit in the 16384-byte buffer
            // until then, and a full disk would show only when they are written.
            if (out.getStatus().failed())
            {
                ombrix::log().critical("{0}", out.getStatus().getErrorMessage().toStdString());
                return {};
            }
        }
        if (!temp.overwriteTargetFileWithTemporary())
            ombrix::log().critical("Failed to write {0}", target.getFullPathName().toStdString());
        return {};
    });
}

js::Layer::Layer(std::shared_ptr<ombrix::Instrument> o, Synth* l) : owner(std::move(o)), layer(l)
{
    setMethod("polyphony", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        return s != nullptr ? juce::var(s->layer->polyphony()) : juce::var();
    });
    setMethod("setPolyphony", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        if (s != nullptr && hasArgument(a))
            s->layer->setPolyphony(s->owner.get(), static_cast<int>(a.arguments[0])); // nothing plays it
        return {};
    });
    setMethod("numChains", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        // Gives the nominal size, 1 or 128, so a script that loops up to it must expect undefined
        // from chain(i) for empty slots.
        return s != nullptr ? juce::var(listSize(s->layer->chains)) : juce::var();
    });
    setMethod("chain", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        return s != nullptr ? chainOf(s->owner, s->layer->chains, a) : juce::var();
    });
    setMethod("numInserts", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        return s != nullptr ? juce::var(listSize(s->layer->inserts)) : juce::var();
    });
    setMethod("inserts", [](Args const& a) -> juce::var {
        auto* s = self<js::Layer>(a);
        return s != nullptr ? chainOf(s->owner, s->layer->inserts, a) : juce::var();
    });
}

js::Chain::Chain(std::shared_ptr<ombrix::Instrument> o, ombrix::Chain* c) : owner(std::move(o)), chain(c)
{
    setMethod("numProcessors", [](Args const& a) -> juce::var {
        auto* s = self<js::Chain>(a);
        return s != nullptr ? juce::var(s->chain->numProcessors()) : juce::var();
    });
    setMethod("processor", [](Args const& a) -> juce::var {
        auto* s = self<js::Chain>(a);
        if (s == nullptr)
            return {};
        auto const i = indexArgument(a, s->chain->numProcessors());
        if (i < 0)
            return {};
        return new js::Entity(s->owner, s->chain->processor(i));
    });
}

js::Entity::Entity(std::shared_ptr<ombrix::Instrument> o, ombrix::Entity* e) : owner(std::move(o)), entity(e)
{
    // Serves both names below: on an Entity, numProcessors gives the modulator count too, and
    // modulator(i) takes indexes from that range.
    auto count = [](Args const& a) -> juce::var {
        auto* s = self<js::Entity>(a);
        return s != nullptr ? juce::var(s->entity->numModulators()) : juce::var();
    };
    setMethod("id", [](Args const& a) -> juce::var {
        auto* s = self<js::Entity>(a);
        return s != nullptr ? juce::var(s->entity->chunkId()) : juce::var();
    });
    setMethod("numModulators", count);
    setMethod("numProcessors", count);
    setMethod("modulator", [](Args const& a) -> juce::var {
        auto* s = self<js::Entity>(a);
        if (s == nullptr)
            return {};
        auto const i = indexArgument(a, s->entity->numModulators());
        if (i < 0)
            return {};
        // A modulator is wrapped as an Entity again, so a script can walk down through nested
        // modulators with the same methods.
        return new js::Entity(s->owner, s->entity->modulator(i));
    });
    setMethod("getParameters", [](Args const& a) -> juce::var {
        auto* s = self<js::Entity>(a);
        if (s == nullptr)
            return {};
        juce::Array<juce::var> parameters;
        // Exactly one of the two parameter pointers is set, which the Parameter methods rely on.
        // The int parameters come first: with 2 int and 3 float ones, indexes 0 to 1 are int and 2
        // to 4 float. The pointers refer to the entity's own elements, which must stay in place
        // while a Parameter object is in use.
        for (auto& p : s->entity->intParameters())
            parameters.add(new js::Parameter(s->owner, { s->entity, nullptr, &p }));
        for (auto& p : s->entity->floatParameters())
            parameters.add(new js::Parameter(s->owner, { s->entity, &p, nullptr }));
        return parameters;
    });
}

js::Parameter::Parameter(std::shared_ptr<ombrix::Instrument> o, ombrix::Entity::ParameterVar var)
    : owner(std::move(o)), parameter(var)
{
    setMethod("name", [](Args const& a) -> juce::var {
        auto* s = self<js::Parameter>(a);
        if (s == nullptr)
            return {};
        return s->parameter.floatParameter != nullptr ? s->parameter.floatParameter->name
                                                      : s->parameter.intParameter->name;
    });
    setMethod("value", [](Args const& a) -> juce::var {
        auto* s = self<js::Parameter>(a);
        if (s == nullptr)
            return {};
        return s->parameter.floatParameter != nullptr ? s->parameter.floatParameter->value
                                                      : static_cast<float>(s->parameter.intParameter->value);
    });
    setMethod("setValue", [](Args const& a) -> juce::var {
        auto* s = self<js::Parameter>(a);
        if (s == nullptr || !hasArgument(a))
            return {};
        auto* entity = s->parameter.entity;
        if (auto* f = s->parameter.floatParameter)
        {
            // Narrowed to float before the comparison, so setting 0.1 twice counts as unchanged;
            // as a double, 0.1 would differ from the stored float each time.
            auto const value = static_cast<float>(static_cast<double>(a.arguments[0]));
            if (value == f->value)
                return {};
            f->value = value; // not clamped
            // Announced after the value is stored, so anything that reads the parameter in
            // response finds the new value.
            entity->announce(f);
        }
        else if (auto* n = s->parameter.intParameter)
        {
            n->value = static_cast<int>(a.arguments[0]); // announced even when unchanged
            entity->announce(n);
        }
        return {};
    });
}
} // namespace ombrix
