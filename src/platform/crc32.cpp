// The CRC-32 of ZIP and zlib (see crc32.h).
#include "platform/crc32.h"

#include <isa-l/crc.h>

#include "platform/vector_state.h"

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    if (length == 0) return crc;
    const std::uint32_t after = crc32_gzip_refl(crc, data, static_cast<std::uint64_t>(length));
    clear_upper_vector_state();
    return after;
}
