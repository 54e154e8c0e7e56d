// SHA-256 and the keyed HMAC built on it, for the backup's authentication
// line. Written from the published definitions of the hash (FIPS 180-4)
// and of HMAC (RFC 2104).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qlcli {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    void Update(const std::string& bytes) { Update(bytes.data(), bytes.size()); }
    Digest Final();

private:
    void Block(const std::uint8_t* block);

    std::uint32_t m_state[8];
    std::uint8_t m_buffer[64];
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;  // bytes hashed so far
};

Digest Sha256Of(const std::string& bytes);
Digest HmacSha256(const std::string& key, const std::string& message);

// Lower-case hex, two digits per byte.
std::string HexOf(const Digest& digest);

// Compares in time that does not depend on where the first difference is.
bool SameDigest(const Digest& a, const Digest& b);

}  // namespace qlcli
