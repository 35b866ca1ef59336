// SPDX-License-Identifier: GPL-3.0-or-later
// The record as the root window's property holds it, and the selection a copy's claim is: what
// a server gives back is read strictly, whatever another client left there.
#include "x11_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The X protocol's predefined atoms: STRING is 31, INTEGER 19, ATOM 4.
constexpr std::uint32_t kString = 31;

// Each row is a property reply as a server might give it, with the lines or the problem expected.
// A refused property gives a problem and no lines, even where part of the text was readable; no
// property at all is an empty record and not a problem.
TEST(RootRecordProperty, ReadsOnlyWholeTextAndSaysWhyNot) {
    struct Property {
        const char* name;
        std::uint32_t type;
        // The size of one unit in bits: 8 for text, 16 or 32 for the types that must be refused.
        std::uint8_t format;
        // How many bytes the server still holds beyond those read. Anything but 0 means the value
        // was cut short, so the row with 4 is refused although its text is a whole line.
        std::uint32_t bytesAfter;
        std::string value;
        std::vector<std::string> lines;
        std::string problem;
    };
    // One byte over the limit, with nothing left unread, so the length of the value alone must
    // cause the refusal.
    const std::string big(kRecordBytes + 1, 'x');
    for (const Property& p : std::vector<Property>{
             {"no property", 0, 0, 0, "", {}, ""},
             {"lines, each ended", kString, 8, 0, "layout physical\nholder ab\n", {"layout physical", "holder ab"}, ""},
             {"the last line unended", kString, 8, 0, "layout physical\nholder ab", {"layout physical", "holder ab"}, ""},
             {"empty lines between", kString, 8, 0, "\nlayout physical\n\n\nholder ab\n", {"layout physical", "holder ab"}, ""},
             {"empty text", kString, 8, 0, "", {}, ""},
             {"an INTEGER property", 19, 32, 0, "1234", {}, "it is not text"},
             {"an ATOM property", 4, 32, 0, "1234", {}, "it is not text"},
             {"STRING in 16-bit units", kString, 16, 0, "layout", {}, "it is not text"},
             {"more than was read", kString, 8, 4, "layout physical\n", {}, "it is longer than 65536 bytes"},
             {"longer than a record", kString, 8, 0, big, {}, "it is longer than 65536 bytes"},
         }) {
        SCOPED_TRACE(p.name);
        const RecordText read = RecordFromProperty(p.type, p.format, p.bytesAfter, p.value);
        EXPECT_EQ(read.lines, p.lines);
        EXPECT_EQ(read.problem, p.problem);
    }
}

// Writing and reading must agree on how lines are separated. No lines give an empty text and not a
// lone newline, which matches the empty property that reads back as no lines.
TEST(RootRecordProperty, WritesLinesThatReadBackTheSame) {
    const std::vector<std::string> lines{
        "layout physical", "screen 1920x1080 mm=508x286",
        "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=62",
        "holder 0123456789abcdef0123456789abcdef"};
    const std::string text = RecordPropertyText(lines);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(RecordFromProperty(kString, 8, 0, text).lines, lines);
    EXPECT_EQ(RecordPropertyText({}), "");
}

// The token is appended unchanged to a fixed prefix, so holders with different tokens get
// different selection names.
TEST(HolderSelection, IsTheProgramsOwnNameAndTheToken) {
    EXPECT_EQ(HolderSelection({"0123456789abcdef0123456789abcdef"}),
              "_NATURAL_CHAINS_HOLDER_0123456789abcdef0123456789abcdef");
}

}  // namespace
