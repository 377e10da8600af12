// The page mapping that the code copies and the guard pages share: each
// access is the one the system then reports, on the pages asked for only.
#include "platform/pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

std::uintptr_t address_of(const void *pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

TEST(Pages, EachAccessIsWhatTheSystemReportsForThosePagesOnly) {
    const std::size_t page = platform::page_size();
    ASSERT_GT(page, 0u);
    ASSERT_EQ(page & (page - 1), 0u) << "a page size is a power of two";
    const struct {
        platform::PageAccess access;
        const char *letters;
    } cases[] = {
        {platform::PageAccess::read_execute, "r-x"},
        {platform::PageAccess::none, "---"},
        {platform::PageAccess::read_write, "rw-"},
    };
    char *pages = static_cast<char *>(platform::map_pages(3 * page));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(address_of(pages) % page, 0u);
    EXPECT_EQ(platform::page_access_at(address_of(pages)), "rw-");
    std::memset(pages, 0xC3, 3 * page); // written as mapped: readable and writable
    char *middle = pages + page;
    for (const auto &c : cases) {
        ASSERT_TRUE(platform::set_page_access(middle, page, c.access)) << c.letters;
        EXPECT_EQ(platform::page_access_at(address_of(middle)), c.letters);
        EXPECT_EQ(platform::page_access_at(address_of(middle + page - 1)), c.letters);
        EXPECT_EQ(platform::page_access_at(address_of(middle - 1)), "rw-")
            << "the page before, for " << c.letters;
        EXPECT_EQ(platform::page_access_at(address_of(middle + page)), "rw-")
            << "the page after, for " << c.letters;
    }
    platform::unmap_pages(pages, 3 * page);
}

} // namespace
