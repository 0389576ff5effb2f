/*
 * Pins the conversions between C strings, ShortText and numbers, along with upper-casing and
 * substring search. Number reading and searching run from tables, one test per row, and the rest
 * are plain tests. Text that is no valid number reads as 0, so a caller cannot tell it from a real
 * zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/conversions.h"

using namespace tl;

namespace {

// The byte is the low eight bits of the integer: -5 gives 251, 300 gives 44 and 511 gives 255.
struct NumberCase {
  const char* text;
  int32_t asInt;
  uint8_t asByte;
};

class NumberSyntax : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberSyntax, ReadsAsIntAndByte) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(TextToInt(ShortText(c.text)), c.asInt) << '"' << c.text << '"';
  EXPECT_EQ(TextToByte(ShortText(c.text)), c.asByte) << '"' << c.text << '"';
}

// Leading blanks are skipped, but a trailing one spoils the number. One sign may come next, then
// an optional $ for hex. Decimal digits may reach 2147483647 whatever the sign, so -2147483648
// reads as 0, while hex may use all 32 bits, so $FFFFFFFF is -1.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberSyntax,
    testing::Values(NumberCase{"", 0, 0}, NumberCase{" ", 0, 0}, NumberCase{"12", 12, 12},
                    NumberCase{"  12", 12, 12}, NumberCase{"12 ", 0, 0}, NumberCase{"+5", 5, 5},
                    NumberCase{"-5", -5, 251}, NumberCase{"-", 0, 0}, NumberCase{"+-5", 0, 0},
                    NumberCase{"- 5", 0, 0}, NumberCase{" $10", 16, 16}, NumberCase{"007", 7, 7},
                    NumberCase{"$ff", 255, 255}, NumberCase{"$1FF", 511, 255}, NumberCase{"-$10", -16, 240},
                    NumberCase{"$FFFFFFFF", -1, 255}, NumberCase{"$100000000", 0, 0}, NumberCase{"$", 0, 0},
                    NumberCase{"0x10", 0, 0}, NumberCase{"5.0", 0, 0}, NumberCase{"abc", 0, 0},
                    NumberCase{"2147483647", 2147483647, 255}, NumberCase{"2147483648", 0, 0},
                    NumberCase{"-2147483647", -2147483647, 1}, NumberCase{"-2147483648", 0, 0},
                    NumberCase{"300", 300, 44},
                    // beyond the table: tabs are no blanks, leading zeros do not count
                    // against the hex limit, and a minus before all-F gives 1
                    NumberCase{"\t5", 0, 0}, NumberCase{"$000000001", 1, 1}, NumberCase{"-$FFFFFFFF", 1, 1},
                    NumberCase{"$80000000", INT32_MIN, 0}, NumberCase{"256", 256, 0},
                    NumberCase{"99999999999999999999", 0, 0}, NumberCase{"1e3", 0, 0}));

TEST(IntToText, WritesSignedDecimal) {
  EXPECT_EQ(IntToText(0).view(), "0");
  EXPECT_EQ(IntToText(-1).view(), "-1");
  EXPECT_EQ(IntToText(INT32_MIN).view(), "-2147483648");
  EXPECT_EQ(IntToText(INT32_MAX).view(), "2147483647");
  EXPECT_EQ(IntToText(1000).view(), "1000");
}

TEST(IntToText, RoundTripsThroughTextToIntExceptTheTopBitAlone) {
  // The 64-bit counter lets the loop pass INT32_MAX without overflow. The stride of 458759 samples
  // about 9,400 values; it starts at INT32_MIN but skips INT32_MAX, which is therefore checked
  // separately.
  for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 65537 * 7) {
    auto i = static_cast<int32_t>(v);
    EXPECT_EQ(TextToInt(IntToText(i)), i == INT32_MIN ? 0 : i) << i;
  }
  EXPECT_EQ(TextToInt(IntToText(INT32_MIN)), 0);
  EXPECT_EQ(TextToInt(IntToText(INT32_MAX)), INT32_MAX);
}

TEST(ArgText, CutsAtZeroAndAt255) {
  std::string longText(300, 'x');
  EXPECT_EQ(ArgText(longText.c_str()).length, 255);
  // The text ends at the first zero even though "ef" and a second zero follow.
  const char withZero[] = {'a', 'b', 'c', 'd', '\0', 'e', 'f', '\0'};
  EXPECT_EQ(ArgText(withZero).view(), "abcd");
  EXPECT_EQ(ArgText("").length, 0);
  EXPECT_EQ(ArgText(nullptr).length, 0);
}

TEST(ArgText, ReadsNoFurtherThan255BytesOfAnUnterminatedArgument) {
  // 255 bytes and no zero: a read of byte 256 would be reported by ASan.
  auto* chars = new char[255];
  std::fill_n(chars, 255, 'q');
  EXPECT_EQ(ArgText(chars).length, 255);
  delete[] chars;
}

TEST(TextToChars, WritesLengthPlusOneBytes) {
  char buffer[8];
  std::fill_n(buffer, 8, '#');
  TextToChars(ShortText("abc"), buffer);
  // The '#' in the fifth byte shows that nothing is written past the closing zero. The explicit
  // length 5 is needed because the literal contains a zero.
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\0#", 5));
}

TEST(UpperText, FoldsByCodePage866) {
  // Input and output pair up by index. 160 to 175 drop by 32, 224 to 239 drop by 80, and 241
  // becomes 240. The codes 176, 223 and 242 border these ranges and must stay unchanged.
  const unsigned char in[] = {'a', 'z', '{', 160, 175, 176, 223, 224, 239, 240, 241, 242};
  const unsigned char out[] = {'A', 'Z', '{', 128, 143, 176, 223, 144, 159, 240, 240, 242};
  ShortText text(std::string_view(reinterpret_cast<const char*>(in), sizeof in));
  ShortText upper = UpperText(text);
  ASSERT_EQ(upper.length, sizeof out);
  EXPECT_EQ(upper.view(), std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

TEST(UpperChar, LeavesEveryOtherCodeAlone) {
  // The counter is an int because an eight-bit one could not reach 256 and end the loop. Results
  // are compared as unsigned, since char may be signed.
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 97 && c <= 122) || (c >= 160 && c <= 175) || (c >= 224 && c <= 239) || c == 241;
    if (!letter) {
      EXPECT_EQ(static_cast<uint8_t>(UpperChar(static_cast<char>(c))), c) << c;
    }
  }
}

// Positions count from 1, so 0 is free to mean not found; an empty sought text also gives 0.
struct PosCase {
  const char* sought;
  const char* searched;
  int position;
};

class TextPosition : public testing::TestWithParam<PosCase> {};

TEST_P(TextPosition, FindsLeftmost) {
  const PosCase& c = GetParam();
  EXPECT_EQ(TextPos(ShortText(c.sought), ShortText(c.searched)), c.position) << c.sought << " in " << c.searched;
}

INSTANTIATE_TEST_SUITE_P(Table, TextPosition,
                         testing::Values(PosCase{"", "abc", 0}, PosCase{"", "", 0}, PosCase{"abc", "xxabcab", 3},
                                         PosCase{"abc", "abc", 1}, PosCase{"abcd", "abc", 0},
                                         PosCase{"ab", "xxabcab", 3}, PosCase{"b", "abcab", 2},
                                         PosCase{"A", "abc", 0}, PosCase{"ab", "xxxxa", 0}));

}  // namespace
