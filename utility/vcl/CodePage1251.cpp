/*
 * Converts between QString and the 8-bit code page. A 128-entry table covers the bytes 0x80..0xFF,
 * and lower bytes pass through as ASCII. Decoding indexes the table directly. Encoding tests ASCII
 * first, then the contiguous Cyrillic run, then searches the table, and falls back to '?'.
 * AnsiClip uses the encoder to decide whether a text survives the round trip unchanged.
 */
#include "CodePage1251.h"

#include <array>

namespace {

// Bytes 0x80..0xFF; below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

char EncodeOne(char16_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    // Cyrillic А..я is one contiguous run in both tables.
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // Only the first 64 entries (bytes 0x80..0xBF) are searched; a character found neither there
    // nor in the run above becomes '?'.
    for (size_t i = 0; i < 0x40; ++i) {
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    // One byte per UTF-16 unit is enough, since a surrogate pair yields a single byte.
    out.reserve(text.size());
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // A lone surrogate, or a high surrogate at the end, goes through EncodeOne like any other
        // unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++i; // a pair is one character, and the code page has none outside the BMP
            out.append('?');
            continue;
        }
        out.append(EncodeOne(c));
    }
    return out;
}

QString FromAnsi(const char* bytes, size_t length) {
    // Qt::Uninitialized skips filling, because the loop writes every position.
    QString out(static_cast<qsizetype>(length), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
    }
    return out;
}

QByteArray AnsiToUtf8(const char* bytes, size_t length) {
    QByteArray out;
    AnsiToUtf8(bytes, length, out);
    return out;
}

void AnsiToUtf8(const char* bytes, size_t length, QByteArray& out) {
    out.resize(0);
    // A byte takes one to three UTF-8 bytes; reserving two per byte covers the common case, and
    // append grows the buffer for the rest.
    out.reserve(static_cast<qsizetype>(length) * 2);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(static_cast<char>(b));
            continue;
        }
        const char16_t c = kHigh[b - 0x80];
        // A table value below 0x800 takes two bytes and anything else three: 0x0410 gives D0 90,
        // and 0x2026 gives E2 80 A6.
        if (c < 0x800) {
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// The fast path tests text.size() against maxBytes because an encoded text is never longer in
// bytes than in UTF-16 units. Otherwise the round trip turns unencodable characters into '?' and
// drops the bytes past maxBytes, so "abcd" with maxBytes 3 gives "abc".
QString AnsiClip(const QString& text, int maxBytes) {
    // A text the code page holds whole, within the limit, stays as it is.
    if (maxBytes <= 0 || text.size() <= maxBytes) {
        bool fits = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80 && EncodeOne(u) == '?') {
                fits = false;
                break;
            }
        }
        if (fits)
            return text;
    }
    QByteArray a = ToAnsi(text);
    if (maxBytes > 0 && a.size() > maxBytes)
        a.truncate(maxBytes);
    return FromAnsi(a);
}
