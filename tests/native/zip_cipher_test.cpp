// The cipher's loops are rearranged for speed; they must give exactly the bytes of the
// cipher's plain definition, also when the data comes in pieces of any size.
#include "core/archive/zip_crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "test_files.h"

namespace vellum {
namespace {

using testing::TBytes;

// Traditional PKWARE encryption written the way its definition states it.
class TReferenceCipher {
public:
    explicit TReferenceCipher(std::string_view password) {
        for (const char c : password) Update(static_cast<std::uint8_t>(c));
    }
    std::uint8_t Encrypt(std::uint8_t plain) {
        const std::uint8_t out = plain ^ StreamByte();
        Update(plain);
        return out;
    }
    std::uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;

private:
    static std::uint32_t Crc(std::uint32_t crc, std::uint8_t byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        return crc;
    }
    std::uint8_t StreamByte() const {
        const std::uint16_t temp = static_cast<std::uint16_t>(k2 | 2);
        return static_cast<std::uint8_t>((static_cast<unsigned>(temp) * (temp ^ 1u)) >> 8);
    }
    void Update(std::uint8_t plain) {
        k0 = Crc(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = Crc(k2, static_cast<std::uint8_t>(k1 >> 24));
    }
};

TEST(ZipCipher, MatchesTheDefinitionInPiecesOfAnySize) {
    const std::string password = "s3cret-Pass";
    const TBytes plain = testing::PseudoRandomBytes(300000, 23);
    TReferenceCipher reference(password);
    TBytes expected(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) expected[i] = reference.Encrypt(plain[i]);

    // Pieces of 1, 2, 3, 7, 4096 bytes and so on, then the rest in one.
    const std::vector<std::size_t> pieces = {0, 1, 2, 3, 7, 13, 4096, 65535, 1};
    for (const bool decrypting : {false, true}) {
        SCOPED_TRACE(decrypting ? "decrypting" : "encrypting");
        TBytes bytes = decrypting ? expected : plain;
        TZipCipher cipher(password);
        std::size_t done = 0;
        const auto run = [&](std::size_t count) {
            if (decrypting)
                cipher.Decrypt(bytes.data() + done, count);
            else
                cipher.Encrypt(bytes.data() + done, count);
            done += count;
        };
        for (const std::size_t piece : pieces) run(piece);
        run(bytes.size() - done);
        EXPECT_EQ(bytes, decrypting ? plain : expected);
        // Both directions leave the keys the plain bytes lead to, so the first key's CRC holds.
        EXPECT_EQ(cipher.Key0(), reference.k0);
    }
}

}  // namespace
}  // namespace vellum
