#include "portfolio/PortfolioText.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <limits>
#include <system_error>

namespace {

// The next character of UTF-8 text, or 0xDC00 + the byte at `i` where no well-formed character
// starts.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const char32_t cp = textcodec::decodeUtf8(s, i);
    return cp == textcodec::kInvalidUtf8 ? 0xDC00 + lead : cp;
}

// Lower case by the current locale's character classes.
char32_t foldCase(char32_t cp) {
    if (cp > static_cast<char32_t>(WCHAR_MAX))
        return cp;
    return static_cast<char32_t>(std::towlower(static_cast<std::wint_t>(cp)));
}

} // namespace

std::u32string foldedText(std::string_view s) {
    std::u32string folded;
    folded.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        folded.push_back(foldCase(nextCodePoint(s, i)));
    return folded;
}

int compareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = foldCase(nextCodePoint(a, i));
        const char32_t cb = foldCase(nextCodePoint(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

namespace {

constexpr std::uint64_t kPowersOf5[] = {1, 5, 25, 125, 625};
constexpr std::uint64_t kPowersOf10[] = {1, 10, 100, 1000, 10000};
constexpr int kFastDecimals = 4;

// `value` times 10^decimals rounded to the nearest integer, ties to even (the exact value of the
// double is rounded, as printf and to_chars do), for values whose scaled form fits in 64 bits.
// Written in integers: value = m * 2^e exactly, so value * 10^d = m * 5^d * 2^(e + d), and
// m * 5^d fits in 64 bits for d <= 4. False where it does not apply (NaN, infinities, values too
// large, or so small that the scaled value lies below 2^-63).
bool scaledToInteger(double value, int decimals, std::uint64_t& scaled) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF)
        return false;
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    if (mantissa == 0) {
        scaled = 0;
        return true;
    }
    const int exponent = (biased == 0 ? 1 : biased) - 1075 + decimals;
    const std::uint64_t x = mantissa * kPowersOf5[decimals];
    if (exponent >= 0) {
        if (exponent >= 64 || x > (std::numeric_limits<std::uint64_t>::max() >> exponent))
            return false;
        scaled = x << exponent;
        return true;
    }
    const int shift = -exponent;
    if (shift >= 64)
        return false;
    const std::uint64_t quotient = x >> shift;
    const std::uint64_t rest = x & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without a branch: for prices the rest is above or below the half at random.
    const bool roundUp = (rest > half) | ((rest == half) & ((quotient & 1) != 0));
    scaled = quotient + static_cast<std::uint64_t>(roundUp);
    return true;
}

} // namespace

namespace {

// "00" to "99", two characters each.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOf10Wide[] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL,
                                             10000000000000000ULL,
                                             100000000000000000ULL,
                                             1000000000000000000ULL,
                                             10000000000000000000ULL};

// The number of decimal digits of `n` (0 for 0), without branches: log10 estimated from the
// bit width, then corrected by one comparison.
int digitCount(std::uint64_t n) {
    const int guess = (std::bit_width(n | 1) * 1233) >> 12;
    return guess + (n >= kPowersOf10Wide[guess] ? 1 : 0);
}

// The eight decimal digits of `n` (below 10^8), with leading zeros, as characters in one word, the
// first in its lowest byte: the digits are split in halves, quarters and single digits in all
// lanes at once (x * 10486 >> 20 is x / 100 below 43699, x * 103 >> 10 is x / 10 below 179).
std::uint64_t eightDigits(std::uint32_t n) {
    std::uint64_t v = (n / 10000) | (static_cast<std::uint64_t>(n % 10000) << 32);
    std::uint64_t q = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
    v = q | ((v - q * 100) << 16);
    q = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    v = q | ((v - q * 10) << 8);
    return v + 0x3030303030303030ULL;
}

// Stores the low `Bytes` bytes of `word` at `out`, its lowest byte first.
template <int Bytes> void storeLowBytes(char* out, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, Bytes);
    } else {
        for (int i = 0; i < Bytes; ++i)
            out[i] = static_cast<char>(word >> (8 * i));
    }
}

