// Portfolio exports: the quotations of all items as one semicolon-separated text file, and the whole
// portfolio (quotations and transactions) as worksheet files or as text.
//
// Items are exported sorted by name without regard to case. Numbers in the text files are written
// as printf writes them in the user's locale, with its decimal point (a comma in de_DE; a point in
// the C locale), beside dates in the user's form ("%x"): the files are written for the user and
// the programs the user reads them with. The separators are those read at start-up
// (log/NumberFormat.h), never the process locale of the moment. Worksheets hold numbers as numbers.
// Texts go into the text files as UTF-8 and into worksheets as Windows-1252 (the worksheet writer
// converts them).
//
// Every file is written through a temporary file that replaces the target only when complete, so a
// failed export leaves nothing half-written and an older file stays as it was.

#include "portfolio/WPapierDoc.h"

#include "log/NumberFormat.h"
#include "platform/AtomicFile.h"
#include "portfolio/DocLog.h"
#include "portfolio/ExcelSheet.h"
#include "portfolio/PortfolioText.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Worksheet blocks: an item's block starts at column c; a new file begins before an item when c has
// reached kNewFileColumn (the widest block then still ends within the sheet's 256 columns).
constexpr unsigned kFirstBlockColumn = 1;
constexpr unsigned kNewFileColumn = 244;
constexpr unsigned kOrdinaryBlockWidth = 13;
constexpr unsigned kSpecialBlockWidth = 7;
constexpr unsigned kTitleRow = 1;
constexpr unsigned kHeaderRow = 2;
constexpr unsigned kFirstDataRow = 3;
constexpr int kBoldFont = 1;

// Codes of "File could not be saved (%i)": the first file, a further worksheet file.
constexpr int kFirstFileFailed = -1;
constexpr int kFurtherFileFailed = -10;

constexpr const char* kDateTimeFormat = "%x %H:%M";
// The longest decimal point taken from the locale; a longer one (no locale has one) gives '.'.
constexpr std::size_t kMaxPointSize = 16;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// ---------------------------------------------------------------- text helpers

// The decimal point of the numbers in the text files: the user's.
std::string decimalPoint() {
    std::string point = numberSeparators().decimalPoint;
    return point.empty() || point.size() > kMaxPointSize ? std::string(".") : point;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

bool isSpecial(const CWPapier& item) {
    return item.m_bCashAccount || item.m_bInvestmentHistory;
}

// The extension, lower-cased (ASCII).
std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext;
}

