// SHA-256, for the hashes a session file keeps of the game's files and of each save.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::session {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t size);
    Digest finish();

private:
    void block(const uint8_t* p);
    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

Digest sha256(std::string_view bytes);
std::string hex(const Digest& digest);

}  // namespace pc::session
