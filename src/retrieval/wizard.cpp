#include "retrieval/wizard.h"

#include "log/Log.h"
#include "retrieval/PlaceHolders.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Set at program exit: running searches stop before their next try.
std::atomic<bool> g_stopSearches{false};

// The anchor pieces by page format; group 1 is the anchor text of 2 to 30 characters.
constexpr std::string_view kAnchorPieces[] = {
    R"([ >",\t\r\n]([^ .,"\t\r\n][^,\t\r\n]{0,28}[^.\t\r\n]))",
    R"(([^-+., <>\t\r\n][^,<>\t\r\n]{0,28}[^.,<>\t\r\n]))",
    R"([ ",\t\r\n]([^ .,"\t\r\n][^,\t\r\n]{0,28}[^.,\t\r\n])[ ,"\t\r\n])",
    R"(^([^ .,"\t\r\n][^,\t\r\n]{0,28}[^.\t\r\n]))",
};

constexpr std::string_view kTagPiece = "<[^>]*>";
constexpr std::string_view kBetweenTagsPiece = "[^<>]*";
constexpr std::string_view kNumberPiece = "[-+]?[0-9][0-9.,]*";

bool delimitedAnchor(int format) {
    return format == FORMAT_ORIGINAL || format == FORMAT_TEXT_ONLY;
}

// Search threads started by StartWizardSearch, joined when they have ended and at exit.
struct SearchThreads {
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex;
    std::vector<Entry> entries;

    ~SearchThreads() {
        g_stopSearches = true;
        for (auto& entry : entries)
            if (entry.thread.joinable())
                entry.thread.join();
    }
};

SearchThreads& searchThreads() {
    // The message target is made first, so it outlives the threads that post to it.
    MessageTarget::instance();
    static SearchThreads threads;
    return threads;
}

} // namespace

std::string BuildRulePattern(int format, int tags, int numbers, bool comma, bool point, std::string_view quotation) {
    const std::string_view numberChars = !point ? "," : !comma ? "." : ".,";
    const std::string gapAny = "[^<>0-9" + std::string(numberChars) + "]*";
    const std::string gapSome = "[^<>0-9" + std::string(numberChars) + "]+";
    const std::string end = "[^0-9" + std::string(numberChars) + "]";

    std::string pattern(kAnchorPieces[std::clamp(format, 0, 3)]);
    pattern += gapAny;
    for (int t = 0; t < tags; ++t) {
        pattern += kTagPiece;
        pattern += t + 1 == tags ? std::string_view(gapAny) : kBetweenTagsPiece;
    }
    for (int n = 0; n < numbers; ++n) {
        pattern += kNumberPiece;
        pattern += gapSome;
    }
    pattern += EscapeRegExpMetacharacters(quotation); // the quotation as a literal
    pattern += end;
    return pattern;
}

namespace {

bool isDigitByte(char c) {
    return c >= '0' && c <= '9';
}

bool hasAsciiLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const char lower = textcodec::toLowerAscii(c);
        return lower >= 'a' && lower <= 'z';
    });
}

// Where the quotation text stands on the page, ascending, overlapping places included. The
// patterns are matched without regard to case, which in PCRE2's byte mode folds ASCII letters
// only; so is this search.
std::vector<std::size_t> quotationPlaces(std::string_view page, std::string_view quotation) {
    std::vector<std::size_t> places;
    if (quotation.empty() || quotation.size() > page.size())
        return places;
    if (!hasAsciiLetter(quotation)) {
        for (std::size_t at = page.find(quotation); at != std::string_view::npos; at = page.find(quotation, at + 1))
            places.push_back(at);
        return places;
    }
    for (std::size_t at = 0; at + quotation.size() <= page.size(); ++at)
        if (textcodec::equalsIgnoringAsciiCase(page.substr(at, quotation.size()), quotation))
            places.push_back(at);
    return places;
}

// A stretch of the page [begin, end): every match of a pattern that starts in it also ends in it.
struct Stretch {
    std::size_t begin;
    std::size_t end;
};