// Writes the `count` decimal digits of `n` ending just before `end`, two at a time.
void writeDigitsBackward(char* end, std::uint64_t n, int count) {
    for (; count >= 2; count -= 2) {
        const auto pair = static_cast<unsigned>(n % 100) * 2;
        n /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    if (count > 0)
        *--end = static_cast<char>('0' + n);
}

// The fixed text of `scaled` / 10^Decimals at `out`, padded to `width`; Decimals is a constant, so
// the divisions by its power of ten are multiplications. Below 10^16 (every price and volume) the
// digits are made in words and stored whole, shifted past the leading zeros: no branch on their
// number and no byte read back. Those stores reach up to 17 characters past the text's start,
// which `out` has room for (kMaxFixedChars past the width); what lies past the text's end is
// overwritten by whatever comes next.
template <int Decimals> char* writeScaled(char* out, std::uint64_t scaled, bool negative, int width) {
    const int shown = std::max(digitCount(scaled), Decimals + 1);
    const int wholeDigits = shown - Decimals;
    const int length = (negative ? 1 : 0) + shown + (Decimals > 0 ? 1 : 0);
    for (int pad = length; pad < width; ++pad)
        *out++ = ' ';
    *out = '-';
    out += negative ? 1 : 0;
    std::uint64_t last = 0; // the last eight digits
    if (scaled < kPowersOf10Wide[8]) {
        last = eightDigits(static_cast<std::uint32_t>(scaled));
        storeLowBytes<8>(out, last >> (8 * (8 - shown)));
    } else if (scaled < kPowersOf10Wide[16]) {
        last = eightDigits(static_cast<std::uint32_t>(scaled % kPowersOf10Wide[8]));
        storeLowBytes<8>(out,
                         eightDigits(static_cast<std::uint32_t>(scaled / kPowersOf10Wide[8])) >> (8 * (16 - shown)));
        storeLowBytes<8>(out + shown - 8, last);
    } else {
        char* const end = out + length - (negative ? 1 : 0);
        if constexpr (Decimals > 0) {
            writeDigitsBackward(end, scaled % kPowersOf10[Decimals], Decimals);
            end[-Decimals - 1] = '.';
        }
        writeDigitsBackward(out + wholeDigits, scaled / kPowersOf10[Decimals], wholeDigits);
        return end;
    }
    if constexpr (Decimals > 0) {
        // The decimals move one place on for the point.
        out[wholeDigits] = '.';
        storeLowBytes<4>(out + wholeDigits + 1, last >> (8 * (8 - Decimals)));
    }
    return out + length - (negative ? 1 : 0);
}

} // namespace

char* writeFixed(char* out, double value, int decimals, int width) {
    std::uint64_t scaled = 0;
    if (decimals >= 0 && decimals <= kFastDecimals && scaledToInteger(value, decimals, scaled)) {
        const bool negative = std::signbit(value);
        switch (decimals) {
        case 0:
            return writeScaled<0>(out, scaled, negative, width);
        case 1:
            return writeScaled<1>(out, scaled, negative, width);
        case 2:
            return writeScaled<2>(out, scaled, negative, width);
        case 3:
            return writeScaled<3>(out, scaled, negative, width);
        default:
            return writeScaled<4>(out, scaled, negative, width);
        }
    }
    char buffer[kMaxFixedChars]; // the largest double has 309 digits before the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const std::size_t length = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - buffer) : 0;
    for (std::size_t pad = length; pad < static_cast<std::size_t>(width); ++pad)
        *out++ = ' ';
    std::memcpy(out, buffer, length);
    return out + length;
}

void appendFixed(std::string& out, double value, int decimals, int width) {
    if (width < 0 || static_cast<std::size_t>(width) > kMaxFixedChars) {
        // Wider than the buffer: the padding first, then the number.
        char text[kMaxFixedChars];
        const std::size_t length = static_cast<std::size_t>(writeFixed(text, value, decimals) - text);
        if (length < static_cast<std::size_t>(width))
            out.append(static_cast<std::size_t>(width) - length, ' ');
        out.append(text, length);
        return;
    }
    char text[kMaxFixedChars + kMaxFixedChars];
    out.append(text, static_cast<std::size_t>(writeFixed(text, value, decimals, width) - text));
}

std::string fixedText(double value, int decimals, int width) {
    std::string text;
    appendFixed(text, value, decimals, width);
    return text;
}

namespace {

bool isPlainPoint(std::string_view point) {
    return point.empty() || point == ".";
}

// Puts `point` in place of the '.' of the fixed text [begin, end) of `decimals` decimals; returns
// the new end. There is room for the point's further characters past `end`. A text without its
// point where printf puts it (NaN, infinity) stays as it is.
char* localisePoint(char* begin, char* end, int decimals, std::string_view point) {
    if (decimals <= 0 || end - begin <= decimals)
        return end;
    char* dot = end - decimals - 1;
    if (*dot != '.')
        return end;
    if (point.size() == 1) {
        *dot = point.front();
        return end;
    }
    std::memmove(dot + point.size(), dot + 1, static_cast<std::size_t>(decimals));
    std::memcpy(dot, point.data(), point.size());
    return end + (point.size() - 1);
}

} // namespace

char* writeFixed(char* out, double value, int decimals, int width, std::string_view point) {
    if (isPlainPoint(point) || decimals <= 0)
        return writeFixed(out, value, decimals, width);
    if (point.size() == 1) // the same length: padded alike
        return localisePoint(out, writeFixed(out, value, decimals, width), decimals, point);
    // A longer point makes a longer text, which the padding takes into account.
    std::string text = fixedText(value, decimals, 0, point);
    for (std::size_t pad = text.size(); pad < static_cast<std::size_t>(std::max(width, 0)); ++pad)
        *out++ = ' ';
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void appendFixed(std::string& out, double value, int decimals, int width, std::string_view point) {
    if (isPlainPoint(point) || decimals <= 0) {
        appendFixed(out, value, decimals, width);
        return;
    }
    std::string text;
    appendFixed(text, value, decimals, 0);
    text.resize(text.size() + point.size());
    char* const begin = text.data();
    text.resize(
        static_cast<std::size_t>(localisePoint(begin, begin + text.size() - point.size(), decimals, point) - begin));
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    out += text;
}

std::string fixedText(double value, int decimals, int width, std::string_view point) {
    std::string text;
    appendFixed(text, value, decimals, width, point);
    return text;
}
