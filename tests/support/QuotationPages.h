#pragma once
// Quotation pages in the forms real sites send them, made from one deterministic price history:
// a CSV history answer (ISO dates, oldest first), an English history table newest first (US
// dates, "1.10M" volumes, "-0.30%" changes; rows on one line or one cell per line) and a German
// history table (dates "24.08.2022", decimal commas, "12.000" volumes). Header only, so that the
// benchmarks use the same pages as the tests.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quotationpages {

struct Day {
    int year = 0, month = 0, day = 0;
    double open = 0, high = 0, low = 0, close = 0;
    long volume = 0;
};

inline bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

inline int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// 0 Monday .. 6 Sunday.
inline int weekday(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        --y;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d + 6) % 7;
}

// `count` trading days (Monday to Friday) from the given date on, oldest first: prices of a
// random walk around 40 with two decimals, fixed by `seed`.
inline std::vector<Day> history(int count, int year, int month, int day, std::uint32_t seed = 7) {
    std::vector<Day> days;
    std::uint32_t state = seed;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0; // [0, 1)
    };
    const auto cents = [](double v) { return std::round(v * 100.0) / 100.0; };
    double close = 40.0;
    while (static_cast<int>(days.size()) < count) {
        if (weekday(year, month, day) < 5) {
            Day d;
            d.year = year;
            d.month = month;
            d.day = day;
            d.open = cents(close + (next() - 0.5) * 0.6);
            d.close = cents(std::max(5.0, close + (next() - 0.5) * 1.2));
            d.high = cents(std::max(d.open, d.close) + next() * 0.5);
            d.low = cents(std::min(d.open, d.close) - next() * 0.5);
            d.volume = 20000 + static_cast<long>(next() * 2000000.0);
            close = d.close;
            days.push_back(d);
        }
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return days;
}

inline std::string format(const char* f, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

// "41.57" or "41,57".
inline std::string price(double v, char decimal = '.') {
    std::string text = format("%.2f", v);
    if (decimal != '.')
        text[text.find('.')] = decimal;
    return text;
}

// "1.10M", "980.20K": volumes as English tables show them.
inline std::string shortVolume(long v) {
    return v >= 1000000 ? format("%.2fM", v / 1e6) : format("%.2fK", v / 1e3);
}

// "12.000", "1.234.567": volumes with German thousands points.
inline std::string germanVolume(long v) {
    std::string digits = std::to_string(v);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return digits;
}

inline std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The change to the day before in percent: "-0.30%".
inline std::string change(const std::vector<Day>& days, std::size_t i) {
    if (i == 0)
        return "0.00%";
    return format("%.2f%%", (days[i].close / days[i - 1].close - 1.0) * 100.0);
}

// A CSV history answer: "Date,Open,High,Low,Close,Adj Close,Volume", one line a day, oldest first.
inline std::string csvHistory(const std::vector<Day>& days) {
    std::string out = "Date,Open,High,Low,Close,Adj Close,Volume\n";
    for (const Day& d : days)
        out += std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + "," + price(d.open) + "," +
               price(d.high) + "," + price(d.low) + "," + price(d.close) + "," + price(d.close) + "," +
               std::to_string(d.volume) + "\n";
    return out;
}

// An English history page, newest first: date, open, high, low, close, volume, change. With
// `cellPerLine` every cell stands on a line of its own, else each row on one line.
inline std::string englishTable(const std::vector<Day>& days, bool cellPerLine = false) {
    const char* nl = cellPerLine ? "\n" : "";
    std::string out = "<!DOCTYPE html>\n<html><head><title>ACME Corp. (ACM) Historical Prices</title></head>\n"
                      "<body><h1>ACME Corp. (ACM)</h1>\n<div class=\"note\">Currency in USD</div>\n"
                      "<table class=\"history\">\n<thead><tr><th>Date</th><th>Open</th><th>High</th><th>Low</th>"
                      "<th>Close*</th><th>Volume</th><th>Change</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = days.size(); i-- > 0;) {
        const Day& d = days[i];
        out += std::string("<tr class=\"row\">") + nl;
        const std::string cells[] = {twoDigits(d.month) + "/" + twoDigits(d.day) + "/" + std::to_string(d.year),
                                     price(d.open),
                                     price(d.high),
                                     price(d.low),
                                     price(d.close),
                                     shortVolume(d.volume),
                                     change(days, i)};
        for (const std::string& cell : cells)
            out += "<td>" + cell + "</td>" + nl;
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n<p>*Close price adjusted for splits.</p>\n</body></html>\n";
    return out;
}

// A German history page, newest first: Datum, Eröffnung, Hoch, Tief, Schluss, Volumen; with
// `turnover` as an exchange lists it: Datum, Eröffnung, Hoch, Tief, Stücke, Umsatz, Schluss.
inline std::string germanTable(const std::vector<Day>& days, bool turnover = false) {
    std::string out = "<html><head><title>ACME Fonds - Historische Kurse</title></head>\n<body>\n"
                      "<h2>Historische Kurse</h2>\n<table>\n<tr><th>Datum</th><th>Er\xC3\xB6"
                      "ffnung</th><th>Hoch</th><th>Tief</th>";
    out += turnover ? "<th>St\xC3\xBC"
                      "cke</th><th>Umsatz</th><th>Schluss</th></tr>\n"
                    : "<th>Schluss</th><th>Volumen</th></tr>\n";
    for (std::size_t i = days.size(); i-- > 0;) {
        const Day& d = days[i];
        out += "<tr><td>" + twoDigits(d.day) + "." + twoDigits(d.month) + "." + std::to_string(d.year) + "</td><td>" +
               price(d.open, ',') + "</td><td>" + price(d.high, ',') + "</td><td>" + price(d.low, ',') + "</td><td>";
        if (turnover)
            out += germanVolume(d.volume) + "</td><td>" + price(d.volume * d.close, ',') + "</td><td>" +
                   price(d.close, ',') + "</td></tr>\n";
        else
            out += price(d.close, ',') + "</td><td>" + germanVolume(d.volume) + "</td></tr>\n";
    }
    out += "</table>\n</body></html>\n";
    return out;
}

} // namespace quotationpages