// Writes `value` (0 to 99) as two digits at `out`; returns the end.
char* writeTwoDigits(char* out, int value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// Writes `value` (0 to 9999) in decimal without leading zeros at `out`; returns the end.
char* writeYear(char* out, int value) {
    if (value >= 1000)
        *out++ = static_cast<char>('0' + value / 1000);
    if (value >= 100)
        *out++ = static_cast<char>('0' + value / 100 % 10);
    if (value >= 10)
        *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// The date and time of quotation lines: "%Y-%m-%d; %H:%M" as strftime writes them (the year
// without leading zeros), made from the dates' calendar fields alone, without the library's time
// conversions; both parts empty for a date that has no fields. At most 18 characters.
//
// A list holds its quotations in order of time, mostly one or a few a day: the calendar date is
// worked out once per day, and the day after is the next day of the month while the month lasts.
class DateTimeWriter {
public:
    char* write(char* out, const OleDate& date) {
        long long day = 0;
        int second = 0;
        if (!date.dayAndSecond(day, second)) {
            *out++ = ';';
            *out++ = ' ';
            return out;
        }
        if (day != m_day) {
            if (day == m_day + 1 && m_dayOfMonth < m_daysInMonth)
                ++m_dayOfMonth;
            else
                setDay(date);
            m_day = day;
        }
        // The text up to the month as kept, whole (the part past it is overwritten below), then
        // the day: written to `out` alone, never into the kept text, which is read right after.
        std::memcpy(out, m_text, sizeof m_text);
        writeTwoDigits(out + m_length - 2, m_dayOfMonth);
        out += m_length;
        *out++ = ';';
        *out++ = ' ';
        out = writeTwoDigits(out, second / 3600);
        *out++ = ':';
        return writeTwoDigits(out, second / 60 % 60);
    }

private:
    void setDay(const OleDate& date) {
        SystemTime st;
        date.GetAsSystemTime(st); // has fields: dayAndSecond() found them
        char* p = writeYear(m_text, st.wYear);
        *p++ = '-';
        p = writeTwoDigits(p, st.wMonth);
        *p++ = '-';
        p = writeTwoDigits(p, st.wDay);
        m_length = static_cast<std::size_t>(p - m_text);
        m_dayOfMonth = st.wDay;
        m_daysInMonth = daysInMonth(st.wYear, st.wMonth);
    }
    static int daysInMonth(int year, int month) {
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : kDays[month - 1];
    }

    long long m_day = std::numeric_limits<long long>::min();
    int m_dayOfMonth = 0;
    int m_daysInMonth = 0;
    char m_text[16] = {}; // "YYYY-MM-" of day m_day, and room for its day
    std::size_t m_length = 0;
};

// ---------------------------------------------------------------- run frame

// Tells the user, except in the export mode, where nobody looks and the log has it.
void tellUser(const CWPapierDoc& doc, PortfolioNotice::Kind kind, const std::string& text) {
    if (!doc.programOptions().m_bExportMode)
        doc.notifyUser(kind, text);
}

bool exportFailed(const CWPapierDoc& doc, int code, const std::string& reason) {
    DOC_LOG(LOG_LEVEL_ERROR, "Export failed (%i): %s", code, reason.c_str());
    tellUser(doc, PortfolioNotice::Kind::Error, "File could not be saved (" + std::to_string(code) + ")\n" + reason);
    return false;
}

// Whether writing `target` would replace the open portfolio's own file.
bool isPortfolioFile(const CWPapierDoc& doc, const fs::path& target) {
    std::error_code ec;
    return !doc.GetPathName().empty() && fs::equivalent(doc.GetPathName(), target, ec);
}

// Refuses targets an export must never write; true when `target` may be written.
bool checkTarget(const CWPapierDoc& doc, const fs::path& target, int code) {
    if (target.empty())
        return exportFailed(doc, code, "No file name was given.");
    if (isPortfolioFile(doc, target))
        return exportFailed(doc, code, "Cannot save '" + target.string() + "': it is the portfolio's own file.");
    return true;
}

// All items sorted by name without regard to case (items of equal names keep their list order).
// Expects the list lock to be held.
CWPVector sortedExportItems(const CWPapierDoc& doc) {
    CWPVector items;
    for (ItemPos pos = doc.GetHeadPosition(); pos != kNoItemPos;)
        if (CWPapier* item = doc.GetNextItem(pos))
            items.push_back(item);
    std::stable_sort(items.begin(), items.end(), [](const CWPapier* a, const CWPapier* b) {
        return compareNoCase(a->m_strName, b->m_strName) < 0;
    });
    DOC_LOG(LOG_LEVEL_INFO, "Sorted export item list:");
    for (std::size_t i = 0; i < items.size(); ++i)
        DOC_LOG(LOG_LEVEL_INFO, "%i: %s", static_cast<int>(i), items[i]->m_strName.c_str());
    return items;
}

// A text file collected in buffers and written atomically, a buffer's worth at a time. Text is
// either appended or written in place: reserve() gives room for a known most, advance() takes
// what was written there.
//
// The writing runs beside the making of the text: a full buffer goes to a writer thread, which
// writes it while the next one is filled (the copy into the system's cache costs about as much
// as making the text). Two buffers: the maker waits for the writer when both are full. The
// writer thread alone uses the file from the first hand-over until commit() or the destructor
// has joined it; the mutex guards the hand-over fields.
class TextFileOut {
public:
    explicit TextFileOut(const fs::path& path) : m_file(path) {
        for (auto& buffer : m_buffers)
            buffer = std::make_unique<char[]>(kBufferSize);
    }
    ~TextFileOut() { stopWriter(); } // an export given up: the file is discarded with m_file
    TextFileOut(const TextFileOut&) = delete;
    TextFileOut& operator=(const TextFileOut&) = delete;

    bool open() { return m_file.open(); }

    void append(std::string_view text) {
        while (text.size() > kBufferSize - m_used) {
            const std::size_t part = kBufferSize - m_used;
            std::memcpy(current() + m_used, text.data(), part);
            m_used += part;
            text.remove_prefix(part);
            flush();
        }
        // An empty view may hold no pointer at all, which memcpy must not be given.
        if (text.empty())
            return;
        std::memcpy(current() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    // Where up to `size` (at most kMaxReserve) characters may be written.
    char* reserve(std::size_t size) {
        if (size > kBufferSize - m_used)
            flush();
        return current() + m_used;
    }
    // Takes the characters written from the last reserve() up to `end`.
    void advance(const char* end) { m_used = static_cast<std::size_t>(end - current()); }

    // Hands the collected text to the file once there is enough of it (write errors are kept by
    // the writer and reported by commit()).
    void flushWhenFull() {
        if (m_used >= kFlushSize)
            flush();
    }
    bool commit() {
        flush();
        stopWriter();
        rethrowWriteFailure();
        return m_file.commit();
    }
    // Why the export failed; read after commit().
    const std::string& error() const { return m_file.errorText(); }

    static constexpr std::size_t kMaxReserve = 4096;

private:
    static constexpr std::size_t kBufferSize = kFlushSize + kMaxReserve;
    static constexpr std::size_t kWritebackStep = std::size_t{4} << 20;

    char* current() { return m_buffers[m_current].get(); }

    // Hands the current buffer to the writer and goes on in the other one, once the writer is done
    // with it. Without a thread (none could be started) the buffer is written here.
    void flush() {
        if (m_used == 0)
            return;
        if (!m_writer.joinable() && !m_withoutThread) {
            try {
                m_writer = std::thread([this] { writeLoop(); });
            } catch (const std::system_error&) {
                m_withoutThread = true;
            }
        }
        if (m_withoutThread) {
            writeOut(current(), m_used);
            m_used = 0;
            return;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_handedOver; });
        rethrowWriteFailure();
        m_handedOver = true;
        m_handedIndex = m_current;
        m_handedSize = m_used;
        m_changed.notify_all();
        lock.unlock();
        m_current = 1 - m_current;
        m_used = 0;
    }

    void writeLoop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_handedOver || m_stop; });
            if (!m_handedOver)
                return; // stopped with nothing left
            const std::size_t index = m_handedIndex;
            const std::size_t size = m_handedSize;
            lock.unlock();
            // What the writing throws (no memory) is thrown again on the maker's side, where the
            // export would have met it without the thread.
            std::exception_ptr failure;
            try {
                writeOut(m_buffers[index].get(), size);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !m_writeFailure)
                m_writeFailure = failure;
            m_handedOver = false;
            m_changed.notify_all();
        }
    }

    // Waits until the writer has written what it was given, then ends it.
    void stopWriter() {
        if (!m_writer.joinable())
            return;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_handedOver; });
            m_stop = true;
            m_changed.notify_all();
        }
        m_writer.join();
    }
    // Expects m_mutex to be held, or the writer to be joined.
    void rethrowWriteFailure() {
        if (m_writeFailure)
            std::rethrow_exception(std::exchange(m_writeFailure, nullptr));
    }

    void writeOut(const char* bytes, std::size_t size) {
        m_file.write(std::string_view(bytes, size));
        m_written += size;
        startWriteback();
    }

    // Has the system start writing to disk what was written since the last step, so that the disk
    // writes while the next lines are made and the sync of the commit finds little left to do. A
    // hint without waiting; what it does not do, that sync does.
    void startWriteback() {
#if defined(__linux__)
        if (m_written - m_writebackStart < kWritebackStep)
            return;
        const int fd = m_file.descriptor();
        if (fd >= 0)
            ::sync_file_range(fd, static_cast<off_t>(m_writebackStart),
                              static_cast<off_t>(m_written - m_writebackStart), SYNC_FILE_RANGE_WRITE);
        m_writebackStart = m_written;
#endif
    }

    // The writer's side (the writer thread, or this thread before the first hand-over and after
    // the join).
    AtomicFileWriter m_file;
    std::size_t m_written = 0;        // bytes handed to the file
    std::size_t m_writebackStart = 0; // the first byte whose writing to disk was not started yet

    // The maker's side.
    std::unique_ptr<char[]> m_buffers[2];
    std::size_t m_current = 0;
    std::size_t m_used = 0;
    bool m_withoutThread = false;
    std::thread m_writer;

    // The hand-over, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_handedOver = false; // a buffer waits for the writer or is being written
    std::size_t m_handedIndex = 0;
    std::size_t m_handedSize = 0;
    bool m_stop = false;
    std::exception_ptr m_writeFailure; // what the writing threw
};

