#include "filter/PricePair.h"

#include "types/TypeFieldItem.h"

#include <QLocale>
#include <cmath>

namespace PricePair {

namespace {

constexpr qint64 Scale = 10000;
constexpr qint64 RateHundredths = 34075;   // 340.75

// numerator / denominator rounded to the nearest whole number, an exact half to the even one. The
// numerator is wide: an asking price typed with a dozen digits, times the rate, passes 64 bits.
qint64 divideToEven(__int128 numerator, qint64 denominator)
{
    const bool negative = (numerator < 0) != (denominator < 0);
    const __int128 n = numerator < 0 ? -numerator : numerator;
    const __int128 d = denominator < 0 ? -__int128(denominator) : __int128(denominator);
    __int128 q = n / d;
    const __int128 twice = 2 * (n % d);
    if (twice > d || (twice == d && q % 2 == 1))
        ++q;
    return qint64(negative ? -q : q);
}

} // namespace

qint64 ToCurrency(double amount)
{
    return qint64(std::nearbyint(amount * double(Scale)));
}

double FromCurrency(qint64 units)
{
    return double(units) / double(Scale);
}

qint64 EuroToDrachmas(qint64 euroUnits)
{
    // euro/10^4 × 34075/100 drachmas
    return divideToEven(__int128(euroUnits) * RateHundredths, Scale * 100);
}

qint64 DrachmasToEuroCents(qint64 drachmaUnits)
{
    // drachmas/10^4 ÷ (34075/100) × 100 cents
    return divideToEven(drachmaUnits, RateHundredths);
}

qint64 Drachmas(double euro)
{
    return EuroToDrachmas(ToCurrency(euro));
}

double Euros(double drachmas)
{
    return double(DrachmasToEuroCents(ToCurrency(drachmas))) / 100.0;
}

QString DrachmaText(double euro)
{
    return FieldNumberText(double(Drachmas(euro)), FieldLong);
}

QString GroupedDrachmaText(double drachmas)
{
    return QLocale().toString(qint64(std::nearbyint(drachmas)));
}

QString EuroText(double drachmas)
{
    return FieldNumberText(Euros(drachmas), FieldCurrency);
}

} // namespace PricePair
