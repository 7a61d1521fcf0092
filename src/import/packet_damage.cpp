#include "import/packet_damage.h"

#include "import/qwk_block.h"

std::string packet_damage_text(packet_damage kind, std::int64_t message, std::int64_t offset) {
    const std::string where = "message " + std::to_string(message) + " at byte " + std::to_string(offset);
    switch (kind) {
    case packet_damage::short_header: return "Damaged packet: MESSAGES.DAT ends inside its first block";
    case packet_damage::bad_count: return "Damaged packet: " + where + ": bad block count";
    case packet_damage::cut_short: break;
    }
    return "Damaged packet: " + where + ": the file ends inside it";
}

bool message_fits(std::int64_t offset, std::int64_t blocks, std::int64_t file_size) {
    // blocks is at most 999999 (six digits) and offset a file position, so
    // the product stays far inside 64 bits.
    return blocks >= 1 && offset + blocks * static_cast<std::int64_t>(qwk::BLOCK_SIZE) <= file_size;
}
