#include "filter/PricePair.h"

#include "types/TypeFieldItem.h"

#include <cmath>
#include <cstdlib>

namespace PricePair {

namespace {

constexpr qint64 Scale = 10000;
constexpr qint64 RateHundredths = 34075;   // 340.75

// numerator / denominator rounded to the nearest whole number, an exact half to the even one.
qint64 divideToEven(qint64 numerator, qint64 denominator)
{
    const bool negative = (numerator < 0) != (denominator < 0);
    const qint64 n = std::llabs(numerator), d = std::llabs(denominator);
    qint64 q = n / d;
    const qint64 twice = 2 * (n % d);
    if (twice > d || (twice == d && q % 2 == 1))
        ++q;
    return negative ? -q : q;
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
    return divideToEven(euroUnits * RateHundredths, Scale * 100);
}

qint64 DrachmasToEuroCents(qint64 drachmaUnits)
{
    // drachmas/10^4 ÷ (34075/100) × 100 cents
    return divideToEven(drachmaUnits, RateHundredths);
}

QString DrachmaText(double euro)
{
    return FieldNumberText(double(EuroToDrachmas(ToCurrency(euro))), FieldLong);
}

QString EuroText(double drachmas)
{
    return FieldNumberText(double(DrachmasToEuroCents(ToCurrency(drachmas))) / 100.0, FieldCurrency);
}

} // namespace PricePair
