// The sound bank "greyfinch.btz" and a .wav it names, split at "\n--8<--\n": the sound system
// starts on OpenAL's loopback device, every bank sound is registered, loaded and played, and a
// little of the mix is rendered.
#include "tests/fuzz/fuzz_target.h"

#include "audio_input/game_sound.h"
#include "audio_input/sound_bank.h"
#include "audio_input/sound_driver.h"
#include "core/localize.h"
#include "platform/miles/miles.h"
#include "tools/kit/sound_bank_writer.h"
#include "tools/kit/wav_writer.h"

namespace {

// The argument goes unused: whatever the sound start-up asks for, it gets a loopback driver at
// 22050 Hz.
ail_driver open_loopback(int32_t) { return ail_open_loopback_driver(22050); }

void setup()
{
    // The hook has to be in place before the first snd_startup in one(), which is what brings the
    // sound system and its driver up.
    snddrv_set_open_hook(open_loopback);
    lang_set(LANG_ENGLISH);
}

void one(const uint8_t* data, size_t size)
{
    // This repeats the reset at the end because an early return or a fatal error on the previous
    // input skips that one.
    snd_reset_module();
    fuzz_reset_files();
    std::vector<std::vector<uint8_t>> parts = fuzz_split(data, size, 2);
    fuzz_put_file("greyfinch.btz", parts[0]);
    fuzz_put_file("fuzz.wav", parts[1]);
    snd_startup();
    if (!snd_is_started())
        return;
    // The cap of eight keeps the work per input bounded when a bank states a large count.
    for (int32_t i = 0; i < sndbank_count() && i < 8; ++i) {
        const char* name = nullptr;
        sound_desc* desc = nullptr;
        sndbank_get(i, &name, &desc);
        // A sound that cannot be registered gives a negative handle. It is skipped, so one bad
        // record does not hide the ones after it.
        int32_t handle = snd_register(name, 1.0f, 1.0f, 1.0f, false, 0);
        if (handle < 0)
            continue;
        snd_preload(handle);
        snd_play(handle, 0, 0.5f, 1.0f);
    }
    // Room for 256 stereo frames, two samples each: about 11.6 ms at 22050 Hz.
    int16_t mix[2 * 256];
    // The sound system can count as started while there is no driver, so the driver is checked
    // before it is asked to render.
    if (snddrv_driver() != nullptr)
        ail_loopback_render(snddrv_driver(), mix, 256);
    snd_reset_module();
}

// The length follows from rate and seconds: 44100 Hz for 0.02 s is 882 sample frames.
std::vector<uint8_t> tone(int32_t rate, int32_t channels, float seconds)
{
    kit_tone t;
    t.sample_rate = rate;
    t.channels = channels;
    t.seconds = seconds;
    return kit_wav_tone(t);
}

void seeds(fuzz_corpus* out)
{
    std::vector<uint8_t> mono = tone(22050, 1, 0.05f);
    std::vector<uint8_t> stereo = tone(44100, 2, 0.02f);
    // The second record names a file that one() never writes, so the bank describes a sound whose
    // .wav is absent. Its description is taken from the mono tone all the same.
    out->push_back({"mono", fuzz_join({kit_sound_bank({kit_bank_sound_for_wav("fuzz.wav", mono, 0),
                                                       kit_bank_sound_for_wav("missing.wav", mono, KIT_BANK_LOOPING)}),
                                       mono})});
    // At 44100 Hz in stereo this seed differs from the driver's 22050 Hz, so the mix has to
    // convert the rate.
    out->push_back({"stereo-ambient", fuzz_join({kit_sound_bank({kit_bank_sound_for_wav(
                                                     "fuzz.wav", stereo, KIT_BANK_AMBIENT | KIT_BANK_LOOPING, 50)}),
                                                 stereo})});
    // Beside the demo bank only fuzz.wav is written, not the files that the bank itself names.
    out->push_back({"demo-bank", fuzz_join({fuzz_demo_file("greyfinch.btz"), mono})});
}

} // namespace

FUZZ_TARGET(sound_bank, setup, seeds, one, "Unable to open sound bank %s", "Sound bank %s is %d bytes, more than %d",
            "Unable to read sound bank %s", "Sound bank %s: bad record count %d",
            "Sound bank %s: record %d names offset %d outside the names");
