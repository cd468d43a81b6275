// Names shown on a terminal and kept in JSON: which bytes are escaped, and
// how a name that is not UTF-8 keeps its exact bytes.
#include "app/kvx/safe_text.h"

#include <gtest/gtest.h>

#include "app/kvx/json.h"

namespace kvx::tool {
namespace {

// Each row pairs raw bytes with the text SafeText must return. Well-formed printable characters
// pass unchanged, while every byte of a rejected sequence is escaped on its own: the two bytes of
// U+009B, c2 9b, become \xc2\x9b, eight visible characters.
TEST(SafeText, BytesThatCouldActOnATerminalOrAreNoUtf8AreEscaped) {
    const struct {
        const char* what;
        // A row holding a zero byte must give its length, as in std::string("a\0b", 3), because
        // construction from a plain literal stops at the first zero.
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain text", "HOUSE.KVX", "HOUSE.KVX"},
        {"a title-setting sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"newline, tab and DEL", "a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"the C1 control CSI, U+009B", "\xc2\x9b[2J", "\\xc2\\x9b[2J"},
        {"U+00A0, the first character after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
        {"two-, three- and four-byte characters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a lone continuation byte", "a\x80z", "a\\x80z"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a lead byte no character has", "\xf5\x80", "\\xf5\\x80"},
        {"a character cut short by the end", "a\xe2\x82", "a\\xe2\\x82"},
        {"a character cut short by an escape", "\xe2\x82\x1b", "\\xe2\\x82\\x1b"},
        {"right-to-left override, U+202E", "exe.\xe2\x80\xaeXVK", "exe.\\xe2\\x80\\xaeXVK"},
        {"first strong isolate and pop, U+2068 and U+2069",
         "\xe2\x81\xa8"
         "a\xe2\x81\xa9",
         "\\xe2\\x81\\xa8a\\xe2\\x81\\xa9"},
        {"right-to-left and Arabic letter marks", "\xe2\x80\x8f\xd8\x9c",
         "\\xe2\\x80\\x8f\\xd8\\x9c"},
        {"their neighbours pass: U+202F and U+2070", "\xe2\x80\xaf\xe2\x81\xb0",
         "\xe2\x80\xaf\xe2\x81\xb0"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeText(c.bytes), c.shown) << c.what;
    // SafeLines differs from SafeText in keeping newlines, which SafeText turns into \x0a; ESC and
    // BEL are still escaped within each line.
    EXPECT_EQ(SafeLines("one\x1b\ntwo\x07\n"), "one\\x1b\ntwo\\x07\n");
}

// PutBytes stores a readable string under the given key and, for bytes that are not UTF-8, adds a
// second field, the key plus Hex, from which the exact name can be recovered.
TEST(SafeText, JsonKeepsTheExactBytesOfANameThatIsNoUtf8) {
    const struct {
        const char* what;
        std::string bytes;
        // Each offending byte becomes its own U+FFFD (ef bf bd), so the three-byte surrogate gives
        // three of them. Control characters stay as they are here, unlike in SafeText.
        std::string readable;
        std::string hex;  // empty: no Hex field
    } cases[] = {
        {"UTF-8 with a control character", "\x1b[2J\xc3\xa9.KVX", "\x1b[2J\xc3\xa9.KVX", ""},
        {"the empty name", "", "", ""},
        {"a byte that is no UTF-8", "odd\xff.KVX", "odd\xef\xbf\xbd.KVX", "6f6464ff2e4b5658"},
        {"a surrogate, three bytes of no character", "\xed\xa0\x80",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "eda080"},
        {"a zero byte and a cut character", std::string("\0\xe2\x82", 3),
         std::string("\0", 1) + "\xef\xbf\xbd\xef\xbf\xbd", "00e282"},
    };
    for (const auto& c : cases) {
        // A new object for each row, so a pathHex from an earlier row cannot satisfy or spoil the
        // checks below.
        Json facts = Json::object();
        PutBytes(facts, "path", c.bytes);
        EXPECT_EQ(facts["path"], c.readable) << c.what;
        // An empty hex column doubles as the expected verdict that the bytes are valid UTF-8,
        // which holds for the empty name too.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.hex.empty()) << c.what;
        if (c.hex.empty()) {
            EXPECT_FALSE(facts.contains("pathHex")) << c.what;
        } else {
            // The hex covers the whole name, not just the bad bytes: the eight bytes of
            // odd\xff.KVX give sixteen lowercase digits, with ff in fourth place.
            EXPECT_EQ(facts["pathHex"], c.hex) << c.what;
        }
        // What is printed is valid JSON that reads back the same.
        EXPECT_EQ(Json::parse(facts.dump()), facts) << c.what;
    }
}

}  // namespace
}  // namespace kvx::tool
