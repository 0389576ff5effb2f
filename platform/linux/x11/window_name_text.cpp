#include "platform/linux/x11/window_name_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

constexpr uint8_t kEsc = 0x1B, kCsi = 0x9B, kStx = 0x02;

// `bytes` in `charset`, decoded by iconv, appended as UTF-8; each character
// it cannot take (`width` bytes) becomes '?'.
void AppendDecoded(std::string& out, const char* charset, std::string_view bytes, std::size_t width) {
  if (bytes.empty()) return;
  iconv_t decoder = iconv_open("UTF-8", charset);
  if (decoder == reinterpret_cast<iconv_t>(-1)) {
    out.append((bytes.size() + width - 1) / width, '?');
    return;
  }
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buffer[256];
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    std::size_t done = iconv(decoder, &in, &inLeft, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';
      std::size_t skip = std::min(width, inLeft);
      in += skip;
      inLeft -= skip;
      iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(decoder);
}

// A character set that ISO 2022 can put into GL (bytes 0x21-0x7E) or GR
// (0xA0-0xFF). Its characters go to iconv in their 8-bit form, every byte
// with the top bit set (the EUC form of the two-byte sets), after `lead`.
struct Charset {
  const char* iconv;  // nullptr: ASCII, taken as it is; "": unknown, each character '?'
  std::size_t width = 1;
  const char* lead = "";
};

constexpr Charset kAscii{nullptr};
constexpr Charset kUnknown{""};
constexpr Charset kLatin1Right{"ISO-8859-1"};

// The final byte of ESC - F: the right halves of ISO 8859.
Charset NinetySixSet(uint8_t final) {
  switch (final) {
    case 'A': return {"ISO-8859-1"};
    case 'B': return {"ISO-8859-2"};
    case 'C': return {"ISO-8859-3"};
    case 'D': return {"ISO-8859-4"};
    case 'F': return {"ISO-8859-7"};
    case 'G': return {"ISO-8859-6"};
    case 'H': return {"ISO-8859-8"};
    case 'L': return {"ISO-8859-5"};
    case 'M': return {"ISO-8859-9"};
    case 'T': return {"TIS-620"};
    case 'V': return {"ISO-8859-10"};
    case 'Y': return {"ISO-8859-13"};
    case '_': return {"ISO-8859-14"};
    case 'b': return {"ISO-8859-15"};
    case 'f': return {"ISO-8859-16"};
    default: return kUnknown;
  }
}

// The final byte of ESC ( F or ESC ) F.
Charset NinetyFourSet(uint8_t final) {
  switch (final) {
    case 'B': return kAscii;
    case 'J': return kAscii;          // JIS X 0201 Roman: ASCII but for two glyphs
    case 'I': return {"SHIFT_JIS"};   // JIS X 0201 Katakana, its 8-bit form
    default: return kUnknown;
  }
}

// The final byte of ESC $ ( F, ESC $ ) F or ESC $ F.
Charset TwoByteSet(uint8_t final) {
  switch (final) {
    case 'A': return {"EUC-CN", 2};        // GB 2312
    case 'B': return {"EUC-JP", 2};        // JIS X 0208
    case 'C': return {"EUC-KR", 2};        // KS C 5601
    case 'D': return {"EUC-JP", 2, "\x8f"};  // JIS X 0212
    default: return {"", 2};
  }
}

// iconv's name for the encoding an extended segment names ("ISO8859-14",
// "BIG5-0"): the X font registry's name without its encoding number.
std::string SegmentCharset(std::string_view name) {
  std::string charset(name);
  if (charset.size() > 2 && charset[charset.size() - 2] == '-' && (charset.back() == '0' || charset.back() == '1'))
    charset.resize(charset.size() - 2);
  return charset;
}

class CompoundTextDecoder {
 public:
  explicit CompoundTextDecoder(std::string_view text) : text_(text) {}

  std::string Decode() {
    while (at_ < text_.size()) {
      auto c = static_cast<uint8_t>(text_[at_]);
      if (c == kEsc) Escape();
      else if (c == kCsi) SkipControlSequence();
      else if (c == ' ' || c == '\t' || c == '\n') Plain(c);
      else if (c > 0x20 && c < 0x7F) Character(gl_, 0);
      else if (c >= 0xA0) Character(gr_, 0x80);
      else ++at_;  // other controls have no place in a name
    }
    Flush();
    return std::move(out_);
  }

 private:
  uint8_t Byte(std::size_t at) const { return at < text_.size() ? static_cast<uint8_t>(text_[at]) : 0; }

  void Plain(uint8_t c) {
    Flush();
    out_ += static_cast<char>(c);
    ++at_;
  }

  // One character of `set`, `width` bytes all in the same half.
  void Character(const Charset& set, uint8_t half) {
    if (!set.iconv) {
      Plain(static_cast<uint8_t>(text_[at_] & 0x7F));
      return;
    }
    std::string bytes = set.lead;
    for (std::size_t k = 0; k < set.width; ++k) {
      uint8_t b = Byte(at_ + k);
      if (b < 0x21 + half || b == 0x7F || b == 0xFF) {
        Flush();
        out_ += '?';
        at_ += std::max<std::size_t>(k, 1);
        return;
      }
      bytes += static_cast<char>(b | 0x80);
    }
    at_ += set.width;
    if (*set.iconv == 0) {
      Flush();
      out_ += '?';
      return;
    }
    if (runCharset_ != set.iconv) Flush();
    runCharset_ = set.iconv;
    runWidth_ = bytes.size();
    run_ += bytes;
  }

  void Flush() {
    if (runCharset_) AppendDecoded(out_, runCharset_, run_, runWidth_);
    run_.clear();
    runCharset_ = nullptr;
  }

  void Escape() {
    uint8_t first = Byte(at_ + 1), second = Byte(at_ + 2), third = Byte(at_ + 3);
    switch (first) {
      case '(': gl_ = NinetyFourSet(second); at_ += 3; return;
      case ')': gr_ = NinetyFourSet(second); at_ += 3; return;
      case '-': gr_ = NinetySixSet(second); at_ += 3; return;
      case '$':
        if (second == '(' || second == ')') {
          (second == '(' ? gl_ : gr_) = TwoByteSet(third);
          at_ += 4;
        } else {
          gl_ = TwoByteSet(second);
          at_ += 3;
        }
        return;
      case '%':
        if (second == 'G') Utf8Segment();
        else if (second == '/') ExtendedSegment();
        else at_ += 3;
        return;
      default:
        SkipEscape();
    }
  }

  // ESC % G, UTF-8 text, ESC % @ (or the end).
  void Utf8Segment() {
    Flush();
    std::size_t start = at_ + 3;
    std::size_t end = text_.find("\x1b%@", start);
    if (end == std::string_view::npos) end = text_.size();
    out_ += text_.substr(start, end - start);  // the CP866 step marks bad UTF-8
    at_ = std::min(text_.size(), end + 3);
  }

  // ESC % / F M L, then M L bytes: an encoding's name, STX, and text in
  // it, F - '0' bytes a character ('0': varying).
  void ExtendedSegment() {
    Flush();
    uint8_t form = Byte(at_ + 3), m = Byte(at_ + 4), l = Byte(at_ + 5);
    std::size_t start = at_ + 6;
    if (m < 0x80 || l < 0x80 || start > text_.size()) {
      at_ = text_.size();
      return;
    }
    std::size_t length = std::min<std::size_t>((m - 0x80) * 128u + (l - 0x80), text_.size() - start);
    std::string_view segment = text_.substr(start, length);
    at_ = start + length;
    std::size_t stx = segment.find(static_cast<char>(kStx));
    if (stx == std::string_view::npos) return;
    std::size_t width = form >= '1' && form <= '4' ? form - '0' : 1;
    AppendDecoded(out_, SegmentCharset(segment.substr(0, stx)).c_str(), segment.substr(stx + 1), width);
  }

  // An escape sequence we have no use for: ESC, intermediates, final byte.
  void SkipEscape() {
    ++at_;
    while (Byte(at_) >= 0x20 && Byte(at_) <= 0x2F) ++at_;
    if (at_ < text_.size()) ++at_;
  }

  // A direction change (CSI 1 ], CSI 2 ], CSI ]): parameters, intermediates, final.
  void SkipControlSequence() {
    ++at_;
    while (Byte(at_) >= 0x20 && Byte(at_) <= 0x3F) ++at_;
    if (at_ < text_.size()) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Charset gl_ = kAscii, gr_ = kLatin1Right;
  std::string out_;
  std::string run_;  // characters of one set, decoded together
  const char* runCharset_ = nullptr;
  std::size_t runWidth_ = 1;
};

}  // namespace

std::string NameTextToUtf8(std::string_view bytes, NameType type) {
  std::string out;
  switch (type) {
    case NameType::Utf8:
      out = bytes;  // the CP866 step marks bad UTF-8
      break;
    case NameType::Latin1:
      for (char c : bytes) AppendUtf8(out, static_cast<uint8_t>(c));
      break;
    case NameType::CString:
      for (char c : bytes) out += static_cast<uint8_t>(c) < 0x80 ? c : '?';
      break;
    case NameType::CompoundText:
      out = CompoundTextDecoder(bytes).Decode();
      break;
  }
  return out;
}

}  // namespace host
