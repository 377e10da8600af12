/*
 * Takes the digits of a signed 32-bit number from the low end, stores them in the caller's buffer
 * and then reverses them in place.
 */
#include "console/console.h"

namespace {

// value / 10 as a multiplication by the reciprocal 0xCCCCCCCD.
std::uint32_t divide_by_ten(std::uint32_t value) {
    // The multiplier is 2^35 / 10 rounded up, so the shift by 35 gives the exact quotient for
    // every 32-bit value.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * 0xCCCCCCCDu) >> 35);
}

} // namespace

void format_decimal(std::int32_t value, char *buffer) {
    // Zero would leave the digit loop without a single digit.
    if (value == 0) {
        buffer[0] = '0';
        buffer[1] = '\0';
        return;
    }
    char *out = buffer;
    auto rest = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        rest = 0u - rest; // -2147483648 stays 2147483648, now unsigned
    }
    // The reversal starts here, so a '-' stays in front.
    char *const first_digit = out;
    while (rest != 0) {
        const std::uint32_t quotient = divide_by_ten(rest);
        const std::uint32_t digit = rest - (quotient * 5) * 2;
        *out++ = static_cast<char>('0' + digit);
        rest = quotient;
    }
    *out = '\0';
    // Digits came least significant first.
    for (char *low = first_digit, *high = out - 1; low < high; ++low, --high) {
        const char swapped = *low;
        *low = *high;
        *high = swapped;
    }
}