// The stretches in which a pattern with `tags` tags and `numbers` numbers can match: each match
// ends with the quotation text at one of `places` and one character after it, and begins at most
// as far back as its pieces can reach. Between the anchor piece and the quotation the pattern has
// exactly one ">" per tag (gaps and the text between tags have none) and, without tags, no "<"
// and digits only inside its numbers, each within one run of number characters; the anchor piece
// adds at most 30 characters and its two delimiters. A place's reach never lies before the reach
// of the place before it, so each walk back stops there. Overlapping windows are joined, so that a
// match starting in a stretch can reach every place it might end at.
std::vector<Stretch> matchStretches(std::string_view page, const std::vector<std::size_t>& places,
                                    std::size_t quotationLength, int tags, int numbers) {
    constexpr std::size_t kAnchorReach = 33;
    std::vector<Stretch> stretches;
    std::size_t floor = 0;
    for (const std::size_t q : places) {
        std::size_t bound = floor;
        int closes = 0;
        int runs = 0;
        bool inRun = false;
        for (std::size_t x = q; x > floor; --x) {
            const char c = page[x - 1];
            if (c == '>' && ++closes > tags) {
                bound = x;
                break;
            }
            if (tags != 0)
                continue;
            if (c == '<') {
                bound = x;
                break;
            }
            if (isDigitByte(c)) {
                if (!inRun) {
                    inRun = true;
                    if (++runs > numbers) {
                        bound = x;
                        break;
                    }
                }
            } else if (c != '+' && c != '-' && c != '.' && c != ',') {
                inRun = false;
            }
        }
        floor = bound;
        const std::size_t begin = bound > kAnchorReach ? bound - kAnchorReach : 0;
        const std::size_t end = std::min(q + quotationLength + 1, page.size());
        if (!stretches.empty() && begin <= stretches.back().end)
            stretches.back().end = std::max(stretches.back().end, end);
        else
            stretches.push_back({begin, end});
    }
    return stretches;
}

// The first place of a text on a page, remembered: many matches share their anchor.
class FirstPlaces {
public:
    explicit FirstPlaces(std::string_view page) : m_page(page) {}

    std::size_t of(std::string_view text) {
        const auto [it, added] = m_known.try_emplace(std::string(text), std::string_view::npos);
        if (added) {
            const std::boyer_moore_horspool_searcher searcher(text.begin(), text.end());
            const auto at = std::search(m_page.begin(), m_page.end(), searcher);
            it->second = at == m_page.end() ? std::string_view::npos : static_cast<std::size_t>(at - m_page.begin());
        }
        return it->second;
    }

private:
    std::string_view m_page;
    std::unordered_map<std::string, std::size_t> m_known;
};

// Whether a rule reads the quotation: the extraction by anchor text as a download runs it with
// the rule the wizard stores (case-insensitive, the job's separators, the page form the rule
// names) must read the value of the quotation text, and read it where the match found that text.
// An equal number elsewhere -- after an earlier occurrence of the anchor in other case, or after
// numbers the extraction counts otherwise than the pattern -- differs on another day.
class RuleCheck {
public:
    explicit RuleCheck(const WizardSearchJob& job)
        : m_page(job.m_strPage), m_encoding(PageEncodingOf(job.m_strPage)), m_thousands(job.m_strThousands),
          m_decimal(job.m_strDecimal) {
        FoldCase(m_thousands, PageEncoding::Utf8);
        FoldCase(m_decimal, PageEncoding::Utf8);
        // The quotation's value as the extraction reads it: from its first number on, the text
        // ending there as a page goes on after a value.
        const std::string_view quotation = job.m_strQuotation;
        std::size_t at = 0;
        while (at < quotation.size() &&
               !(isDigitByte(quotation[at]) || ((quotation[at] == '-' || quotation[at] == '+') &&
                                                at + 1 < quotation.size() && isDigitByte(quotation[at + 1]))))
            ++at;
        std::string text(quotation.substr(std::min(at, quotation.size())));
        FoldCase(text, PageEncoding::Utf8);
        text += "   ";
        int code = EXTRACT_OK;
        m_value = ParseNumber(text, m_thousands, m_decimal, code);
        m_readable = at < quotation.size() && code == EXTRACT_OK;
        m_valueOffset = at;
    }

