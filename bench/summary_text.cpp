// The word lists and sentence forms of the generated summaries.
#include "summary_text.h"

namespace rk::bench {
namespace {

// Fixed word lists that supply every part of the sentences; each one is a plain array, so its
// length is known at compile time to pick and to the span accessors below.
const char* const kFirstNames[] = {"Anna",     "Marcus", "Elena", "Thomas", "Claire", "Victor", "Lucy", "Daniel",
                                   "Margaret", "Samuel", "Irene", "Oscar",  "Helen",  "Jack",   "Nora", "Peter"};
const char* const kLastNames[] = {"Hartley", "Novak",      "Marsh",    "Delacroix", "Brennan",  "Okafor", "Lindqvist",
                                  "Moreau",  "Castellano", "Whitford", "Ashby",     "Kowalski", "Reyes",  "Sato"};
const char* const kPlaces[] = {"Lisbon",
                               "a small town in Ohio",
                               "post-war Berlin",
                               "the Scottish Highlands",
                               "Marseille",
                               "a lighthouse off the coast of Maine",
                               "Shanghai in 1937",
                               "a boarding school in Kent",
                               "the Arizona desert",
                               "Naples",
                               "a space station",
                               "Montreal",
                               "a fishing village in Norway",
                               "New York"};
const char* const kJobs[] = {"detective", "schoolteacher", "jazz pianist", "war correspondent", "nurse",  "con artist",
                             "lawyer",    "architect",     "boxer",        "photographer",      "priest", "chef"};
const char* const kEvents[] = {"a mysterious letter arrives",
                               "her brother disappears",
                               "an old friend returns with a secret",
                               "a murder shakes the community",
                               "the family business is about to fail",
                               "a stranger asks for help",
                               "a painting is stolen from the museum",
                               "the war reaches the village",
                               "he is accused of a crime he did not commit",
                               "a storm cuts the town off"};
const char* const kTurns[] = {"must decide whom to trust",
                              "sets out to uncover the truth",
                              "is drawn into a dangerous game",
                              "falls in love against all reason",
                              "has to face the past",
                              "risks everything to protect the people she loves",
                              "discovers that nothing is what it seems",
                              "begins an unlikely friendship"};
const char* const kPraise[] = {"The film was nominated for three Academy Awards, including Best Picture.",
                               "Critics praised the photography and the score.",
                               "It was shot on location over eleven weeks.",
                               "The director called it the most personal work of his career.",
                               "A restored version was released on Blu-ray in 2012.",
                               "The screenplay is based on the novel of the same name.",
                               "It won the Golden Bear at the Berlin International Film Festival.",
                               "Audiences were divided, but the film has since become a cult classic."};

// Draws once from the generator and reduces it modulo the list length N: with the 16 first names,
// a draw of 35 gives index 3. Every call advances the generator, so the same seed always yields
// the same sequence of words.
template <size_t N>
const char* pick(const char* const (&list)[N], std::mt19937& generator) {
    return list[generator() % N];
}

// The name is drawn before the form is chosen, so its two draws happen even in form 2, which does
// not use it; removing them would change all text that follows for a given seed.
std::string sentence(std::mt19937& generator) {
    std::string name = std::string(pick(kFirstNames, generator)) + " " + pick(kLastNames, generator);
    // One draw picks among five sentence forms, with the remaining values all falling to the
    // default form.
    switch (generator() % 5) {
        case 0:
            return "In " + std::string(pick(kPlaces, generator)) + ", a " + pick(kJobs, generator) + " named " + name +
                   " " + pick(kTurns, generator) + " when " + pick(kEvents, generator) + ". ";
        case 1:
            return "When " + std::string(pick(kEvents, generator)) + ", " + name + ", a " + pick(kJobs, generator) +
                   ", " + pick(kTurns, generator) + ". ";
        case 2:
            // Each form ends with a space, so sentences can be appended back to back.
            return std::string(pick(kPraise, generator)) + " ";
        case 3:
            return name + " plays the " + pick(kJobs, generator) + " who " + pick(kTurns, generator) + " in " +
                   pick(kPlaces, generator) + ". ";
        default:
            // The two cast members are drawn separately from the director, so they may repeat the
            // director's name.
            return "Directed by " + name + " (" + std::to_string(1930 + generator() % 90) + "), with " +
                   pick(kFirstNames, generator) + " " + pick(kLastNames, generator) + " and " +
                   pick(kFirstNames, generator) + " " + pick(kLastNames, generator) + ". ";
    }
}

}  // namespace

// Appends whole sentences until the text reaches at least `length`, then truncates, which may cut
// the last sentence mid-word: with sentences totalling 130 bytes and a length of 100, the result
// is the first 100 bytes. A length of 0 returns an empty string without drawing from the
// generator.
std::string summaryText(std::mt19937& generator, size_t length) {
    std::string text;
    while (text.size() < length)
        text += sentence(generator);
    text.resize(length);
    return text;
}

// The span views the static array, so it stays valid for the whole program; it holds 16 names.
std::span<const char* const> firstNames() {
    return kFirstNames;
}

// Views the 14 last names, likewise valid for the whole program.
std::span<const char* const> lastNames() {
    return kLastNames;
}

}  // namespace rk::bench
