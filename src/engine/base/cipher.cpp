// Buffer ciphers of encrypted database files: key derivation, the chaining mode and the three-lane
// triple DES.
//
// The block ciphers and the RIPEMD digests come from Crypto++. The key is derived once, when the
// cipher is created; every call then runs the chaining mode over the buffer from a fresh feedback
// register F of one block, all 0xFF bytes:
//   encipher a full block P:  C = E(P xor F),  F = C xor F
//   decipher a full block C:  P = D(C) xor F,  F = C xor F
//   a final partial block of r bytes, either way: the bytes are xored with the first r bytes of E(F).
// Deciphering needs no result of an earlier block to run D, so it deciphers a run of blocks in one
// library call (which pipelines them) and xors each with its feedback register afterwards.
// Enciphering must wait for each block before the next, so several buffers are enciphered side by
// side instead: block i of up to kLanes buffers goes to the library in one call, as independent
// blocks the library may pipeline (AES instructions where the processor has them).
#include "engine/base/cipher.h"

#include <crypto++/blowfish.h>
#include <crypto++/cryptlib.h>
#include <crypto++/des.h>
#include <crypto++/misc.h>
#include <crypto++/rijndael.h>
#include <crypto++/ripemd.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace rk {
namespace {

constexpr std::array<std::string_view, kCryptoAlgorithmCount> kNames = {
    "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish", "Twofish_128", "Twofish_256", "Square",
};

// A RIPEMD digest of the password's bytes; `size` is 16 or 32.
struct Digest {
    std::array<uint8_t, 32> bytes{};
    size_t size = 0;
};

template <class Hash>
Digest digestOf(const std::string& text) {
    Digest digest;
    digest.size = Hash::DIGESTSIZE;
    Hash().CalculateDigest(digest.bytes.data(), reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    return digest;
}

// One Crypto++ block cipher keyed with the digest's first bytes, up to the cipher's maximum key length.
template <class Algo>
class LibraryBlock {
public:
    static constexpr size_t kBlock = Algo::BLOCKSIZE;

    explicit LibraryBlock(const Digest& digest)
        : m_encryption(digest.bytes.data(), std::min<size_t>(digest.size, Algo::MAX_KEYLENGTH)),
          m_decryption(digest.bytes.data(), std::min<size_t>(digest.size, Algo::MAX_KEYLENGTH)) {}

    void encrypt(uint8_t* block) const { m_encryption.ProcessBlock(block); }

    // Each of the independent blocks of `blocks` := E(block); `size` is a multiple of kBlock.
    void encryptBlocks(uint8_t* blocks, size_t size) const {
        m_encryption.AdvancedProcessBlocks(blocks, nullptr, blocks, size,
                                           CryptoPP::BlockTransformation::BT_AllowParallel);
    }

    // Each block of `data` := D(block) xor the matching block of `masks`; `size` is a multiple of kBlock.
    void decryptAndXor(uint8_t* data, const uint8_t* masks, size_t size) const {
        m_decryption.AdvancedProcessBlocks(data, masks, data, size, CryptoPP::BlockTransformation::BT_AllowParallel);
    }

private:
    typename Algo::Encryption m_encryption;
    typename Algo::Decryption m_decryption;
};

// Triple DES over a 24-byte block of three 8-byte lanes. Enciphering: each lane enciphered with key 1,
// bytes 4..7 and 8..11 exchanged, each lane deciphered with key 2, the same exchange, each lane
// enciphered with key 3. Deciphering runs these steps backwards. Keys 1 and 2 are the first and the
// second 8 bytes of the RIPEMD-128 digest; key 3 is eight zero bytes.
class TripleDesLanes {
public:
    static constexpr size_t kBlock = 24;

    explicit TripleDesLanes(const Digest& digest)
        : m_enc1(digest.bytes.data(), kLane),
          m_dec1(digest.bytes.data(), kLane),
          m_enc2(digest.bytes.data() + kLane, kLane),
          m_dec2(digest.bytes.data() + kLane, kLane),
          m_enc3(kZeroKey.data(), kLane),
          m_dec3(kZeroKey.data(), kLane) {}

    void encrypt(uint8_t* block) const {
        lanes(m_enc1, block);
        exchange(block);
        lanes(m_dec2, block);
        exchange(block);
        lanes(m_enc3, block);
    }

    void encryptBlocks(uint8_t* blocks, size_t size) const {
        for (size_t at = 0; at < size; at += kBlock)
            encrypt(blocks + at);
    }

    void decryptAndXor(uint8_t* data, const uint8_t* masks, size_t size) const {
        for (size_t at = 0; at < size; at += kBlock) {
            uint8_t* block = data + at;
            lanes(m_dec3, block);
            exchange(block);
            lanes(m_enc2, block);
            exchange(block);
            lanes(m_dec1, block);
            CryptoPP::xorbuf(block, masks + at, kBlock);
        }
    }

private:
    static constexpr size_t kLane = CryptoPP::DES::BLOCKSIZE;
    static constexpr std::array<uint8_t, kLane> kZeroKey{};

    static void lanes(const CryptoPP::BlockTransformation& des, uint8_t* block) {
        des.AdvancedProcessBlocks(block, nullptr, block, kBlock, 0);
    }
    static void exchange(uint8_t* block) { std::swap_ranges(block + 4, block + 8, block + 8); }

    CryptoPP::DES::Encryption m_enc1;
    CryptoPP::DES::Decryption m_dec1;
    CryptoPP::DES::Encryption m_enc2;
    CryptoPP::DES::Decryption m_dec2;
    CryptoPP::DES::Encryption m_enc3;
    CryptoPP::DES::Decryption m_dec3;
};

// The chaining mode over a keyed block transformation. Works on the caller's buffer with fixed-size
// stack scratch only.
template <class Block>
class ChainedCipher final : public BufferCipher {
public:
    explicit ChainedCipher(const Digest& digest) : m_block(digest) {}

    // A keyed Crypto++ cipher raises nothing while it processes blocks; the guards only keep a
    // library exception from leaving the engine.
    bool encipher(void* data, size_t size) const override {
        try {
            uint8_t* const buffer = static_cast<uint8_t*>(data);
            encipherSideBySide(&buffer, 1, size);
            return true;
        } catch (const CryptoPP::Exception&) {
            return false;
        }
    }

    bool decipher(void* data, size_t size) const override {
        try {
            decipherBuffer(static_cast<uint8_t*>(data), size);
            return true;
        } catch (const CryptoPP::Exception&) {
            return false;
        }
    }

    bool encipherBuffers(uint8_t* const* buffers, size_t count, size_t size) const override {
        try {
            for (size_t first = 0; first < count; first += kLanes)
                encipherSideBySide(buffers + first, std::min(kLanes, count - first), size);
            return true;
        } catch (const CryptoPP::Exception&) {
            return false;
        }
    }

    size_t blockSize() const override { return kBlock; }

private:
    static constexpr size_t kBlock = Block::kBlock;
    static constexpr size_t kRun = 32 * kBlock;  // blocks deciphered per library call
    static constexpr size_t kLanes = 8;          // buffers enciphered side by side

    using Register = std::array<uint8_t, kBlock>;

    static Register freshRegister() {
        Register feedback;
        feedback.fill(0xFF);
        return feedback;
    }

    // out := a xor b over one block, eight bytes at a time (every block size is a multiple of 8).
    static void xorBlock(uint8_t* out, const uint8_t* a, const uint8_t* b) {
        static_assert(kBlock % 8 == 0);
        for (size_t i = 0; i < kBlock; i += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            x ^= y;
            std::memcpy(out + i, &x, 8);
        }
    }

    // Enciphers `lanes` (at most kLanes) buffers at once, each with a feedback register of its own.
    void encipherSideBySide(uint8_t* const* buffers, size_t lanes, size_t size) const {
        std::array<Register, kLanes> feedback;
        feedback.fill(freshRegister());
        std::array<uint8_t, kLanes * kBlock> blocks;  // block i of every buffer, xored with its register
        const size_t full = size - size % kBlock;
        for (size_t at = 0; at < full; at += kBlock) {
            for (size_t lane = 0; lane < lanes; ++lane)
                xorBlock(blocks.data() + lane * kBlock, buffers[lane] + at, feedback[lane].data());
            m_block.encryptBlocks(blocks.data(), lanes * kBlock);
            for (size_t lane = 0; lane < lanes; ++lane) {
                const uint8_t* enciphered = blocks.data() + lane * kBlock;
                std::memcpy(buffers[lane] + at, enciphered, kBlock);
                xorBlock(feedback[lane].data(), feedback[lane].data(), enciphered);
            }
        }
        // The partial last blocks: each xored with E(its register), all registers in one call.
        if (full == size)
            return;
        for (size_t lane = 0; lane < lanes; ++lane)
            std::memcpy(blocks.data() + lane * kBlock, feedback[lane].data(), kBlock);
        m_block.encryptBlocks(blocks.data(), lanes * kBlock);
        for (size_t lane = 0; lane < lanes; ++lane)
            CryptoPP::xorbuf(buffers[lane] + full, blocks.data() + lane * kBlock, size - full);
    }

    void decipherBuffer(uint8_t* data, size_t size) const {
        Register feedback = freshRegister();
        std::array<uint8_t, kRun> masks;  // the feedback register in force at each block of one run
        const size_t full = size - size % kBlock;
        for (size_t at = 0; at < full; at += kRun) {
            const size_t length = std::min(kRun, full - at);
            for (size_t offset = 0; offset < length; offset += kBlock) {
                std::memcpy(masks.data() + offset, feedback.data(), kBlock);
                xorBlock(feedback.data(), feedback.data(), data + at + offset);
            }
            m_block.decryptAndXor(data + at, masks.data(), length);
        }
        finishTail(data + full, size - full, feedback);
    }

    void finishTail(uint8_t* tail, size_t size, Register feedback) const {
        if (size == 0)
            return;
        m_block.encrypt(feedback.data());
        CryptoPP::xorbuf(tail, feedback.data(), size);
    }

    Block m_block;
};

// What `create` returns when the library refuses the key: every call fails and leaves the buffer as it was.
class UnusableCipher final : public BufferCipher {
public:
    explicit UnusableCipher(size_t blockSize) : m_blockSize(blockSize) {}
    bool encipher(void*, size_t) const override { return false; }
    bool decipher(void*, size_t) const override { return false; }
    size_t blockSize() const override { return m_blockSize; }

private:
    size_t m_blockSize;
};

template <class Block, class Hash>
std::unique_ptr<BufferCipher> makeCipher(const std::string& password) {
    try {
        return std::make_unique<ChainedCipher<Block>>(digestOf<Hash>(password));
    } catch (const CryptoPP::Exception&) {
        return std::make_unique<UnusableCipher>(Block::kBlock);
    }
}

}  // namespace

bool BufferCipher::encipherBuffers(uint8_t* const* buffers, size_t count, size_t size) const {
    for (size_t i = 0; i < count; ++i) {
        if (!encipher(buffers[i], size))
            return false;
    }
    return true;
}

std::string_view cryptoAlgorithmName(uint8_t id) {
    return id < kNames.size() ? kNames[id] : std::string_view();
}

std::unique_ptr<BufferCipher> BufferCipher::create(const Password& password) {
    using CryptoPP::RIPEMD128;
    using CryptoPP::RIPEMD256;
    const std::string& text = password.password;
    switch (static_cast<CryptoAlgorithm>(password.cryptoAlgorithm)) {
        case CryptoAlgorithm::Rijndael128:
            return makeCipher<LibraryBlock<CryptoPP::Rijndael>, RIPEMD128>(text);
        case CryptoAlgorithm::Rijndael256:
            return makeCipher<LibraryBlock<CryptoPP::Rijndael>, RIPEMD256>(text);
        case CryptoAlgorithm::DesSingle:
            return makeCipher<LibraryBlock<CryptoPP::DES>, RIPEMD128>(text);
        case CryptoAlgorithm::DesTriple:
            return makeCipher<TripleDesLanes, RIPEMD128>(text);
        case CryptoAlgorithm::Blowfish:
            return makeCipher<LibraryBlock<CryptoPP::Blowfish>, RIPEMD256>(text);
        case CryptoAlgorithm::Twofish128:
            return makeCipher<LibraryBlock<CryptoPP::Twofish>, RIPEMD128>(text);
        case CryptoAlgorithm::Twofish256:
            return makeCipher<LibraryBlock<CryptoPP::Twofish>, RIPEMD256>(text);
        case CryptoAlgorithm::Square:
            return makeCipher<LibraryBlock<CryptoPP::Square>, RIPEMD128>(text);
    }
    return nullptr;
}

}  // namespace rk
