#include "TemporaryNames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct NameCase {
    std::string_view name;
    bool isTemporary;
};

// Only the program's own names: anything else that merely resembles one is
// another program's file, never to be removed.
TEST(TemporaryNames, AreExactlyTheProgramsOwn)
{
    for (const NameCase& c :
         {NameCase{".zamkownik-a1b2c3", true}, NameCase{".zamkownik-000000", true}, NameCase{".zamkownik-zzzzzz", true},
          NameCase{".zamkownik-abc12", false}, NameCase{".zamkownik-abc1234", false},
          NameCase{".zamkownik-ABC123", false}, NameCase{".Zamkownik-abc123", false},
          NameCase{".zamkownik-abc_12", false}, NameCase{".zamkownik-abc12.", false},
          NameCase{"zamkownik-abc123", false}, NameCase{".zamkownik_abc123", false},
          NameCase{".zamkownik-abc123.txt", false}, NameCase{"x.zamkownik-abc12", false}, NameCase{"", false}}) {
        EXPECT_EQ(IsTemporaryName(c.name), c.isTemporary) << c.name;
        const std::wstring wide(c.name.begin(), c.name.end());
        EXPECT_EQ(IsTemporaryName(std::wstring_view(wide)), c.isTemporary) << c.name;
    }
    // A letter past ASCII whose low byte is one of ours.
    EXPECT_FALSE(IsTemporaryName(std::u16string_view(u".zamkownik-abc12\u0161")));
}

// The names the program makes are the ones it takes back.
TEST(TemporaryNames, EveryNewNameIsOne)
{
    for (int i = 0; i < 100; ++i) {
        const std::string name = TemporaryFileName();
        EXPECT_TRUE(IsTemporaryName(std::string_view(name))) << name;
    }
}

}  // namespace
