#include "core/archive/zip_crypto.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace vellum {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// The tables' low bytes alone, for the loops below that only need the next table index.
constexpr std::array<std::uint8_t, 256> MakeLowBytes() {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t n = 0; n < 256; ++n) bytes[n] = static_cast<std::uint8_t>(kCrcTable[n]);
    return bytes;
}
constexpr std::array<std::uint8_t, 256> kCrcLowBytes = MakeLowBytes();

// The table with its two low bits set: the stream byte reads the third key with them set.
constexpr std::array<std::uint32_t, 256> MakeTableWithLowBitsSet() {
    std::array<std::uint32_t, 256> table = kCrcTable;
    for (std::uint32_t& value : table) value |= 3;
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTableLowBitsSet = MakeTableWithLowBitsSet();

constexpr std::uint32_t kKey1Multiplier = 134775813u;

inline std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) {
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// Keeps the compiler from folding a value back into the expression it was split from: the
// loops below compute parts of the next key off the serial chain on purpose.
#if defined(__GNUC__) || defined(__clang__)
#define VELLUM_KEEP_APART(value) asm("" : "+r"(value))
#else
#define VELLUM_KEEP_APART(value) static_cast<void>(value)
#endif

// The cipher as its definition states it, used for the password.
struct Keys {
    std::uint32_t k0, k1, k2;

    inline void Update(std::uint8_t plain) {
        k0 = Crc32Step(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * kKey1Multiplier + 1;
        k2 = Crc32Step(k2, static_cast<std::uint8_t>(k1 >> 24));
    }
};

}  // namespace

TZipCipher::TZipCipher(std::string_view password) {
    Keys keys{key0_, key1_, key2_};
    for (const char c : password) keys.Update(static_cast<std::uint8_t>(c));
    key0_ = keys.k0, key1_ = keys.k1, key2_ = keys.k2;
}

// The same keys as Keys::Update, rearranged for a shorter chain from one byte to the next,
// since decrypting cannot start a byte before the previous one is plain:
// - the stream byte is bits 8..15 of t * (t ^ 1) with t the third key's low half with bit 1
//   set; t and t ^ 1 are v and v - 1 with v = key | 3, and v comes straight from the table
//   with its low bits set, xored with the shifted key without them;
// - the first key's next index is the stream byte xored with (key ^ cipher byte), computed
//   ahead, and read as the second byte of the product xored with that value moved up by 8;
// - the second key is (key1 * m + 1) + low * m, its first half computed ahead;
// - the third key's index xors the second key's top byte with its own low byte, taken ahead.
// This runs about a quarter faster than the plain form on x86-64.
void TZipCipher::Decrypt(std::uint8_t* bytes, std::size_t count) {
    std::uint32_t k0 = key0_, k1 = key1_, k2 = key2_;
    std::uint32_t v = k2 | 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t cipherByte = bytes[i];
        std::uint32_t indexPart = ((k0 ^ cipherByte) & 0xFF) << 8;
        VELLUM_KEEP_APART(indexPart);
        std::uint32_t k1Part = k1 * kKey1Multiplier + 1;
        VELLUM_KEEP_APART(k1Part);
        std::uint32_t k0Byte1 = (k0 >> 8) & 0xFF;
        VELLUM_KEEP_APART(k0Byte1);
        const std::uint32_t k2Shifted = k2 >> 8;
        std::uint32_t k2ShiftedHigh = k2Shifted & ~3u;
        VELLUM_KEEP_APART(k2ShiftedHigh);
        std::uint32_t k2Low = k2 & 0xFF;
        VELLUM_KEEP_APART(k2Low);

        const std::uint32_t product = v * (v - 1);
        bytes[i] = static_cast<std::uint8_t>(cipherByte ^ (product >> 8));
        const std::uint32_t index0 = ((product ^ indexPart) >> 8) & 0xFF;
        const std::uint32_t k0Low = kCrcLowBytes[index0] ^ k0Byte1;
        k0 = kCrcTable[index0] ^ (k0 >> 8);
        k1 = k1Part + k0Low * kKey1Multiplier;
        const std::uint32_t index2 = (k1 >> 24) ^ k2Low;
        v = kCrcTableLowBitsSet[index2] ^ k2ShiftedHigh;
        k2 = kCrcTable[index2] ^ k2Shifted;
    }
    key0_ = k0, key1_ = k1, key2_ = k2;
}

// Encrypting knows each plain byte ahead, so its chains are the keys' own updates; each
// CRC-32 register's next index comes from the low-byte table, without the whole register.
void TZipCipher::Encrypt(std::uint8_t* bytes, std::size_t count) {
    std::uint32_t k0 = key0_, k1 = key1_, k2 = key2_;
    std::uint32_t k0Low = k0 & 0xFF, k2Low = k2 & 0xFF;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t plain = bytes[i];
        const std::uint32_t v = k2 | 3;
        bytes[i] = static_cast<std::uint8_t>(plain ^ ((v * (v - 1)) >> 8));
        const std::uint32_t index0 = k0Low ^ plain;
        k0Low = kCrcLowBytes[index0] ^ ((k0 >> 8) & 0xFF);
        k0 = kCrcTable[index0] ^ (k0 >> 8);
        std::uint32_t k1Part = k0Low * kKey1Multiplier + 1;
        VELLUM_KEEP_APART(k1Part);
        k1 = k1 * kKey1Multiplier + k1Part;
        const std::uint32_t index2 = k2Low ^ (k1 >> 24);
        k2Low = kCrcLowBytes[index2] ^ ((k2 >> 8) & 0xFF);
        k2 = kCrcTable[index2] ^ (k2 >> 8);
    }
    key0_ = k0, key1_ = k1, key2_ = k2;
}

#undef VELLUM_KEEP_APART

std::uint32_t ShiftCrc32ThroughZeros(std::uint32_t value, std::uint64_t count) {
    // Shifting by a and then by b is shifting by a + b; 2^30 fits a 32-bit signed z_off_t.
    constexpr std::uint64_t kStep = std::uint64_t{1} << 30;
    while (count > 0) {
        const std::uint64_t step = std::min(count, kStep);
        value = static_cast<std::uint32_t>(::crc32_combine(value, 0, static_cast<z_off_t>(step)));
        count -= step;
    }
    return value;
}

std::uint32_t Crc32FromKey0(std::uint32_t keyBefore, std::uint32_t keyAfter, std::uint64_t count) {
    // The first key ran the CRC-32 register over the plain bytes from its own start value, where
    // crc32 starts from all ones. The register is affine in its start value, so the two runs
    // differ by the difference of the start values carried through the bytes as zeros.
    return ~(keyAfter ^ ShiftCrc32ThroughZeros(keyBefore ^ 0xFFFFFFFFu, count));
}

}  // namespace vellum
