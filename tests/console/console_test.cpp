#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Every length 0 to 20 at every start alignment, with bytes that look like
// zero bytes to a careless flag test, and non-zero bytes after the
// terminator so that only the first zero byte can end the count.
TEST(TextLength, ExactForEveryLengthAndAlignment) {
    for (int fill : {0x61, 0x80, 0xFF, 0xFE, 0x01}) {
        for (std::uint32_t alignment = 0; alignment < 4; ++alignment) {
            for (std::uint32_t length = 0; length <= 20; ++length) {
                alignas(16) char storage[48];
                std::memset(storage, 0x7F, sizeof storage);
                char *text = storage + alignment;
                std::memset(text, fill, length);
                text[length] = '\0';
                EXPECT_EQ(text_length(text), length)
                    << "fill " << int(fill) << ", alignment " << alignment << ", length " << length;
            }
        }
    }
}

TEST(FormatDecimal, WritesDigitsSignAndOneTerminator) {
    const struct {
        std::int32_t value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {-1, "-1"},
        {-10, "-10"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto &c : cases) {
        char buffer[number_buffer_size];
        std::memset(buffer, '#', sizeof buffer);
        format_decimal(c.value, buffer);
        const std::size_t length = std::strlen(c.text);
        EXPECT_EQ(std::string(buffer, length + 1), std::string(c.text, length + 1)) << c.value;
        for (std::size_t i = length + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << c.value << ": byte " << i << " written";
    }
}

} // namespace
