// libFuzzer entry for the replay reader. Besides not crashing, whatever it accepts must re-encode to
// bytes that read back as the same replay.
#include <cstdlib>

#include "progress/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto version = ts::replayGameVersion();
    const ts::ReplayRead first = ts::decodeReplay({data, size}, version);
    if (!first.replay) {
        if (first.error.empty()) std::abort();
        return 0;
    }
    const auto bytes = ts::encodeReplay(*first.replay);
    const ts::ReplayRead second = ts::decodeReplay(bytes, version);
    if (!second.replay || ts::encodeReplay(*second.replay) != bytes) std::abort();
    return 0;
}
