#pragma once
// The scrambler of the settings records: a key-seeded byte mix, then a spread of the bytes over
// the 64 printable characters ";" to "z" (three bytes become four characters).
//
// The generator lives in the object and is ours, so every file it wrote stays readable:
// its output is pinned by the tests and must never change.

#include <QByteArray>
#include <cstdint>

class Cipher
{
public:
    // The key's bytes in the Greek code page; seeds the generator from the key alone.
    void setKeyString(const QByteArray& key);
    const QByteArray& Text() const { return m_text; }
    void setText(const QByteArray& text) { m_text = text; }

    void DoXor();
    void Stretch();
    void Shrink();

private:
    // The generator's three operations. A number is m / 2^24 with m from the top 24 bits of a
    // 32-bit mixer; keeping m as an integer makes every step exact on any machine.
    uint32_t draw();
    uint32_t restart(uint32_t floatBits);
    void reseed(uint32_t m);

    QByteArray m_text;
    uint32_t m_state = 0;
};
