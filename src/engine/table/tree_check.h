// TreeCheck: walks a B-tree from its root and lists what is wrong with it, without throwing.
//
// Without a key reference it checks the structure alone, so it can run on any tree root found in
// a file: page types, IsRoot on the root only, all leaves on one level, chain links both ways at
// every level, entry counts against what fits a page, every non-root page holding entries, no
// page reached twice. With a key reference it also checks the order of keys: in leaves (by key
// and reference, by key alone when keys are truncated), across neighbouring leaves and between a
// node's separators and its children's keys. BTree::checkIntegrity() throws the first problem.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/storage/page_manager.h"
#include "engine/table/key_ref.h"

namespace rk {

// One fault: the error it is reported as (its text takes the page and the entry number) and a
// description.
struct TreeProblem {
    const ErrorDef* error = nullptr;
    PageNo pageNo = kNoPage;
    int32_t entryNo = -1;
    std::string text;
};

struct TreeCheckReport {
    std::vector<TreeProblem> problems;
    int64_t entryCount = 0;  // leaf entries reached
    int32_t pageCount = 0;   // pages reached
    int depth = 0;           // levels, the leaf level included
    std::set<PageNo> pages;  // every page reached
};

// Reads pages of one session; lends each page only while it reads it. Not thread-safe.
class TreeCheck {
public:
    // `keySize` -1 takes the key size from the root page's header; `leafRefSize` is the
    // reference size of the tree's kind (RecordKeyRef::kRefSize, PageKeyRef::kRefSize).
    TreeCheck(PageManager& pages, int32_t sessionId, int keySize, int leafRefSize, const KeyRef* keyRef = nullptr);

    void setStopAtFirst(bool stop) { m_stopAtFirst = stop; }
    TreeCheckReport run(PageNo rootPageNo);

private:
    struct Bounds {
        bool any = false;
        std::vector<uint8_t> firstKey, firstRef, lastKey, lastRef;
    };
    struct Level {
        PageNo lastPageNo = kNoPage;
        PageNo lastNextPageNo = kNoPage;
    };

    bool visit(PageNo pageNo, int depth, PageNo parentNo, int32_t parentEntry, Bounds& bounds);
    void checkLeaf(PageNo pageNo, const std::vector<uint8_t>& data, Bounds& bounds);
    bool addProblem(const ErrorDef& error, PageNo pageNo, int32_t entryNo, std::string text = {});
    int compareKeys(const uint8_t* a, const uint8_t* b) const;

    PageManager& m_pages;
    int32_t m_sessionId;
    int m_keySize;
    int m_leafRefSize;
    const KeyRef* m_keyRef;
    bool m_stopAtFirst = false;
    bool m_stopped = false;
    int m_leafDepth = -1;
    std::set<PageNo> m_seen;
    std::set<PageNo> m_onPath;
    std::vector<Level> m_levels;
    std::vector<uint8_t> m_prevLeafKey, m_prevLeafRef;
    TreeCheckReport m_report;
};

}  // namespace rk
