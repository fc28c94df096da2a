#include "sql/operators/relational_operator.h"

#include <mutex>
#include <random>

namespace rk {

std::string RelationalOperator::uniqueName(std::string_view prefix) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> draw(0, 2147483646);
    int32_t number = 0;
    {
        std::lock_guard lock(mutex);
        number = draw(generator);
    }
    return std::string(prefix) + std::to_string(number % 1000000);
}

}  // namespace rk
