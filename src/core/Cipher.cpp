#include "core/Cipher.h"

#include <bit>

namespace {

// The single-precision value m / 2^24 (exact: m has at most 24 bits).
float UnitFloat(uint32_t m)
{
    return static_cast<float>(m) * 0x1p-24f;
}

uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

constexpr int kLow = 59;   // ";"

}

uint32_t Cipher::draw()
{
    m_state += 0x9E3779B9u;
    uint32_t z = m_state;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    z ^= z >> 16;
    return z >> 8;
}

uint32_t Cipher::restart(uint32_t floatBits)
{
    m_state = floatBits;
    return draw();
}

void Cipher::reseed(uint32_t m)
{
    m_state = Bits(UnitFloat(m));
}

void Cipher::setKeyString(const QByteArray& key)
{
    reseed(restart(Bits(-1.0f)));
    for (const char ch : key) {
        const uint32_t c = uchar(ch);
        // -r * c in single precision: m * c is exact in 32 bits, so one rounding to float and an
        // exact scaling give the correctly rounded product with no room for fused or wider arithmetic.
        const uint32_t x = Bits(static_cast<float>(draw() * c) * 0x1p-24f) ^ 0x80000000u;
        reseed(restart(x));
    }
}

void Cipher::DoXor()
{
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const uint32_t k = draw() >> 16;   // floor(r * 256)
        m_text[i] = char(uchar(m_text.at(i)) ^ k);
    }
}

void Cipher::Stretch()
{
    const qsizetype length = m_text.size();
    QByteArray out;
    out.reserve(length + (length + 2) / 3);
    int collector = 0;
    for (qsizetype i = 1; i <= length; ++i) {
        const int b = uchar(m_text.at(i - 1));
        out += char((b & 63) + kLow);
        switch (i % 3) {
        case 1:
            collector |= (b / 64) * 16;
            break;
        case 2:
            collector |= (b / 64) * 4;
            break;
        default:
            collector |= b / 64;
            out += char(collector + kLow);
            collector = 0;
            break;
        }
    }
    if (length % 3 != 0)
        out += char(collector + kLow);
    m_text = out;
}

void Cipher::Shrink()
{
    const qsizetype length = m_text.size();
    if (length == 0)
        return;
    const qsizetype n = (length - 1) - (length - 1) / 4;
    auto code = [&](qsizetype pos) { return pos >= 1 && pos <= length ? int(uchar(m_text.at(pos - 1))) - kLow : 0; };
    QByteArray out(n, '\0');
    qsizetype p = 0;
    qsizetype q = 0;
    int v = 0;
    for (qsizetype i = 1; i <= n; ++i) {
        ++p;
        const int lo = code(p);
        int hi = 0;
        switch (i % 3) {
        case 1:
            q += 4;
            if (q > length)
                q = length;   // the last, short group keeps its collector in the last character
            v = code(q);
            hi = ((v / 16) & 3) * 64;
            break;
        case 2:
            hi = ((v / 4) & 3) * 64;
            break;
        default:
            hi = (v & 3) * 64;
            ++p;
            break;
        }
        out[i - 1] = char((lo | hi) & 0xFF);
    }
    m_text = out;
}
