// The entry of the audio module liborvane-audio.so: the memo writer, the
// audio-file reader and the decoder, the program's only users of FFmpeg. The platform layer
// loads the module on first use (Platform/Audio/AudioCodecs.h).
#include "AudioModule.h"
#include "Halvex/Platform/Audio/AudioCodecs.h"

extern "C" __attribute__((visibility("default"))) const halvex::AudioCodecTable* orvane_audio_codecs()
{
    static const halvex::AudioCodecTable table{
        halvex::AudioCodecTable::currentVersion,
        &halvex::audio_module::createMemoWriter,
        &halvex::audio_module::readFileInfo,
        &halvex::audio_module::decodeAudio,
    };
    return &table;
}
