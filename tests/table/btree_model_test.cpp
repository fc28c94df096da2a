// Randomised runs of each kind of index against a sorted reference: inserts of duplicate-rich
// keys, deletes of random entries (at the end down to an empty tree), searches, record numbers
// and full scans, with the tree checked and committed along the way; finally the file is closed,
// opened again and the tree compared once more.
//
// Each run makes 100000 operations. Under AddressSanitizer (the asan preset) it makes 20000, so
// the run stays within seconds; the dev and release builds run the full count.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>

#include "engine/table/page_index.h"
#include "engine/table/record_index.h"
#include "engine/table/tree_check.h"
#include "engine/types/value_buffer.h"
#include "table/tree_fixture.h"

namespace rk::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kOperations = 20000;
#else
constexpr int kOperations = 100000;
#endif
constexpr int kCheckEvery = 5000;

using FilmOrder = std::function<int(const Film&, const Film&)>;

template <typename T>
int compareNullable(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    return *a < *b ? -1 : *b < *a ? 1 : 0;
}

int compareTitles(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    const ValueRef x{StorageType::String, {reinterpret_cast<const uint8_t*>(a->data()), a->size()}};
    const ValueRef y{StorageType::String, {reinterpret_cast<const uint8_t*>(b->data()), b->size()}};
    CompareOptions options;
    options.caseInsensitive = true;
    return compareValuesSigned(x, y, options);
}

struct ModelEntry {
    Film film;
    RecordId id;
};

// One record index and its reference: the entries sorted by the model's order, then record ID.
class RecordIndexRun {
public:
    RecordIndexRun(TreeFileTest& test, const IndexDef& definition, FilmOrder order,
                   std::function<Film(std::mt19937&)> makeFilm, uint32_t seed)
        : m_test(test), m_order(std::move(order)), m_makeFilm(std::move(makeFilm)), m_random(seed) {
        m_definition.assign(definition);
        m_index = std::make_unique<RecordIndex>(*test.pages, m_definition, test.fields, &test.records);
        m_index->build(kSession, m_definition, nullptr);
    }

    void run(int operations) {
        for (int step = 1; step <= operations; ++step) {
            const unsigned dice = m_random() % 100;
            if (dice < 52 || m_model.empty())
                insert();
            else if (dice < 97)
                remove(m_random() % m_model.size());
            else
                probe();
            if (step % kCheckEvery == 0) {
                verify();
                m_test.pages->applyChanges(kSession);
            }
            if (::testing::Test::HasFailure())
                return;
        }
        verify();
        while (!m_model.empty() && !::testing::Test::HasFailure())
            remove(m_random() % m_model.size());
        verify();
        KeyPath path;
        EXPECT_FALSE(m_index->tree().first(kSession, path, error::kIndexNoRootSearch));
        EXPECT_EQ(path.depth(), 1) << "an emptied tree is its root leaf again";
        for (int i = 0; i < 3000; ++i)
            insert();
        verify();

        m_test.reopen();
        m_index = std::make_unique<RecordIndex>(*m_test.pages, m_definition, m_test.fields, &m_test.records);
        verify();
    }

private:
    std::vector<uint8_t> recordOf(const ModelEntry& entry) const { return makeRecord(m_test.fields, entry.film); }

    bool less(const ModelEntry& a, const ModelEntry& b) const {
        const int result = m_order(a.film, b.film);
        return result != 0 ? result < 0 : compareRecordIds(a.id, b.id) < 0;
    }

    const ModelEntry& at(size_t index) const { return m_entries[m_model[index]]; }

    void insert() {
        m_entries.push_back({m_makeFilm(m_random), {static_cast<PageNo>(m_nextId / 40), uint16_t(m_nextId % 40)}});
        ++m_nextId;
        const ModelEntry& entry = m_entries.back();
        const std::vector<uint8_t> record = recordOf(entry);
        m_test.records.records[recordKey(entry.id)] = record;
        m_index->insertKey(kSession, record.data(), entry.id);
        const auto place = std::upper_bound(m_model.begin(), m_model.end(), m_entries.size() - 1,
                                            [&](size_t a, size_t b) { return less(m_entries[a], m_entries[b]); });
        m_model.insert(place, m_entries.size() - 1);
    }

