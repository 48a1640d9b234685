// Display texts of stored numbers, shared by Value::displayText and the cursor's direct path.
#pragma once

#include <cstdint>
#include <string>

namespace varzelun::jet {

// Days since 1899-12-30 as YYYY-MM-DD HH:MM:SS (the fraction is the time of day, also for negative
// days); values beyond year 9999 fall back to the plain number.
void appendDateTime(double days, std::string& out);
// Up to 15 significant digits, no exponent for ordinary magnitudes ("%.15g").
void appendFloat(double value, std::string& out);
// A Single: the shortest text that reads back as the same float ("0.1", not 0.100000001490116).
void appendSingle(float value, std::string& out);
// A count of 1/10000 units with four decimals ("3.5000").
void appendMoney(std::int64_t tenThousandths, std::string& out);
// Sign byte and 128-bit magnitude (four u32 words, most significant first) scaled by 10^scale.
void appendNumeric(const std::uint8_t* bytes, std::uint8_t scale, std::string& out);
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} from the 16 stored bytes.
void appendGuid(const std::uint8_t* bytes, std::string& out);
void appendInteger(std::int64_t value, std::string& out);

} // namespace varzelun::jet
