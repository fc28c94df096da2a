// The Details columns and the generated catalogue entries.
#include "catalogue_data.h"

#include <numeric>
#include <random>
#include <stdexcept>

#include "summary_text.h"

namespace rk::bench {
namespace {

// Titles come in seven forms, each a fixed number of the 100 000: "Silent River", "The Silent
// River", "River of Paris", "The River from Paris", "Silent River in Paris", "Silent River and the
// Moon", "River and Moon", all but the sixth with an optional sequel number. The
// entries are spread over the forms by a permutation of their numbers, and the i-th title of a
// form is that form's combination number (i * stride) mod (its combinations), the combination's
// words being its digits in a mixed radix. Each form has its own fixed words and the stride is
// prime to the combinations, so no two entries get the same title; consecutive entries get
// unrelated titles, as entries typed in arrive in no particular title order.
constexpr const char* kAdjectives[] = {
    "Silent",   "Last",    "Red",    "Hidden",  "Broken",  "Golden",  "Dark",   "Lost",     "Wild",     "Frozen",
    "Quiet",    "Burning", "Hollow", "Secret",  "Endless", "Crimson", "Pale",   "Northern", "Sweet",    "Iron",
    "Distant",  "Savage",  "Gentle", "Bitter",  "Little",  "Blue",    "Empty",  "Lonely",   "Electric", "Final",
    "Restless", "Shining", "Stolen", "Strange", "Tender",  "Violent", "Wicked", "Young",    "Ancient",  "Brave"};
constexpr const char* kNouns[] = {
    "River",   "Harbor",  "Moon",    "Garden", "Station", "Mountain", "Letter",     "Summer", "Road",    "Island",
    "Mirror",  "Storm",   "Empire",  "Window", "Forest",  "Castle",   "Widow",      "Engine", "Bride",   "Shadow",
    "Theatre", "Heart",   "Desert",  "Tower",  "Winter",  "Father",   "Horizon",    "Ocean",  "Kingdom", "Weather",
    "Lantern", "Violin",  "Train",   "Orchid", "Soldier", "Daughter", "Bridge",     "Circus", "Prophet", "Witness",
    "Night",   "City",    "Dream",   "Angel",  "Hunter",  "Stranger", "Game",       "House",  "Valley",  "Fire",
    "Secret",  "Promise", "Journey", "Song",   "Dancer",  "Thief",    "Queen",      "King",   "Hotel",   "Child",
    "Sky",     "Rain",    "Machine", "Voyage", "Sister",  "Brother",  "Detective",  "Pilot",  "Sailor",  "Doctor",
    "Lover",   "Killer",  "Spy",     "Ghost",  "Wolf",    "Horse",    "Lighthouse", "Canyon", "Comet",   "Harvest"};
constexpr const char* kPlaces[] = {"Paris",      "Tokyo",     "Lisbon",   "Cairo",    "Havana",  "Oslo",
                                   "Marrakesh",  "Vienna",    "Quebec",   "Athens",   "Naples",  "Berlin",
                                   "Shanghai",   "Dublin",    "Santiago", "Prague",   "Memphis", "Bombay",
                                   "Casablanca", "Chicago",   "Madrid",   "Istanbul", "Kyoto",   "Venice",
                                   "Nowhere",    "Yesterday", "Mars",     "Brooklyn", "Texas",   "Siberia"};
constexpr const char* kSequels[] = {"", " 2", " 3"};

template <typename T, size_t N>
constexpr int64_t countOf(const T (&)[N]) {
    return static_cast<int64_t>(N);
}

constexpr int64_t kA = countOf(kAdjectives);
constexpr int64_t kN = countOf(kNouns);
constexpr int64_t kP = countOf(kPlaces);
constexpr int64_t kS = countOf(kSequels);

struct TitleForm {
    int64_t titles;        // entries with a title of this form
    int64_t combinations;  // titles the form can make
};
constexpr TitleForm kTitleForms[] = {
    {8000, kA* kN* kS},      {8000, kA* kN* kS},  {7000, kN* kP* kS},  {7000, kN* kP* kS},
    {40000, kA* kN* kP* kS}, {20000, kN* kA* kN}, {10000, kN* kN* kS},
};
// Spreads the entries over the forms; prime to kCatalogueEntries.
constexpr int64_t kFormStride = 7919;
// Walks a form's combinations; prime to every form's count of combinations.
constexpr int64_t kComboStride = 48271;

constexpr bool formsFit() {
    int64_t total = 0;
    for (const TitleForm& form : kTitleForms) {
        if (form.titles > form.combinations || std::gcd(kComboStride, form.combinations) != 1)
            return false;
        total += form.titles;
    }
    return total == kCatalogueEntries && std::gcd(kFormStride, int64_t{kCatalogueEntries}) == 1;
}
static_assert(formsFit(), "the title forms must make exactly one title per entry");

constexpr const char* kCategories[] = {"Action",    "Action-Adventure", "Comedy",   "Drama",
                                       "Fiction",   "Science Fiction",  "Horror",   "Documentary",
                                       "Animation", "Western",          "Thriller", "Family"};
constexpr const char* kFormats[] = {"DVD", "VCD", "VHS", "SVHS", "Laser Disc", "BETA", "8mm", "Hi8", "File", "Other"};
// The MPAA codes: the rating's longer captions do not fit the column's 20 characters.
constexpr const char* kRated[] = {"G", "PG", "PG-13", "R", "NC-17"};
constexpr const char* kRatings[] = {"* * * * * Excellent", "* * * * Good", "* * * Fair", "* * Bad", "* Burn this"};
constexpr const char* kContents[] = {"Movie", "Movie", "Movie", "Movie", "Televsion", "Video Clip", "Home Movie"};
constexpr const char* kSpeeds[] = {"SP", "LP", "EP"};
constexpr const char* kSounds[] = {"Mono", "Stereo", "Dolby Digital", "DTS"};
constexpr const char* kPictures[] = {"Color", "Black & White"};
constexpr const char* kTrueFalse[] = {"True", "False"};

const std::array<DetailsColumn, kDetailsColumnCount> kColumns = {{
    {"Title", ColumnKind::Text, 50},    {"Category", ColumnKind::Text, 30}, {"Director", ColumnKind::Text, 20},
    {"Producer", ColumnKind::Text, 20}, {"Format", ColumnKind::Text, 20},   {"Runtime", ColumnKind::Text, 20},
    {"User1", ColumnKind::Text, 30},    {"User2", ColumnKind::Text, 30},    {"User3", ColumnKind::Text, 30},
    {"User4", ColumnKind::Text, 30},    {"Rated", ColumnKind::Text, 20},    {"Rating", ColumnKind::Text, 20},
    {"Summary", ColumnKind::Memo, 0},   {"Star1", ColumnKind::Text, 30},    {"Star2", ColumnKind::Text, 30},
    {"Star3", ColumnKind::Text, 30},    {"Star4", ColumnKind::Text, 30},    {"Year", ColumnKind::Text, 20},
    {"Speed", ColumnKind::Text, 20},    {"Sound", ColumnKind::Text, 20},    {"Close_cap", ColumnKind::Text, 20},
    {"Content", ColumnKind::Text, 20},  {"Price", ColumnKind::Text, 20},    {"Marked", ColumnKind::Logical, 0},
    {"Multiset", ColumnKind::Text, 20}, {"Tapes", ColumnKind::Text, 20},    {"Av_clip", ColumnKind::Text, 20},
    {"Picture", ColumnKind::Text, 20},  {"Surround", ColumnKind::Text, 20}, {"Clipfile", ColumnKind::Text, 100},
    {"Display", ColumnKind::Text, 20},  {"ID", ColumnKind::Text, 20},
}};

template <typename T, size_t N>
const char* pick(const T (&list)[N], std::mt19937& generator) {
    return list[generator() % N];
}

std::string personName(std::mt19937& generator) {
    const auto first = firstNames();
    const auto last = lastNames();
    const std::string given = first[generator() % first.size()];
    return given + " " + last[generator() % last.size()];
}

// `percent` in a hundred draws are true.
bool chance(std::mt19937& generator, uint32_t percent) {
    return generator() % 100 < percent;
}

}  // namespace

const std::array<DetailsColumn, kDetailsColumnCount>& detailsColumns() {
    return kColumns;
}

std::string catalogueTitle(int number) {
    int64_t slot = (int64_t{number} * kFormStride) % kCatalogueEntries;
    int form = 0;
    while (slot >= kTitleForms[form].titles)
        slot -= kTitleForms[form++].titles;
    int64_t code = (slot * kComboStride) % kTitleForms[form].combinations;
    // Digits are taken in a fixed order, one statement each.
    const auto digit = [&](int64_t base) {
        const auto value = static_cast<size_t>(code % base);
        code /= base;
        return value;
    };
    const auto adjective = [&] { return std::string(kAdjectives[digit(kA)]); };
    const auto noun = [&] { return std::string(kNouns[digit(kN)]); };
    const auto place = [&] { return std::string(kPlaces[digit(kP)]); };
    std::string title;
    switch (form) {
        case 0:
            title = adjective();
            title += " " + noun();
            break;
        case 1:
            title = "The " + adjective();
            title += " " + noun();
            break;
        case 2:
            title = noun();
            title += " of " + place();
            break;
        case 3:
            title = "The " + noun();
            title += " from " + place();
            break;
        case 4:
            title = adjective();
            title += " " + noun();
            title += " in " + place();
            break;
        case 5:
            title = adjective();
            title += " " + noun();
            title += " and the " + noun();
            return title;
        default:
            title = noun();
            title += " and " + noun();
            break;
    }
    return title + kSequels[digit(kS)];
}

CatalogueEntry catalogueEntry(int number) {
    std::mt19937 generator(static_cast<uint32_t>(number) * 2654435761u + 17u);
    std::array<std::string, kDetailsColumnCount> values;
    // Every value is drawn in column order, one statement each, so the entry does not depend on
    // the order in which a compiler evaluates the parts of an expression.
    values[0] = catalogueTitle(number);
    values[1] = pick(kCategories, generator);
    values[2] = personName(generator);
    values[3] = personName(generator);
    values[4] = pick(kFormats, generator);
    values[5] = std::to_string(75 + generator() % 110);
    if (chance(generator, 40))
        values[6] = "Shelf " + std::to_string(1 + generator() % 40);
    if (chance(generator, 15))
        values[7] = "Lent to " + personName(generator);
    values[10] = pick(kRated, generator);
    values[11] = pick(kRatings, generator);
    values[12] = summaryText(generator, 300 + generator() % 1701);
    values[13] = personName(generator);
    values[14] = personName(generator);
    if (chance(generator, 70))
        values[15] = personName(generator);
    if (chance(generator, 40))
        values[16] = personName(generator);
    values[17] = std::to_string(1930 + generator() % 95);
    if (values[4] == "VHS" || values[4] == "SVHS")
        values[18] = pick(kSpeeds, generator);
    if (chance(generator, 60))
        values[19] = pick(kSounds, generator);
    values[20] = pick(kTrueFalse, generator);
    values[21] = pick(kContents, generator);
    values[22] = std::to_string(5 + generator() % 25) + ".99";
    const bool marked = chance(generator, 10);
    values[24] = pick(kTrueFalse, generator);
    values[25] = std::to_string(1 + generator() % 3);
    values[26] = chance(generator, 90) ? "Video" : "Audio";
    if (chance(generator, 50))
        values[27] = pick(kPictures, generator);
    values[28] = pick(kTrueFalse, generator);
    if (chance(generator, 25))
        values[29] = "/home/media/videos/trailers/rk" + std::to_string(number) + "-trailer.mp4";
    values[30] = chance(generator, 60) ? "Wide Screen" : "Standard";
    values[31] = "RK" + std::to_string(100000 + number);

    CatalogueEntry entry;
    entry.m_marked = marked;
    size_t total = 0;
    for (const std::string& value : values)
        total += value.size();
    entry.m_text.reserve(total);
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        const std::string& value = values[static_cast<size_t>(column)];
        const DetailsColumn& definition = kColumns[static_cast<size_t>(column)];
        if (definition.kind == ColumnKind::Text && value.size() > static_cast<size_t>(definition.size))
            throw std::logic_error("generated " + std::string(definition.name) + " '" + value + "' is too long");
        entry.m_bounds[static_cast<size_t>(column)] = static_cast<uint32_t>(entry.m_text.size());
        entry.m_text += value;
    }
    entry.m_bounds[kDetailsColumnCount] = static_cast<uint32_t>(entry.m_text.size());
    return entry;
}

const std::vector<CatalogueEntry>& catalogueEntries() {
    static const std::vector<CatalogueEntry> entries = [] {
        std::vector<CatalogueEntry> made;
        made.reserve(kCatalogueEntries);
        for (int n = 0; n < kCatalogueEntries; ++n)
            made.push_back(catalogueEntry(n));
        return made;
    }();
    return entries;
}

int64_t countedCategoryEntries() {
    int64_t count = 0;
    for (const CatalogueEntry& entry : catalogueEntries())
        count += entry.value(kCategoryColumn) == kCountedCategory ? 1 : 0;
    return count;
}

}  // namespace rk::bench
