// libFuzzer entry for the vehicle file reader. Besides not crashing, whatever the reader accepts must
// re-encode to bytes that decode and re-encode to the very same bytes.
#include <cstdlib>

#include "progress/nrbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ts::DecodeResult first = ts::decodeVehicleArray({data, size});
    if (!first.ok) {
        if (first.error.empty()) std::abort();
        return 0;
    }
    const auto bytes = ts::encodeVehicleArray(first.records);
    const ts::DecodeResult second = ts::decodeVehicleArray(bytes);
    if (!second.ok || ts::encodeVehicleArray(second.records) != bytes) std::abort();
    return 0;
}
