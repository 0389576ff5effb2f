// Window names in each text type a program may store them in, decoded to
// UTF-8: byte strings as Xlib and other toolkits write them.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/x11/window_name_text.h"

namespace {

using host::NameType;

struct NameCase {
  const char* name;
  NameType type;
  std::string bytes;
  std::string utf8;
};

class WindowNames : public testing::TestWithParam<NameCase> {};

TEST_P(WindowNames, DecodeToUtf8) {
  EXPECT_EQ(host::NameTextToUtf8(GetParam().bytes, GetParam().type), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Host, WindowNames,
    testing::Values(
        NameCase{"Utf8", NameType::Utf8, "Привет", "Привет"},
        NameCase{"String_is_Latin1", NameType::Latin1, "Caf\xe9", "Café"},
        NameCase{"CString_has_only_ASCII", NameType::CString, "Caf\xe9", "Caf?"},
        // What xterm -T and xmessage -title store for a Cyrillic title.
        NameCase{"Compound_Cyrillic", NameType::CompoundText, "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \xdc\xd8\xe0",
                 "Привет мир"},
        NameCase{"Compound_starts_as_Latin1", NameType::CompoundText, "Caf\xe9", "Café"},
        NameCase{"Compound_switches_sets", NameType::CompoundText,
                 "a\x1b-F\xc3\xe5\xe9\xdc b\x1b-A\xe9 \x1b-L\xbf", "aΓειά bé П"},
        NameCase{"Compound_two_byte_set_in_GL", NameType::CompoundText, "\x1b$(BF|K\\\x1b(B!", "日本!"},
        NameCase{"Compound_two_byte_set_in_GR", NameType::CompoundText, "\x1b$)B\xc6\xfc\xcb\xdc", "日本"},
        NameCase{"Compound_short_form", NameType::CompoundText, "\x1b$BF|\x1b(Bx", "日x"},
        NameCase{"Compound_Korean_and_Chinese", NameType::CompoundText, "\x1b$)C\xc7\xd1\xb1\xb9\x1b$)A\xd6\xd0",
                 "한국中"},
        NameCase{"Compound_katakana", NameType::CompoundText, "\x1b)I\xb6", "ｶ"},
        NameCase{"Compound_utf8_segment", NameType::CompoundText, "a\x1b%G\xe2\x82\xac\x1b%@b\xe9", "a€bé"},
        NameCase{"Compound_extended_segment", NameType::CompoundText,
                 std::string("\x1b%/1\x80\x8cISO8859-14\x02\xf0!", 19), "ŵ!"},
        NameCase{"Compound_direction_and_controls_skipped", NameType::CompoundText, "\x9b" "1]ab\x9b]\x07" "c\td",
                 "abc\td"},
        NameCase{"Compound_unknown_set", NameType::CompoundText, "\x1b-~\xe0\xe1z", "??z"},
        NameCase{"Compound_cut_in_a_character", NameType::CompoundText, "\x1b$)B\xc6", "?"},
        NameCase{"Compound_cut_in_an_escape", NameType::CompoundText, "ab\x1b$", "ab"},
        NameCase{"Compound_segment_longer_than_the_text", NameType::CompoundText,
                 std::string("\x1b%/1\x80\xffISO8859-5\x02\xbf", 17), "П"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