// ---------------------------------------------------------------- text files

// Writes `items` as a text file: `header`, then for each item what `writeItem` (item, file)
// collects, and an empty line. A portfolio without items writes nothing, which is no failure.
template <class WriteItem>
bool writeTextFile(const CWPapierDoc& doc, const fs::path& path, const CWPVector& items, std::string_view header,
                   const WriteItem& writeItem) {
    if (items.empty()) {
        DOC_LOG(LOG_LEVEL_INFO, "The portfolio holds no items; nothing exported.");
        return true;
    }
    if (!checkTarget(doc, path, kFirstFileFailed))
        return false;
    TextFileOut out(path);
    if (!out.open())
        return exportFailed(doc, kFirstFileFailed, out.error());
    out.append(header);
    for (const CWPapier* item : items) {
        writeItem(*item, out);
        out.append("\r\n");
    }
    if (!out.commit())
        return exportFailed(doc, kFirstFileFailed, out.error());
    return true;
}

bool writeQuotationFile(const CWPapierDoc& doc, const fs::path& path) {
    DOC_LOG(LOG_LEVEL_INFO, "Exporting quotations to '%s'...", path.string().c_str());
    const CWPVector items = sortedExportItems(doc);
    const std::string point = decimalPoint();
    const auto writeItem = [&point](const CWPapier& item, TextFileOut& out) {
        std::string label = trimmed(item.m_strSymbol);
        if (label.empty())
            label = trimmed(item.m_strName);
        label += "; ";
        // Read where they are, under the item's lock, rather than copied: the list may be long.
        // Each line is written in place in the file's buffer.
        DateTimeWriter dates;
        item.readQuotations([&](const QuotationList& quotations) {
            quotations.forEachBlock([&](const CKurs* block, std::size_t count) {
                constexpr std::size_t kMaxLine = 32 + 5 * (2 + 3 + kMaxFixedChars + kMaxPointSize);
                static_assert(kMaxLine <= TextFileOut::kMaxReserve);
                for (const CKurs& q : std::span(block, count)) {
                    char* p = nullptr;
                    if (label.size() <= TextFileOut::kMaxReserve - kMaxLine) {
                        p = out.reserve(label.size() + kMaxLine);
                        std::memcpy(p, label.data(), label.size());
                        p += label.size();
                    } else {
                        out.append(label);
                        p = out.reserve(kMaxLine);
                    }
                    p = dates.write(p, q.m_dtDate);
                    for (const double value : {q.m_dClose, q.m_dOpen, q.m_dLow, q.m_dHigh}) {
                        *p++ = ';';
                        *p++ = ' ';
                        p = writeFixed(p, value, 4, 3, point);
                    }
                    *p++ = ';';
                    *p++ = ' ';
                    p = writeFixed(p, q.m_dVolume, 0);
                    *p++ = '\r';
                    *p++ = '\n';
                    out.advance(p);
                    out.flushWhenFull();
                }
            });
        });
    };
    if (!writeTextFile(doc, path, items, "#Symbol; Date; Time; Close; Open; Low; High; Volume\r\n", writeItem))
        return false;
    if (!items.empty())
        DOC_LOG(LOG_LEVEL_INFO, "Exported the quotations of %i items.", static_cast<int>(items.size()));
    return true;
}

