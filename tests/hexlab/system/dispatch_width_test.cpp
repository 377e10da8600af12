#include "hexlab/system/dispatch_width.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The width by vendor and family alone; every family the table does not
// hold is unknown, as is every Intel processor.
TEST(DispatchWidth, ByVendorAndFamily) {
    const struct {
        const char *vendor;
        std::uint32_t family, model;
        std::optional<std::uint32_t> width;
    } cases[] = {
        {"AuthenticAMD", 0x19, 0x01, 6}, // Zen 3
        {"AuthenticAMD", 0x19, 0x11, 6}, // Zen 4
        {"AuthenticAMD", 0x1A, 0x02, 8}, // Zen 5
        {"AuthenticAMD", 0x17, 0x31, std::nullopt},
        {"GenuineIntel", 0x06, 0xA7, std::nullopt},
        {"HygonGenuine", 0x19, 0x01, std::nullopt},
        {"", 0, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        ProcessorFacts processor;
        processor.vendor = c.vendor;
        processor.family = c.family;
        processor.model = c.model;
        const std::optional<DispatchWidth> width = dispatch_width(processor);
        ASSERT_EQ(width.has_value(), c.width.has_value()) << c.vendor << " " << c.family;
        if (!width) continue;
        EXPECT_EQ(width->per_cycle, *c.width);
        EXPECT_STREQ(width->unit, "macro-ops");
        EXPECT_NE(std::string(width->source).find("AMD"), std::string::npos);
    }
}

} // namespace
