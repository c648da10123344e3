#include "vantelo/js/Js.h"

#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/IShowProgressAsync.h"

#include <spdlog/spdlog.h>

#include <optional>

namespace vantelo
{
AESCryptoHandler::AESCryptoHandler(Resource::Type type, juce::String key)
    : Resource::AESHandler(type, -1), m_type(type), m_key(std::move(key))
{
}

juce::String AESCryptoHandler::AESKey1() const
{
    return m_key.isNotEmpty() ? m_key : AESDeffaultStreamHandler::AESKey1();
}

namespace
{
constexpr int kCopyBytes = 8192;
constexpr int kWriteBuffer = 16384;

/*  What the script's arguments ask for, settled once per file: the reading and the
    writing stream each get a handler of their own made from it.
*/
struct HandlerRecipe
{
    bool resource = false;
    Resource::Type type = Resource::Type::Unknown;
    juce::String key;
    int hint1 = -1, hint2 = -1;

    std::unique_ptr<kormi::crypto::AESStreamHandler> make() const
    {
        std::unique_ptr<kormi::crypto::AESStreamHandler> handler;
        if (resource)
            handler = std::make_unique<AESCryptoHandler>(type, key);
        else
            handler = std::make_unique<AESDeffaultStreamHandler>();
        handler->setHintKey1(hint1);
        handler->setHintKey2(hint2);
        return handler;
    }
};

/** A new recipe for one file, or nothing (logged) when the arguments are wrong. */
std::optional<HandlerRecipe> recipeFor(juce::var::NativeFunctionArgs const& args)
{
    HandlerRecipe recipe;
    if (args.numArguments == 1)
    {
        juce::Random random;
        random.setSeedRandomly();
        // The top five bits of the generator's next values: 0..31.
        recipe.hint1 = (int) ((juce::uint32) random.nextInt() >> 27);
        recipe.hint2 = (int) ((juce::uint32) random.nextInt() >> 27);
        return recipe;
    }
    if (args.numArguments == 3)
    {
        auto const name = args.arguments[1].toString();
        auto const type = Resource::fromString(name);
        if (type == Resource::Type::Unknown)
        {
            spdlog::critical("Unknown resource type: {0}", name.toStdString());
            return std::nullopt;
        }
        recipe.resource = true;
        recipe.type = type;
        recipe.key = args.arguments[2].toString();
        return recipe;
    }
    spdlog::critical("Invalid number of arguments");
    return std::nullopt;
}

bool encryptWith(juce::File const& file, std::optional<HandlerRecipe> const& recipe)
{
    if (!recipe)
        return false;
    return encrypt(file, recipe->make(), recipe->make());
}
} // namespace

bool encrypt(juce::File const& file, std::unique_ptr<kormi::crypto::AESStreamHandler> readHandler,
             std::unique_ptr<kormi::crypto::AESStreamHandler> writeHandler)
{
    if (readHandler == nullptr || writeHandler == nullptr)
        return false;
    auto const path = file.getFullPathName().toStdString();

    // Deletes the temporary copy on every way out unless it has been moved over the file.
    juce::TemporaryFile temporary(file);
    kormi::crypto::AESInputStream input(new juce::FileInputStream(file), readHandler.release());
    if (input.getErrorText().isNotEmpty())
    {
        spdlog::critical("Failed to create input stream for {0}: {1}", path, input.getErrorText().toStdString());
        return false;
    }
    if (input.isEncrypted())
    {
        spdlog::critical("File {0} already encrypted", path);
        return false;
    }

    auto target = temporary.getFile().createOutputStream(kWriteBuffer);
    if (target == nullptr || target->failedToOpen())
    {
        spdlog::critical("Failed to create output stream for {0}: {1}", path,
                         target != nullptr ? target->getStatus().getErrorMessage().toStdString()
                                           : std::string("cannot open"));
        return false;
    }
    juce::String failure;
    {
        kormi::crypto::AESOutputStream output(target.release(), writeHandler.release());
        juce::HeapBlock<char> buffer(kCopyBytes);
        while (!input.isExhausted())
        {
            auto const read = input.read(buffer.get(), kCopyBytes);
            if (read <= 0)
                break;
            if (!output.write(buffer.get(), (size_t) read))
                break;
        }
        std::unique_ptr<juce::OutputStream> closed(output.release());
        if (output.failed())
            failure = output.getErrorText().isNotEmpty() ? output.getErrorText() : juce::String("write failed");
        else if (auto* stream = dynamic_cast<juce::FileOutputStream*>(closed.get());
                 stream != nullptr && stream->getStatus().failed())
            failure = stream->getStatus().getErrorMessage();
    }
    // A copy that was not completely written never replaces the file.
    if (failure.isNotEmpty())
    {
        spdlog::critical("Failed to encrypt {0}: {1}", path, failure.toStdString());
        return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

js::Crypto::Crypto()
{
    setMethod("encrypt", encrypt);
}

juce::var js::Crypto::encrypt(juce::var::NativeFunctionArgs const& args)
{
    if (args.numArguments == 0)
    {
        spdlog::critical("Invalid number of arguments");
        return juce::var::undefined();
    }
    auto const path = args.arguments[0].toString();
    auto const target = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (path.isEmpty() || !target.exists())
    {
        spdlog::critical("File {0} does not exist", path.toStdString());
        return juce::var::undefined();
    }
    if (!target.isDirectory())
    {
        encryptWith(target, recipeFor(args));
        return juce::var::undefined();
    }
    IShowProgressAsync::run("Encrypting...", false, [&](IProgress* progress) {
        auto const files = target.findChildFiles(juce::File::findFiles, true, "*.*");
        for (int i = 0; i < files.size(); ++i)
        {
            if (progress != nullptr)
                progress->message(files[i].getFileName());
            if (!encryptWith(files[i], recipeFor(args)))
                break;
            if (progress != nullptr)
                progress->value((double) (i + 1) / (double) files.size());
        }
    });
    return juce::var::undefined();
}
} // namespace vantelo