bool writePortfolioText(const CWPapierDoc& doc, const fs::path& path) {
    DOC_LOG(LOG_LEVEL_INFO, "Exporting portfolio as text to '%s'...", path.string().c_str());
    const CWPVector items = sortedExportItems(doc);
    const std::string point = decimalPoint();
    const auto writeItem = [&point](const CWPapier& item, TextFileOut& out) {
        out.append("\"" + item.m_strName + " [" + item.m_strSymbol + "]\"\r\n");
        out.append("Symbol; Date; Open; Low; High; Close; Volume\r\n");
        std::string line;
        for (const CKurs& q : item.GetQuotationListCopy()) {
            line = item.m_strSymbol;
            line += "; ";
            line += q.m_dtDate.Format(kDateTimeFormat);
            for (const double value : {q.m_dOpen, q.m_dLow, q.m_dHigh, q.m_dClose}) {
                line += "; ";
                appendFixed(line, value, 4, 3, point);
            }
            line += "; ";
            appendFixed(line, q.m_dVolume, 0, 3);
            line += ";\r\n";
            out.append(line);
            out.flushWhenFull();
        }
    };
    if (!writeTextFile(doc, path, items, {}, writeItem))
        return false;
    if (!items.empty())
        DOC_LOG(LOG_LEVEL_INFO, "Exported %i items as text.", static_cast<int>(items.size()));
    return true;
}

