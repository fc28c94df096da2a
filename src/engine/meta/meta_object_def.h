// MetaObjectDef and MetaObjectDefs: the base of the definitions that describe a table (its fields,
// indexes and constraints) and of their ordered lists.
//
// The definitions sit below the table layer: the table data core builds records and keys from
// them, a cursor hands copies of them upward, and the table header stores them through their
// stored form (docs/metadata_format.md), which each definition writes to and reads from a Stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"

namespace rk {

// A named object of a database with its object id (-1 until the database assigns one). Field,
// index and constraint ids are unique within a database; constraints refer to fields and indexes
// by them.
// Ownership: a definition is owned by exactly one list (or by its creator until it is added).
// Thread-safety: none. Invariants: the name holds at most 255 bytes; the id is -1 or above.
class MetaObjectDef {
public:
    MetaObjectDef() = default;
    MetaObjectDef(const MetaObjectDef&) = delete;
    MetaObjectDef& operator=(const MetaObjectDef&) = delete;
    virtual ~MetaObjectDef() = default;

    const std::string& name() const { return m_name; }
    // Throws 30610 "Name is longer than 255 bytes: '%s'".
    void setName(std::string_view name);
    int32_t objectId() const { return m_objectId; }
    // Throws 30613 "Invalid %s: %d" for an id below -1.
    void setObjectId(int32_t id);

    // The class name reported in errors.
    virtual std::string_view className() const { return "MetaObjectDef"; }
    // Copies every member of `other`, which must be of this very class (else 30612 "Cannot
    // assign %s to %s").
    virtual void assign(const MetaObjectDef& other);
    // Reads the stored form; on a failure the definition holds what was read so far.
    virtual void loadFromStream(Stream& stream);
    virtual void saveToStream(Stream& stream) const;

    // A new definition of this class with every member copied.
    std::unique_ptr<MetaObjectDef> clone() const;

protected:
    // A new empty definition of this class.
    virtual std::unique_ptr<MetaObjectDef> createEmpty() const { return std::make_unique<MetaObjectDef>(); }
    // Throws 30612 unless `other` is of this definition's class.
    void checkSameClass(const MetaObjectDef& other) const;

private:
    std::string m_name;
    int32_t m_objectId = -1;
};

// An ordered list that owns its definitions. The base list holds definitions of any class but
// cannot make one (createAndAdd() throws); FieldDefs, IndexDefs and ConstraintDefs hold their own
// kind. Positions are 0-based; a position out of range throws 30611 "List index out of bounds
// (%d)". Thread-safety: none.
class MetaObjectDefs {
public:
    MetaObjectDefs() = default;
    MetaObjectDefs(const MetaObjectDefs&) = delete;
    MetaObjectDefs& operator=(const MetaObjectDefs&) = delete;
    virtual ~MetaObjectDefs() = default;

    virtual std::string_view className() const { return "MetaObjectDefs"; }

    int count() const { return static_cast<int>(m_items.size()); }
    MetaObjectDef& item(int index);
    const MetaObjectDef& item(int index) const;

    // Makes a new empty definition of the list's kind, appends and returns it. Throws 30339 "The
    // method '%s' not overrided in class '%s'" for a list of no kind.
    MetaObjectDef& createAndAdd();
    // Frees the definition at `index`.
    void remove(int index);
    // Moves the definition at `from` so that it ends at position `to`.
    void move(int from, int to);
    void clear() { m_items.clear(); }

    // The first definition whose name equals `name`, both upper-cased by the user locale's rules;
    // -1 / null when there is none.
    int indexOfName(std::string_view name) const;
    MetaObjectDef* findByName(std::string_view name) const;
    int indexOfId(int32_t id) const;
    MetaObjectDef* findById(int32_t id) const;

    // Clears this list and appends a copy of each definition of `other`; a name met twice throws
    // 10424 "Duplicate field name %s" (the copies made so far stay).
    virtual void assignDefs(const MetaObjectDefs& other);
    // Clears this list, reads the count and the definitions one after another and appends each one
    // read whole; on a failure the list holds those read before it.
    virtual void loadFromStream(Stream& stream);
    virtual void saveToStream(Stream& stream) const;

protected:
    // A new empty definition of the list's kind; the base list throws 30339.
    virtual std::unique_ptr<MetaObjectDef> createDef() const;
    // Reads one definition (created by createDef()) from the stream.
    virtual std::unique_ptr<MetaObjectDef> loadDef(Stream& stream) const;
    // Short writes and reads of the count, and a damaged count.
    virtual const ErrorDef& countWriteError() const;
    virtual const ErrorDef& countReadError() const;
    virtual const ErrorDef& badCountError() const;
    // The fewest bytes one stored definition of this list takes.
    virtual int64_t minStoredSize() const;

    MetaObjectDef& addDef(std::unique_ptr<MetaObjectDef> def);
    MetaObjectDef& insertDef(int index, std::unique_ptr<MetaObjectDef> def);
    // Frees the definition at `index` and puts `def` in its place.
    MetaObjectDef& replaceDef(int index, std::unique_ptr<MetaObjectDef> def);
    void checkIndex(int index) const;

    // The names of a list being copied, each upper-cased once; a name met twice throws 10424.
    class CopiedNames {
    public:
        void add(std::string_view name);

    private:
        std::vector<std::string> m_names;
    };

    std::vector<std::unique_ptr<MetaObjectDef>> m_items;
};

// The typed face of a list whose definitions are all of class Def.
template <typename Def>
class TypedDefs : public MetaObjectDefs {
public:
    Def& item(int index) { return static_cast<Def&>(MetaObjectDefs::item(index)); }
    const Def& item(int index) const { return static_cast<const Def&>(MetaObjectDefs::item(index)); }
    Def& operator[](int index) { return item(index); }
    const Def& operator[](int index) const { return item(index); }

    Def& createAndAdd() { return static_cast<Def&>(MetaObjectDefs::createAndAdd()); }
    // Appends `def`, which the list owns from now on.
    Def& add(std::unique_ptr<Def> def) { return static_cast<Def&>(addDef(std::move(def))); }
    Def& insert(int index, std::unique_ptr<Def> def) { return static_cast<Def&>(insertDef(index, std::move(def))); }
    Def& replace(int index, std::unique_ptr<Def> def) { return static_cast<Def&>(replaceDef(index, std::move(def))); }

    Def* findByName(std::string_view name) const { return static_cast<Def*>(MetaObjectDefs::findByName(name)); }
    Def* findById(int32_t id) const { return static_cast<Def*>(MetaObjectDefs::findById(id)); }
};

}  // namespace rk
