// Tests of the buffer ciphers of encrypted database files: the library building blocks against
// published vectors, every algorithm against a plain model of the chaining mode keyed with the
// published digest of the password, and round trips over the buffer sizes pages use.
#include "engine/base/cipher.h"

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/rijndael.h>
#include <crypto++/ripemd.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rk {
namespace {

using Bytes = std::vector<uint8_t>;
using BlockFunction = std::function<void(uint8_t*)>;

Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

Bytes sample(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// Published RIPEMD digests of "abc".
const Bytes kRipemd128Abc = fromHex("c14a12199c66e4ba84636b0f69144c77");
const Bytes kRipemd256Abc = fromHex("afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65");

template <class Hash>
Bytes digestOf(const std::string& text) {
    Bytes digest(Hash::DIGESTSIZE);
    Hash().CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    return digest;
}

template <class Algo>
Bytes encryptOnce(const Bytes& key, const Bytes& block) {
    Bytes out(block.size());
    typename Algo::Encryption(key.data(), key.size()).ProcessBlock(block.data(), out.data());
    return out;
}

TEST(CipherBuildingBlocks, MatchPublishedVectors) {
    EXPECT_EQ(digestOf<CryptoPP::RIPEMD128>("abc"), kRipemd128Abc);
    EXPECT_EQ(digestOf<CryptoPP::RIPEMD256>("abc"), kRipemd256Abc);
    EXPECT_EQ(encryptOnce<CryptoPP::Rijndael>(fromHex("000102030405060708090a0b0c0d0e0f"),
                                              fromHex("00112233445566778899aabbccddeeff")),
              fromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    EXPECT_EQ(encryptOnce<CryptoPP::DES>(fromHex("133457799bbcdff1"), fromHex("0123456789abcdef")),
              fromHex("85e813540f0ab405"));
}

// One block enciphered by a library cipher keyed with `key`.
template <class Algo>
BlockFunction libraryBlock(const Bytes& key) {
    auto cipher = std::make_shared<typename Algo::Encryption>(key.data(), key.size());
    return [cipher](uint8_t* block) { cipher->ProcessBlock(block); };
}

// The 24-byte triple DES block written out from its description: three 8-byte lanes; enciphered with
// key 1, deciphered with key 2, enciphered with key 3 (eight zero bytes); bytes 4..7 and 8..11
// exchanged between the stages.
BlockFunction tripleDesLanes(const Bytes& digest) {
    const std::array<uint8_t, 8> zero{};
    auto stage1 = std::make_shared<CryptoPP::DES::Encryption>(digest.data(), 8);
    auto stage2 = std::make_shared<CryptoPP::DES::Decryption>(digest.data() + 8, 8);
    auto stage3 = std::make_shared<CryptoPP::DES::Encryption>(zero.data(), 8);
    return [=](uint8_t* block) {
        auto lanes = [block](const CryptoPP::BlockTransformation& des) {
            for (int lane = 0; lane < 3; ++lane)
                des.ProcessBlock(block + 8 * lane);
        };
        auto exchange = [block] { std::swap_ranges(block + 4, block + 8, block + 8); };
        lanes(*stage1);
        exchange();
        lanes(*stage2);
        exchange();
        lanes(*stage3);
    };
}

// The chaining mode as its rule reads: F starts as 0xFF bytes; each full block C = E(P xor F) and then
// F = C xor F; a final partial block is xored with the first bytes of E(F).
Bytes modelEncipher(const BlockFunction& encrypt, size_t blockSize, Bytes data) {
    Bytes feedback(blockSize, 0xFF);
    size_t at = 0;
    for (; at + blockSize <= data.size(); at += blockSize) {
        for (size_t i = 0; i < blockSize; ++i)
            data[at + i] ^= feedback[i];
        encrypt(data.data() + at);
        for (size_t i = 0; i < blockSize; ++i)
            feedback[i] ^= data[at + i];
    }
    encrypt(feedback.data());
    for (size_t i = at; i < data.size(); ++i)
        data[i] ^= feedback[i - at];
    return data;
}

struct ModelCase {
    CryptoAlgorithm id;
    size_t blockSize;
    BlockFunction encrypt;
};

TEST(BufferCipher, EnciphersWithDigestKeyInChainingMode) {
    const Bytes desKey(kRipemd128Abc.begin(), kRipemd128Abc.begin() + 8);
    const std::vector<ModelCase> cases = {
        {CryptoAlgorithm::Rijndael128, 16, libraryBlock<CryptoPP::Rijndael>(kRipemd128Abc)},
        {CryptoAlgorithm::Rijndael256, 16, libraryBlock<CryptoPP::Rijndael>(kRipemd256Abc)},
        {CryptoAlgorithm::DesSingle, 8, libraryBlock<CryptoPP::DES>(desKey)},
        {CryptoAlgorithm::DesTriple, 24, tripleDesLanes(kRipemd128Abc)},
        {CryptoAlgorithm::Blowfish, 8, libraryBlock<CryptoPP::Blowfish>(kRipemd256Abc)},
        {CryptoAlgorithm::Twofish128, 16, libraryBlock<CryptoPP::Twofish>(kRipemd128Abc)},
        {CryptoAlgorithm::Twofish256, 16, libraryBlock<CryptoPP::Twofish>(kRipemd256Abc)},
        {CryptoAlgorithm::Square, 16, libraryBlock<CryptoPP::Square>(kRipemd128Abc)},
    };
    for (const ModelCase& c : cases) {
        auto cipher = BufferCipher::create({"abc", uint8_t(c.id)});
        ASSERT_NE(cipher, nullptr);
        EXPECT_EQ(cipher->blockSize(), c.blockSize);
        // A tail only, blocks and a tail, and a page data area (an 8-byte tail with 16-byte blocks).
        for (size_t size : {size_t{5}, 3 * c.blockSize + 5, size_t{4056}}) {
            SCOPED_TRACE(testing::Message() << cryptoAlgorithmName(uint8_t(c.id)) << ", " << size << " bytes");
            Bytes data = sample(size);
            ASSERT_TRUE(cipher->encipher(data.data(), data.size()));
            EXPECT_EQ(data, modelEncipher(c.encrypt, c.blockSize, sample(size)));
        }
    }
}

// Buffers enciphered side by side give each the bytes it gets alone, whatever their number (more
// or fewer than run together) and size (no full block, blocks with a tail, a page data area).
TEST(BufferCipher, BuffersEncipheredSideBySideMatchEachAlone) {
    for (uint8_t id = 0; id < kCryptoAlgorithmCount; ++id) {
        auto cipher = BufferCipher::create({"side by side", id});
        ASSERT_NE(cipher, nullptr);
        for (size_t count : {size_t{1}, size_t{3}, size_t{8}, size_t{19}}) {
            for (size_t size : {size_t{0}, cipher->blockSize() - 1, 3 * cipher->blockSize() + 5, size_t{4056}}) {
                SCOPED_TRACE(testing::Message() << cryptoAlgorithmName(id) << ", " << count << " x " << size);
                std::vector<Bytes> together(count), alone(count);
                std::vector<uint8_t*> pointers;
                for (size_t i = 0; i < count; ++i) {
                    together[i] = sample(size);
                    if (size > 0)
                        together[i][0] ^= uint8_t(i);  // every buffer its own bytes
                    alone[i] = together[i];
                    ASSERT_TRUE(cipher->encipher(alone[i].data(), size));
                    pointers.push_back(together[i].data());
                }
                ASSERT_TRUE(cipher->encipherBuffers(pointers.data(), count, size));
                EXPECT_EQ(together, alone);
            }
        }
    }
}

TEST(BufferCipher, RoundTripsEveryAlgorithmFromAFreshRegister) {
    for (uint8_t id = 0; id < kCryptoAlgorithmCount; ++id) {
        auto cipher = BufferCipher::create({"video night", id});
        auto again = BufferCipher::create({"video night", id});
        auto other = BufferCipher::create({"video nighT", id});
        ASSERT_NE(cipher, nullptr);
        const size_t block = cipher->blockSize();
        // Empty, one byte, one short of a block, whole blocks, many blocks with a tail, a page data
        // area and a whole page.
        for (size_t size : {size_t{0}, size_t{1}, block - 1, 5 * block, 100 * block + 3, size_t{4056}, size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << cryptoAlgorithmName(id) << ", " << size << " bytes");
            const Bytes plain = sample(size);
            Bytes first = plain, second = plain, third = plain, foreign = plain;
            ASSERT_TRUE(cipher->encipher(first.data(), size));
            ASSERT_TRUE(cipher->encipher(second.data(), size));
            ASSERT_TRUE(again->encipher(third.data(), size));
            ASSERT_TRUE(other->encipher(foreign.data(), size));
            EXPECT_EQ(second, first);
            EXPECT_EQ(third, first);
            if (size >= 4) {
                EXPECT_NE(first, plain);
                EXPECT_NE(foreign, first);
            }
            ASSERT_TRUE(again->decipher(first.data(), size));
            EXPECT_EQ(first, plain);
        }
    }
}

TEST(BufferCipher, NamesAndUnknownIds) {
    const std::array<std::string_view, kCryptoAlgorithmCount> names = {
        "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish", "Twofish_128", "Twofish_256", "Square",
    };
    for (uint8_t id = 0; id < kCryptoAlgorithmCount; ++id)
        EXPECT_EQ(cryptoAlgorithmName(id), names[id]);
    for (uint8_t id : {uint8_t{8}, uint8_t{255}}) {
        EXPECT_EQ(cryptoAlgorithmName(id), "");
        EXPECT_EQ(BufferCipher::create({"abc", id}), nullptr);
    }
}

}  // namespace
}  // namespace rk
