/*
 * Holds a definition's name and object id, and keeps an ordered list that owns its definitions. A
 * definition copies itself through assign(), which demands the same dynamic class, and clone()
 * pairs that with the virtual createEmpty() so the copy keeps its subclass. The list reaches
 * subclass behaviour only through virtual hooks: createDef() makes each new member, loadDef()
 * reads one, and the count errors and minStoredSize() shape how a stored count is checked. Saving
 * writes the count as an int32 and then each definition's own stored form; loading clears the list
 * first and appends the definitions one by one.
 */
#include "engine/meta/meta_object_def.h"

#include <algorithm>
#include <typeinfo>

#include "engine/base/exception.h"
#include "engine/meta/stored_form.h"
#include "engine/types/collation.h"

namespace rk {

void MetaObjectDef::setName(std::string_view name) {
    stored::checkName(name);
    m_name = name;
}

void MetaObjectDef::setObjectId(int32_t id) {
    // -1 is the unassigned id, so only values below it are refused; e.g. 0 and 7 pass and -2
    // throws.
    if (id < -1)
        throw Exception(error::kInvalidDefinitionValue, "object id", id);
    m_objectId = id;
}

void MetaObjectDef::checkSameClass(const MetaObjectDef& other) const {
    // Dynamic types are compared, so a subclass instance refuses a base-class one and the reverse,
    // even though both have these members.
    if (typeid(other) != typeid(*this))
        throw Exception(error::kAssignDifferentClass, other.className(), className());
}

void MetaObjectDef::assign(const MetaObjectDef& other) {
    checkSameClass(other);
    m_name = other.m_name;
    m_objectId = other.m_objectId;
}

void MetaObjectDef::saveToStream(Stream& stream) const {
    stored::writeName(stream, m_name, error::kDefWriteName);
    stored::writeInt32(stream, m_objectId, error::kDefWriteObjectId);
}

void MetaObjectDef::loadFromStream(Stream& stream) {
    // The name is stored before the id is read, so a failure below leaves the new name with the
    // old id.
    m_name = stored::readName(stream, error::kDefReadNameLength, error::kDefReadName);
    const int32_t id = stored::readInt32(stream, error::kDefReadObjectId);
    if (id < -1)
        stored::throwDamaged(error::kDefBadObjectId, "object id", id, stream.position() - 4);
    m_objectId = id;
}

std::unique_ptr<MetaObjectDef> MetaObjectDef::clone() const {
    // createEmpty() is virtual, so the copy has this object's class and the class check in
    // assign() passes.
    auto copy = createEmpty();
    copy->assign(*this);
    return copy;
}

MetaObjectDef& MetaObjectDefs::item(int index) {
    checkIndex(index);
    return *m_items[static_cast<size_t>(index)];
}

const MetaObjectDef& MetaObjectDefs::item(int index) const {
    checkIndex(index);
    return *m_items[static_cast<size_t>(index)];
}

void MetaObjectDefs::checkIndex(int index) const {
    if (index < 0 || index >= count())
        throw Exception(error::kDefinitionIndexOutOfBounds, index);
}

std::unique_ptr<MetaObjectDef> MetaObjectDefs::createDef() const {
    throw Exception(error::kMethodNotOverridden, "InternalAddCreated", className());
}

MetaObjectDef& MetaObjectDefs::createAndAdd() {
    return addDef(createDef());
}

MetaObjectDef& MetaObjectDefs::addDef(std::unique_ptr<MetaObjectDef> def) {
    m_items.push_back(std::move(def));
    return *m_items.back();
}

MetaObjectDef& MetaObjectDefs::insertDef(int index, std::unique_ptr<MetaObjectDef> def) {
    // Position count() is allowed so that insert can append; e.g. with 3 items index 3 goes to the
    // end and 4 throws.
    if (index != count())
        checkIndex(index);
    return **m_items.insert(m_items.begin() + index, std::move(def));
}

MetaObjectDef& MetaObjectDefs::replaceDef(int index, std::unique_ptr<MetaObjectDef> def) {
    checkIndex(index);
    m_items[static_cast<size_t>(index)] = std::move(def);
    return *m_items[static_cast<size_t>(index)];
}

void MetaObjectDefs::remove(int index) {
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

void MetaObjectDefs::move(int from, int to) {
    checkIndex(from);
    checkIndex(to);
    // Both positions are checked against the list before the removal; e.g. [A,B,C] with from 0 and
    // to 2 erases A to get [B,C] and inserts at 2, giving [B,C,A].
    auto def = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(def));
}

int MetaObjectDefs::indexOfName(std::string_view name) const {
    // Both sides are upper-cased so the match ignores case; the wanted name is converted once, and
    // each item's name on every comparison.
    const std::string wanted = upperCase(name);
    for (int i = 0; i < count(); ++i) {
        if (upperCase(m_items[static_cast<size_t>(i)]->name()) == wanted)
            return i;
    }
    return -1;
}

MetaObjectDef* MetaObjectDefs::findByName(std::string_view name) const {
    const int index = indexOfName(name);
    return index < 0 ? nullptr : m_items[static_cast<size_t>(index)].get();
}

int MetaObjectDefs::indexOfId(int32_t id) const {
    // Exact match; an id of -1 finds the first definition that has no assigned id.
    for (int i = 0; i < count(); ++i) {
        if (m_items[static_cast<size_t>(i)]->objectId() == id)
            return i;
    }
    return -1;
}

MetaObjectDef* MetaObjectDefs::findById(int32_t id) const {
    const int index = indexOfId(id);
    return index < 0 ? nullptr : m_items[static_cast<size_t>(index)].get();
}

void MetaObjectDefs::assignDefs(const MetaObjectDefs& other) {
    // Without this return, clear() would empty the source before anything was copied.
    if (&other == this)
        return;
    clear();
    CopiedNames names;
    for (const auto& def : other.m_items) {
        // The name is checked before its copy is made, so on a duplicate the list holds the copies
        // of the earlier definitions only.
        names.add(def->name());
        // createDef() makes the list's own kind, so a source member of another class fails in
        // assign().
        auto copy = createDef();
        copy->assign(*def);
        addDef(std::move(copy));
    }
}

void MetaObjectDefs::CopiedNames::add(std::string_view name) {
    std::string upper = upperCase(name);
    if (std::find(m_names.begin(), m_names.end(), upper) != m_names.end())
        throw Exception(error::kDuplicateDefinitionName, name);
    m_names.push_back(std::move(upper));
}

const ErrorDef& MetaObjectDefs::countWriteError() const {
    return error::kFieldDefsWriteCount;
}

const ErrorDef& MetaObjectDefs::countReadError() const {
    return error::kFieldDefsReadCount;
}

const ErrorDef& MetaObjectDefs::badCountError() const {
    return error::kFieldDefsBadCount;
}

int64_t MetaObjectDefs::minStoredSize() const {
    // An empty name takes only its length byte, and the id takes four bytes.
    return 1 + 4;  // an empty name and the object id
}

std::unique_ptr<MetaObjectDef> MetaObjectDefs::loadDef(Stream& stream) const {
    auto def = createDef();
    def->loadFromStream(stream);
    return def;
}

void MetaObjectDefs::saveToStream(Stream& stream) const {
    // The count comes first so that loadFromStream can check it against the bytes left before
    // reading any definition.
    stored::writeInt32(stream, count(), countWriteError());
    for (const auto& def : m_items)
        def->saveToStream(stream);
}

void MetaObjectDefs::loadFromStream(Stream& stream) {
    clear();
    const int32_t defCount = stored::readInt32(stream, countReadError());
    // The count is checked before the loop; e.g. with 30 bytes left and a 5-byte minimum at most 6
    // fit, so a count of 10 throws and is reported at the count's own position, 4 bytes back.
    stored::checkCount(stream, defCount, minStoredSize(), 4, badCountError(), "definition count");
    for (int32_t i = 0; i < defCount; ++i)
        addDef(loadDef(stream));
}

}  // namespace rk
