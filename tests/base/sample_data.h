// Deterministic test data for the stream and compression tests: English-like text and random
// bytes, the same on every run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rk::test {

inline std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

// Sentences of common words with capitals, commas and full stops.
inline std::vector<uint8_t> sampleText(size_t count, uint32_t seed) {
    static const char* const kWords[] = {
        "the",     "film",  "of",     "a",      "and",   "director", "story",    "in",       "to",    "young",
        "woman",   "man",   "who",    "finds",  "her",   "his",      "family",   "city",     "night", "war",
        "love",    "after", "years",  "with",   "old",   "friend",   "returns",  "home",     "small", "town",
        "secret",  "must",  "before", "comedy", "drama", "classic",  "starring", "released", "award", "best",
        "picture", "music", "score",  "camera", "black", "white"};
    std::mt19937 generator(seed);
    std::string text;
    bool capital = true;
    while (text.size() < count) {
        std::string word = kWords[generator() % (sizeof kWords / sizeof kWords[0])];
        if (capital)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text += word;
        const uint32_t r = generator() % 12;
        capital = r == 0;
        text += r == 0 ? ". " : r == 1 ? ", " : " ";
    }
    text.resize(count);
    return {text.begin(), text.end()};
}

}  // namespace rk::test
