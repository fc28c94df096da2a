/*
 * Owns parameters through unique pointers, so references survive vector growth; lookup tries each
 * name exactly, then without regard to case.
 */
#include "engine/expr/sql_params.h"

#include "engine/types/collation.h"

namespace rk {

SQLParam& SQLParams::addParam() {
    return *m_items.emplace_back(std::make_unique<SQLParam>());
}

const SQLParam* SQLParams::findParam(std::string_view name) const {
    std::string upperName;
    bool upperDone = false;
    for (const auto& param : m_items) {
        if (param->name == name) {
            return param.get();
        }
        // The name is upper-cased once, at the first miss, and an earlier case-blind match beats a
        // later exact one.
        if (!upperDone) {
            upperName = upperCase(name);
            upperDone = true;
        }
        if (upperCase(param->name) == upperName) {
            return param.get();
        }
    }
    return nullptr;
}

}  // namespace rk