    void remove(size_t index) {
        const ModelEntry& entry = at(index);
        m_index->deleteKey(kSession, recordOf(entry).data(), entry.id);
        m_test.records.records.erase(recordKey(entry.id));
        m_model.erase(m_model.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void probe() {
        const size_t index = m_random() % m_model.size();
        const ModelEntry& entry = at(index);
        switch (m_random() % 3) {
            case 0:
                ASSERT_EQ(m_index->getRecNo(kSession, entry.id, recordOf(entry).data()),
                          static_cast<int64_t>(index) + 1);
                break;
            case 1:
                ASSERT_EQ(m_index->setRecNo(kSession, static_cast<int64_t>(index) + 1), entry.id);
                break;
            default: {
                // The first entry whose key is not less than a fresh key.
                const Film wanted = m_makeFilm(m_random);
                const auto found = std::find_if(m_model.begin(), m_model.end(),
                                                [&](size_t e) { return m_order(m_entries[e].film, wanted) >= 0; });
                const std::vector<uint8_t> record = makeRecord(m_test.fields, wanted);
                std::vector<uint8_t> stored(static_cast<size_t>(m_index->keyRef().storedKeySize()));
                std::vector<uint8_t> full(static_cast<size_t>(m_index->keyRef().fullKeySize()));
                m_index->keyRef().makeStoredKey(record.data(), stored.data());
                m_index->keyRef().makeFullKey(record.data(), full.data());
                KeyPath path;
                const bool any = m_index->tree().find(kSession, {stored.data(), nullptr, full.data()},
                                                      SearchCondition::GreaterOrEqual, path, error::kIndexNoRootSearch);
                ASSERT_EQ(any, found != m_model.end());
                if (any) {
                    uint8_t ref[RecordId::kStoredSize];
                    m_index->tree().readEntry(kSession, path, nullptr, ref);
                    ASSERT_EQ(RecordId::load(ref), m_entries[*found].id);
                }
            }
        }
    }

    void verify() {
        SCOPED_TRACE("entries: " + std::to_string(m_model.size()));
        m_index->checkIntegrity(kSession);
        TreeCheck structure(*m_test.pages, kSession, -1, RecordKeyRef::kRefSize);
        const TreeCheckReport report = structure.run(m_index->rootPageNo());
        ASSERT_TRUE(report.problems.empty()) << report.problems.front().text;
        ASSERT_EQ(report.entryCount, static_cast<int64_t>(m_model.size()));
        ASSERT_EQ(m_index->entryCount(kSession), static_cast<int64_t>(m_model.size()));
        KeyPath path;
        bool more = m_index->tree().first(kSession, path, error::kIndexNoRootSearch);
        for (size_t i = 0; i < m_model.size(); ++i) {
            ASSERT_TRUE(more) << "the tree ends at entry " << i;
            uint8_t ref[RecordId::kStoredSize];
            m_index->tree().readEntry(kSession, path, nullptr, ref);
            ASSERT_EQ(RecordId::load(ref), at(i).id) << "entry " << i;
            more = m_index->tree().next(kSession, path);
        }
        ASSERT_FALSE(more);
    }

    TreeFileTest& m_test;
    IndexDef m_definition;
    FilmOrder m_order;
    std::function<Film(std::mt19937&)> m_makeFilm;
    std::mt19937 m_random;
    std::unique_ptr<RecordIndex> m_index;
    // Every entry ever made, and the ones in the index by their place in m_entries, sorted.
    std::deque<ModelEntry> m_entries;
    std::vector<size_t> m_model;
    int64_t m_nextId = 0;
};

using BTreeModelTest = TreeFileTest;

TEST_F(BTreeModelTest, IntegerKeys) {
    RecordIndexRun run(
        *this, *makeIndex({"Id"}, {"ASC"}, {"CASE"}),
        [](const Film& a, const Film& b) { return compareNullable(a.id, b.id); },
        [](std::mt19937& random) {
            Film film;
            if (random() % 50 != 0)
                film.id = static_cast<int32_t>(random() % 1501) - 750;
            return film;
        },
        11);
    run.run(kOperations);
}

// Titles that share long prefixes and differ in case and accents, indexed on their first 6 bytes
// ignoring case: most neighbours tie on the stored key and are ordered by their records, and
// prefixes that differ only in accents or length ("Zoë M" against "zoe Ma") leave the order to
// the whole titles as well. Accented letters come first in a title only: a plain ASCII prefix
// cut short before an accented letter is the one case the index orders by its prefix (see
// docs/btree_format.md).
TEST_F(BTreeModelTest, CaseInsensitiveTruncatedText) {
    static const char* const kFirstWords[] = {"Zoë",    "ZOË",    "zoe", "Zoe", "Amélie",
                                              "AMÉLIE", "Amelie", "The", "the", "THE"};
    static const char* const kWords[] = {"Matrix", "matrix", "Mat", "Rings", "Lord", "of", "Two", "Towers", "2"};
    RecordIndexRun run(
        *this, *makeIndex({"Title"}, {"ASC"}, {"NO_CASE"}, 6),
        [](const Film& a, const Film& b) { return compareTitles(a.title, b.title); },
        [](std::mt19937& random) {
            Film film;
            if (random() % 40 == 0)
                return film;
            std::string title;
            const int words = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < words; ++i)
                title += i ? std::string(" ") + kWords[random() % std::size(kWords)]
                           : std::string(kFirstWords[random() % std::size(kFirstWords)]);
            film.title = title;
            return film;
        },
        23);
    run.run(kOperations);
}

// A truncated title followed by the year (descending): where the stored titles tie, the years
// behind them must not decide before the whole titles have.
TEST_F(BTreeModelTest, TruncatedTextBeforeAnotherPart) {
    static const char* const kFirstWords[] = {"Zoë", "zoe", "Zoe", "Amélie", "Amelie"};
    static const char* const kWords[] = {"Mat", "matrix", "2"};
    RecordIndexRun run(
        *this, *makeIndex({"Title", "Year"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"}, 5),
        [](const Film& a, const Film& b) {
            const int title = compareTitles(a.title, b.title);
            return title != 0 ? title : -compareNullable(a.year, b.year);
        },
        [](std::mt19937& random) {
            Film film;
            std::string title;
            const int words = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < words; ++i)
                title += i ? std::string(" ") + kWords[random() % std::size(kWords)]
                           : std::string(kFirstWords[random() % std::size(kFirstWords)]);
            film.title = title;
            if (random() % 20 != 0)
                film.year = static_cast<int16_t>(1900 + random() % 100);
            return film;
        },
        41);
    run.run(kOperations / 2);
}

// Year descending (NULL last), then Id ascending (NULL first).
TEST_F(BTreeModelTest, MultiPartKeyWithDescendingPart) {
    RecordIndexRun run(
        *this, *makeIndex({"Year", "Id"}, {"DESC", "ASC"}, {"CASE", "CASE"}),
        [](const Film& a, const Film& b) {
            const int year = -compareNullable(a.year, b.year);
            return year != 0 ? year : compareNullable(a.id, b.id);
        },
        [](std::mt19937& random) {
            Film film;
            if (random() % 30 != 0)
                film.year = static_cast<int16_t>(1900 + random() % 60);
            if (random() % 30 != 0)
                film.id = static_cast<int32_t>(random() % 40);
            return film;
        },
        37);
    run.run(kOperations);
}

// Record pages with their record counts: pages get and lose records at random, emptied pages
// leave the index; counters, numbering and the page search are compared with a map.
TEST_F(BTreeModelTest, RecordPageIndex) {
    constexpr int32_t kPerPage = 30;
    auto index = std::make_unique<RecordPageIndex>(*pages, kPerPage);
    index->createRoot(kSession);
    std::map<PageNo, int32_t> model;
    std::mt19937 random(53);
    auto verify = [&] {
        index->checkIntegrity(kSession);
        int64_t total = 0;
        for (const auto& [page, counter] : model)
            total += counter;
        index->checkRecordCount(kSession, total);
        KeyPath path;
        bool more = index->first(kSession, path);
        for (const auto& [page, counter] : model) {
            ASSERT_TRUE(more);
            ASSERT_EQ(index->pageAt(kSession, path), page);
            ASSERT_EQ(index->counterAt(kSession, path), counter);
            more = index->next(kSession, path);
        }
        ASSERT_FALSE(more);
    };
    for (int step = 1; step <= kOperations; ++step) {
        const unsigned dice = random() % 100;
        const PageNo page = static_cast<PageNo>(random() % 3000);
        const auto found = model.find(page);
        if (dice < 50) {
            const int32_t amount = 1 + static_cast<int32_t>(random() % 3);
            const int32_t counter = found == model.end() ? 0 : found->second;
            if (counter + amount <= kPerPage) {
                index->addToPage(kSession, page, amount);
                model[page] = counter + amount;
            } else {
                ASSERT_EQ(errorCodeOf([&] { index->addToPage(kSession, page, amount); }), 20106);
            }
        } else if (dice < 90) {
            if (found == model.end()) {
                ASSERT_EQ(errorCodeOf([&] { index->removeFromPage(kSession, page, 1, -1); }), 20111);
            } else if (random() % 4 == 0) {
                const int32_t counter = static_cast<int32_t>(random() % 5);
                index->removeFromPage(kSession, page, 0, counter);
                if (counter == 0)
                    model.erase(found);
                else
                    found->second = counter;
            } else {
                index->removeFromPage(kSession, page, 1, -1);
                if (--found->second == 0)
                    model.erase(found);
            }
        } else if (dice < 99) {
            ASSERT_EQ(index->counterOf(kSession, page), found == model.end() ? -1 : found->second);
            const PageNo roomy = index->findPageWithRoom(kSession, 1);
            if (roomy != kNoPage) {
                ASSERT_LT(model.at(roomy), kPerPage);
            }
        } else if (!model.empty()) {
            // Record numbers: the counters of the pages before, plus the position.
            int64_t before = 0;
            auto at = model.begin();
            std::advance(at, static_cast<std::ptrdiff_t>(random() % model.size()));
            for (auto it = model.begin(); it != at; ++it)
                before += it->second;
            ASSERT_EQ(index->recordNumberOf(kSession, at->first, 1), before + 1);
            PageNo foundPage = kNoPage;
            int32_t position = 0;
            index->recordAtNumber(kSession, before + at->second, foundPage, position);
            ASSERT_EQ(foundPage, at->first);
            ASSERT_EQ(position, at->second);
        }
        if (step % kCheckEvery == 0) {
            verify();
            pages->applyChanges(kSession);
        }
        if (HasFailure())
            return;
    }
    verify();
    const PageNo root = index->rootPageNo();
    reopen();
    index = std::make_unique<RecordPageIndex>(*pages, kPerPage, root);
    verify();
}

}  // namespace
}  // namespace rk::test
