// Quotation import into an item: the quotations a reader found in a file are shown to the user (the
// oldest and the newest, converted when the item converts by an exchange-rate item), the time frame
// is confirmed and narrowed through the host, then every quotation within it is converted and added
// through AddQuotationToItem, so that the investment history follows; how many the frame left out
// is told.
//
// The question and every notice reach the host while the document's lock is free; the host of an
// unattended run answers without waiting.

#include "platform/TextCodec.h"
#include "portfolio/DocLog.h"
#include "portfolio/WPapierDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

using textcodec::formatText;

namespace {

// Quotations of one import that fall on a date an earlier one of the file already gave: with
// one quotation per day the same calendar day, else the same date and time. Each such date keeps
// one quotation, so many of them show a data format that reads the wrong date.
struct RepeatedDates {
    int count = 0;
    OleDate first; // the date of the first such quotation in file order
};

// The records' dates as keys (the calendar day with one quotation per day, else the second) with
// their places in the file, sorted by key and then place. A file in date order, either way round,
// needs no sort.
using DateKeys = std::vector<std::pair<std::int64_t, std::size_t>>;

DateKeys sortedDateKeys(const std::vector<CKurs>& found, bool byDay) {
    DateKeys keys;
    keys.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double dt = found[i].m_dtDate.m_dt;
        keys.emplace_back(byDay ? static_cast<std::int64_t>(std::floor(dt)) : std::llround(dt * 86400.0), i);
    }
    const auto keyAbove = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (std::is_sorted(keys.begin(), keys.end()))
        return keys;
    if (std::is_sorted(keys.begin(), keys.end(), keyAbove)) {
        // Newest first: reversed, and each run of one key back in file order.
        std::reverse(keys.begin(), keys.end());
        for (auto run = keys.begin(); run != keys.end();) {
            const auto next = std::find_if(run, keys.end(), [&](const auto& k) { return k.first != run->first; });
            std::reverse(run, next);
            run = next;
        }
        return keys;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

RepeatedDates repeatedDates(const std::vector<CKurs>& found, const DateKeys& keys) {
    RepeatedDates repeated;
    std::size_t first = found.size();
    for (std::size_t j = 1; j < keys.size(); ++j)
        if (keys[j].first == keys[j - 1].first) {
            ++repeated.count;
            first = std::min(first, keys[j].second);
        }
    if (first < found.size())
        repeated.first = found[first].m_dtDate;
    return repeated;
}

std::string repeatedDatesNote(const RepeatedDates& repeated) {
    return formatText("%i of these quotations fall on a date that an earlier line of the file already gave (the "
                      "first: %s); each date keeps one quotation. Please check the date in the data format.",
                      repeated.count, repeated.first.Format("%x").c_str());
}

bool within(const CKurs& k, const OleDate& begin, const OleDate& end) {
    return dateLaterOrEqual(k.m_dtDate, begin) && dateEarlierOrEqual(k.m_dtDate, end);
}

// Whether a quotation found lies within [begin, end].
bool anyWithin(const std::vector<CKurs>& found, const OleDate& begin, const OleDate& end) {
    return std::any_of(found.begin(), found.end(), [&](const CKurs& k) { return within(k, begin, end); });
}

// How many quotations found lie within [begin, end].
int withinCount(const std::vector<CKurs>& found, const OleDate& begin, const OleDate& end) {
    return static_cast<int>(
        std::count_if(found.begin(), found.end(), [&](const CKurs& k) { return within(k, begin, end); }));
}

// The notice when a time frame leaves out every quotation found.
std::string outsideFrameNote(int count, const OleDate& oldest, const OleDate& newest, const OleDate& begin,
                             const OleDate& end) {
    return formatText("None of the %i quotations found lies within the time frame %s - %s: they run from %s to %s. "
                      "Please choose a time frame within these dates.",
                      count, begin.Format("%x").c_str(), end.Format("%x").c_str(), oldest.Format("%x").c_str(),
                      newest.Format("%x").c_str());
}

} // namespace

bool CWPapierDoc::ImportQuotations(ItemPos pos, const std::filesystem::path& file, const QuotationReader& read,
                                   OleDate& from, OleDate& to, bool confirm, const std::string& shownName) {
    // The exchange-rate item is kept by its position and looked up at every use.
    bool convert = false;
    ItemPos rateItem = kNoItemPos;
    {
        const ListLock lock(*this);
        const CWPapier* item = itemLocked(pos);
        if (!item)
            return false;
        if (item->m_bConvertCurrency && item->m_pCurrencyItem) {
            convert = true;
            rateItem = GetItemPosition(item->m_pCurrencyItem);
        }
    }
    // The close of the exchange-rate item's quotation on or before `date`; 0 when there is none
    // (also when the exchange-rate item is no longer in the portfolio).
    const auto rateOn = [&](const OleDate& date) {
        const ListLock lock(*this);
        CKurs rate;
        if (const CWPapier* x = itemLocked(rateItem))
            x->GetQuotationOnOrBefore(date, rate);
        return rate.m_dClose;
    };

    QuotationReading reading;
    {
        const WaitCursor wait(m_portfolioHost);
        if (read)
            reading = read(file);
    }
    std::vector<CKurs>& found = reading.found;
    // Lines of the file that were left out, for the user.
    const std::string skippedNote =
        reading.skipped > 0 ? formatText("Quotations read: %i, lines of the file skipped: %i. The first skipped: %s",
                                         static_cast<int>(found.size()), reading.skipped, reading.skipReason.c_str())
                            : std::string();
    if (found.empty()) {
        const std::string& error = skippedNote.empty() ? reading.error : skippedNote;
        std::string text = formatText(
            "Error importing quotations from file \"%s\":\n%s\n\nPlease check quotation's thousands/decimal "
            "separator and general data format specification.\nNote: all separators (including spaces) used must be "
            "specified in the data format (import rules).",
            (shownName.empty() ? file.string() : shownName).c_str(), error.c_str());
        DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
        notifyUser(PortfolioNotice::Kind::Error, std::move(text));
        return false;
    }

    const bool sameDay = programOptions().DisableIntraday != 0;
    const DateKeys keys = sortedDateKeys(found, sameDay);
    const RepeatedDates repeated = repeatedDates(found, keys);
    // The oldest and the newest record found, wherever they stand in the file (of several of one
    // date the first, whose value is the one imported).
    const auto earlier = [](const CKurs& a, const CKurs& b) { return dateEarlier(a.m_dtDate, b.m_dtDate); };
    const CKurs& oldest = *std::min_element(found.begin(), found.end(), earlier);
    const CKurs& newest = *std::max_element(found.begin(), found.end(), earlier);
    const int count = static_cast<int>(found.size());

    OleDate begin;
    OleDate end;
    if (confirm) {
        const auto line = [&](const CKurs& k) {
            const std::string day = k.m_dtDate.Format("%x");
            if (!convert)
                return formatText("%s  %3.4f", day.c_str(), k.m_dClose);
            const double rate = rateOn(k.m_dtDate);
            return formatText("%s  %3.4f x (Currency: %3.4f) = %3.4f", day.c_str(), k.m_dClose, rate,
                              k.m_dClose * rate);
        };
        ImportIntervalQuestion question;
        question.summary = line(oldest) + "\n...\n" + line(newest);
        if (convert) {
            int withoutRate = 0;
            for (const CKurs& k : found)
                if (rateOn(k.m_dtDate) == 0.0)
                    ++withoutRate;
            if (withoutRate > 0)
                question.summary += formatText("\n\n%i of these quotations have no exchange rate on or before their "
                                               "date and will not be imported.",
                                               withoutRate);
        }
        if (repeated.count > 0)
            question.summary += "\n\n" + repeatedDatesNote(repeated);
        DOC_LOG(LOG_LEVEL_INFO, "Import engine found %i quotations in file:\n\n%s\n\nAdd quotations to item?", count,
                question.summary.c_str());

        question.itemName = GetItemName(pos);
        question.countLine = formatText("%i quotations found:", count);
        const OleDate rangeStart = dayStart(oldest.m_dtDate);
        const OleDate rangeEnd = dayEnd(newest.m_dtDate);
        question.begin = dateLater(from, rangeStart) ? from : rangeStart;
        question.end = dateEarlier(to, rangeEnd) ? to : rangeEnd;
        // Without a host nobody can confirm: the import counts as declined. A time frame that
        // leaves out every quotation found would import nothing: the user is told and asked again.
        for (;;) {
            if (!m_portfolioHost || !m_portfolioHost->askImportInterval(question))
                return false;
            if (anyWithin(found, question.begin, question.end))
                break;
            std::string text = outsideFrameNote(count, oldest.m_dtDate, newest.m_dtDate, question.begin, question.end);
            DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
            notifyUser(PortfolioNotice::Kind::Warning, std::move(text));
            // Asked again with the days found as the frame to change.
            question.begin = rangeStart;
            question.end = rangeEnd;
        }
        begin = question.begin;
        end = question.end;
        DOC_LOG(LOG_LEVEL_INFO, "Importing quotations within: %s - %s", docLogDate(begin).c_str(),
                docLogDate(end).c_str());
    } else {
        if (dateLater(from, to))
            std::swap(from, to);
        from = dayStart(from);
        to = dayEnd(to);
        begin = from;
        end = to;
        if (!anyWithin(found, begin, end)) {
            std::string text = outsideFrameNote(count, oldest.m_dtDate, newest.m_dtDate, begin, end);
            DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
            notifyUser(PortfolioNotice::Kind::Warning, std::move(text));
            return false;
        }
    }

    const int outside = static_cast<int>(found.size()) - withinCount(found, begin, end);
    int skipped = 0;
    const bool infoLogWanted = Log::Instance()->IsLevelWanted(LOG_LEVEL_INFO);
    {
        const WaitCursor wait(m_portfolioHost);
        const ListLock lock(*this);
        // Taken from the file's end to its start, a record replaces one of the same date taken
        // before it. Where nothing else follows from an add -- no conversion, quotations kept by
        // date and time, an item whose newest value does not move the investment history -- the
        // same list comes from adding the first record of each date in date order, which appends
        // rather than inserting at the head of the list.
        CWPapier* const item = itemLocked(pos);
        const bool orderFree = !convert && !sameDay && item &&
                               (item->m_bInvestmentHistory || item->m_bCashAccount || !(item->m_dUnits > 0.0));
        if (orderFree) {
            if (confirm && infoLogWanted)
                for (auto record = found.rbegin(); record != found.rend(); ++record)
                    DOC_LOG(LOG_LEVEL_INFO, "Checking quotation %s %3.4lf", docLogDate(record->m_dtDate).c_str(),
                            record->m_dClose);
            for (std::size_t j = 0; j < keys.size(); ++j) {
                if (j > 0 && keys[j].first == keys[j - 1].first)
                    continue; // a later line of a date whose first line is in
                const CKurs& k = found[keys[j].second];
                // What AddQuotationToItem does here, as nothing else follows: the item takes it.
                if (dateLaterOrEqual(k.m_dtDate, begin) && dateEarlierOrEqual(k.m_dtDate, end))
                    item->AddQuotation(k, false);
            }
        }
        for (auto record = found.rbegin(); !orderFree && record != found.rend(); ++record) {
            CKurs& k = *record;
            // The line's date is formatted only when the line is written.
            if (confirm && infoLogWanted)
                DOC_LOG(LOG_LEVEL_INFO, "Checking quotation %s %3.4lf", docLogDate(k.m_dtDate).c_str(), k.m_dClose);
            if (!dateLaterOrEqual(k.m_dtDate, begin) || !dateEarlierOrEqual(k.m_dtDate, end))
                continue;
            if (convert) {
                // Without a rate the value cannot be converted: the record is left out, not
                // imported as 0.
                const double rate = rateOn(k.m_dtDate);
                if (rate == 0.0) {
                    DOC_LOG(LOG_LEVEL_INFO, "Skipping quotation %s %3.4lf: no exchange rate",
                            docLogDate(k.m_dtDate).c_str(), k.m_dClose);
                    ++skipped;
                    continue;
                }
                k.scalePrices(rate);
                if (infoLogWanted)
                    DOC_LOG(LOG_LEVEL_INFO, "Converted quotation currency to %s %3.4lf", docLogDate(k.m_dtDate).c_str(),
                            k.m_dClose);
            }
            AddQuotationToItem(pos, k, sameDay, false);
        }
        SetModifiedFlag();
        UpdateAllViews(nullptr, pos);
        const ItemPos history = FindInvestmentHistoryItem();
        if (history != kNoItemPos && history != pos)
            UpdateAllViews(nullptr, history);
    }
    // Told once the views are up to date, the lock is free and the wait cursor is gone. The
    // question has shown the repeated dates already.
    if (!confirm && repeated.count > 0) {
        std::string text = repeatedDatesNote(repeated);
        DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
        notifyUser(PortfolioNotice::Kind::Warning, std::move(text));
    }
    if (!skippedNote.empty()) {
        DOC_LOG(LOG_LEVEL_INFO, "%s", skippedNote.c_str());
        notifyUser(PortfolioNotice::Kind::Warning, skippedNote);
    }
    if (outside > 0) {
        std::string text =
            formatText("%i of the %i quotations found lie outside the time frame %s - %s and were not "
                       "imported into \"%s\".",
                       outside, count, begin.Format("%x").c_str(), end.Format("%x").c_str(), GetItemName(pos).c_str());
        DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
        notifyUser(PortfolioNotice::Kind::Information, std::move(text));
    }
    if (skipped > 0) {
        std::string text = formatText("%i quotations were not imported into \"%s\": the exchange-rate item \"%s\" has "
                                      "no quotation (or one of 0) on or before their dates.",
                                      skipped, GetItemName(pos).c_str(), GetItemName(rateItem).c_str());
        DOC_LOG(LOG_LEVEL_INFO, "%s", text.c_str());
        notifyUser(PortfolioNotice::Kind::Warning, std::move(text));
    }
    return true;
}
