#include "model/decimal_digits.hpp"

#include <charconv>

namespace vesk {

char* writeLongDecimal(char* out, std::int64_t value) {
    return std::to_chars(out, out + decimalRoom, value).ptr;
}

}  // namespace vesk
