// Where a minimised login or game window draws its icon.
#include <gtest/gtest.h>

#include "winlib/portable/IconPlace.h"

namespace {

TEST(MinimisedIcon, CentredWithTruncatingDivision) {
    struct Case {
        int client, icon, expected;
    };
    const Case cases[] = {{160, 32, 64}, {161, 32, 65}, {33, 32, 1},
                          {32, 32, 0},   {0, 32, -15},  {1, 32, -15}};
    for (const Case& c : cases)
        EXPECT_EQ(winlib::IconOrigin(c.client, c.icon), c.expected) << c.client << " " << c.icon;
}

}  // namespace