// ---------------------------------------------------------------- worksheets

std::string withNote(std::string_view label, const std::string& note) {
    return note.empty() ? std::string(label) : std::string(label) + " (" + note + ")";
}

// "Buy (item|note)"; the short label when both are empty.
std::string withItemAndNote(const char* label, const std::string& item, const std::string& note) {
    if (item.empty() && note.empty())
        return label;
    return std::string(label) + " (" + item + "|" + note + ")";
}

// Label and value of one transaction row of a special item's block.
struct SpecialRow {
    std::string label;
    double value = 0.0;
};

SpecialRow cashAccountRow(const CTransaction& t) {
    switch (t.m_nType) {
    case CTransaction::kBuy:
        return {withNote("Credit", t.m_strNote), t.m_dUnits - t.m_dTaxes};
    case CTransaction::kSell:
        return {withNote("Debit", t.m_strNote), -t.m_dUnits - t.m_dTaxes};
    case CTransaction::kDividend:
        return {withNote("Dividends/Interests", t.m_strNote), t.m_dUnits - t.m_dTaxes};
    default:
        return {std::string(), t.m_dUnits - t.m_dTaxes};
    }
}

// A row of the investment history: any item's transaction, named after its item.
SpecialRow historyRow(const CTransaction& t, const std::string& itemName, bool ofCashAccount) {
    const double amount = t.m_dQuotation * t.m_dUnits;
    switch (t.m_nType) {
    case CTransaction::kBuy:
        if (ofCashAccount)
            return {withNote("Cash Account Credit", t.m_strNote), t.m_dUnits - t.m_dTaxes};
        return {withItemAndNote("Buy", itemName, t.m_strNote), amount + t.m_dTaxes};
    case CTransaction::kSell:
        if (ofCashAccount)
            return {withNote("Cash Account Debit", t.m_strNote), -t.m_dUnits - t.m_dTaxes};
        return {withItemAndNote("Sell", itemName, t.m_strNote), t.m_dTaxes - amount};
    case CTransaction::kDividend:
        return {withItemAndNote("Dividends/Interests", itemName, t.m_strNote),
                ofCashAccount ? t.m_dUnits - t.m_dTaxes : amount - t.m_dTaxes};
    default:
        return {};
    }
}

class BlockWriter {
public:
    explicit BlockWriter(ExcelSheet& sheet) : m_sheet(sheet) {}

    void text(unsigned row, unsigned column, const std::string& text, bool bold = false) {
        if (text.empty() && !bold)
            return;
        ExcelCell& cell = m_sheet.Cell(row, column);
        cell.SetText(text.c_str());
        if (bold)
            cell.SetFont(kBoldFont);
    }
    void number(unsigned row, unsigned column, double value) { m_sheet.Cell(row, column).SetNumber(value); }
    void headers(unsigned column, std::initializer_list<const char*> names) {
        for (const char* name : names)
            text(kHeaderRow, column++, name, true);
    }

private:
    ExcelSheet& m_sheet;
};