    // `quotationAt`: where the match found the quotation text on the page.
    bool reads(int format, std::string_view anchor, int tags, int numbers, std::size_t quotationAt) {
        if (!m_readable)
            return false;
        if (!m_folded) {
            m_folded = std::string(m_page);
            FoldCase(*m_folded, m_encoding);
            m_places.emplace(*m_folded);
        }
        std::string folded(anchor);
        FoldCase(folded, m_encoding);
        const std::size_t at = m_places->of(folded);
        if (at == std::string_view::npos)
            return false;
        int code = EXTRACT_OK;
        std::string preview;
        std::size_t valueAt = std::string_view::npos;
        const double value = ExtractQuotationAfter(*m_folded, at + folded.size(), format == FORMAT_SEMI_HTML,
                                                   m_thousands, m_decimal, tags, numbers, code, preview, &valueAt);
        if (code != EXTRACT_OK || value != m_value)
            return false;
        // The value's first digit, or a sign right before it (the same number on the page).
        const std::size_t place = quotationAt + m_valueOffset;
        return valueAt == place ||
               (valueAt + 1 == place && ((*m_folded)[valueAt] == '+' || (*m_folded)[valueAt] == '-'));
    }

private:
    std::string_view m_page;
    PageEncoding m_encoding; // the anchor is the page's own text; the value and separators are typed
    std::string m_thousands;
    std::string m_decimal;
    double m_value = 0.0;
    bool m_readable = false;
    std::size_t m_valueOffset = 0; // where the quotation's value starts in its text
    std::optional<std::string> m_folded;
    std::optional<FirstPlaces> m_places;
};

} // namespace

void RunWizardSearch(WizardSearchJob& job, const WizardPost& post, const std::function<bool()>& stop) {
    const std::string_view page(job.m_strPage);
    const int numbersLimit = std::max(job.m_nNumbersLimit, 0);
    const int tagsLimit = std::max(job.m_nTagsLimit, 0);
    // The quotation is part of every pattern: matches lie near its places only.
    const std::vector<std::size_t> places = quotationPlaces(page, job.m_strQuotation);
    FirstPlaces firstPlaces(page);
    RuleCheck check(job);
    for (;;) {
        const int format = job.m_nFormat;
        const std::size_t delimiter = delimitedAnchor(format) ? 1 : 0;
        bool found = false;
        for (int numbers = 0; numbers <= numbersLimit; ++numbers) {
            for (int tags = 0; tags <= tagsLimit; ++tags) {
                const std::string pattern =
                    BuildRulePattern(format, tags, numbers, job.m_bComma, job.m_bPoint, job.m_strQuotation);
                CVR_LOG(LOG_LEVEL_INFO, "Searching for %i tags followed by %i numbers:'%s'...", tags, numbers,
                        pattern.c_str());
                // Compiled as RegExpTestRule compiles it: without regard to case.
                CompiledPattern rulePattern(pattern, true);
                const std::vector<Stretch> stretches =
                    job.m_strQuotation.empty() ? std::vector<Stretch>{{0, page.size()}}
                                               : matchStretches(page, places, job.m_strQuotation.size(), tags, numbers);
                std::size_t stretch = 0;
                std::size_t p = 0;
                for (;;) {
                    if (stop && stop())
                        return;
                    std::unique_ptr<CExtractionRule> rule;
                    bool goOn = false;
                    std::size_t next = 0;
                    std::size_t matchStart = 0, matchEnd = 0;
                    std::string_view anchor;
                    bool matched = false;
                    // The first match at or after p: stretches that end before p hold none, and
                    // no match starts between stretches.
                    for (; stretch < stretches.size() && !matched; ++stretch) {
                        if (stretches[stretch].end <= p)
                            continue;
                        matched =
                            rulePattern.match(page.substr(0, stretches[stretch].end),
                                              std::max(p, stretches[stretch].begin), matchStart, matchEnd, anchor);
                        if (matched)
                            break;
                    }
                    if (matched) {
                        found = true;
                        CVR_LOG(LOG_LEVEL_INFO, "Match succeeded: %.*s", static_cast<int>(matchEnd - matchStart),
                                page.data() + matchStart);
                        const std::size_t start = matchStart + delimiter;
                        const int length = static_cast<int>(matchEnd - matchStart) - 1 - static_cast<int>(delimiter);
                        const std::string anchorText(anchor);
                        if (firstPlaces.of(anchorText) != start) {
                            CVR_LOG(LOG_LEVEL_INFO, "Text '%s': not unique / not first occurence", anchorText.c_str());
                        } else if (!check.reads(format, anchorText, tags, numbers,
                                                matchEnd - 1 - job.m_strQuotation.size())) {
                            CVR_LOG(LOG_LEVEL_INFO,
                                    "Text '%s' with %i tags and %i numbers to skip reads another value, not the "
                                    "quotation",
                                    anchorText.c_str(), tags, numbers);
                        } else {
                            rule = std::make_unique<CExtractionRule>();
                            rule->m_strText = anchorText;
                            rule->m_nFormat = format == FORMAT_ORIGINAL_ON_BEGIN ? FORMAT_ORIGINAL : format;
                            rule->m_nTags = tags;
                            rule->m_nNumbers = numbers;
                            rule->m_nMatchStart = static_cast<int>(start);
                            rule->m_nMatchLength = length;
                        }
                        // Go on from the anchor's last character.
                        next = start + anchorText.size() - 1;
                        goOn = next + 4 < page.size();
                        if (goOn)
                            CVR_LOG(LOG_LEVEL_INFO, "Continuing search starting from last match end position == %ld...",
                                    static_cast<long>(next));
                    } else {
                        CVR_LOG(LOG_LEVEL_INFO, "RegExp no match found for '%s'", pattern.c_str());
                    }
                    // The last outcome of the whole search: no further match on this pattern, no
                    // further combination and no second pass.
                    const bool secondPassFollows = format == FORMAT_ORIGINAL && !found;
                    const bool lastTry = !goOn && numbers == numbersLimit && tags == tagsLimit && !secondPassFollows;
                    if (!post(std::move(rule), lastTry))
                        return;
                    if (!goOn)
                        break;
                    p = next;
                }
            }
        }
        if (found || format != FORMAT_ORIGINAL)
            return;
        CVR_LOG(LOG_LEVEL_INFO, "Giving another try using config FORMAT_ORIGINAL_ON_BEGIN...");
        job.m_nFormat = FORMAT_ORIGINAL_ON_BEGIN;
    }
}

