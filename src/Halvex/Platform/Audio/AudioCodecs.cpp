/*
 * Finds the audio module, loads it on first need and passes memo writing, file probing and
 * decoding on to the functions in its table. The calls at the end fetch the table anew each time,
 * so they follow a path set later by useModuleAt(). One mutex guards the path, the flag, the table
 * and the error text together, so threads that arrive at once share a single load attempt. Without
 * a table the callers get an empty result: null, nullopt or an unreadable DecodedAudio.
 */
#include "Halvex/Platform/Audio/AudioCodecs.h"

#include "HalvexCore/Foundation/FileIO.h"

#include <dlfcn.h>
#include <mutex>

namespace halvex {

namespace {

struct ModuleState {
    std::mutex mutex;
    std::optional<std::filesystem::path> chosenPath;
    // Stays true after a failed load too, so a missing module is not searched for on every call;
    // useModuleAt() clears it.
    bool tried = false;
    const AudioCodecTable* table = nullptr;
    std::string error;
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

// The folder of the file that holds this code: the application module, or a
// test program that links the platform layer.
std::filesystem::path ownFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

const AudioCodecTable* load(const std::filesystem::path& path, std::string& error)
{
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror() clears its message as it hands it out, so it is called once and the result
        // kept.
        const char* why = ::dlerror();
        error = why ? why : path.string() + ": cannot be loaded";
        return nullptr;
    }
    const auto entry = reinterpret_cast<AudioCodecEntry>(::dlsym(module, AudioCodecs::entryName));
    const AudioCodecTable* table = entry ? entry() : nullptr;
    // The version is compared before the function pointers are read, since a table of another
    // version may lay them out differently.
    if (!table || table->version != AudioCodecTable::currentVersion || !table->createMemoWriter || !table->readFileInfo
        || !table->decodeAudio) {
        error = path.string() + " is not the audio module of this build of Orvane";
        return nullptr; // left loaded: its code may already be in use elsewhere in the process
    }
    return table;
}

} // namespace

const AudioCodecTable* AudioCodecs::table()
{
    ModuleState& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.tried) {
        s.tried = true;
        // When ownFolder() is empty this is the bare module name, which dlopen() looks up on the
        // loader's search path.
        const std::filesystem::path path = s.chosenPath ? *s.chosenPath : ownFolder() / moduleName;
        s.table = load(path, s.error);
    }
    return s.table;
}

std::string AudioCodecs::loadError()
{
    ModuleState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.error;
}

void AudioCodecs::useModuleAt(const std::filesystem::path& path)
{
    ModuleState& s = state();
    const std::lock_guard lock(s.mutex);
    s.chosenPath = path;
    s.tried = false;
    s.table = nullptr;
    s.error.clear();
}

std::unique_ptr<AudioMemoWriter> AudioMemoWriter::create(
    const std::filesystem::path& folder, std::int64_t startSeconds, int sampleRate, int inputChannels)
{
    const AudioCodecTable* codecs = AudioCodecs::table();
    return codecs ? codecs->createMemoWriter(folder, startSeconds, sampleRate, inputChannels) : nullptr;
}

std::optional<AudioFileInfo> AudioFileInfo::read(const std::filesystem::path& path)
{
    // Only a regular file goes on to the decoder, which would wait on a pipe for ever.
    if (FileIO::openRegular(path).status != FileIO::ReadStatus::ok)
        return std::nullopt;
    const AudioCodecTable* codecs = AudioCodecs::table();
    return codecs ? codecs->readFileInfo(path) : std::nullopt;
}

DecodedAudio DecodedAudio::read(const std::filesystem::path& path, int sampleRate, std::int64_t maxFrames)
{
    // Held until the function returns, so that the descriptor is still open while decodeAudio()
    // reads from it.
    const FileIO::OpenResult opened = FileIO::openRegular(path);
    if (opened.status != FileIO::ReadStatus::ok || sampleRate <= 0 || maxFrames <= 0)
        return {};
    const AudioCodecTable* codecs = AudioCodecs::table();
    return codecs ? codecs->decodeAudio(opened.file.descriptor(), sampleRate, maxFrames) : DecodedAudio{};
}

} // namespace halvex