// Writes the item's block from column `c`. Rows past the sheet's last row are left out; returns
// false when that happened.
bool writeItemBlock(const CWPapierDoc& doc, ExcelSheet& sheet, const CWPapier& item, unsigned c) {
    BlockWriter out(sheet);
    const bool special = isSpecial(item);
    bool complete = true;

    out.text(kTitleRow, c, special ? item.m_strName : item.m_strName + " [" + item.m_strSymbol + "]", true);

    // Quotations.
    if (special)
        out.headers(c, {"Date", "Balance"});
    else
        out.headers(c, {"Date", "Close", "Open", "Low", "High", "Volume"});
    unsigned row = kFirstDataRow;
    for (const CKurs& q : item.GetQuotationListCopy()) {
        if (row > ExcelSheet::kLastRow) {
            complete = false;
            break;
        }
        out.text(row, c, q.m_dtDate.Format(kDateTimeFormat));
        out.number(row, c + 1, q.m_dClose);
        if (!special) {
            out.number(row, c + 2, q.m_dOpen);
            out.number(row, c + 3, q.m_dLow);
            out.number(row, c + 4, q.m_dHigh);
            out.number(row, c + 5, q.m_dVolume);
        }
        ++row;
    }

    // Transactions.
    const unsigned t = c + (special ? 3 : 7);
    if (special)
        out.headers(t, {"Transaction", "Date", "Value"});
    else
        out.headers(t, {"Transaction", "Date", "Units", "Quotation/Dividends", "Tax"});
    const std::vector<CTransaction> transactions =
        item.m_bInvestmentHistory ? doc.GetAllTransactionsSorted() : item.GetTransactionListCopy();
    row = kFirstDataRow;
    for (const CTransaction& tr : transactions) {
        if (row > ExcelSheet::kLastRow) {
            complete = false;
            break;
        }
        out.text(row, t + 1, tr.m_dtDate.Format(kDateTimeFormat));
        if (item.m_bInvestmentHistory) {
            const CWPapier* origin = doc.GetItem(tr.m_posOriginItem);
            const SpecialRow r =
                historyRow(tr, origin ? origin->m_strName : std::string(), origin && origin->m_bCashAccount);
            out.text(row, t, r.label);
            out.number(row, t + 2, r.value);
        } else if (item.m_bCashAccount) {
            const SpecialRow r = cashAccountRow(tr);
            out.text(row, t, r.label);
            out.number(row, t + 2, r.value);
        } else {
            const std::string_view label = CTransaction::typeName(tr.m_nType, false);
            if (!label.empty())
                out.text(row, t, withNote(label, tr.m_strNote));
            out.number(row, t + 2, tr.m_nType == CTransaction::kSell ? -tr.m_dUnits : tr.m_dUnits);
            out.number(row, t + 3, tr.m_dQuotation);
            out.number(row, t + 4, tr.m_dTaxes);
        }
        ++row;
    }
    return complete;
}

// One worksheet file: its target and the items [first, end) of the sorted list.
struct WorksheetFile {
    fs::path path;
    std::size_t first = 0;
    std::size_t end = 0;
};