int WizardSearchThread(std::unique_ptr<WizardSearchJob> job) {
    MessageTarget& target = job->m_pTarget != nullptr ? *job->m_pTarget : MessageTarget::instance();
    const auto stop = [&] {
        return g_stopSearches || (job->m_pStop && *job->m_pStop) || !target.contains(job->m_hWnd);
    };
    const auto post = [&](std::unique_ptr<CExtractionRule> rule, bool lastTry) {
        if (!target.contains(job->m_hWnd))
            return false;
        auto result = std::make_unique<WizardResult>();
        result->m_threadId = std::this_thread::get_id();
        result->m_nSearchId = job->m_nSearchId;
        result->m_pRule = std::move(rule);
        result->m_bLastTry = lastTry ? 1 : 0;
        return target.post(job->m_hWnd, job->m_nMessage, std::move(result));
    };
    RunWizardSearch(*job, post, stop);
    return 0;
}

void StartWizardSearch(std::unique_ptr<WizardSearchJob> job) {
    SearchThreads& threads = searchThreads();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(threads.mutex);
        auto& entries = threads.entries;
        for (auto it = entries.begin(); it != entries.end();) {
            if (*it->done) {
                finished.push_back(std::move(it->thread));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        entries.push_back({std::thread([job = std::move(job), done]() mutable {
                               WizardSearchThread(std::move(job));
                               *done = true;
                           }),
                           done});
    }
    for (auto& thread : finished)
        thread.join();
}

void JoinWizardSearches() {
    SearchThreads& threads = searchThreads();
    std::vector<SearchThreads::Entry> entries;
    {
        std::lock_guard lock(threads.mutex);
        entries.swap(threads.entries);
    }
    for (auto& entry : entries)
        entry.thread.join();
}
