#pragma once
// The euro and drachma amounts of the program (the filter's boxes, the estate editor's prices, the
// lists' drachma columns) convert here, at the fixed rate of 340.75 drachmas to the euro. Amounts
// are currency: whole units of 1/10000, as the database's currency kept them, so that the roundings
// below see exact halves where there are some.

#include <QString>

namespace PricePair {

// A currency amount of a number: the nearest 1/10000, halves to even.
qint64 ToCurrency(double amount);
double FromCurrency(qint64 units);

// Whole drachmas for a euro amount, halves to even (6 euro: 2044.5, so 2044).
qint64 EuroToDrachmas(qint64 euroUnits);
// Euro cents for a drachma amount, halves to even.
qint64 DrachmasToEuroCents(qint64 drachmaUnits);

// Whole drachmas for a euro amount, and euros to the cent for a drachma amount: the two above
// on amounts as the boxes hold them.
qint64 Drachmas(double euro);
double Euros(double drachmas);

// The texts the filter's boxes get: plain numbers in the user's locale, without thousands separators.
QString DrachmaText(double euro);
QString EuroText(double drachmas);
// Whole drachmas grouped as the editors show a price ("68.130.625").
QString GroupedDrachmaText(double drachmas);

} // namespace PricePair