bool writePortfolioWorksheets(const CWPapierDoc& doc, const fs::path& path) {
    DOC_LOG(LOG_LEVEL_INFO, "Exporting portfolio as worksheets to '%s'...", path.string().c_str());
    const CWPVector items = sortedExportItems(doc);

    // Which items go into which file.
    std::vector<WorksheetFile> files{{path, 0, 0}};
    unsigned column = kFirstBlockColumn;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (column >= kNewFileColumn) {
            files.back().end = i;
            files.push_back({CWPapierDoc::worksheetExportPath(path, static_cast<int>(files.size()) + 1), i, 0});
            column = kFirstBlockColumn;
        }
        column += isSpecial(*items[i]) ? kSpecialBlockWidth : kOrdinaryBlockWidth;
    }
    files.back().end = items.size();

    // Every file is opened before the first one is written, so a target that cannot be written
    // stops the export before anything is replaced.
    std::vector<std::unique_ptr<AtomicFileWriter>> writers;
    for (std::size_t n = 0; n < files.size(); ++n) {
        const int code = n == 0 ? kFirstFileFailed : kFurtherFileFailed;
        if (!checkTarget(doc, files[n].path, code))
            return false;
        auto& writer = writers.emplace_back(std::make_unique<AtomicFileWriter>(files[n].path));
        if (!writer->open())
            return exportFailed(doc, code, writer->errorText());
    }

    std::vector<std::string> cutItems;
    for (std::size_t n = 0; n < files.size(); ++n) {
        ExcelSheet sheet;
        column = kFirstBlockColumn;
        for (std::size_t i = files[n].first; i < files[n].end; ++i) {
            if (!writeItemBlock(doc, sheet, *items[i], column))
                cutItems.push_back(items[i]->m_strName);
            column += isSpecial(*items[i]) ? kSpecialBlockWidth : kOrdinaryBlockWidth;
        }
        const ExcelWriteResult result = sheet.Write(*writers[n]);
        if (!result.ok()) {
            std::string reason = result.error;
            if (n > 0)
                reason += "\n" + std::to_string(n) + " of " + std::to_string(files.size()) + " files were written.";
            return exportFailed(doc, n == 0 ? kFirstFileFailed : kFurtherFileFailed, reason);
        }
        DOC_LOG(LOG_LEVEL_INFO, "Wrote worksheet file '%s'", files[n].path.string().c_str());
    }

    if (!cutItems.empty()) {
        std::string names;
        for (const std::string& name : cutItems)
            names += "\n" + name;
        DOC_LOG(LOG_LEVEL_WARNING, "Rows beyond row %u were left out of the worksheet for %i items",
                ExcelSheet::kLastRow + 1, static_cast<int>(cutItems.size()));
        tellUser(doc, PortfolioNotice::Kind::Warning,
                 "The portfolio has been exported into MS Excel format, but MS Excel doesn't support more than "
                 "65536 rows:\nthe quotations or transactions beyond that row were left out for" +
                     names);
        return false;
    }
    if (files.size() == 1)
        tellUser(doc, PortfolioNotice::Kind::Information, "Successfuly exported file into MS Excel format.");
    else
        tellUser(doc, PortfolioNotice::Kind::Information,
                 "The portfolio has been successfuly exported into MS Excel format.\nNote that since MS Excel "
                 "doesn't support more than 256 columns,\nthe portfolio has been exported into " +
                     std::to_string(files.size()) + " separate XLS files.");
    return true;
}

} // namespace

fs::path CWPapierDoc::quotationExportPath(const fs::path& portfolioPath) {
    if (portfolioPath.empty())
        return {};
    fs::path result = portfolioPath;
    if (lowerExtension(portfolioPath) == ".csv")
        result += ".csv"; // never the portfolio itself
    else
        result.replace_extension(".csv");
    return result;
}

fs::path CWPapierDoc::worksheetExportPath(const fs::path& path, int number) {
    fs::path name = path.stem();
    name += "_" + std::to_string(number);
    name += path.extension();
    return path.parent_path() / name;
}

bool CWPapierDoc::FileExportQuotations(const fs::path& path) {
    bool ok = false;
    {
        const ListLock lock(*this); // notices queued meanwhile follow once the cursor is back
        const WaitCursor wait(m_portfolioHost);
        try {
            ok = writeQuotationFile(*this, path);
        } catch (const std::bad_alloc&) {
            // The file's buffers or a line did not fit in memory: a failure like any other, never
            // the success the command's end would otherwise report (the partial file is dropped).
            ok = exportFailed(*this, kFirstFileFailed, "Not enough memory.");
        }
    }
    if (programOptions().m_bExportMode) {
        DOC_LOG(LOG_LEVEL_INFO, "Finished FileExportQuotations");
        if (m_portfolioHost)
            m_portfolioHost->requestExit();
    }
    return ok;
}

bool CWPapierDoc::ExportQuotationsXls(const fs::path& path) {
    const ListLock lock(*this);
    const WaitCursor wait(m_portfolioHost);
    try {
        if (lowerExtension(path) == ".xls")
            return writePortfolioWorksheets(*this, path);
        return writePortfolioText(*this, path);
    } catch (const std::bad_alloc&) {
        return exportFailed(*this, kFirstFileFailed, "Not enough memory.");
    }
}
